#include "app/ui/mobile_main/dashboard_screen/mobile_new_top_bar_balance.h"

#include "app/model/friendly_token_gems.h"
#include "app/widget/labels/activity_rewards.h"
#include "app/widget/testable/testable_wrapper.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QHBoxLayout>
#include <QLabel>

using namespace Qt::StringLiterals;

namespace {
constexpr int kTopBarBalanceSymbol = 20;
constexpr int kTopBarBalanceAmount = 16;

QLabel* topBarBalanceAmount(const QString& id, TopBarStyle style, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFont(KitFonts::bold(kTopBarBalanceAmount));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, style == TopBarStyle::PARENT ? KitColors::kText : KitColors::kOnColour);
    label->setPalette(palette);
    return TestableWrapper::wrapTestable(label, std::optional<QString>(id));
}
}  // namespace

MobileNewTopBarBalance::MobileNewTopBarBalance(Dependencies dependencies, QString avatarId, TopBarStyle style,
                                               QWidget* parent)
    : QWidget(parent), avatarId_(std::move(avatarId)), style_(style) {
    setObjectName(u"tid_top_bar_balance"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(ActivityRewards::symbolLabel(ActivityRewards::tokenIcon(kTopBarBalanceSymbol)));
    tokens_ = topBarBalanceAmount(u"tid_top_bar_tokens"_s, style_, this);
    row->addWidget(tokens_);
    row->addSpacing(12);
    row->addWidget(ActivityRewards::symbolLabel(ActivityRewards::gemIcon(kTopBarBalanceSymbol)));
    gems_ = topBarBalanceAmount(u"tid_top_bar_gems"_s, style_, this);
    row->addWidget(gems_);
    row->addSpacing(12);
    money_ = topBarBalanceAmount(u"tid_top_bar_money"_s, style_, this);
    row->addWidget(money_);
    showBalance();
    if (dependencies.account)
        subscriptions_.add(dependencies.account([this](const std::optional<Account>& account) {
            currency_ = account ? std::optional<CurrencyEnum>(account->currency) : std::nullopt;
            showBalance();
        }));
    if (dependencies.balances)
        subscriptions_.add(dependencies.balances(
            [this](const std::optional<std::vector<std::pair<QString, ActivityReward>>>& balances) {
                balance_ = ActivityReward();
                if (balances)
                    for (const auto& [id, reward] : *balances)
                        if (id == avatarId_) balance_ = reward;
                showBalance();
            }));
}

MobileNewTopBarBalance::~MobileNewTopBarBalance() { subscriptions_.clear(); }

QString MobileNewTopBarBalance::tokensText() const { return FriendlyTokenGems::toFriendlyPoints(balance_.tokens); }

QString MobileNewTopBarBalance::gemsText() const { return FriendlyTokenGems::toFriendlyPoints(balance_.gems); }

QString MobileNewTopBarBalance::moneyText() const {
    return FriendlyTokenGems::toFriendlyMoneyPoints(balance_.poketMoney, currency_);
}

void MobileNewTopBarBalance::showBalance() {
    tokens_->setText(tokensText());
    gems_->setText(gemsText());
    money_->setText(moneyText());
    setAccessibleName(tokensText() + u" tokens, "_s + gemsText() + u" gems, "_s + moneyText());
}
