#pragma once

#include "app/model/account.h"
#include "app/model/avatar.h"
#include "app/ui/mobile_main/dashboard_screen/device_warning_card.h"
#include "app/ui/mobile_main/dashboard_screen/parent_pin_warning.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class StatusBadge;

// The parent's home page: a card for every family member but the signed-in adult, the
// most recently active first, and a side column of what needs the parent: learning
// cards, device warnings, the PIN reminder, approvals and, for a family that tracks
// locations, the family map. The page keeps only the ordered member ids and repaints
// its list only when they change; each card follows its own data.
class MobileParentHome : public QWidget {
    Q_OBJECT
public:
    using Factory = std::function<QWidget*(QWidget* parent)>;

    struct Dependencies {
        LiveSource<std::vector<Avatar>> avatars;
        // Calls back at once and whenever the members' last sessions change.
        std::function<platform::Subscription(std::function<void()>)> lastSessionsChanged;
        // Orders members by their last session (this computer's first), with the
        // selected device read at the call; the list as it is without one.
        std::function<std::vector<Avatar>(const std::vector<Avatar>&)> sortByLastSession;
        std::function<std::optional<Account>()> account;  // read when the page builds
        std::function<void(const QString& avatarId)> navigateToAvatarDetails;
        std::function<QWidget*(const QString& avatarId, QWidget* parent)> makeMemberCard;
        Factory makeLearningCards;
        DeviceWarningCard::Dependencies deviceWarnings;
        ParentPinWarning::Dependencies pinWarning;
        Factory makeActivitiesForApproval;
        Factory makeGoalsForApproval;
        Factory makeFamilyMap;  // the compact map; none while maps are not built
    };

    static constexpr int kSideColumnWidth = 379;

    // `loggedAvatarId` is never listed; none (the web edition) lists everyone.
    MobileParentHome(Dependencies dependencies, std::optional<QString> loggedAvatarId, QWidget* parent = nullptr);
    ~MobileParentHome() override;

    // The shown member ids in their order; none before the first avatar list.
    const std::optional<QStringList>& shownIds() const { return shownIds_; }
    // How often the member list was painted anew.
    int listBuilds() const { return listBuilds_; }
    // Recomputes the shown list from an avatar list.
    void setListOfAvatars(const std::vector<Avatar>& avatars);

private:
    void updateSortOfAvatars();
    void rebuildList();
    QWidget* buildFamilyPanel();
    QWidget* buildSideColumn();

    Dependencies dependencies_;
    std::optional<QString> loggedAvatarId_;
    std::vector<Avatar> lastAvatars_;
    bool haveAvatars_ = false;
    std::optional<QStringList> shownIds_;
    int listBuilds_ = 0;
    QLabel* familyName_ = nullptr;
    QPointer<StatusBadge> countBadge_;
    QHBoxLayout* headerRow_ = nullptr;
    QVBoxLayout* memberList_ = nullptr;
    QWidget* memberHost_ = nullptr;
    SubscriptionBag subscriptions_;
};
