#pragma once

#include "app/enum/top_bar_style.h"
#include "app/model/account.h"
#include "app/model/activity_reward.h"
#include "app/model/avatar.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

class QLabel;

// The balance strip of one member: tokens, gems and money side by side, as the state
// hub works them out live (pending movements counted). It only shows; its host makes it
// tappable. A member the family does not have shows nothing; one without a balance yet
// shows the three pictures only.
class MobileNewTopBarBalance : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        // Each member's live balance, by avatar id.
        LiveSource<std::vector<std::pair<QString, ActivityReward>>> balances;
        // The family account, for its currency.
        LiveSource<Account> account;
        // The family's members, to know the member is one.
        LiveSource<std::vector<Avatar>> avatars;
    };

    // How each style draws (the outer ring is always 4 wide, white at 30 %).
    struct Look {
        qreal radius;
        QColor fill;
        int picture;                 // side of a picture
        std::optional<QColor> tint;  // pictures in one colour; none: their own
        int textSize;
        std::optional<QColor> text;  // amounts in one colour; none: the currency's
        int gap;                     // between one currency and the next
    };
    static Look lookOf(TopBarStyle style);

    MobileNewTopBarBalance(Dependencies dependencies, QString avatarId, TopBarStyle style, QWidget* parent = nullptr);
    ~MobileNewTopBarBalance() override;

    const std::optional<ActivityReward>& balance() const { return balance_; }
    bool hasAvatar() const { return hasAvatar_; }
    // The texts shown (empty without a balance entry).
    QString tokensText() const;
    QString gemsText() const;
    QString moneyText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showBalance();

    QString avatarId_;
    TopBarStyle style_;
    std::optional<ActivityReward> balance_;
    std::optional<CurrencyEnum> currency_;
    bool hasAvatar_ = false;
    QWidget* content_ = nullptr;
    QLabel* tokens_ = nullptr;
    QLabel* gems_ = nullptr;
    QLabel* money_ = nullptr;
    SubscriptionBag subscriptions_;
};
