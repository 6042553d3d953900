/*
 * Builds four gallery pages around table filters: the filter popups, the tag bar of a filtered
 * table, the phone sheets and the calendar. They share one fixed clock and a helper that turns a
 * day of March 2026 into a timestamp, so presets and ranges come out the same on each run. Popups
 * and calendars work on helper objects that are not widgets; these are created under a plain
 * QObject, which is handed to the page once that exists.
 */
#include "app/extensions/custom_date_range.h"
#include "app/widget/calendar/calendar_widget.h"
#include "app/widget/menu/custom_menu.h"
#include "app/widget/table/advanced_table_widget.h"
#include "app/widget/table/date_popup.h"
#include "app/widget/table/duration_popup.h"
#include "app/widget/table/enum_popup.h"
#include "app/widget/table/mobile_date_dialog.h"
#include "app/widget/table/mobile_filter_dialog.h"
#include "app/widget/table/typed_rows.h"
#include "tests/gallery/gallery_registry.h"

#include <QCoreApplication>
#include <QFrame>
#include <QTimeZone>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QDateTime kFilterGalleryNow(QDate(2026, 3, 12), QTime(9, 0), QTimeZone::utc());

QDateTime filterGalleryNow() { return kFilterGalleryNow; }

// Gives midnight UTC at the start of that day in milliseconds; day must be 1 to 31, as March has.
// A range up to day 10 therefore carries 10 March 00:00 as its end.
qint64 filterGalleryDay(int day) {
    return QDateTime(QDate(2026, 3, day), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch();
}

// A popup as its menu's card shows it: padded, on a framed white card.
QWidget* filterGalleryCard(QWidget* body) {
    auto* card = new QFrame;
    card->setFrameShape(QFrame::StyledPanel);
    card->setAutoFillBackground(true);
    card->setBackgroundRole(QPalette::Base);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(CustomMenu::kCardPadding, CustomMenu::kCardPadding, CustomMenu::kCardPadding,
                               CustomMenu::kCardPadding);
    column->addWidget(body);
    return card;
}

QWidget* buildTableFiltersGalleryPage() {
    auto* menus = new QObject;  // owned by the page below
    auto* menu = new CustomMenu(nullptr, {}, menus);
    const auto all = enumValues<DateSelectionType>();
    const std::vector<DateSelectionType> choices(all.begin(), all.end());
    auto* plainDate = new DatePopup(u"Created"_s, std::nullopt, {}, *menu, choices, {filterGalleryNow, QLocale::c()});
    // The stored range puts the popup on date_range with 3 to 10 March, the state that shows the
    // side calendar; plainDate gets nullopt and so has no choice yet.
    const TableFilterEntry range{
        u"Created"_s, TableDateRange{filterGalleryDay(3), filterGalleryDay(10), DateSelectionType::date_range}};
    auto* sideDate = new DatePopup(u"Created"_s, range, {}, *menu, choices, {filterGalleryNow, QLocale::c()});

    // The lower bound 10 is above the upper bound 5, so no duration could match, and the popup
    // shows its refusal.
    const TableFilterEntry backwards{u"Online"_s, TableDurationRange::of({10, 5, DurationType::MINS})};
    auto* duration = new DurationPopup(u"Online"_s, backwards, {}, *menu);

    std::vector<TableValue> devices;
    for (const QString& name : {u"Kitchen laptop"_s, u"Ada's tablet"_s, u"Ben's phone"_s, u"Desk PC"_s,
                                u"Living room TV"_s, u"Cleo's laptop"_s, u"Spare phone"_s})
        devices.emplace_back(name);
    // The active entry names Desk PC, which is among the seven values above, so the popup starts
    // with a choice already made.
    auto* choice = new EnumPopup(u"Device"_s, devices, {{u"Device"_s, TableValue(u"Desk PC"_s)}}, {}, *menu);

    auto* page = gallery::page({
        gallery::section(u"Date popup"_s, {{u"choices"_s, filterGalleryCard(plainDate)},
                                           {u"with the side calendar"_s, filterGalleryCard(sideDate)}}),
        gallery::section(u"Duration and choice popups"_s, {{u"duration, refused"_s, filterGalleryCard(duration)},
                                                           {u"choices with search"_s, filterGalleryCard(choice)}}),
    });
    // This has to wait for the page, which is built from popups that already refer to the menu;
    // from here on the menu is deleted together with the page.
    menus->setParent(page);
    return page;
}

struct FilterGalleryRow {
    QString child;
    int minutes = 0;
};

// The children's column: a choice filter over the child's name.
CellWidget filterGalleryUserColumn() {
    CellWidget user;
    user.columnName = u"User"_s;
    user.filterType = FilterTypeEnum::ENUM;
    user.getValue = typed_table::valueOf<FilterGalleryRow>([](const FilterGalleryRow& r) { return r.child; });
    return user;
}

QWidget* buildTableTagsGalleryPage() {
    AdvancedTableWidget::Settings s;
    const CellWidget user = filterGalleryUserColumn();
    CellWidget online;
    online.columnName = u"Online"_s;
    online.filterType = FilterTypeEnum::DURATION;
    // Minutes become microseconds. The cast comes before the multiplication because 45 minutes
    // give 2,700,000,000, which does not fit a 32-bit int.
    online.getValue = typed_table::valueOf<FilterGalleryRow>(
        [](const FilterGalleryRow& r) { return TableValue::durationMicros(qint64(r.minutes) * 60'000'000); });
    CellWidget created;
    created.columnName = u"Created"_s;
    created.filterType = FilterTypeEnum::DATE_DB;
    created.defaultFilterValues = [] {
        return std::vector<TableFilterValue>{
            TableDateRange{filterGalleryDay(5), filterGalleryDay(12), DateSelectionType::last_7_days}};
    };
    s.engine.columns = {user, online, created};
    s.engine.itemsStream = typed_table::itemsStreamOf<FilterGalleryRow>(
        [](const std::vector<TableFilterEntry>&, std::function<void(std::vector<FilterGalleryRow>)> onData) {
            onData({{u"Ada"_s, 30}, {u"Ben"_s, 45}, {u"Ada"_s, 12}, {u"Cleo"_s, 70}});
            // The rows were delivered already, so there is nothing to cancel and the subscription
            // gets an empty function.
            return std::optional<platform::Subscription>(platform::Subscription([] {}));
        });
    s.searchBarVisibility = SearchBarVisibilityEnum::NONE;
    auto* table = new AdvancedTableWidget(std::move(s), {filterGalleryNow, {}, {}, QLocale::c()});
    // The list is copied from the engine and extended, so the default date range stays next to the
    // two filters added here. Of the four rows, Ada with 30 and Ada with 12 minutes meet both the
    // name and the range of 10 to 40 minutes.
    std::vector<TableFilterEntry> filters = table->engine().activeFilters();
    filters.push_back({u"User"_s, TableValue(u"Ada"_s)});
    filters.push_back({u"Online"_s, TableDurationRange::of({10, 40, DurationType::MINS})});
    table->engine().setActiveFilters(filters);
    while (table->engine().isPassRunning()) QCoreApplication::processEvents();
    table->setFixedSize(680, 260);
    return gallery::page(
        {gallery::section(u"Tag bar"_s, {{u"a database default, two local filters, reset"_s, table}})});
}

QWidget* buildTablePhoneGalleryPage() {
    const CellWidget user = filterGalleryUserColumn();
    CellWidget created;
    created.columnName = u"Created"_s;
    created.filterType = FilterTypeEnum::DATE;
    auto rows = typed_table::rowsOf<FilterGalleryRow>({{u"Ada"_s, 30}, {u"Ben"_s, 45}, {u"Cleo"_s, 70}});
    // Against the clock of 12 March, yesterday runs from 11 March 00:00 to 12 March 00:00.
    const std::vector<TableFilterEntry> active{
        {u"User"_s, TableValue(u"Ben"_s)},
        {u"Created"_s, TableDateRange{filterGalleryDay(11), filterGalleryDay(12), DateSelectionType::yesterday}}};
    auto* sheet = new MobileFilterDialog({user, created}, rows, active, {}, {}, {}, {filterGalleryNow, QLocale::c()});
    sheet->setFixedSize(360, 640);
    auto* holder = new QObject;
    auto* range = new CustomDateRange(holder);
    range->updateSelection(DateSelectionType::date_range,
                           platform::Timestamp::fromMillisecondsSinceEpoch(kFilterGalleryNow.toMSecsSinceEpoch()));
    // The choice is set before the ends, and the ends go in as temporary values, 2 and 7 March, so
    // the dialog opens on a range still being picked.
    range->setTempStartDate(platform::Timestamp::fromMillisecondsSinceEpoch(filterGalleryDay(2)));
    range->setTempEndDate(platform::Timestamp::fromMillisecondsSinceEpoch(filterGalleryDay(7)));
    auto* dialog = new MobileDateDialog(*range, {filterGalleryNow, QLocale::c()});
    dialog->setFixedSize(360, 520);
    auto* page =
        gallery::page({gallery::section(u"Phone filters"_s, {{u"filter sheet"_s, sheet}, {u"date dialog"_s, dialog}})});
    holder->setParent(page);
    return page;
}

QWidget* buildCalendarGalleryPage() {
    auto* holder = new QObject;
    std::vector<std::pair<QString, QWidget*>> states;
    // Days are tapped in the order listed. The range takes two taps, 3 for its start and 10 for
    // its end; the other choices take one.
    const struct {
        DateSelectionType choice;
        std::vector<int> taps;
    } cases[] = {{DateSelectionType::on, {4}},
                 {DateSelectionType::before, {20}},
                 {DateSelectionType::after, {9}},
                 {DateSelectionType::date_range, {3, 10}}};
    for (const auto& c : cases) {
        // Each calendar gets its own selection, so taps in one do not change another.
        auto* range = new CustomDateRange(holder);
        range->updateSelection(c.choice,
                               platform::Timestamp::fromMillisecondsSinceEpoch(kFilterGalleryNow.toMSecsSinceEpoch()));
        auto* calendar = new CalendarWidget(*range, {filterGalleryNow, QLocale::c()});
        for (int day : c.taps) calendar->onDayTapped(QDate(2026, 3, day));
        // Set after the taps, so that March 2026 is on view whatever the taps did to the page.
        calendar->view().setCurrentPage(2026, 3);
        calendar->setFixedSize(300, 330);
        states.emplace_back(enumName(c.choice), calendar);
    }
    // The sections pick states by index, so they rely on the order and number of the cases above.
    auto* page = gallery::page({gallery::section(u"One day"_s, {states[0], states[1]}),
                                gallery::section(u"From a day, and a range"_s, {states[2], states[3]})});
    holder->setParent(page);
    return page;
}

}  // namespace

KESTROVA_GALLERY_PAGE(table_filters, buildTableFiltersGalleryPage)
KESTROVA_GALLERY_PAGE(table_tags, buildTableTagsGalleryPage)
KESTROVA_GALLERY_PAGE(table_phone, buildTablePhoneGalleryPage)
KESTROVA_GALLERY_PAGE(calendar, buildCalendarGalleryPage)
