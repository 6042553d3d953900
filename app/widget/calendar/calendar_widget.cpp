/*
 * Lets the user pick the bounds of a date filter on a month grid and shows the result in two
 * read-only fields. A click or an activation of the grid ends in onDayTapped, which writes the
 * bounds of the CustomDateRange as app-zone midnights; refresh then reads them back and updates
 * the fields and the painted days. The bounds live in that object alone, while the widget keeps
 * the first day of an unfinished range and the day last clicked.
 */
#include "app/widget/calendar/calendar_widget.h"

#include "app/extensions/custom_date_range.h"
#include "app/utils/app_time_zone.h"
#include "app/utils/loc_key.h"
#include "app/widget/theme/kit_colors.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QPushButton>
#include <QTextCharFormat>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
Q_LOGGING_CATEGORY(lcCalendarWidget, "kestrova.calendar", QtWarningMsg)

constexpr int kCalendarDaysAhead = 90;

platform::Timestamp calendarTimestamp(const QDateTime& at) {
    return platform::Timestamp::fromMillisecondsSinceEpoch(at.toMSecsSinceEpoch());
}
}  // namespace

void RangeCalendarView::setRange(std::optional<QDate> first, std::optional<QDate> last) {
    first_ = first;
    last_ = last;
    updateCells();
}

void RangeCalendarView::setMarkedDay(std::optional<QDate> day) {
    marked_ = day;
    updateCells();
}

void RangeCalendarView::paintCell(QPainter* painter, const QRect& rect, QDate date) const {
    // A range needs both bounds: while the last day is still awaited nothing is filled, and the
    // first day is drawn alone by the test below.
    const bool inRange = first_ && last_ && date >= *first_ && date <= *last_;
    const bool end = (first_ && date == *first_) || (last_ && date == *last_) || (marked_ && date == *marked_);
    if (!inRange && !end) {
        QCalendarWidget::paintCell(painter, rect, date);
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The fill goes first and covers the whole cell, so neighbouring days join into a band and the
    // rounded square of an end lies on top.
    if (inRange) painter->fillRect(rect, KitColors::kRangeFill);
    if (end) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(KitColors::kPrimaryDark);
        painter->drawRoundedRect(rect.adjusted(2, 2, -2, -2), 3, 3);
        painter->setPen(KitColors::kOnColour);
    } else {
        painter->setPen(KitColors::kTextInput);
    }
    painter->drawText(rect, Qt::AlignCenter, QString::number(date.day()));
    painter->restore();
}

// Holds the range by reference and writes to it, so it must outlive this widget. The final refresh
// fills the fields from the bounds it already has.
CalendarWidget::CalendarWidget(CustomDateRange& range, Dependencies dependencies, QWidget* parent)
    : QWidget(parent), range_(range), dependencies_(std::move(dependencies)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* head = new QHBoxLayout();
    head->addStretch(1);
    clear_ = new QPushButton(locText(u"filter"_s, u"button_clear_selection"_s), this);
    clear_->setObjectName(u"tid_clear"_s);
    clear_->setFlat(true);
    clear_->setCursor(Qt::PointingHandCursor);
    QFont underlined = clear_->font();
    underlined.setUnderline(true);
    underlined.setBold(true);
    clear_->setFont(underlined);
    connect(clear_, &QPushButton::clicked, this, &CalendarWidget::onClear);
    head->addWidget(clear_);
    column->addLayout(head);
    column->addSpacing(18);

    auto* fields = new QHBoxLayout();
    from_ = new QLineEdit(this);
    from_->setObjectName(u"tid_calendar_from"_s);
    from_->setReadOnly(true);
    to_ = new QLineEdit(this);
    to_->setObjectName(u"tid_calendar_to"_s);
    to_->setReadOnly(true);
    to_->setPlaceholderText(u"Date to:"_s);
    fields->addWidget(from_, 1);
    fields->addSpacing(10);
    fields->addWidget(to_, 1);
    column->addLayout(fields);

    view_ = new RangeCalendarView(this);
    view_->setObjectName(u"tid_calendar_grid"_s);
    view_->setLocale(dependencies_.locale);
    view_->setFirstDayOfWeek(Qt::Monday);
    view_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    view_->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    view_->setGridVisible(false);
    const QDateTime now = dependencies_.dateTimeNow ? dependencies_.dateTimeNow() : QDateTime::currentDateTime();
    // Days outside cannot be selected: the grid runs from the app-zone day of the epoch up to 90
    // days after today.
    view_->setDateRange(dayOf(0), dayOf(now.toMSecsSinceEpoch()).addDays(kCalendarDaysAhead));
    QTextCharFormat weekday;
    weekday.setForeground(KitColors::kPrimaryDark);
    weekday.setFontWeight(QFont::Bold);
    view_->setHeaderTextFormat(weekday);
    // Empty formats remove the red that QCalendarWidget gives to Saturday and Sunday.
    for (int day = Qt::Monday; day <= Qt::Sunday; ++day) view_->setWeekdayTextFormat(Qt::DayOfWeek(day), {});
    connect(view_, &QCalendarWidget::activated, this, &CalendarWidget::onDayActivated);
    connect(view_, &QCalendarWidget::clicked, this, [this](QDate day) {
        lastClicked_ = day;
        onDayTapped(day);
    });
    // Keys reach the month grid inside the calendar; a key press ends a click's gesture.
    grid_ = view_->findChild<QAbstractItemView*>();
    if (grid_) grid_->installEventFilter(this);
    column->addWidget(view_, 1);

    // The month shown first: the bound's month, else today's.
    std::optional<QDate> opening;
    const DateSelectionType choice = range_.tempSelectionType();
    if (choice == DateSelectionType::before && range_.tempEndDate())
        opening = dayOf(range_.tempEndDate()->millisecondsSinceEpoch());
    else if ((choice == DateSelectionType::on || choice == DateSelectionType::after) && range_.tempStartDate())
        opening = dayOf(range_.tempStartDate()->millisecondsSinceEpoch());
    // A date_range choice, like a missing bound, opens on today's month.
    const QDate shown = opening.value_or(dayOf(now.toMSecsSinceEpoch()));
    view_->setCurrentPage(shown.year(), shown.month());
    refresh();
}

QDateTime CalendarWidget::dayStart(QDate day) { return AppTimeZone::at(day, QTime(0, 0)); }

QDateTime CalendarWidget::dayAfter(QDate day) { return AppTimeZone::at(day.addDays(1), QTime(0, 0)); }

QDate CalendarWidget::dayOf(qint64 ms) { return AppTimeZone::fromMillis(ms).date(); }

// Turns a day into bounds according to the choice, then redraws. With before, 10 March sets the
// end to 11 March 00:00; with after, it sets the start to 10 March 00:00; on sets both. For a
// choice not handled here nothing is written.
void CalendarWidget::onDayTapped(QDate day) {
    if (!day.isValid()) return;
    switch (range_.tempSelectionType()) {
    case DateSelectionType::before: range_.setTempEndDate(calendarTimestamp(dayAfter(day))); break;
    case DateSelectionType::on:
        range_.setTempStartDate(calendarTimestamp(dayStart(day)));
        range_.setTempEndDate(calendarTimestamp(dayAfter(day)));
        break;
    case DateSelectionType::after: range_.setTempStartDate(calendarTimestamp(dayStart(day))); break;
    case DateSelectionType::date_range: {
        std::optional<QDate> first;
        std::optional<QDate> last;
        // The first tap opens a range and leaves the last day empty, which clears the old end
        // bound below. The second closes it in either order: 12 March and then 5 March gives 5 to
        // 12 March, with the end at 13 March 00:00.
        if (!pendingStart_) {
            pendingStart_ = day;
            first = day;
        } else if (*pendingStart_ == day) {
            return;  // the same day again: still waiting for the last day
        } else {
            first = std::min(*pendingStart_, day);
            last = std::max(*pendingStart_, day);
            // The next tap starts a new range.
            pendingStart_.reset();
        }
        qCDebug(lcCalendarWidget).noquote() << u"Current Range is %1, %2, %3"_s.arg(
            first ? first->toString(Qt::ISODate) : u"null"_s, last ? last->toString(Qt::ISODate) : u"null"_s,
            day.toString(Qt::ISODate));
        range_.setTempStartDate(first ? std::optional(calendarTimestamp(dayStart(*first))) : std::nullopt);
        range_.setTempEndDate(last ? std::optional(calendarTimestamp(dayAfter(*last))) : std::nullopt);
        break;
    }
    default: break;
    }
    refresh();
}

void CalendarWidget::onDayActivated(QDate day) {
    // The click has already handled this day. When the second day of a range is double-clicked,
    // another pass would begin a new range there.
    if (lastClicked_ == day) return;
    onDayTapped(day);
}

bool CalendarWidget::eventFilter(QObject* watched, QEvent* event) {
    // Once a key is pressed, Enter on the day clicked before counts as a tap of its own. The event
    // is passed on, so the grid still acts on it.
    if (watched == grid_ && event->type() == QEvent::KeyPress) lastClicked_.reset();
    return QWidget::eventFilter(watched, event);
}

void CalendarWidget::onClear() {
    const QDateTime now = dependencies_.dateTimeNow ? dependencies_.dateTimeNow() : QDateTime::currentDateTime();
    range_.updateSelection(range_.tempSelectionType(), calendarTimestamp(now));
    // Dropping the pending day makes the next tap the first one of a range again.
    pendingStart_.reset();
    refresh();
}

// Shows what the range holds now, so callers write the bounds before calling it.
void CalendarWidget::refresh() {
    const DateSelectionType choice = range_.tempSelectionType();
    const bool isRange = choice == DateSelectionType::date_range;
    const auto& start = range_.tempStartDate();
    const auto& end = range_.tempEndDate();
    const QString format = u"d MMMM yyyy"_s;
    std::optional<QDate> first;
    // With before, the picked day is held in the end bound, the midnight after it: 11 March 00:00
    // steps back to 10 March.
    if (choice == DateSelectionType::before)
        first = end ? std::optional(dayOf(end->millisecondsSinceEpoch()).addDays(-1)) : std::nullopt;
    else
        first = start ? std::optional(dayOf(start->millisecondsSinceEpoch())) : std::nullopt;
    // The last day included: the end bound less one millisecond, in the app zone.
    const std::optional<QDate> last = end ? std::optional(dayOf(end->millisecondsSinceEpoch() - 1)) : std::nullopt;
    from_->setText(first ? dependencies_.locale.toString(*first, format) : QString());
    to_->setText(last ? dependencies_.locale.toString(*last, format) : QString());
    from_->setPlaceholderText(isRange ? u"Date from:"_s : u"Select Date"_s);
    to_->setVisible(isRange);
    view_->setMarkedDay(first);
    if (isRange)
        view_->setRange(first, last);
    else
        view_->setRange(std::nullopt, std::nullopt);
}
