/*
 * Shows token and gem amounts with optional bonus chips, and draws the two symbols in code.
 * build() makes the whole row anew from options_, first copying the activity's own values into it,
 * so the text helpers read a single source. crossed_ is the shared state: it must be set before
 * build(), because each new cross takes its visibility from it. While the timer runs, recheck()
 * compares the flag with the clock and only toggles the existing crosses, whereas setActivity()
 * rebuilds the row.
 */
#include "app/widget/labels/activity_rewards.h"

#include "app/model/friendly_token_gems.h"
#include "app/utils/loc_key.h"
#include "app/widget/diagonal_cross_painter.h"
#include "app/widget/testable/testable_wrapper.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/ui_extension.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

namespace {
constexpr int kRewardsGap = 12;

// A bonus amount on a pill of its colour's tint.
class RewardsBonusChip : public QLabel {
public:
    RewardsBonusChip(const QString& text, QColor tint, QWidget* parent) : QLabel(text, parent), tint_(tint) {}

protected:
    // The pill goes under the text, so it is drawn first. The inner block ends its painter before
    // QLabel opens its own, as a widget can have only one active painter at a time.
    void paintEvent(QPaintEvent* event) override {
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(tint_);
            const qreal radius = height() / 2.0;
            painter.drawRoundedRect(rect(), radius, radius);
        }
        QLabel::paintEvent(event);
    }

private:
    QColor tint_;
};

// Side 16 at ratio 2 gives 32 × 32 real pixels that are still painted in 0…16 coordinates. A new
// pixmap's content is undefined, hence the transparent fill.
QPixmap rewardsCanvas(int side, qreal devicePixelRatio) {
    QPixmap pixmap(QSize(side, side) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    return pixmap;
}
}  // namespace

ActivityRewards::ActivityRewards(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(4);
    recheckTimer_ = new QTimer(this);
    recheckTimer_->setInterval(kRecheckMs);
    connect(recheckTimer_, &QTimer::timeout, this, [this] { recheck(); });
    if (options_.activity) {
        crossed_ = overdueNow();
        if (options_.activity->consequencesNoRewards.value_or(false)) startRecheck();
    }
    build();
}

// Can run again at any time: it empties the row, deleting the old widgets at once, and the crosses
// go with the labels that own them. Pointers to the row's labels must not be kept across a call.
void ActivityRewards::build() {
    while (QLayoutItem* item = row_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    crosses_.clear();
    // The activity's values overwrite the options, so tokensText() and gemsText() need this step
    // to have run first.
    if (const Activity* activity = options_.activity ? &*options_.activity : nullptr) {
        options_.reward = activity->reward;
        options_.bonuses = activity->bonuses;
        options_.multiply = double(activity->instance.multiply);
        options_.displayName = activity->instance.displayName();
    }
    const bool grey = muted();
    // Symbols stand 2 pixels taller than the type size: 16 beside NORMAL's 14.
    const int symbol = amountPixelSize(options_.size) + 2;
    const ActivityBonuses bonuses = options_.bonuses.value_or(ActivityBonuses());
    // Muted symbols keep their drawing in grey.
    row_->addWidget(UIExtension::makeItGrey(symbolLabel(tokenIcon(symbol)), grey));
    row_->addWidget(
        amountLabel(tokensText(), grey ? kMutedGrey : kTokenGreen, u"tid_tokens_"_s + options_.displayName));
    // A negative bonus gets a chip too; only exactly 0 leaves it out.
    if (bonuses.additionalTokens != 0)
        row_->addWidget(
            bonusChip(bonuses.additionalTokens, kTokenGreen, u"tid_tokens_bonus_"_s + options_.displayName));
    row_->addSpacing(kRewardsGap);
    row_->addWidget(UIExtension::makeItGrey(symbolLabel(gemIcon(symbol)), grey));
    row_->addWidget(amountLabel(gemsText(), grey ? kMutedGrey : kGemBlue, u"tid_gems_"_s + options_.displayName));
    if (bonuses.additionalGems != 0)
        row_->addWidget(bonusChip(bonuses.additionalGems, kGemBlue, u"tid_gems_bonus_"_s + options_.displayName));
    row_->addStretch(1);
    setAccessibleName(tokensText() + u' ' + u"tokens"_s + u", "_s + gemsText() + u' ' + u"gems"_s);
    applyCrossed();
}

bool ActivityRewards::muted() const {
    return options_.muteApproved && options_.activity && options_.activity->status == ActivityStatusEnum::approved;
}

// Without an activity or a clock nothing counts as overdue, so the amounts stay uncrossed.
bool ActivityRewards::overdueNow() const {
    if (!options_.activity || !options_.now) return false;
    return options_.activity->isConsequencesNoRewardsOverdue(options_.now());
}

// Refreshes the flag right away, because the timer's first tick comes only after a full interval.
// It does not touch the crosses; the callers build the row afterwards.
void ActivityRewards::startRecheck() {
    stopRecheck();
    crossed_ = overdueNow();
    recheckTimer_->start();
}

void ActivityRewards::stopRecheck() { recheckTimer_->stop(); }

bool ActivityRewards::recheckRunning() const { return recheckTimer_->isActive(); }

// An unchanged flag returns early, so a tick costs one comparison and no repaint.
bool ActivityRewards::recheck() {
    const bool overdue = overdueNow();
    if (overdue == crossed_) return false;
    crossed_ = overdue;
    ++flagChanges_;
    applyCrossed();
    return true;
}

void ActivityRewards::applyCrossed() {
    for (const QPointer<QWidget>& cross : crosses_)
        if (cross) cross->setVisible(crossed_);
}

// An approved activity needs no further checks, so its timer stops and the flag is read one last
// time. The old flag is kept aside because both branches overwrite crossed_, and a change must
// count once.
void ActivityRewards::setActivity(const Activity& activity) {
    if (options_.activity && *options_.activity == activity) return;
    const bool wasCrossed = crossed_;
    options_.activity = activity;
    if (activity.consequencesNoRewards.value_or(false) && activity.status != ActivityStatusEnum::approved) {
        startRecheck();
    } else {
        stopRecheck();
        crossed_ = overdueNow();
    }
    if (crossed_ != wasCrossed) ++flagChanges_;
    build();
}

// The cross is a child of the label it covers and is deleted with it; the QPointer in crosses_
// then turns null instead of dangling.
void ActivityRewards::addCross(QWidget* over, const QColor& color) {
    auto* cross = new DiagonalCrossPainter(color, 2, over);
    cross->setVisible(crossed_);
    crosses_.emplace_back(cross);
}

QLabel* ActivityRewards::symbolLabel(const QPixmap& symbol) {
    auto* label = new QLabel;
    label->setPixmap(symbol);
    label->setFixedSize(symbol.deviceIndependentSize().toSize());
    return label;
}

void ActivityRewards::addAmountHeadings(QGridLayout* grid, QWidget* parent) {
    const auto heading = [parent](const QPixmap& symbol, const QString& name) {
        auto* box = new QWidget(parent);
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        column->addWidget(symbolLabel(symbol), 0, Qt::AlignHCenter);
        auto* label = new QLabel(name, box);
        label->setFont(KitFonts::bold(14));
        column->addWidget(label, 0, Qt::AlignHCenter);
        return box;
    };
    grid->addWidget(heading(tokenIcon(40), locText(u"global"_s, u"tokens"_s)), 0, 0);
    grid->addWidget(heading(gemIcon(40), locText(u"global"_s, u"gems"_s)), 0, 1);
}

int ActivityRewards::amountPixelSize(RewardSizeEnum size) {
    switch (size) {
    case RewardSizeEnum::SMALL: return 12;
    case RewardSizeEnum::NORMAL: return 14;
    case RewardSizeEnum::BIG: return 18;
    }
    // Reached only by a value outside the enum, which gets the NORMAL size.
    return 14;
}

int ActivityRewards::chipPixelSize(RewardSizeEnum size) {
    switch (size) {
    case RewardSizeEnum::SMALL: return 10;
    case RewardSizeEnum::NORMAL: return 11;
    case RewardSizeEnum::BIG: return 13;
    }
    return 11;
}

// Reward times multiply: 5 tokens at multiply 2 are shown as 10. A missing reward counts as 0, and
// the dash appears only if the activity has no id and the product is 0.
QString ActivityRewards::tokensText() const {
    const double tokens = options_.reward ? options_.reward->tokens : 0;
    // An occurrence a schedule made for today and never saved shows no zero.
    if (options_.activity && !options_.activity->id && tokens * options_.multiply == 0) return kNoAmount;
    return FriendlyTokenGems::toFriendlyPoints(tokens * options_.multiply);
}

QString ActivityRewards::gemsText() const {
    const double gems = options_.reward ? options_.reward->gems : 0;
    if (options_.activity && !options_.activity->id && gems * options_.multiply == 0) return kNoAmount;
    return FriendlyTokenGems::toFriendlyPoints(gems * options_.multiply);
}

QLabel* ActivityRewards::amountLabel(const QString& text, const QColor& color, const QString& id) {
    auto* label = new QLabel(text, this);
    label->setFont(KitFonts::bold(amountPixelSize(options_.size)));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    addCross(label, color);
    return TestableWrapper::wrapTestable(label, id);
}

QLabel* ActivityRewards::bonusChip(double bonus, const QColor& color, const QString& id) {
    const bool grey = muted();
    // Muting wins over the sign: a bonus of -3 is red normally but grey on a muted strip.
    const QColor shown = grey ? kMutedGrey : bonus < 0 ? kNegativeRed : color;
    // Only a positive bonus gets a sign added here.
    const QString text = (bonus > 0 ? u"+"_s : QString()) + FriendlyTokenGems::toFriendlyPoints(bonus);
    auto* chip =
        new RewardsBonusChip(text, grey ? KitColors::withAlpha(shown, 0) : KitColors::withAlpha(shown, 0.12), this);
    chip->setFont(KitFonts::bold(chipPixelSize(options_.size)));
    chip->setContentsMargins(6, 1, 6, 1);
    QPalette palette = chip->palette();
    palette.setColor(QPalette::WindowText, shown);
    chip->setPalette(palette);
    addCross(chip, shown);
    return TestableWrapper::wrapTestable(chip, id);
}

QPixmap ActivityRewards::tokenIcon(int side, qreal devicePixelRatio) {
    QPixmap pixmap = rewardsCanvas(side, devicePixelRatio);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel is taken off each side so that the smoothed edge stays inside the pixmap.
    const QRectF coin = QRectF(0, 0, side, side).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kTokenGreen);
    painter.drawEllipse(coin);
    // The coin's rim and a star in its face.
    painter.setPen(QPen(KitColors::kOnColour, std::max(1.0, side / 12.0)));
    painter.setBrush(Qt::NoBrush);
    // The rim scales with the side: at 40 it lies 6.4 inside the coin, with a pen about 3.3 wide.
    const qreal rim = side * 0.16;
    painter.drawEllipse(coin.adjusted(rim, rim, -rim, -rim));
    QPainterPath star;
    const QPointF centre = coin.center();
    const qreal outer = side * 0.22;
    const qreal inner = outer * 0.45;
    // Ten corners, 36° apart, alternate between the outer and inner radius to make five points.
    // The start at -90° is the top, as y grows downwards. At side 40 the radii are 8.8 and 3.96.
    for (int i = 0; i < 10; ++i) {
        const qreal angle = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
        const qreal radius = i % 2 == 0 ? outer : inner;
        const QPointF point(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle));
        if (i == 0)
            star.moveTo(point);
        else
            star.lineTo(point);
    }
    star.closeSubpath();
    painter.fillPath(star, KitColors::kOnColour);
    return pixmap;
}

QPixmap ActivityRewards::gemIcon(int side, qreal devicePixelRatio) {
    QPixmap pixmap = rewardsCanvas(side, devicePixelRatio);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = side;
    // A cut gem seen from the side: a flat crown over a pointed pavilion.
    QPainterPath gem;
    // The corners are fractions of the side, so the shape is the same at any size.
    gem.moveTo(s * 0.25, s * 0.12);
    gem.lineTo(s * 0.75, s * 0.12);
    gem.lineTo(s * 0.98, s * 0.38);
    gem.lineTo(s * 0.5, s * 0.92);
    gem.lineTo(s * 0.02, s * 0.38);
    gem.closeSubpath();
    painter.fillPath(gem, kGemBlue);
    // The pen is a sixteenth of the side, but never thinner than 0.8, a floor that applies below
    // side 12.8.
    painter.setPen(QPen(KitColors::withAlpha(KitColors::kOnColour, 0.7), std::max(0.8, s / 16.0)));
    // One line across the widest part, then two from it down to the tip, mark the facets.
    painter.drawLine(QPointF(s * 0.02, s * 0.38), QPointF(s * 0.98, s * 0.38));
    painter.drawLine(QPointF(s * 0.36, s * 0.38), QPointF(s * 0.5, s * 0.92));
    painter.drawLine(QPointF(s * 0.64, s * 0.38), QPointF(s * 0.5, s * 0.92));
    return pixmap;
}
