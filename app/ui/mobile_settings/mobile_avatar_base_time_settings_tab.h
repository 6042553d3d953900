#pragma once

#include "app/model/avatar.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"
#include "platform/value/value.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class MultiplierField;
class QLabel;
class QStackedLayout;

// The member settings' allowance tab: for each weekday the member's free time, the time
// that tokens can buy on top and the day's maximum, each day edited (with any other days
// at once) in the allowance time dialog; below them the member's two time multipliers,
// each shown only while it is not 1. Every change is written at once.
class MobileAvatarBaseTimeSettingsTab : public QWidget {
    Q_OBJECT
public:
    // One day of the allowance time dialog's answer.
    struct DayAllowance {
        QString day;  // "mon" … "sun"
        qint64 freeSeconds = 0;
        qint64 tokenSeconds = 0;
        friend bool operator==(const DayAllowance&, const DayAllowance&) = default;
    };
    using DayAllowances = std::vector<DayAllowance>;
    // Asks for a day's allowance (and the other days it goes to): none when closed.
    using EditDay = std::function<QCoro::Task<std::optional<DayAllowances>>(QWidget* from, qint64 freeSeconds,
                                                                            qint64 tokenSeconds, QString day)>;

    struct Dependencies {
        LiveSource<std::vector<Avatar>> avatars;
        // Merges the fields into the member's document (the multipliers); not awaited, a
        // failure is the service's to log.
        std::function<void(const QString& avatarId, platform::ValueMap fields)> updateAvatar;
        // Stores the dialog's answer: each answered day's free time and maximum (free +
        // token time), and nothing else of the member.
        std::function<void(const QString& avatarId, DayAllowances days)> updateAllowance;
        // The allowance time dialog.
        EditDay editDay;
        // Shows the learning card about free and token time; none hides its buttons.
        std::function<void(QWidget* from)> openLearningCard;
    };

    struct DayTimes {
        qint64 freeSeconds = 0;
        qint64 tokenSeconds = 0;  // never below 0
        qint64 maxSeconds = 0;
    };

    MobileAvatarBaseTimeSettingsTab(Dependencies dependencies, QString avatarId, QWidget* parent = nullptr);
    ~MobileAvatarBaseTimeSettingsTab() override;

    const std::optional<Avatar>& avatar() const { return avatar_; }
    // The times a day card shows (0: "—"); a maximum below the free time gives no token time.
    static DayTimes timesOf(const std::optional<Avatar>& avatar, int weekday);

    // What the edit icon of the day ("mon" … "sun") does.
    void editDay(const QString& day);
    // What a multiplier field reports: `illegal` for the unallowed-time one.
    void changeMultiplier(const QString& text, bool illegal);

private:
    void setAvatars(const std::optional<std::vector<Avatar>>& avatars);
    void refresh();
    QWidget* makeDayCard(int index, QWidget* parent);
    QWidget* makeMultiplierRow(bool illegal, QWidget* parent);

    Dependencies dependencies_;
    QString avatarId_;
    std::optional<Avatar> avatar_;
    QStackedLayout* stack_ = nullptr;
    QWidget* spinner_ = nullptr;
    QWidget* content_ = nullptr;
    struct DayLabels {
        QLabel* free = nullptr;
        QLabel* token = nullptr;
        QLabel* max = nullptr;
    };
    std::array<DayLabels, 7> days_;
    QWidget* multipliersCard_ = nullptr;
    QWidget* multiplierRow_ = nullptr;
    QWidget* illegalRow_ = nullptr;
    MultiplierField* multiplierField_ = nullptr;
    MultiplierField* illegalField_ = nullptr;
    SubscriptionBag subscriptions_;
};
