#pragma once

#include "app/model/avatar.h"
#include "app/widget/live_source.h"
#include "app/widget/overlay/top_styled_toast.h"
#include "app/widget/subscription_bag.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QLabel;
class QStackedLayout;

// What the member settings sheet opens on.
struct MobileAvatarSettingsArgs {
    int initialTab = 0;               // 0 details, 1 allowance, 2 modes, 3 notifications
    std::optional<QString> avatarId;  // none: the member selected on this computer
};

// The settings sheet of one family member. A parent sees the member's name, the summary
// and delete buttons and four tabs (details, allowance, modes, notifications); anyone
// else sees the details tab and the application's version. The tabs store their own
// changes; the sheet itself writes only when it deletes the member.
class MobileAvatarSettingsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTitleLength = 30;

    struct Dependencies {
        LiveSource<std::vector<Avatar>> avatars;
        LiveSource<Avatar> selectedAvatar;
        LiveSource<bool> isManager;
        // The id of the user signed in on this computer, none when nobody is.
        std::function<std::optional<QString>()> loggedUserId;
        QString appVersion;
        // The page of a tab (0 details … 3 notifications) for the member.
        std::function<QWidget*(int tab, const QString& avatarId, QWidget* parent)> makeTab;
        // Deletes the member and logs who did it; true once every write is stored.
        std::function<QCoro::Task<bool>(Avatar avatar)> deleteMember;
        // Opens the member's page (the sheet has closed first); none hides the button.
        std::function<void(const QString& avatarId)> openSummary;
        std::function<void(const ToastOptions& toast)> showToast;
    };

    MobileAvatarSettingsView(Dependencies dependencies, MobileAvatarSettingsArgs args, QWidget* parent = nullptr);
    ~MobileAvatarSettingsView() override;

    const std::optional<Avatar>& avatar() const { return avatar_; }
    // The header's title for a member's name: cut after 30 characters.
    static QString titleFor(const QString& name);

    // What the delete button does.
    void deleteMember();

Q_SIGNALS:
    // The sheet asks to be closed (close, summary, a confirmed deletion).
    void closeRequested();

private:
    void setAvatars(const std::optional<std::vector<Avatar>>& avatars);
    void refresh();
    QString wantedId() const;
    QWidget* makeHeader(bool parentView, bool isSelf, QWidget* parent);
    QWidget* makeKidsView();
    QWidget* makeParentsView(bool isSelf);
    void toast(const QString& text, ToastType type);

    Dependencies dependencies_;
    MobileAvatarSettingsArgs args_;
    std::optional<std::vector<Avatar>> avatars_;
    std::optional<Avatar> avatar_;
    std::optional<QString> selectedId_;
    bool isManager_ = false;
    bool deleting_ = false;
    QStackedLayout* stack_ = nullptr;
    QWidget* waiting_ = nullptr;
    QPointer<QWidget> content_;
    QPointer<QLabel> title_;
    // What the shown content was built for: the member, the layout and whether it is
    // the member selected here.
    struct Built {
        QString avatarId;
        bool parentView = false;
        bool isSelf = false;
        friend bool operator==(const Built&, const Built&) = default;
    };
    std::optional<Built> built_;
    SubscriptionBag subscriptions_;
};
