/*
 * Lets the user choose a date range for a column and hands it to the table as a filter entry.
 * Choices and calendar edits change the temporary half of range_; keep() mirrors that half into
 * the menu so that a later popup can resume it, and refresh() brings radios, calendar and size in
 * line with it. toFilterValue() reads the committed half, so onSaveFilter() has to run before the
 * conversion.
 */
#include "app/widget/table/date_popup.h"

#include "app/utils/loc_key.h"
#include "app/widget/calendar/calendar_widget.h"
#include "app/widget/menu/custom_menu.h"
#include "app/widget/table/filter_popup_parts.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// A missing bound travels through the menu's list as a null QVariant. It has to come back as
// nullopt, not as 0 ms, which would be a real date: the epoch.
std::optional<platform::Timestamp> datePopupStamp(const QVariant& ms) {
    if (ms.isNull() || !ms.isValid()) return std::nullopt;
    return platform::Timestamp::fromMillisecondsSinceEpoch(ms.toLongLong());
}
QVariant datePopupMs(const std::optional<platform::Timestamp>& t) {
    return t ? QVariant(t->millisecondsSinceEpoch()) : QVariant();
}
}  // namespace

TableDateRange DatePopup::toFilterValue(const CustomDateRange& range) {
    TableDateRange value;
    if (range.startDate()) value.startMs = range.startDate()->millisecondsSinceEpoch();
    if (range.endDate()) value.endMs = range.endDate()->millisecondsSinceEpoch();
    value.choice = range.selectionType();
    return value;
}

void DatePopup::load(CustomDateRange& range, const TableDateRange& value) {
    const auto stamp = [](const std::optional<qint64>& ms) -> std::optional<platform::Timestamp> {
        if (!ms) return std::nullopt;
        return platform::Timestamp::fromMillisecondsSinceEpoch(*ms);
    };
    // The setters fill the temporary range; without the final onSaveFilter() the loaded values
    // would not be in the committed half that toFilterValue() reads.
    range.setTempSelectionType(value.choice);
    range.setTempStartDate(stamp(value.startMs));
    range.setTempEndDate(stamp(value.endMs));
    range.onSaveFilter();
}

DatePopup::DatePopup(QString label, std::optional<TableFilterEntry> current, Apply apply, CustomMenu& menu,
                     std::vector<DateSelectionType> choices, Dependencies dependencies, QWidget* parent)
    : QWidget(parent),
      label_(std::move(label)),
      apply_(std::move(apply)),
      menu_(menu),
      dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_date_popup"_s);
    // The kept value wins over the column's entry, as it may hold a pick that was not applied yet.
    // Its items are read in the order keep() writes them: choice, start, end.
    if (menu_.keptValue() && menu_.keptValue()->typeId() == QMetaType::QVariantList) {
        const QVariantList kept = menu_.keptValue()->toList();
        if (kept.size() == 3) {
            range_.setTempSelectionType(DateSelectionType(kept[0].toInt()));
            range_.setTempStartDate(datePopupStamp(kept[1]));
            range_.setTempEndDate(datePopupStamp(kept[2]));
        }
    } else if (current) {
        if (const auto* value = std::get_if<TableDateRange>(&current->value)) load(range_, *value);
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* title = filterPopupTitle(label_, this);
    column->addWidget(title);
    column->addSpacing(5);

    body_ = new QHBoxLayout();
    auto* list = new QWidget(this);
    list->setFixedWidth(200);
    auto* radios = new QVBoxLayout(list);
    radios->setContentsMargins(0, 0, 0, 0);
    auto* group = new QButtonGroup(this);
    for (DateSelectionType choice : choices) {
        auto* radio = new QRadioButton(DateSelectionTypeExt::title(choice), list);
        radio->setObjectName(u"tid_date_choice_"_s + enumName(choice));
        radio->setProperty("choice", int(choice));
        group->addButton(radio);
        // Unlike toggled, clicked is not emitted by setChecked(), so refresh() can set the radios
        // without starting choose() again.
        connect(radio, &QRadioButton::clicked, this, [this, choice] { choose(choice); });
        radios_.push_back(radio);
        radios->addWidget(radio);
    }
    radios->addStretch(1);
    body_->addWidget(list, 0, Qt::AlignTop);
    column->addLayout(body_, 1);
    column->addSpacing(10);

    column->addLayout(filterPopupButtons(this, menu_, locText(u"global"_s, u"cancel"_s),
                                         locText(u"global"_s, u"apply"_s), [this] { onApply(); }));
    // Connected after the range is restored, so restoring it does not write back to the menu. From
    // here on a changed bound is kept without a call from this class.
    connect(&range_, &CustomDateRange::tempStartDateChanged, this, &DatePopup::keep);
    connect(&range_, &CustomDateRange::tempEndDateChanged, this, &DatePopup::keep);
    refresh();
}

bool DatePopup::hasSideCalendar() const { return DateSelectionTypeExt::picksDays(range_.tempSelectionType()); }

void DatePopup::choose(DateSelectionType choice) {
    const QDateTime now = dependencies_.dateTimeNow ? dependencies_.dateTimeNow() : QDateTime::currentDateTime();
    range_.updateSelection(choice, platform::Timestamp::fromMillisecondsSinceEpoch(now.toMSecsSinceEpoch()));
    // The connected signals report the bounds alone; this call also stores a choice that leaves
    // both bounds as they were.
    keep();
    refresh();
}

void DatePopup::keep() {
    menu_.setSelectedValue(QVariantList{int(range_.tempSelectionType()), datePopupMs(range_.tempStartDate()),
                                        datePopupMs(range_.tempEndDate())});
}

void DatePopup::refresh() {
    // In an exclusive group the checked radio ignores setChecked(false); it goes off when the
    // matching one is set.
    for (QRadioButton* radio : radios_)
        radio->setChecked(radio->property("choice").toInt() == int(range_.tempSelectionType()));
    const bool side = hasSideCalendar();
    if (side && !calendar_) {
        calendar_ = new CalendarWidget(range_, {dependencies_.dateTimeNow, dependencies_.locale}, this);
        calendar_->setMinimumHeight(300);
        body_->addSpacing(20);
        body_->addWidget(calendar_, 1);
    } else if (side && calendar_) {
        // A new choice: the calendar starts from its bounds.
        body_->removeWidget(calendar_);
        // The calendar can be deleted at once because the signals of range_ lead to keep(), which
        // does not refresh. Calling refresh() from there could destroy the calendar in the middle
        // of its own edit.
        delete calendar_;
        calendar_ = new CalendarWidget(range_, {dependencies_.dateTimeNow, dependencies_.locale}, this);
        calendar_->setMinimumHeight(300);
        body_->addWidget(calendar_, 1);
    } else if (!side && calendar_) {
        body_->removeWidget(calendar_);
        delete calendar_;
        calendar_ = nullptr;
    }
    setFixedWidth(side ? 560 : 200);
    setMinimumHeight(side ? 400 : 300);
}

void DatePopup::onApply() {
    std::vector<TableFilterEntry> entries;
    // An invalid range is treated like any_time: the vector stays empty, which means no filter for
    // the column, and the menu still closes.
    if (range_.isTempSelectionValid() && range_.tempSelectionType() != DateSelectionType::any_time) {
        range_.onSaveFilter();
        entries.push_back({label_, toFilterValue(range_)});
    }
    applyFilterPopup(apply_, menu_, std::move(entries));
}
