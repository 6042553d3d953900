/*
 * Turns a day's time slots into shares of a bar from 06:00 to midnight and paints them with
 * labels, icons and a marker for the current time. compute() does the time arithmetic and yields
 * blocks, label groups and a count of night slots, with positions as fractions of the bar's width.
 * The widget keeps the result given to setData() and scales it through barArea(), both for
 * painting and for the tooltip regions, so the two must use the same mapping. Slots that start
 * before the day part do not appear on the bar but as a count over the sun icon.
 */
#include "app/ui/avatar_session/mode_access_strip.h"

#include "app/extensions/date_time_extensions.h"
#include "app/extensions/int_extensions.h"
#include "app/utils/loc_key.h"
#include "app/widget/material_icons.h"
#include "app/widget/theme/kit_colors.h"

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr char16_t kStripSunGlyph = 0xe430;     // wb_sunny
constexpr char16_t kStripMoonGlyph = 0xe3a7;    // brightness_2
constexpr char16_t kStripLayersGlyph = 0xe53b;  // layers
constexpr int kStripLabelsHeight = 30;          // two lines: counts, then times
constexpr int kStripBarHeight = 24;
constexpr int kStripHoursHeight = 16;
constexpr int kStripIconSide = 20;

// An end of 0 means midnight at the end of the day. Without this, a slot from 22:00 to 00:00 would
// run from 79200 to 0 instead of to 86400 and have a negative length.
qint64 stripEndOf(const TimeSlot& slot) {
    const qint64 end = slot.endTimeInSeconds();
    return end == 0 ? 86400 : end;
}

// One part of a row sized in minutes: a gap or a shown part (index into its list).
struct StripPart {
    qint64 minutes = 0;
    // -1 marks a gap, which takes up room in the row but gets no share of its own.
    int shown = -1;
};

// The parts' start and end shares of their row.
std::vector<std::pair<double, double>> stripShares(const std::vector<StripPart>& parts) {
    // Shares are measured against the sum of the parts, which keeps them between 0 and 1. For a
    // slot from 08:00 to 12:00 the parts are 120, 240 and 720 minutes, 1080 in all, so it runs
    // from 120/1080 = 0.11 to 360/1080 = 0.33.
    qint64 total = 0;
    for (const StripPart& part : parts) total += part.minutes;
    std::vector<std::pair<double, double>> shares;
    qint64 at = 0;
    for (const StripPart& part : parts) {
        // Only shown parts yield a pair, in their order of appearance, so the n-th pair belongs to
        // the n-th block or group. An empty row gives 0 instead of a division by zero.
        if (part.shown >= 0)
            shares.emplace_back(total > 0 ? double(at) / double(total) : 0,
                                total > 0 ? double(at + part.minutes) / double(total) : 0);
        at += part.minutes;
    }
    return shares;
}

QString stripTime(qint64 seconds, const platform::Timestamp& day) {
    // The remainder turns an end of 86400 back into 0, so midnight is formatted as a time of day.
    return IntExtensions::toFriendlyTimeOfDay(seconds % 86400, day);
}

}  // namespace

// Works in two passes over the same sorted day slots: first one block per slot for the bar, then
// groups of neighbouring slots for the labels above it. Each pass builds a row of gaps and parts
// and lets stripShares() turn the minutes into fractions.
ModeAccessStripLayout ModeAccessStripLayout::compute(const std::vector<TimeSlot>& given,
                                                     const platform::Timestamp& day) {
    // The all-day slot is a night part and a day part.
    std::vector<TimeSlot> slots;
    for (const TimeSlot& slot : given) {
        if (!slot.isAllDay()) {
            slots.push_back(slot);
            continue;
        }
        // The first part ends and the second starts at 06:00, so an all-day slot adds one to the
        // night count and also one block to the bar.
        slots.push_back(slot.copyWith({.endTime = u"06:00:00"_s}));
        slots.push_back(slot.copyWith({.startTime = u"06:00:00"_s}));
    }
    // The gaps and groups below rely on ascending starts. The stable sort keeps slots with the
    // same start in the order given.
    std::stable_sort(slots.begin(), slots.end(), [](const TimeSlot& a, const TimeSlot& b) {
        return a.startTimeInSeconds() < b.startTimeInSeconds();
    });
    ModeAccessStripLayout layout;
    // Holds pointers into slots, so that vector must not change from here on.
    std::vector<const TimeSlot*> daySlots;
    QStringList night;
    for (const TimeSlot& slot : slots) {
        // The start alone decides: a slot from 05:00 to 08:00 counts as a night slot as a whole
        // and adds no block to the bar.
        if (slot.startTimeInSeconds() >= kDayStart)
            daySlots.push_back(&slot);
        else
            night.append(slot.toFriendlyString(day));
    }
    layout.nightCount = int(night.size());
    layout.nightTooltip = night.join(u'\n');
    // With night slots only, blocks and groups stay empty. The return also protects the back()
    // call below, which needs at least one slot.
    if (daySlots.empty()) return layout;
    const qint64 lastEnd = stripEndOf(*daySlots.back());
    const bool trailing = lastEnd != 86400;

    // The blocks: a gap from the previous end when there is one, then the slot.
    std::vector<StripPart> parts;
    qint64 previous = kDayStart;
    for (const TimeSlot* slot : daySlots) {
        const qint64 start = slot->startTimeInSeconds();
        const qint64 end = stripEndOf(*slot);
        // A gap is added only when the slot starts after the previous end; the first slot is
        // measured from kDayStart.
        if (start > previous) parts.push_back({(start - previous) / 60, -1});
        // The index is read before the block is appended, so it equals the block's position. An
        // end before the start counts as zero minutes rather than a negative width.
        parts.push_back({std::max<qint64>(end - start, 0) / 60, int(layout.blocks.size())});
        layout.blocks.push_back({.tooltip = slot->toFriendlyString(day)});
        previous = end;
    }
    if (trailing) parts.push_back({(86400 - lastEnd) / 60, -1});
    const auto blockShares = stripShares(parts);
    for (std::size_t i = 0; i < layout.blocks.size(); ++i)
        std::tie(layout.blocks[i].from, layout.blocks[i].to) = blockShares[i];

    // The groups: a slot starting less than an hour after the group's last slot ended
    // joins it.
    struct Gathered {
        qint64 start = 0;
        // Kept apart from lastEnd: the latest end sets the group's width and end time, while the
        // end of the slot added last decides whether the next one joins.
        qint64 latestEnd = 0;
        qint64 lastEnd = 0;
        QStringList slots;
    };
    std::vector<Gathered> gathered;
    for (const TimeSlot* slot : daySlots) {
        const qint64 start = slot->startTimeInSeconds();
        const qint64 end = stripEndOf(*slot);
        // For example, 08:00 to 09:00 and 09:30 to 10:00 form one group, as the second starts 30
        // minutes after the first ended. A slot at 11:00 is exactly an hour after 10:00 and opens
        // a new group.
        if (gathered.empty() || start >= gathered.back().lastEnd + kJoinSeconds)
            gathered.push_back({.start = start, .latestEnd = end});
        Gathered& group = gathered.back();
        group.latestEnd = std::max(group.latestEnd, end);
        group.lastEnd = end;
        group.slots.append(slot->toFriendlyString(day));
    }
    parts.clear();
    previous = kDayStart;
    const QString accessTimes = locText(u"global"_s, u"access_times"_s).toLower();
    for (const Gathered& found : gathered) {
        if (found.start > previous) parts.push_back({(found.start - previous) / 60, -1});
        const qint64 span = std::max<qint64>(found.latestEnd - found.start, 0) / 60;
        parts.push_back({span, int(layout.groups.size())});
        Group group{.count = int(found.slots.size()), .spanMinutes = span, .tooltip = found.slots.join(u'\n')};
        // The label depends on the room a group has. Under 120 minutes there is only the icon with
        // the count, at exactly 120 one joined time text, and above that separate start and end
        // texts. The group from 08:00 to 10:00 in the example spans 120 minutes and holds two
        // slots, so it gets a count text and a joined time text but no icon.
        group.icon = span < 120;
        if (span >= 120 && group.count > 1) group.countText = QString::number(group.count) + u' ' + accessTimes;
        if (span > 120) {
            group.startText = stripTime(found.start, day);
            group.endText = stripTime(found.latestEnd, day);
        } else if (span == 120) {
            group.joinedText = stripTime(found.start, day) + u'-' + stripTime(found.latestEnd, day);
        }
        layout.groups.push_back(group);
        previous = found.latestEnd;
    }
    if (trailing) parts.push_back({(86400 - lastEnd) / 60, -1});
    const auto groupShares = stripShares(parts);
    for (std::size_t i = 0; i < layout.groups.size(); ++i)
        std::tie(layout.groups[i].from, layout.groups[i].to) = groupShares[i];
    return layout;
}

// The marker's place as a fraction of the bar, or nothing before 06:00. At 15:00 it is 900 - 360 =
// 540 minutes past 06:00, divided by kStripMinutes. An invalid time has hour -1 and so gives
// nothing either.
std::optional<double> ModeAccessStripLayout::nowAt(const QDateTime& now) {
    const int hour = now.time().hour();
    if (hour < 6 || hour > 23) return std::nullopt;
    return double(hour * 60 + now.time().minute() - 360) / kStripMinutes;
}

ModeAccessStrip::ModeAccessStrip(QWidget* parent) : QWidget(parent) {
    // Lets the Tab key reach the strip, which is what makes focusInEvent() show the tooltips
    // without a mouse.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Replaces everything the strip shows in one go; the shares in layout are independent of the
// widget's size, so a resize needs no new data.
void ModeAccessStrip::setData(const QColor& colour, ModeAccessStripLayout layout, std::optional<QDateTime> now,
                              const QStringList& hourLabels) {
    colour_ = colour;
    layout_ = std::move(layout);
    now_ = std::move(now);
    hours_ = hourLabels;
    // Built from layout_, so it has to follow the assignment above.
    setAccessibleDescription(allTooltips());
    update();
}

// The group tooltips are left out because they repeat the texts of the blocks.
QString ModeAccessStrip::allTooltips() const {
    QStringList lines;
    for (const auto& block : layout_.blocks) lines.append(block.tooltip);
    if (!layout_.nightTooltip.isEmpty()) lines.append(layout_.nightTooltip);
    return lines.join(u'\n');
}

// 30 + 24 + 16 + 4 = 74 pixels: the extra 4 cover the two-pixel gap between bar and hours and
// leave two below them.
QSize ModeAccessStrip::sizeHint() const { return {360, kStripLabelsHeight + kStripBarHeight + kStripHoursHeight + 4}; }

QSize ModeAccessStrip::minimumSizeHint() const { return {200, sizeHint().height()}; }

// Leaves 26 pixels on each side for the sun and moon icons, so a width of 360 gives a bar of 308.
// The lower bound of 1 keeps the width positive in a very narrow widget.
QRectF ModeAccessStrip::barArea() const {
    const qreal left = kStripIconSide + 6;
    return {left, qreal(kStripLabelsHeight), std::max<qreal>(width() - 2 * left, 1), qreal(kStripBarHeight)};
}

// Lists the hover areas in drawing order, from the blocks up to the marker. event() searches from
// the back, so a new region's place in this list decides what it covers.
std::vector<ModeAccessStrip::Region> ModeAccessStrip::regions() const {
    std::vector<Region> found;
    const QRectF bar = barArea();
    const auto across = [&bar](double from, double to, qreal top, qreal height) {
        // At least two pixels wide, so that even a very short slot can be hovered.
        return QRectF(bar.left() + from * bar.width(), top, std::max<qreal>((to - from) * bar.width(), 2), height);
    };
    for (const auto& block : layout_.blocks)
        found.push_back({across(block.from, block.to, bar.top(), bar.height()), block.tooltip});
    for (const auto& group : layout_.groups)
        if (group.icon || !group.countText.isEmpty())  // the icon and the count text carry the list
            found.push_back({across(group.from, group.to, 0, kStripLabelsHeight / 2.0), group.tooltip});
    if (layout_.nightCount > 0)
        found.push_back({QRectF(0, bar.top(), kStripIconSide + 4, bar.height()), layout_.nightTooltip});
    // Reading now_ relies on nowMarker() being empty whenever now_ is. The area is 12 pixels wide,
    // against 4 for the drawn line, which makes the marker easier to hit.
    if (const auto at = nowMarker())
        found.push_back({QRectF(bar.left() + *at * bar.width() - 6, 0, 12, bar.bottom()),
                         TZDateTimeExtensions::toFriendlyTime(*now_)});
    return found;
}

// Handles only tooltip requests and leaves all other events to QWidget. Where the marker crosses a
// block, the current time is shown rather than the slot's text.
bool ModeAccessStrip::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const auto found = regions();
        // The last drawn (the marker, then the labels) wins where parts overlap.
        for (auto it = found.rbegin(); it != found.rend(); ++it)
            if (it->area.contains(help->pos())) {
                QToolTip::showText(help->globalPos(), it->tooltip, this);
                return true;
            }
        // Nothing lies under the pointer, so a tooltip left over from another part is taken away.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

// Keyboard users cannot hover over single parts, so focus shows all slot texts at once below the
// bar's left end.
void ModeAccessStrip::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    const QString all = allTooltips();
    if (!all.isEmpty()) QToolTip::showText(mapToGlobal(barArea().bottomLeft().toPoint()), all, this);
}

// Later steps paint over earlier ones, so their order matters: the night count has to cover the
// sun, and the marker has to lie on top of blocks and labels.
void ModeAccessStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bar = barArea();
    // Nine blocks of two hours behind the slots.
    painter.setPen(Qt::NoPen);
    painter.setBrush(KitColors::withAlpha(colour_, 0.1));
    // The 18 hours from 06:00 to midnight make nine parts of two hours. Each is drawn two pixels
    // narrower than its share, which leaves a thin gap between neighbours.
    const qreal ninth = bar.width() / 9;
    for (int i = 0; i < 9; ++i)
        painter.drawRoundedRect(QRectF(bar.left() + i * ninth + 1, bar.top(), ninth - 2, bar.height()), 3, 3);
    painter.setBrush(KitColors::withAlpha(colour_, 0.5));
    // Half transparent, so the two-hour parts stay visible underneath; at least one pixel wide, so
    // a very short slot does not vanish.
    for (const auto& block : layout_.blocks)
        painter.drawRect(QRectF(bar.left() + block.from * bar.width(), bar.top(),
                                std::max<qreal>((block.to - block.from) * bar.width(), 1), bar.height()));

    const QFont iconFont = MaterialIcons::font(kStripIconSide - 2);
    painter.setFont(iconFont);
    painter.setPen(KitColors::kGold);
    const QRectF sun(0, bar.top() + (bar.height() - kStripIconSide) / 2, kStripIconSide, kStripIconSide);
    painter.drawText(sun, Qt::AlignCenter, MaterialIcons::glyph(kStripSunGlyph));
    painter.setPen(KitColors::kTextSecondary);
    // The moon uses the sun's rectangle, moved to the widget's right edge.
    painter.drawText(sun.translated(width() - kStripIconSide, 0), Qt::AlignCenter,
                     MaterialIcons::glyph(kStripMoonGlyph));

    QFont small = font();
    small.setPixelSize(11);
    QFont smallBold = small;
    smallBold.setBold(true);
    // The stacked-layers icon and, beside it, the count, in the mode's colour.
    const auto layersWithCount = [&](QPointF centre, int count) {
        const QString number = QString::number(count);
        const qreal numberWidth = QFontMetricsF(smallBold).horizontalAdvance(number);
        // Centres the icon and number as a pair: with a number 7 pixels wide the pair takes 23, so
        // the icon starts 11.5 to the left of the centre.
        const QRectF icon(centre.x() - (16 + numberWidth) / 2, centre.y() - 8, 16, 16);
        painter.setFont(MaterialIcons::font(16));
        painter.setPen(colour_);
        painter.drawText(icon, Qt::AlignCenter, MaterialIcons::glyph(kStripLayersGlyph));
        painter.setFont(smallBold);
        painter.drawText(QRectF(icon.right() + 1, icon.top(), numberWidth + 2, 16), Qt::AlignLeft | Qt::AlignVCenter,
                         number);
    };
    if (layout_.nightCount > 0) {
        // Over the sun.
        painter.setPen(Qt::NoPen);
        painter.setBrush(KitColors::kSurface);
        // The patch hides the sun and reaches 8 pixels further right to make room for the number.
        // Its edges move by -2 and +8, which shifts its middle by 3, the same offset the count is
        // drawn with.
        painter.drawRoundedRect(sun.adjusted(-2, -2, 8, 2), 4, 4);
        layersWithCount(sun.center() + QPointF(3, 0), layout_.nightCount);
    }
    // The group labels above the strip: counts on the first line, times on the second;
    // a text wider than its group spreads evenly to both sides.
    const QFontMetricsF smallMetrics(small);
    // Each line is 30 / 2 - 1 = 14 pixels high, with the second starting at 15.
    const qreal lineHeight = kStripLabelsHeight / 2.0 - 1;
    // Measures with the small font but draws with the painter's current font and pen, so the
    // caller must have set the small font first.
    const auto centred = [&](qreal centre, qreal top, const QString& text) {
        const qreal width = smallMetrics.horizontalAdvance(text) + 2;
        painter.drawText(QRectF(centre - width / 2, top, width, lineHeight), Qt::AlignCenter, text);
    };
    for (const auto& group : layout_.groups) {
        const qreal from = bar.left() + group.from * bar.width();
        const qreal to = bar.left() + group.to * bar.width();
        const qreal centre = (from + to) / 2;
        if (group.icon) layersWithCount(QPointF(centre, lineHeight / 2), group.count);
        // Set again for each group, because layersWithCount() leaves its own font in the painter.
        painter.setFont(small);
        painter.setPen(colour_);
        if (!group.countText.isEmpty()) centred(centre, 0, group.countText);
        painter.setPen(KitColors::kTextSecondary);
        const qreal second = lineHeight + 1;
        // Start and end texts sit at the two edges of the group's own width, so they mark where it
        // begins and ends on the bar below.
        if (!group.startText.isEmpty())
            painter.drawText(QRectF(from, second, std::max<qreal>(to - from, 1), lineHeight),
                             Qt::AlignLeft | Qt::AlignVCenter, group.startText);
        if (!group.endText.isEmpty())
            painter.drawText(QRectF(from, second, std::max<qreal>(to - from, 1), lineHeight),
                             Qt::AlignRight | Qt::AlignVCenter, group.endText);
        if (!group.joinedText.isEmpty()) centred(centre, second, group.joinedText);
    }
    // The hours under the strip.
    painter.setFont(small);
    painter.setPen(KitColors::kTextSecondary);
    const qreal hoursTop = bar.bottom() + 2;
    for (int i = 0; i < hours_.size(); ++i) {
        // The first label is centred on the bar's left end and the last on its right end. With
        // seven labels and a bar of 308 pixels, the second lies 308 / 6 = 51.3 from the left. The
        // lower bound of 1 avoids a division by zero for a single label.
        const qreal x = bar.left() + bar.width() * i / std::max<qsizetype>(hours_.size() - 1, 1);
        painter.drawText(QRectF(x - 30, hoursTop, 60, kStripHoursHeight), Qt::AlignCenter, hours_.at(i));
    }
    if (const auto at = nowMarker()) {
        const qreal x = bar.left() + *at * bar.width();
        painter.setPen(Qt::NoPen);
        painter.setBrush(KitColors::kPrimary);
        // Reaches two pixels above and below the bar, so the marker stands out from the blocks it
        // crosses.
        painter.drawRect(QRectF(x - 2, bar.top() - 2, 4, bar.height() + 4));
        painter.setPen(KitColors::kPrimary);
        painter.setFont(smallBold);
        painter.drawText(QRectF(x - 30, 0, 60, kStripLabelsHeight / 2.0 - 1), Qt::AlignCenter,
                         locText(u"transaction_pages"_s, u"label_now"_s).toLower());
    }
    // Drawn last and just outside the bar, so the focus frame is not covered by anything else.
    if (hasFocus()) {
        painter.setPen(QPen(KitColors::kPrimary, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(bar.adjusted(-2, -2, 2, 2));
    }
}
