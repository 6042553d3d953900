#pragma once

#include "app/model/avatar.h"
#include "app/model/profile.h"
#include "app/widget/live_source.h"
#include "app/widget/overlay/top_styled_toast.h"
#include "app/widget/prod/member_mode_links.h"
#include "app/widget/subscription_bag.h"
#include "platform/value/value.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class ChildModeCard;
class MaterialTabsNew;
class QStackedLayout;
class QTimer;
class QVBoxLayout;

// The per-child page's modes tab: every mode of the family as a card with a switch that
// links it to the child, a short summary, an edit link and the day's access times from
// 06:00 to midnight for the weekday chosen in the day tabs (today's marked with the
// current time). The cards keep the order of the first list while the tab lives.
class AvatarProfilesTab : public QWidget {
    Q_OBJECT
public:
    // Adds the smart ids to the mode's `linkedSmartIds`, then removes the others; true
    // once both are stored.
    using ChangeLinks = std::function<QCoro::Task<bool>(QString modeId, QStringList add, QStringList remove)>;

    struct Dependencies {
        LiveSource<std::vector<Profile>> modes;
        LiveSource<std::vector<Avatar>> avatars;
        std::function<QDateTime()> dateTimeNow;    // the corrected clock in the family's zone
        std::function<platform::Timestamp()> now;  // the corrected clock
        ChangeLinks changeLinks;                   // none: no mode service, nothing is stored
        // Asked before the child is unlinked: true when it may go ahead; none: it may.
        std::function<QCoro::Task<bool>(QWidget* from, const Profile& mode, const QString& avatarId)> lastModeCheck;
        std::function<void(QWidget* from, const QString& modeId)> openMode;  // none: no edit links
        std::function<void(const ToastOptions& toast)> showToast;
    };

    static constexpr int kRefreshMs = 60'000;

    AvatarProfilesTab(Dependencies dependencies, QString avatarId, QWidget* parent = nullptr);
    ~AvatarProfilesTab() override;

    int today() const { return today_; }
    int selectedDay() const { return selected_; }
    void selectDay(int index);
    QStringList shownOrder() const;
    // The minute's refresh the timer runs: today moves after midnight and the now
    // marker moves on.
    void refreshNow();
    // What the switch of a mode does: the last-mode check before unlinking, then the
    // write; the switch follows the stored mode.
    QCoro::Task<bool> toggle(const QString& modeId, bool on, QWidget* from);
    // The weekday index (0 Monday) of the corrected now.
    int todayIndex() const;

private:
    void setModes(const std::optional<std::vector<Profile>>& modes);
    void setAvatars(const std::optional<std::vector<Avatar>>& avatars);
    void refreshTabs();
    void refreshCards();

    Dependencies dependencies_;
    QString avatarId_;
    std::vector<Profile> modes_;
    bool modesArrived_ = false;
    std::optional<Avatar> avatar_;
    std::vector<Avatar> family_;
    MemberModeOrder order_;
    int today_ = 0;
    int selected_ = 0;
    QStackedLayout* stack_ = nullptr;
    QWidget* spinner_ = nullptr;
    MaterialTabsNew* tabs_ = nullptr;
    QWidget* cardsBox_ = nullptr;
    QVBoxLayout* cardsColumn_ = nullptr;
    QHash<QString, QPointer<ChildModeCard>> cards_;
    QTimer* timer_ = nullptr;
    SubscriptionBag subscriptions_;
};
