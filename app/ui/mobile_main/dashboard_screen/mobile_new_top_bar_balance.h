#pragma once

#include "app/enum/top_bar_style.h"
#include "app/model/account.h"
#include "app/model/activity_reward.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

class QLabel;

// The balance strip of one member: tokens, gems and money, as the state hub works them
// out live. A member without a balance yet shows zeros.
class MobileNewTopBarBalance : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        // Each member's live balance, by avatar id.
        LiveSource<std::vector<std::pair<QString, ActivityReward>>> balances;
        // The family account, for its currency.
        LiveSource<Account> account;
    };

    MobileNewTopBarBalance(Dependencies dependencies, QString avatarId, TopBarStyle style, QWidget* parent = nullptr);
    ~MobileNewTopBarBalance() override;

    const ActivityReward& balance() const { return balance_; }
    QString tokensText() const;
    QString gemsText() const;
    QString moneyText() const;

private:
    void showBalance();

    QString avatarId_;
    TopBarStyle style_;
    ActivityReward balance_;
    std::optional<CurrencyEnum> currency_;
    QLabel* tokens_ = nullptr;
    QLabel* gems_ = nullptr;
    QLabel* money_ = nullptr;
    SubscriptionBag subscriptions_;
};
