/*
 * Shows one member's tokens, gems and money in a rounded strip and keeps them current. The
 * constructor builds three picture and label pairs, then subscribes to whichever of the avatar,
 * account and balance sources is set. Each callback stores its own part of the state and calls
 * showBalance(), which rewrites the labels and collapses or reopens the widget, so the sources may
 * report in any order. The size hints and paintEvent() read the same hasAvatar_ flag, so a member
 * the family lacks takes no room and paints nothing.
 */
#include "app/ui/mobile_main/dashboard_screen/mobile_new_top_bar_balance.h"

#include "app/model/friendly_token_gems.h"
#include "app/widget/labels/balance_pictures.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace {

// The ring counts both in the layout margins and in paintEvent(), so the two stay in step through
// this one value.
constexpr int kTopBarBalanceRing = 4;
constexpr int kTopBarBalancePadding = 8;
constexpr int kTopBarBalanceAmountGap = 4;

QLabel* topBarBalanceAmount(BalanceCurrency currency, const MobileNewTopBarBalance::Look& look, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFont(KitFonts::bold(look.textSize));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, look.text.value_or(BalancePictures::colour(currency)));
    label->setPalette(palette);
    return label;
}

}  // namespace

MobileNewTopBarBalance::Look MobileNewTopBarBalance::lookOf(TopBarStyle style) {
    switch (style) {
    case TopBarStyle::DESKTOP_CHILD:
        return {.radius = 30,
                .fill = KitColors::kSurface,
                .picture = 28,
                .tint = std::nullopt,
                .textSize = 24,
                .text = std::nullopt,
                .gap = 8};
    case TopBarStyle::PARENT:
        return {.radius = 40,
                .fill = KitColors::withAlpha(KitColors::kOnColour, 0.1),
                .picture = 14,
                .tint = KitColors::kOnColour,
                .textSize = 14,
                .text = KitColors::kOnColour,
                .gap = 4};
    case TopBarStyle::USER_DETAIL:
        return {.radius = 40,
                .fill = KitColors::kSurface,
                .picture = 14,
                .tint = std::nullopt,
                .textSize = 14,
                .text = std::nullopt,
                .gap = 4};
    }
    // Reached only by a value outside the enumerators; leaving out a default case lets the
    // compiler warn when a new style has no look.
    return lookOf(TopBarStyle::DESKTOP_CHILD);
}

MobileNewTopBarBalance::MobileNewTopBarBalance(Dependencies dependencies, QString avatarId, TopBarStyle style,
                                               QWidget* parent)
    : QWidget(parent), avatarId_(std::move(avatarId)), style_(style) {
    setObjectName(u"tid_top_bar_balance"_s);
    const Look look = lookOf(style_);
    auto* outer = new QHBoxLayout(this);
    // 4 + 8 leaves 12 pixels on every side, which keeps the amounts clear of the painted ring.
    const int inset = kTopBarBalanceRing + kTopBarBalancePadding;
    outer->setContentsMargins(inset, inset, inset, inset);
    content_ = new QWidget(this);
    outer->addWidget(content_);
    auto* row = new QHBoxLayout(content_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const auto addCurrency = [&](BalanceCurrency currency) {
        row->addWidget(BalancePictures::pictureLabel(currency, look.picture, content_, look.tint));
        row->addSpacing(kTopBarBalanceAmountGap);
        QLabel* amount = topBarBalanceAmount(currency, look, content_);
        row->addWidget(amount);
        return amount;
    };
    tokens_ = addCurrency(BalanceCurrency::tokens);
    row->addSpacing(look.gap);
    gems_ = addCurrency(BalanceCurrency::gems);
    row->addSpacing(look.gap);
    money_ = addCurrency(BalanceCurrency::money);
    // Runs before the subscriptions so that the strip starts collapsed, as no member is known yet.
    showBalance();
    if (dependencies.avatars)
        subscriptions_.add(dependencies.avatars([this](const std::optional<std::vector<Avatar>>& avatars) {
            // Cleared first, so that a null list or one without this id hides the strip again.
            hasAvatar_ = false;
            if (avatars)
                for (const Avatar& avatar : *avatars)
                    if (avatar.id == avatarId_) hasAvatar_ = true;
            showBalance();
        }));
    if (dependencies.account)
        subscriptions_.add(dependencies.account([this](const std::optional<Account>& account) {
            currency_ = account ? std::optional<CurrencyEnum>(account->currency) : std::nullopt;
            showBalance();
        }));
    if (dependencies.balances)
        subscriptions_.add(dependencies.balances(
            [this](const std::optional<std::vector<std::pair<QString, ActivityReward>>>& balances) {
                // Cleared first, so that a member who drops out of the list goes back to blank
                // amounts; if an id came twice, the last entry would win.
                balance_.reset();
                if (balances)
                    for (const auto& [id, reward] : *balances)
                        if (id == avatarId_) balance_ = reward;
                showBalance();
            }));
}

// The callbacks capture this, so they are dropped while the labels they write to still exist.
MobileNewTopBarBalance::~MobileNewTopBarBalance() { subscriptions_.clear(); }

QString MobileNewTopBarBalance::tokensText() const {
    return balance_ ? FriendlyTokenGems::toFriendlyPoints(balance_->tokens) : QString();
}

QString MobileNewTopBarBalance::gemsText() const {
    return balance_ ? FriendlyTokenGems::toFriendlyPoints(balance_->gems) : QString();
}

QString MobileNewTopBarBalance::moneyText() const {
    return balance_ ? FriendlyTokenGems::toFriendlyMoneyPoints(balance_->poketMoney, currency_) : QString();
}

QSize MobileNewTopBarBalance::sizeHint() const { return hasAvatar_ ? QWidget::sizeHint() : QSize(0, 0); }

QSize MobileNewTopBarBalance::minimumSizeHint() const { return hasAvatar_ ? QWidget::minimumSizeHint() : QSize(0, 0); }

void MobileNewTopBarBalance::showBalance() {
    const auto show = [](QLabel* label, const QString& prefix, const QString& text, bool known) {
        label->setText(text);
        // The object name carries the shown amount: a text of 12 gives tid_balance_tokens_12, and
        // a missing balance ends in null.
        label->setObjectName(prefix + (known ? text : u"null"_s));
    };
    show(tokens_, u"tid_balance_tokens_"_s, tokensText(), balance_.has_value());
    show(gems_, u"tid_balance_gems_"_s, gemsText(), balance_.has_value());
    show(money_, u"tid_balance_money_"_s, moneyText(), balance_.has_value());
    content_->setVisible(hasAvatar_);
    if (hasAvatar_) {
        // setFixedSize(0, 0) below pins both the minimum and the maximum, so both must be lifted
        // here or the strip would stay at zero size.
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
        setFixedSize(0, 0);
    }
    // The size hints depend on hasAvatar_, so the parent layout has to ask for them again.
    updateGeometry();
    setAccessibleName(balance_ ? tokensText() + u" tokens, "_s + gemsText() + u" gems, "_s + moneyText() : QString());
    update();
}

void MobileNewTopBarBalance::paintEvent(QPaintEvent*) {
    if (!hasAvatar_) return;
    const Look look = lookOf(style_);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF outer = QRectF(rect());
    // The look's radius is an upper limit: a strip 52 high with radius 40 is drawn with 26, which
    // gives fully round ends.
    const qreal radius = std::min(look.radius, outer.height() / 2);
    QPainterPath ring;
    ring.addRoundedRect(outer, radius, radius);
    const QRectF inner =
        outer.adjusted(kTopBarBalanceRing, kTopBarBalanceRing, -kTopBarBalanceRing, -kTopBarBalanceRing);
    // Taking off the ring's width keeps the band equally wide round the corners, 26 outside giving
    // 22 inside; the floor of 0 covers very low strips.
    const qreal innerRadius = std::max<qreal>(0, radius - kTopBarBalanceRing);
    QPainterPath fill;
    fill.addRoundedRect(inner, innerRadius, innerRadius);
    // The inside is cut out of the ring because the PARENT fill is translucent and would otherwise
    // let the ring's colour show through.
    painter.fillPath(ring.subtracted(fill), KitColors::withAlpha(KitColors::kOnColour, 0.3));
    painter.fillPath(fill, look.fill);
}
