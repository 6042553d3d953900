#pragma once

#include "app/enum/toast_type.h"
#include "app/model/account.h"
#include "app/model/activities_agenda.h"
#include "app/model/activity_reward.h"
#include "app/model/avatar.h"
#include "app/model/rule/mode_rule.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"
#include "app/widget/user_card/temporary_rules.h"

#include <QDateTime>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

class CardOutlinedButton;
class KsIconButton;
class QHBoxLayout;
class QLabel;
class QMenu;

// One child on the parent's home page: picture, name and balances, what the child is
// doing now (the child card), today's activity counters, the way to the child's
// location history, and a menu of quick parental actions: block, grant or revoke a
// temporary access pass, lift or edit a block, the child's settings. Lifting a block and
// revoking a pass happen here; every other entry opens its dialog through the opener
// registry, and an entry whose dialog has no opener is left out.
class FullStyledCard : public QWidget {
    Q_OBJECT
public:
    using Balances = std::vector<std::pair<QString, ActivityReward>>;

    struct Dependencies {
        LiveSource<std::vector<Avatar>> avatars;
        LiveSource<Balances> balances;                      // each avatar's live balance
        LiveSource<std::vector<ModeRule>> modeRules;        // every rule of the account
        LiveSource<std::vector<ActivitiesAgenda>> agendas;  // today's counts per avatar
        LiveSource<Account> account;
        // The enabled rules that name the avatar (or every avatar).
        std::function<std::vector<ModeRule>(const std::vector<ModeRule>&, const QString& avatarId)> rulesOfAvatar;
        std::function<QDateTime()> now;  // the corrected present, in the app time zone
        // Deletes the rule; true once the store has taken the delete.
        std::function<QCoro::Task<bool>(QString ruleId)> deleteRule;
        // Logs a parent's change of a rule for the child whose user id is given.
        std::function<void(const QString& reason, const QString& targetUserId)> logRuleAction;
        std::function<void(const QString& text, ToastType type)> showToast;
        // What the child is doing now; none leaves the space out.
        std::function<QWidget*(const QString& avatarId, QWidget* parent)> makeChildCard;
    };

    static constexpr int kCornerRadius = 24;
    static constexpr int kMenuEntryHeight = 48;

    FullStyledCard(Dependencies dependencies, QString avatarId, QWidget* parent = nullptr);
    ~FullStyledCard() override;

    const QString& avatarId() const { return avatarId_; }
    const std::optional<Avatar>& avatar() const { return avatar_; }

    // The temporary block and access pass in force now: the first of the avatar's rules
    // with a calendar that covers now, by exact name and type.
    std::optional<ModeRule> blockRule() const;
    std::optional<ModeRule> accessPassRule() const;

    // The menu as it is now, each entry named by its text's address; the caller owns it.
    QMenu* makeMenu(QWidget* parent);
    // Opens the menu under its button (what the button does); the open menu, or null.
    void openMenu();
    QMenu* menu() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using Lift = TemporaryRules::Kind;

    void build();
    void showAvatar();
    void showBalance();
    void showCounters();
    void showLocationButton();
    // Deletes the rule, then logs it and says so; on failure says that, and logs nothing.
    void lift(const ModeRule& rule, Lift kind);

    Dependencies dependencies_;
    QString avatarId_;
    std::optional<Avatar> avatar_;
    std::optional<ActivityReward> balance_;
    std::vector<ModeRule> avatarRules_;
    std::optional<ActivitiesAgenda> agenda_;
    std::optional<Account> account_;
    TemporaryRules lifter_;
    bool menuByKeyboard_ = false;

    QWidget* content_ = nullptr;
    QHBoxLayout* header_ = nullptr;
    QWidget* picture_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* tokens_ = nullptr;
    QLabel* gems_ = nullptr;
    QLabel* money_ = nullptr;
    KsIconButton* locationButton_ = nullptr;
    KsIconButton* menuButton_ = nullptr;
    CardOutlinedButton* todo_ = nullptr;
    CardOutlinedButton* forApproval_ = nullptr;
    CardOutlinedButton* completed_ = nullptr;
    QPointer<QMenu> menu_;
    SubscriptionBag subscriptions_;
};
