/*
 * Turns an activity's settings, the live rule and modes, and the clock into one Strip value, then
 * shows it as a text label beside a painted sign. Rule and mode updates and the timer all end in
 * rebuild(), which works out strip_, overdue_ and blockedModes_ afresh; text() and paintEvent()
 * just read them. The activity is fixed at construction, and the sources are subscribed to only
 * when it names a rule. Without such a rule, the passing of time is the only thing that changes
 * the strip.
 */
#include "app/ui/mobile_main/dashboard_screen/consequences_widget.h"

#include "app/extensions/timestamp_extensions.h"
#include "app/utils/loc_key.h"
#include "app/widget/theme/kit_colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"consequences_widget"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

constexpr int kConsequencesIconBox = 64;

}  // namespace

ConsequencesWidget::ConsequencesWidget(Dependencies dependencies, Activity activity, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)), activity_(std::move(activity)) {
    setObjectName(u"tid_consequences_widget"_s);
    setMinimumHeight(kConsequencesIconBox + 12);
    auto* layout = new QHBoxLayout(this);
    // Keeps the left 6 + 64 + 8 = 78 pixels free of text, since paintEvent() draws the sign there.
    // The minimum height above gives the 64-pixel box 6 pixels over and under it.
    layout->setContentsMargins(6 + kConsequencesIconBox + 8, 6, 6, 6);
    label_ = new QLabel(this);
    label_->setWordWrap(true);
    label_->setTextFormat(Qt::RichText);
    layout->addWidget(label_, 1);
    // The label exists before this point because rebuild() writes to it, and a subscription's
    // callback may call rebuild() as soon as it is added.
    if (activity_.consequencesModeRuleId) {
        const QString ruleId = *activity_.consequencesModeRuleId;
        if (dependencies_.modes)
            subscriptions_.add(dependencies_.modes([this](const std::optional<std::vector<Profile>>& modes) {
                // An absent list is stored as an empty one, which from then on counts as known: a
                // rule that blocks some modes then shows its text with no names.
                modes_ = modes.value_or(std::vector<Profile>{});
                rebuild();
            }));
        if (dependencies_.modeRules)
            subscriptions_.add(
                dependencies_.modeRules([this, ruleId](const std::optional<std::vector<ModeRule>>& rules) {
                    // Once found, the rule is only replaced by a newer one of that id.
                    for (const ModeRule& rule : rules.value_or(std::vector<ModeRule>{}))
                        if (rule.id == ruleId) {
                            rule_ = rule;
                            rebuild();
                            return;
                        }
                }));
    }
    timer_ = new QTimer(this);
    timer_->setInterval(kRefreshMs);
    connect(timer_, &QTimer::timeout, this, &ConsequencesWidget::refreshNow);
    timer_->start();
    rebuild();
}

// The callbacks capture this and write to rule_ and modes_. Those members are declared after
// subscriptions_ and so destroyed before it, which is why the subscriptions are dropped here,
// while the members still exist.
ConsequencesWidget::~ConsequencesWidget() { subscriptions_.clear(); }

std::optional<bool> ConsequencesWidget::isOverdue(const QDateTime& now, const std::optional<CalendarTimeSlot>& timeSlot,
                                                  const std::optional<platform::Timestamp>& createdAt) {
    if (!timeSlot) return std::nullopt;
    // A slot without a creation time counts as overdue, as there is no day to compare with.
    if (!createdAt) return true;
    const QDateTime created = TimestampExtensions::toDateTime(*createdAt);
    // Both conditions must hold. An activity created on the 3rd with a slot ending at 18:00 is in
    // time at 17:00 on the 3rd, but overdue at 09:00 on the 4th, although that clock time is
    // before the slot's end.
    if (created.date() == now.date() && timeSlot->getTimeLeft(now).first) return false;
    return true;
}

void ConsequencesWidget::refreshNow() { rebuild(); }

QString ConsequencesWidget::text() const {
    // The three reward strips share one text; what tells them apart is the sign and the colour
    // that paintEvent() picks.
    switch (strip_) {
    case Strip::None: return {};
    case Strip::RewardsLost:
    case Strip::RewardsKept:
    case Strip::NoRewards: return loc(u"NO_REWARDS_IF_NOT_COMPLETED"_s);
    case Strip::BlockAllModes: return loc(u"BLOCK_ALL_MODES"_s);
    case Strip::BlockSomeModes: return loc(u"BLOCK_SOME_MODES"_s) + blockedModes_;
    }
    return {};
}

void ConsequencesWidget::rebuild() {
    const QDateTime now = dependencies_.now ? dependencies_.now() : QDateTime::currentDateTimeUtc();
    const std::optional<bool> verdict = isOverdue(now, activity_.timeSlot, activity_.createdAt);
    overdue_ = verdict.value_or(false);
    // Starts from nothing on each run, so a strip or mode names from an earlier run cannot remain
    // when the conditions no longer hold.
    strip_ = Strip::None;
    blockedModes_.clear();
    if (verdict) {
        // A rule id takes precedence over both reward fields. Without one, completedNoRewards
        // decides once it is set, true for lost and false for kept, and consequencesNoRewards
        // counts only before that. With one, the strip stays None until both the rule and the
        // modes have arrived.
        if (!activity_.consequencesModeRuleId) {
            if (activity_.completedNoRewards)
                strip_ = *activity_.completedNoRewards ? Strip::RewardsLost : Strip::RewardsKept;
            else if (activity_.consequencesNoRewards.value_or(false))
                strip_ = Strip::NoRewards;
        } else if (rule_ && modes_) {
            if (rule_->getConsequencesType() == ConsequencesType::BLOCK_ALL_MODES) {
                strip_ = Strip::BlockAllModes;
            } else {
                strip_ = Strip::BlockSomeModes;
                QStringList names;
                for (const Profile& mode : rule_->getModes(*modes_)) names.append(mode.displayName());
                blockedModes_ = names.join(u", "_s);
            }
        }
    }
    // Shown again only once it was hidden, so a strip not yet placed never opens as a window.
    if (strip_ == Strip::None)
        setHidden(true);
    else if (isHidden() && testAttribute(Qt::WA_WState_ExplicitShowHide))
        setHidden(false);
    if (strip_ == Strip::BlockSomeModes) {
        // The label reads its text as HTML, so the translated text and the mode names are escaped
        // first; a mode named "A<B" would otherwise be taken for markup. Only the bold tag is
        // meant as such.
        label_->setText(loc(u"BLOCK_SOME_MODES"_s).toHtmlEscaped() + u"<b style=\"font-size:16px\">"_s +
                        blockedModes_.toHtmlEscaped() + u"</b>"_s);
    } else {
        label_->setText(text().toHtmlEscaped());
    }
    const QString typeName = strip_ == Strip::BlockAllModes ? consequencesTypeName(ConsequencesType::BLOCK_ALL_MODES)
                             : strip_ == Strip::BlockSomeModes
                                 ? consequencesTypeName(ConsequencesType::BLOCK_SOME_MODES)
                                 : consequencesTypeName(ConsequencesType::NO_REWARDS);
    // The object name follows the state: the type's name, an underscore, then the blocked modes,
    // which are empty for the other strips. With Strip::None the type falls through to NO_REWARDS.
    label_->setObjectName(typeName + u'_' + blockedModes_);
    update();
}

void ConsequencesWidget::paintEvent(QPaintEvent*) {
    if (strip_ == Strip::None) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Lost is pink whatever the clock says, and kept is green even when overdue. The remaining
    // strips turn pink once overdue_ is set.
    const bool pink = strip_ == Strip::RewardsLost || (strip_ != Strip::RewardsKept && overdue_);
    QColor background = strip_ == Strip::RewardsKept ? KitColors::withAlpha(KitColors::kConsequenceGreen, 0.24)
                        : pink                       ? KitColors::withAlpha(KitColors::kConsequencePink, 0.10)
                                                     : KitColors::withAlpha(KitColors::kSessionOffline, 0.10);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(rect(), 10, 10);
    // The sign's box starts at the left margin of 6 and is centred vertically, so it stays level
    // with the text when wrapping makes the strip taller.
    const QRectF box(6, (height() - kConsequencesIconBox) / 2.0, kConsequencesIconBox, kConsequencesIconBox);
    if (strip_ == Strip::RewardsLost || strip_ == Strip::RewardsKept) {
        // A 32-pixel close mark or check mark.
        const QRectF mark(box.center().x() - 16, box.center().y() - 16, 32, 32);
        painter.setPen(QPen(strip_ == Strip::RewardsLost ? KitColors::kConsequencePink : KitColors::kSessionLive, 4,
                            Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        if (strip_ == Strip::RewardsLost) {
            painter.drawLine(mark.topLeft() + QPointF(6, 6), mark.bottomRight() - QPointF(6, 6));
            painter.drawLine(mark.topRight() + QPointF(-6, 6), mark.bottomLeft() + QPointF(6, -6));
        } else {
            QPainterPath check;
            check.moveTo(mark.left() + 5, mark.center().y());
            check.lineTo(mark.center().x() - 2, mark.bottom() - 7);
            check.lineTo(mark.right() - 4, mark.top() + 7);
            painter.drawPath(check);
        }
        return;
    }
    // The bomb: a round body, its cap and a lit fuse, cerise once overdue, else orange.
    const QColor body = pink ? KitColors::kConsequencePink : KitColors::kSessionOffline;
    // The parts are placed relative to this 40-pixel circle, which spans 18 to 58 down the
    // 64-pixel box. The spark, drawn last, is centred 11 above it, at 7, so with its radius of 4
    // it still fits in the box.
    const QRectF ball(box.left() + 10, box.top() + 18, 40, 40);
    painter.setBrush(body);
    painter.drawEllipse(ball);
    painter.drawRoundedRect(QRectF(ball.center().x() + 6, ball.top() - 4, 12, 10), 2, 2);
    painter.setBrush(KitColors::withAlpha(KitColors::kOnColour, 0.6));
    painter.drawEllipse(QRectF(ball.left() + 9, ball.top() + 9, 9, 9));
    QPainterPath fuse;
    fuse.moveTo(ball.center().x() + 12, ball.top() - 4);
    fuse.quadTo(ball.center().x() + 18, ball.top() - 14, ball.center().x() + 24, ball.top() - 10);
    painter.setPen(QPen(KitColors::kTextSecondary, 2));
    // Without this the curved fuse would be filled as an area with the brush of the highlight
    // drawn before it.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(fuse);
    painter.setPen(Qt::NoPen);
    painter.setBrush(KitColors::kGold);
    painter.drawEllipse(QPointF(ball.center().x() + 25, ball.top() - 11), 4, 4);
}
