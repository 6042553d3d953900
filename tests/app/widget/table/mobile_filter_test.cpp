/*
 * Exercises filtering in the table's phone layout, where a button with a count opens a sheet that
 * gathers the filters of the columns. The sheet works on its own copy of the engine's entries;
 * apply or reset hands a result back, while closing drops the edits. Date choices go through a
 * second dialog when days must be picked. The last test covers the search row, which hides and
 * returns with the scroll direction.
 */
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/table/advanced_table_widget.h"
#include "app/widget/table/mobile_date_dialog.h"
#include "app/widget/table/mobile_filter_dialog.h"
#include "app/widget/table/typed_rows.h"

#include "app/widget/calendar/calendar_widget.h"
#include "tests/support/screen_test.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QScrollBar>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct PhoneRow {
    QString id;
    QString child;
    qint64 atMs = 0;
};

// A phone-layout table with an ENUM, a DATE and a DATE_DB column, in a window with the
// popup host the sheet opens in.
class MobileFilterTest : public testing_support::ScreenTest {
protected:
    // `filterable` false builds the same columns without a filter type, and `rowCount` lets the
    // scroll test ask for a list longer than the window.
    AdvancedTableWidget* make(bool filterable = true, int rowCount = 4) {
        AdvancedTableWidget::Settings s;
        s.mobileStyle = true;
        CellWidget child;
        child.columnName = u"User"_s;
        child.getValue = typed_table::valueOf<PhoneRow>([](const PhoneRow& r) { return r.child; });
        CellWidget at;
        at.columnName = u"At"_s;
        at.getValue = typed_table::valueOf<PhoneRow>([](const PhoneRow& r) { return TableValue::instantMs(r.atMs); });
        CellWidget created;
        created.columnName = u"Created"_s;
        if (filterable) {
            child.filterType = FilterTypeEnum::ENUM;
            at.filterType = FilterTypeEnum::DATE;
            created.filterType = FilterTypeEnum::DATE_DB;
            // The time is read once and captured, so the default is the same range on every call.
            // Comparing the active filters with the defaults after a reset depends on that.
            const qint64 nowMs = now().toMSecsSinceEpoch();
            created.defaultFilterValues = [nowMs] {
                return std::vector<TableFilterValue>{
                    TableDateRange{nowMs - 86'400'000, nowMs, DateSelectionType::yesterday}};
            };
        }
        s.engine.columns = {child, at, created};
        s.engine.itemsStream = typed_table::itemsStreamOf<PhoneRow>(
            [this](const std::vector<TableFilterEntry>&, std::function<void(std::vector<PhoneRow>)> onData) {
                push = std::move(onData);
                return std::optional<platform::Subscription>(platform::Subscription([] {}));
            });
        s.mobileCardCells = [](const TableRows& rows, int row) {
            return std::vector<std::vector<CardCell>>{{{u"User"_s, typed_table::rowAt<PhoneRow>(rows, row).child, 1}}};
        };
        auto* table = new AdvancedTableWidget(std::move(s), {[this] { return now(); }, {}, {}, QLocale::c()});
        show(table);
        window().resize(420, 700);
        // The host carries the popup stack's own object name so that it can be found in the
        // window. It is made after the resize because its geometry is copied once from the window
        // and doesn't follow later changes.
        host = new QWidget(&window());
        host->setObjectName(QString::fromUtf16(PopupStack::kOverlayHostName));
        host->setGeometry(window().rect());
        host->hide();
        std::vector<PhoneRow> rows;
        // Names alternate from Ada at index 0, so four rows hold two of each and a filter on Ben
        // leaves 2.
        for (int i = 0; i < rowCount; ++i) rows.push_back({QString::number(i), i % 2 ? u"Ben"_s : u"Ada"_s, 1000L * i});
        advance(std::chrono::seconds(2));
        push(rows);
        settle(*table);
        return table;
    }
    static void settle(AdvancedTableWidget& table) {
        ASSERT_TRUE(testing_support::processEventsUntil([&] { return !table.engine().isPassRunning(); }));
        testing_support::drainEvents();
    }
    MobileFilterDialog* openSheet() {
        click(get(u"tid_table_widget::mobile_filter"_s));
        return find<MobileFilterDialog>(u"tid_mobile_filter_dialog"_s);
    }
    // Clicks 4 pixels in from the left edge at mid-height, on the box itself; the centre of a wide
    // check box can lie beyond its text, where a click does nothing.
    void tick(const QString& tid) {
        QWidget& box = get(tid);
        click(box, QPoint(4, box.height() / 2));
    }

    std::function<void(std::vector<PhoneRow>)> push;
    QWidget* host = nullptr;
};

TEST_F(MobileFilterTest, TheButtonCountsEveryActiveEntryAndIsAbsentWithoutFilters) {
    auto* table = make();
    auto* badge = find<QLabel>(u"tid_table_widget::mobile_filter_badge"_s);
    ASSERT_TRUE(badge);
    EXPECT_TRUE(badge->isVisible());
    EXPECT_EQ(badge->text(), u"1"_s);  // the default date, before any choice
    grab(*table, u"table_phone_filter_button"_s);
    // The first table has to go before the second is made, or the lookup by id would still find
    // its filter button.
    delete table;
    make(false);
    EXPECT_FALSE(find<QToolButton>(u"tid_table_widget::mobile_filter"_s));
}

TEST_F(MobileFilterTest, TheSheetEditsACopyThatOnlyApplyHandsBackAndResetRestoresTheDefaults) {
    auto* table = make();
    const std::vector<TableFilterEntry> before = table->engine().activeFilters();
    MobileFilterDialog* sheet = openSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isExpanded(u"Created"_s));  // it has an entry
    EXPECT_FALSE(sheet->isExpanded(u"User"_s));
    EXPECT_FALSE(sheet->isTagRemovable(sheet->workingFilters()[0]));
    click(get(u"tid_mobile_filter_expand_User"_s));
    tick(u"tid_enum_popup_filter_Ben"_s);
    EXPECT_FALSE(static_cast<QCheckBox&>(get(u"tid_enum_popup_filter_any"_s)).isChecked());
    // The two entries are the default date on Created and the new Ben; the engine still has only
    // the first.
    EXPECT_EQ(sheet->workingFilters().size(), 2u);
    grab(window(), u"table_phone_sheet"_s);
    click(get(u"tid_mobile_filter_close"_s));
    testing_support::drainEvents();
    EXPECT_EQ(table->engine().activeFilters(), before);

    // Opened afresh, as the earlier pointer belongs to the closed sheet; Ben has to be ticked
    // again because closing dropped it.
    sheet = openSheet();
    ASSERT_TRUE(sheet);
    click(get(u"tid_mobile_filter_expand_User"_s));
    tick(u"tid_enum_popup_filter_Ben"_s);
    click(get(u"tid_global::apply"_s));
    settle(*table);
    EXPECT_EQ(table->engine().activeFilters().size(), 2u);
    EXPECT_EQ(table->model().rowCount(), 2);
    EXPECT_EQ(find<QLabel>(u"tid_table_widget::mobile_filter_badge"_s)->text(), u"2"_s);

    openSheet();
    click(get(u"tid_table_widget::reset"_s));
    settle(*table);
    EXPECT_EQ(table->engine().activeFilters(), table->engine().defaultFilters());
}

TEST_F(MobileFilterTest, DateChoicesCommitAtOnceAndACalendarChoiceNeedsBothDays) {
    make();
    MobileFilterDialog* sheet = openSheet();
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(find<QRadioButton>(u"tid_mobile_filter_date_any_time"_s));  // the database column
    sheet->chooseDate(u"At"_s, DateSelectionType::yesterday);
    // Entry 0 is Created's default, so the choice for At is appended as entry 1 without apply
    // being pressed in the sheet.
    ASSERT_EQ(sheet->workingFilters().size(), 2u);
    EXPECT_EQ(std::get<TableDateRange>(sheet->workingFilters()[1].value).choice, DateSelectionType::yesterday);
    const TableFilterEntry yesterday = sheet->workingFilters()[1];

    // A calendar choice opens the date dialog over the sheet; closing it keeps the filter.
    sheet->chooseDate(u"At"_s, DateSelectionType::date_range);
    testing_support::drainEvents();
    ASSERT_TRUE(find<MobileDateDialog>(u"tid_mobile_date_dialog"_s));
    grab(window(), u"table_phone_date_dialog"_s);
    click(get(u"tid_mobile_date_close"_s));
    testing_support::drainEvents();
    EXPECT_EQ(sheet->workingFilters()[1], yesterday);

    // Apply with only a first day keeps the previous filter too; with both days it replaces it.
    CustomDateRange base;
    base.updateSelection(DateSelectionType::date_range,
                         platform::Timestamp::fromMillisecondsSinceEpoch(now().toMSecsSinceEpoch()));
    CustomDateRange half;
    half.setTempSelectionType(DateSelectionType::date_range);
    half.setTempStartDate(platform::Timestamp::fromMillisecondsSinceEpoch(0));
    // The dialog's result is passed in directly, so a half-finished range can be tested without
    // tapping days. With no end day it must leave yesterday in place.
    sheet->onDateDialogResult(u"At"_s, base, MobileDateDialog::rangeResult(half));
    EXPECT_EQ(sheet->workingFilters()[1], yesterday);
    half.setTempEndDate(platform::Timestamp::fromMillisecondsSinceEpoch(86'400'000));
    sheet->onDateDialogResult(u"At"_s, base, MobileDateDialog::rangeResult(half));
    ASSERT_EQ(sheet->workingFilters().size(), 2u);
    const auto& range = std::get<TableDateRange>(sheet->workingFilters()[1].value);
    EXPECT_EQ(range.choice, DateSelectionType::date_range);
    // The end is stored exactly as picked, one day after the epoch, and is not moved to the end of
    // that day.
    EXPECT_EQ(range.endMs, 86'400'000);

    // Choosing any time removes At's entry, which leaves Created's default alone.
    sheet->chooseDate(u"At"_s, DateSelectionType::any_time);
    EXPECT_EQ(sheet->workingFilters().size(), 1u);
}

TEST_F(MobileFilterTest, TheSearchRowHidesGoingDownALongListAndReturnsGoingUp) {
    auto* table = make(true, 60);
    QScrollBar& bar = *table->rowsView().verticalScrollBar();
    // The row hides only when there are more than 100 pixels to scroll, so the checks below would
    // mean nothing in a shorter list.
    ASSERT_GT(bar.maximum(), 100);
    bar.setValue(40);
    EXPECT_FALSE(table->isSearchBarShown());
    EXPECT_FALSE(get(u"tid_table_widget::search_row"_s).isVisible());
    // Going from 40 to 30 is enough to bring the row back; the list need not return to its top.
    bar.setValue(30);
    EXPECT_TRUE(table->isSearchBarShown());
    EXPECT_TRUE(get(u"tid_table_widget::search_row"_s).isVisible());
    // A list at most 100 longer than its view keeps the row.
    table->onScroll(0, 10);
    // The same move down from 0 to 10 hides the row here and leaves it shown in the table of 4
    // rows, so the length of the list decides and not the distance.
    EXPECT_FALSE(table->isSearchBarShown());
    delete table;
    auto* shortTable = make(true, 4);
    shortTable->onScroll(0, 10);
    EXPECT_TRUE(shortTable->isSearchBarShown());
}

}  // namespace
