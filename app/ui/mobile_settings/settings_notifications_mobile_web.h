#pragma once

#include "app/model/avatar.h"
#include "app/model/user.h"
#include "app/widget/fields/field_dependencies.h"
#include "app/widget/live_source.h"
#include "app/widget/overlay/top_styled_toast.h"
#include "app/widget/subscription_bag.h"
#include "platform/value/value.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class DateTimeField;
class DurationField;
class QStackedLayout;
class QVBoxLayout;
class SwitchTextField;

// The member settings' notifications tab: which notices one member's login receives (a
// parent) or causes (anyone else), how early the time warning comes, how often and how
// late notices come, a pause, and a parent's e-mails. Every change writes its one field
// (a dotted key into the user) and is confirmed once stored.
class SettingsNotificationsMobileWeb : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kMaxWarningSeconds = 3600;

    struct Dependencies {
        LiveSource<std::vector<Avatar>> avatars;
        LiveSource<std::vector<User>> users;
        // Whether a device of the family is a box device.
        LiveSource<bool> hasBox;
        // Merge the fields; true once stored.
        std::function<QCoro::Task<bool>(QString userId, platform::ValueMap fields)> updateUser;
        // Sets the time warning of all seven days of the member's allowance; true once stored.
        std::function<QCoro::Task<bool>(QString avatarId, qint64 seconds)> updateWarning;
        std::function<platform::Timestamp()> now;
        FieldDependencies fields;
        std::function<void(const ToastOptions& toast)> showToast;
    };

    SettingsNotificationsMobileWeb(Dependencies dependencies, QString avatarId, QWidget* parent = nullptr);
    ~SettingsNotificationsMobileWeb() override;

    const std::optional<Avatar>& avatar() const { return avatar_; }
    const std::optional<User>& user() const { return user_; }

    // What the controls report.
    void changeUserField(const QString& dottedKey, const platform::Value& value);
    void changeWarning(qint64 seconds);
    // A pause shows only while it lies ahead.
    std::optional<platform::Timestamp> shownPause(const std::optional<platform::Timestamp>& until) const;

private:
    void setAvatars(const std::optional<std::vector<Avatar>>& avatars);
    void setUsers(const std::optional<std::vector<User>>& users);
    void pickUser();
    void refresh();
    void build();
    QWidget* makeCard(const QString& id, const QString& title, QWidget* parent, QVBoxLayout** rows);
    SwitchTextField* makeSwitch(const QString& id, const QString& label, const QString& tooltip, const QString& key,
                                QWidget* parent);
    void confirm(QCoro::Task<bool> writing);

    Dependencies dependencies_;
    QString avatarId_;
    std::optional<Avatar> avatar_;
    std::optional<User> user_;
    std::optional<std::vector<User>> users_;
    bool hasBox_ = false;
    std::optional<bool> builtForParent_;
    QStackedLayout* stack_ = nullptr;
    QWidget* spinner_ = nullptr;
    QPointer<QWidget> content_;
    // The switches with the dotted key they show.
    std::vector<std::pair<SwitchTextField*, QString>> switches_;
    std::vector<QWidget*> boxRows_;
    DurationField* warning_ = nullptr;
    DurationField* interval_ = nullptr;
    DurationField* offlineDelay_ = nullptr;
    DateTimeField* pause_ = nullptr;
    SubscriptionBag subscriptions_;
};
