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

class MemberModeSettingsCard;
class QLabel;
class QStackedLayout;
class QVBoxLayout;

// The member settings' modes tab: every mode of the family as a card with its weekly
// access times and a switch that allows the mode for this member. The cards keep the
// order of the first list while the tab lives (new modes first), so a switch never moves
// a card. Each switch is stored at once; the saved toast shows once the store took it.
class MobileAvatarModesSettingsTab : public QWidget {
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
        ChangeLinks changeLinks;                   // none: nothing can be stored (error toast)
        std::function<void(QWidget* from, const QString& modeId)> openMode;  // none: no edit links
        std::function<void(QWidget* from)> openModesPage;                    // none: no link to the page
        std::function<void(const ToastOptions& toast)> showToast;
    };

    MobileAvatarModesSettingsTab(Dependencies dependencies, QString avatarId, QWidget* parent = nullptr);
    ~MobileAvatarModesSettingsTab() override;

    // The modes' ids in the order their cards show.
    QStringList shownOrder() const;
    const std::optional<QString>& expandedModeId() const { return expanded_; }
    void setExpanded(const std::optional<QString>& modeId);
    // What the switch of a mode does (after it was pressed): true when stored.
    QCoro::Task<bool> toggle(const QString& modeId, bool on);
    // What a tap on the permission row of a switched-off (blocked) mode does.
    void showModeDisabled();

private:
    void setModes(const std::optional<std::vector<Profile>>& modes);
    void setAvatars(const std::optional<std::vector<Avatar>>& avatars);
    void refresh();

    Dependencies dependencies_;
    QString avatarId_;
    std::optional<std::vector<Profile>> modes_;
    std::optional<Avatar> avatar_;
    std::vector<Avatar> family_;
    MemberModeOrder order_;
    std::optional<QString> expanded_;
    QStackedLayout* stack_ = nullptr;
    QWidget* spinner_ = nullptr;
    QLabel* intro_ = nullptr;
    QVBoxLayout* cardsColumn_ = nullptr;
    QWidget* cardsBox_ = nullptr;
    QHash<QString, QPointer<MemberModeSettingsCard>> cards_;
    SubscriptionBag subscriptions_;
};
