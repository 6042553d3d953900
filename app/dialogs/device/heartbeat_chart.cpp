/*
 * Draws a device's heartbeats as one point per minute and explains the selected minute in words.
 * changeRange subscribes to the chosen window, and each list that arrives goes through onMetrics,
 * which lays it out into slots_, feeds the chart and lets redraw swap the spinner for the content.
 * The chart's points, the tooltip and the selection all use the same index into slots_, so the
 * points have to be built from it in order. Account and avatar updates only refresh the text of
 * the selected minute.
 */
#include "app/dialogs/device/heartbeat_chart.h"

#include "app/extensions/string_extensions.h"
#include "app/utils/loc_key.h"
#include "app/widget/fields/input_dropdown_field.h"
#include "app/widget/prod/waiting_screen.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <array>

using namespace Qt::StringLiterals;

namespace {

const QString kHeartbeatChartPage = u"device_heartbeat_dialog"_s;

QString heartbeatText(const QString& key) { return locText(kHeartbeatChartPage, key); }
QString heartbeatUnknown() { return locText(u"page_device_view"_s, u"label_unknown"_s); }

// Division in C++ cuts toward zero, so a plain -1 / 60000 would give 0, the same minute as +1 ms.
// Here 59999 ms gives 0 and 60000 gives 1, while -1 and -60000 both give -1 and -60001 gives -2.
qint64 heartbeatMinuteOf(const platform::Timestamp& t) {
    const qint64 ms = t.millisecondsSinceEpoch();
    // Rounded down, also before 1970.
    return ms >= 0 ? ms / 60000 : -((-ms + 59999) / 60000);
}

}  // namespace

HeartbeatChart::HeartbeatChart(Kind kind, Dependencies dependencies, QString deviceId, QWidget* parent)
    : QWidget(parent), kind_(kind), dependencies_(std::move(dependencies)), deviceId_(std::move(deviceId)) {
    setObjectName(kind_ == Kind::box ? u"tid_box_heartbeat_chart"_s : u"tid_general_heartbeat_chart"_s);
    // Two pages, the spinner and the content, of which redraw shows one at a time.
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);

    auto* waiting = new QWidget(this);
    auto* waitingLayout = new QVBoxLayout(waiting);
    QLabel* spinnerLabel = WaitingScreen::makeSpinner(WaitingScreen::kSpinnerBlue, waiting);
    spinnerLabel->setFixedSize(50, 50);
    waitingLayout->addWidget(spinnerLabel, 0, Qt::AlignCenter);
    spinner_ = waiting;
    spinner_->setObjectName(u"tid_heartbeat_spinner"_s);
    stack_->addWidget(spinner_);

    content_ = new QWidget(this);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* rangeRow = new QHBoxLayout;
    auto* rangeLabel = new QLabel(heartbeatText(u"heartbeats_for_last"_s), content_);
    rangeLabel->setFont(KitFonts::regular(14));
    rangeRow->addWidget(rangeLabel);
    const auto rangesValues = enumValues<Range>();
    std::vector<Range> ranges(rangesValues.begin(), rangesValues.end());
    auto* rangeField =
        new InputDropdownField<Range>({.items = ranges,
                                       .value = range_,
                                       .onChanged = [this](const Range& range) { changeRange(range); },
                                       .itemLabel = [](const Range& range) { return RangeExt::title(range); },
                                       .id = u"tid_custom_range"_s},
                                      content_);
    rangeField->setObjectName(u"tid_custom_range"_s);
    rangeField->setFixedWidth(kRangeFieldWidth);
    rangeRow->addWidget(rangeField);
    rangeRow->addStretch(1);
    column->addLayout(rangeRow);

    chart_ = dependencies_.makeChart ? dependencies_.makeChart(content_) : makeLevelLineChart(content_);
    chart_->setObjectName(u"tid_heartbeat_line_chart"_s);
    chart_->setFixedHeight(kChartHeight);
    chart_->setYRange(0, kMaxLevel);
    chart_->setLineColor(KitColors::kHeartbeatLine);
    chart_->setReferenceLines(referenceLines(kind_));
    // The chart knows only indexes, so the time is looked up in slots_ at the moment of asking. A
    // slot's minute counts from the epoch: minute 2 becomes 120000 ms. The tooltip is empty before
    // the first list or without a time formatter.
    chart_->setTooltipText([this](int index) {
        if (!slots_ || index >= int(slots_->size()) || !dependencies_.friendlyTime) return QString();
        return dependencies_.friendlyTime(
            platform::Timestamp::fromMillisecondsSinceEpoch((*slots_)[std::size_t(index)].minute * 60000));
    });
    connect(chart_, &LevelLineChart::selected, this, [this](int index) { onSelected(index); });
    column->addWidget(chart_);

    selection_ = new QLabel(heartbeatText(u"default_selection_text"_s), content_);
    selection_->setObjectName(u"tid_heartbeat_selection"_s);
    selection_->setWordWrap(true);
    selection_->setFont(KitFonts::regular(14));
    column->addWidget(selection_);
    column->addStretch(1);
    chart_->setAccessibleName(heartbeatText(u"heartbeats_for_last"_s) + u' ' + RangeExt::title(range_));
    chart_->setAccessibleDescription(selection_->text());
    stack_->addWidget(content_);

    // Subscribed only after chart_ and selection_ exist, since the callbacks use both. The names
    // may arrive after a minute was selected, so its text is written again with them.
    if (dependencies_.account)
        subscriptions_.add(dependencies_.account([this](const std::optional<Account>& account) {
            account_ = account;
            if (const auto selected = chart_->selectedIndex()) onSelected(*selected);
        }));
    if (dependencies_.avatars)
        subscriptions_.add(dependencies_.avatars([this](const std::optional<std::vector<Avatar>>& avatars) {
            // No list counts as an empty one, and the member then reads as unknown.
            avatars_ = avatars.value_or(std::vector<Avatar>{});
            if (const auto selected = chart_->selectedIndex()) onSelected(*selected);
        }));
    // Comes last because it redraws, which needs the stack and both of its pages. It asks for the
    // same range that the dropdown was built with, as range_ starts at kInitialRange.
    changeRange(kInitialRange);
}

// The callbacks hold a bare `this`, so the subscriptions are ended before any member goes away.
HeartbeatChart::~HeartbeatChart() {
    heartbeats_.cancel();
    subscriptions_.clear();
}

// After a change of range slots_ still holds the old window, so loading_ has to say that the new
// one is on its way; before the first list slots_ itself is empty.
bool HeartbeatChart::loading() const { return loading_ || !slots_; }

QString HeartbeatChart::selectionText() const { return selection_->text(); }

// loading_ is set ahead of redraw, which reads it to bring up the spinner. Without a stream or a
// clock nothing is subscribed and the spinner stays.
void HeartbeatChart::changeRange(Range range) {
    loading_ = true;
    range_ = range;
    redraw();
    heartbeats_.cancel();
    // A list of the window before may still be on its way: only this one's count.
    const int generation = ++generation_;
    if (!dependencies_.streamApp || !dependencies_.now) return;
    // Widened to 64 bits before multiplying: 6 hours make 21600000 ms, but from 597 hours on the
    // product would overflow a 32-bit int.
    const platform::Timestamp since = platform::Timestamp::fromMillisecondsSinceEpoch(
        dependencies_.now().millisecondsSinceEpoch() - qint64(RangeExt::value(range)) * 3600 * 1000);
    heartbeats_ = dependencies_.streamApp(deviceId_, since,
                                          [this, generation](const auto& metrics) { onMetrics(generation, metrics); });
}

// With `hours` 1 and `nowMinute` 1000 the window starts at 940: minute 940 gets index 0, 999 gets
// index 59, and 1000 would get 60 and is dropped, as is anything before 940. Zero or negative
// hours give an empty result.
std::vector<AppHeartbeatMetric> HeartbeatChart::slotsOf(const std::vector<AppHeartbeatMetric>& newestFirst,
                                                        qint64 nowMinute, int hours) {
    const qint64 count = qint64(hours) * 60;
    const qint64 startMinute = nowMinute - count;
    std::vector<std::optional<AppHeartbeatMetric>> found(std::size_t(std::max<qint64>(count, 0)));
    // The list is newest first, so the first of a minute is its newest.
    for (const AppHeartbeatMetric& metric : newestFirst) {
        const qint64 index = metric.minute - startMinute;
        if (index < 0 || index >= count) continue;
        auto& slot = found[std::size_t(index)];
        if (!slot) slot = metric;
    }
    std::vector<AppHeartbeatMetric> result;
    result.reserve(found.size());
    for (qint64 i = 0; i < count; ++i) {
        auto& slot = found[std::size_t(i)];
        // The filler carries its own minute, so the slot at index i stands for startMinute + i
        // whether or not a heartbeat came; the tooltip and the selection read their time from
        // there.
        result.push_back(slot ? std::move(*slot) : AppHeartbeatMetric::filler(startMinute + i));
    }
    return result;
}

// Unlocked and locked look the same for both kinds, while the dimmed state depends on the kind. A
// state that belongs to the other kind, such as kNoAccount from a box, gets the offline colour, in
// step with the offline text of statusText.
QColor HeartbeatChart::colourOf(Kind kind, qint64 value) {
    if (value == AppHeartbeatMetric::kUnlocked) return KitColors::kHeartbeatUnlocked;
    if (value == AppHeartbeatMetric::kLocked) return KitColors::kHeartbeatLocked;
    const qint64 dimmed = kind == Kind::box ? AppHeartbeatMetric::kDisplayDisconnected : AppHeartbeatMetric::kNoAccount;
    if (value == dimmed) return KitColors::kHeartbeatDimmed;
    return KitColors::kHeartbeatOffline;
}

// The levels share the axis on which onMetrics plots the states, 0 to kMaxLevel. The kinds differ
// in the third line: a box has it at 3, the others at 2.
std::vector<LevelLineChart::ReferenceLine> HeartbeatChart::referenceLines(Kind kind) {
    if (kind == Kind::box)
        return {{5, KitColors::kHeartbeatUnlocked, heartbeatText(u"legend_online_unlocked"_s)},
                {4, KitColors::kHeartbeatLocked, heartbeatText(u"legend_online_not_in_use"_s)},
                {3, KitColors::kHeartbeatDimmed, heartbeatText(u"legend_hdmi_disconnected"_s)},
                {0, KitColors::kHeartbeatOffline, heartbeatText(u"device_legend_offline"_s)}};
    return {{5, KitColors::kHeartbeatUnlocked, heartbeatText(u"legend_online_unlocked"_s)},
            {4, KitColors::kHeartbeatLocked, heartbeatText(u"legend_online_locked"_s)},
            {2, KitColors::kHeartbeatNotLoggedIn, heartbeatText(u"legend_online_not_logged_in"_s)},
            {0, KitColors::kHeartbeatOffline, heartbeatText(u"device_legend_offline"_s)}};
}

QString HeartbeatChart::statusText(Kind kind, const AppHeartbeatMetric& slot, const std::optional<Account>& account,
                                   const std::vector<Avatar>& avatars) {
    // The family's name only for a heartbeat of the family shown; the member's only then.
    std::optional<QString> accountName;
    if (account && slot.accountId && *slot.accountId == account->accountId) accountName = account->name;
    std::optional<QString> memberName;
    // An avatar without a name is passed over, so the text says unknown rather than leaving a gap.
    if (accountName && slot.avatarId)
        for (const Avatar& avatar : avatars)
            if (avatar.id == *slot.avatarId && !avatar.name.isEmpty()) memberName = avatar.name;
    const QString unknown = heartbeatUnknown();
    const QString accountText = accountName.value_or(unknown);
    switch (slot.state) {
    case AppHeartbeatMetric::kUnlocked:
        // The family's name is put in first and the member's second; swapping the two calls would
        // change which name goes where.
        return StringExtensions::inject(
            StringExtensions::inject(heartbeatText(u"legend_online_unlocked_status"_s), accountText),
            memberName.value_or(unknown));
    case AppHeartbeatMetric::kLocked:
        return kind == Kind::box
                   ? StringExtensions::inject(heartbeatText(u"legend_online_not_in_use_status"_s), accountText)
                   : StringExtensions::inject(heartbeatText(u"legend_online_locked_status"_s), accountText);
    case AppHeartbeatMetric::kDisplayDisconnected:
        // Leaving the switch ends at the offline text, which is also where a state of the other
        // kind and an unrecognised one arrive.
        if (kind == Kind::box) return heartbeatText(u"legend_hdmi_disconnected"_s);
        break;
    case AppHeartbeatMetric::kNoAccount:
        if (kind == Kind::general) return heartbeatText(u"legend_online_not_logged_in"_s);
        break;
    default: break;
    }
    return heartbeatText(u"device_legend_offline"_s);
}

// A list from an earlier range carries an older generation and is ignored. The clock is read anew
// for each list, so the window moves forward with every delivery.
void HeartbeatChart::onMetrics(int generation, const std::vector<AppHeartbeatMetric>& metrics) {
    if (generation != generation_ || !dependencies_.now) return;
    const qint64 nowMinute = heartbeatMinuteOf(dependencies_.now());
    // Replaced before the chart gets its points, so that an index coming from the chart is looked
    // up in the matching slots.
    slots_ = slotsOf(metrics, nowMinute, RangeExt::value(range_));
    std::vector<LevelLineChart::Point> points;
    points.reserve(slots_->size());
    for (const AppHeartbeatMetric& slot : *slots_) points.push_back({qreal(slot.state), colourOf(kind_, slot.state)});
    chart_->setPoints(std::move(points));
    loading_ = false;
    chart_->setAccessibleName(heartbeatText(u"heartbeats_for_last"_s) + u' ' + RangeExt::title(range_));
    // The same index may now mean another minute: if the window moved on by one, index 10 stands
    // for a minute later than before. The text is therefore written again.
    if (const auto selected = chart_->selectedIndex()) onSelected(*selected);
    redraw();
}

// Does nothing before the first list or for an index outside the window, so the earlier text
// stays. Without a time formatter the time is left empty and the status still shows.
void HeartbeatChart::onSelected(int index) {
    if (!slots_ || index < 0 || index >= int(slots_->size())) return;
    const AppHeartbeatMetric& slot = (*slots_)[std::size_t(index)];
    const QString time =
        dependencies_.friendlyTime
            ? dependencies_.friendlyTime(platform::Timestamp::fromMillisecondsSinceEpoch(slot.minute * 60000))
            : QString();
    const QString text = StringExtensions::inject(StringExtensions::inject(heartbeatText(u"time_and_status"_s), time),
                                                  statusText(kind_, slot, account_, avatars_));
    selection_->setText(text);
    // What a screen reader says of the chart follows the selected minute.
    chart_->setAccessibleDescription(text);
}

// Callers set loading_ and slots_ first, as the page is chosen from them. When the right page is
// already up, the stack is left alone.
void HeartbeatChart::redraw() {
    const bool showSpinner = loading();
    QWidget* wanted = showSpinner ? spinner_ : content_;
    if (stack_->currentWidget() == wanted) return;
    // The focus stays on the chart across a reload when it had it.
    stack_->setCurrentWidget(wanted);
}
