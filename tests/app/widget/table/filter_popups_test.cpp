/*
 * Drives a table's column filter popups as a user does, by icon click or key press, edits in the
 * card, then apply, cancel or a click outside, and checks what reaches the engine. The fixture's
 * rows arrive through a captured stream callback, so a test decides when data comes and can count
 * how often the stream was asked for. Applied filters take effect in an engine pass, which has to
 * end before the model's rows are read. The rules for offered values and duration bounds are
 * tested on the classes directly, without the header.
 */
#include "app/widget/calendar/calendar_widget.h"
#include "app/widget/menu/custom_menu.h"
#include "app/widget/table/advanced_table_widget.h"
#include "app/widget/table/date_popup.h"
#include "app/widget/table/duration_popup.h"
#include "app/widget/table/enum_popup.h"
#include "app/widget/table/filter_tag.h"
#include "app/widget/table/table_header_view.h"
#include "app/widget/table/typed_rows.h"

#include "app/utils/app_time_zone.h"
#include "tests/support/screen_test.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct PopupRow {
    QString id;
    QString child;
    int minutes = 0;
    qint64 atMs = 0;
    QStringList tags;
};

// A table of children's sessions with an ENUM, a DURATION, a DATE and a DATE_DB column.
class FilterPopupsTest : public testing_support::ScreenTest {
protected:
    // Returns the table shown, sized and already filled, so a test can click at once. With
    // `dbDefault` the Created column has an active filter from the start; without it no filter is
    // active.
    AdvancedTableWidget* make(std::optional<TableDateRange> dbDefault = std::nullopt) {
        AdvancedTableWidget::Settings s;
        CellWidget child;
        child.columnName = u"User"_s;
        child.filterType = FilterTypeEnum::ENUM;
        child.getValue = typed_table::valueOf<PopupRow>([](const PopupRow& r) { return r.child; });
        CellWidget minutes;
        minutes.columnName = u"Online"_s;
        minutes.filterType = FilterTypeEnum::DURATION;
        // Widening to qint64 comes before the product: 90 minutes are 5'400'000'000 microseconds,
        // which an int can't hold.
        minutes.getValue = typed_table::valueOf<PopupRow>(
            [](const PopupRow& r) { return TableValue::durationMicros(qint64(r.minutes) * 60'000'000); });
        CellWidget at;
        at.columnName = u"At"_s;
        at.filterType = FilterTypeEnum::DATE;
        at.getValue = typed_table::valueOf<PopupRow>([](const PopupRow& r) { return TableValue::instantMs(r.atMs); });
        // Created has no getValue: no row value stands behind this column, and its filter is
        // passed on with the query instead of being matched against `PopupRow`.
        CellWidget created;
        created.columnName = u"Created"_s;
        created.filterType = FilterTypeEnum::DATE_DB;
        if (dbDefault)
            created.defaultFilterValues = [range = *dbDefault] { return std::vector<TableFilterValue>{range}; };
        CellWidget tags;
        tags.columnName = u"Tags"_s;
        tags.filterType = FilterTypeEnum::ENUM;
        tags.getValue = typed_table::valueOf<PopupRow>([](const PopupRow& r) {
            std::vector<TableValue> list;
            for (const QString& t : r.tags) list.emplace_back(t);
            return TableValue(std::move(list));
        });
        s.engine.columns = {child, minutes, at, created, tags};
        // Every request for the stream is counted and replaces `push`, so rows always go to the
        // newest subscription. The subscription's own callback is empty because there is no source
        // to stop.
        s.engine.itemsStream = typed_table::itemsStreamOf<PopupRow>(
            [this](const std::vector<TableFilterEntry>&, std::function<void(std::vector<PopupRow>)> onData) {
                ++subscriptions;
                push = std::move(onData);
                return std::optional<platform::Subscription>(platform::Subscription([] {}));
            });
        auto* table = new AdvancedTableWidget(std::move(s), {[this] { return now(); }, {}, {}, QLocale::c()});
        show(table);
        window().resize(900, 600);
        feed(*table);
        return table;
    }
    // Needs a table that has already asked for its stream: until then `push` is empty and calling
    // it would throw std::bad_function_call. The clock moves on before the rows go in, and the
    // wait afterwards ensures the model holds them on return.
    void feed(AdvancedTableWidget& table) {
        advance(std::chrono::seconds(2));
        push(rows);
        settle(table);
    }
    // A failed ASSERT leaves only this helper, so after a timeout the calling test records the
    // failure but runs on. The final drain delivers events still queued when the pass ends, which
    // widgets need before they are looked up or clicked.
    static void settle(AdvancedTableWidget& table) {
        ASSERT_TRUE(testing_support::processEventsUntil([&] { return !table.engine().isPassRunning(); }));
        testing_support::drainEvents();
    }
    static QTableView& grid(AdvancedTableWidget& table) { return static_cast<QTableView&>(table.rowsView()); }
    // Skips sections that have no column behind them and gives -1 for an unknown label, so callers
    // pass the visible column name instead of relying on fixed positions.
    static int sectionOf(AdvancedTableWidget& table, const QString& label) {
        for (int s = 0; s < table.model().columnCount(); ++s)
            if (table.model().columnAt(s) && table.model().columnAt(s)->columnName == label) return s;
        return -1;
    }
    // The click goes to the header's viewport, since a scroll area takes its mouse events there
    // and the icon's rectangle is used in those coordinates. An empty rectangle stops the helper
    // before it could click at a meaningless point.
    void clickFilterIcon(AdvancedTableWidget& table, const QString& label) {
        auto& header = static_cast<TableHeaderView&>(*grid(table).horizontalHeader());
        const QRect icon = header.filterIconRect(sectionOf(table, label));
        ASSERT_FALSE(icon.isEmpty());
        QTest::mouseClick(header.viewport(), Qt::LeftButton, Qt::NoModifier, icon.center());
        testing_support::drainEvents();
    }

    // The counts in the tests rest on these values: Ada occurs twice, so a filter on that name
    // leaves 2 of 4 rows, and of the minutes 5, 30, 90 and 12 just one lies within 5 to 10.
    std::vector<PopupRow> rows{
        {u"1"_s, u"Ada"_s, 5, 1'000, {u"math"_s, u"art"_s}},
        {u"2"_s, u"Ben"_s, 30, 2'000, {u"art"_s}},
        {u"3"_s, u"Cleo"_s, 90, 3'000, {}},
        {u"4"_s, u"Ada"_s, 12, 4'000, {u"music"_s}},
    };
    // Set by the stream callback in `make`; calling it delivers a full set of rows to the engine.
    std::function<void(std::vector<PopupRow>)> push;
    // Tests compare this count before and after a change to tell a new query from filtering of the
    // rows already held.
    int subscriptions = 0;
};

TEST_F(FilterPopupsTest, HeaderIconOpensTheEnumPopupWhoseApplyFiltersAndTagsTheColumn) {
    auto* table = make();
    checkModel(table->rowsView());
    // Taken before the click, because a press on a header section would normally change the sort
    // order.
    const int sorts = int(table->engine().activeSorts().size());
    clickFilterIcon(*table, u"User"_s);
    EXPECT_EQ(int(table->engine().activeSorts().size()), sorts);  // the icon does not sort
    auto* popup = find<EnumPopup>(u"tid_enum_popup"_s);
    ASSERT_TRUE(popup);
    EXPECT_FALSE(find<QLineEdit>(u"tid_filter_search_User"_s));  // three values: no search
    // One list view of the values, no widget per value.
    EXPECT_TRUE(popup->findChildren<QCheckBox*>().size() == 1);  // "any"
    QListView& values = popup->valuesView();
    // Values are model rows and not widgets, so the entry is looked up by the id stored under
    // Qt::UserRole, with at most one hit asked for.
    const QModelIndexList ada = values.model()->match(values.model()->index(0, 0), Qt::UserRole,
                                                      u"tid_enum_popup_filter_Ada"_s, 1, Qt::MatchExactly);
    ASSERT_EQ(ada.size(), 1);
    // The check box is only painted, so its place must come from the style, using an option like
    // the one a delegate paints with. Without HasCheckIndicator the style would reserve no room
    // for the box and the click would miss it.
    QStyleOptionViewItem option;
    option.initFrom(&values);
    option.rect = values.visualRect(ada[0]);
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = values.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &values);
    click(*values.viewport(), box.center());  // on the box
    EXPECT_EQ(popup->selected(), std::vector<TableValue>{TableValue(u"Ada"_s)});
    EXPECT_TRUE(table->filterMenu(u"User"_s)->isOpen());  // a press in the card keeps it
    click(get(u"tid_global::apply"_s));
    settle(*table);
    EXPECT_EQ(table->model().rowCount(), 2);
    EXPECT_EQ(table->model().headerData(sectionOf(*table, u"User"_s), Qt::Horizontal, AdvancedTableModel::FilterRole),
              2);
    auto* tag = find<FilterTag>(u"tid_filter_tag_User_Ada"_s);
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->accessibleName(), u"User: Ada"_s);
    // Tags come and go while the bar is shown: laid out again beside the reset button.
    EXPECT_FALSE(tag->geometry().intersects(get(u"tid_table_widget::reset_all"_s).geometry()));
    grab(*table, u"table_enum_filter_tag"_s);
}

TEST_F(FilterPopupsTest, KeyboardOnTheHeaderOpensTheColumnsPopup) {
    auto* table = make();
    QHeaderView& header = *grid(*table).horizontalHeader();
    header.setFocus();
    // Starting at User, one Right press reaches Online, and F4 then opens the popup of the column
    // the keys have reached, with no mouse involved.
    QTest::keyClick(&header, Qt::Key_Right);  // Online
    QTest::keyClick(&header, Qt::Key_F4);
    testing_support::drainEvents();
    EXPECT_TRUE(find<DurationPopup>(u"tid_duration_popup"_s));
    ASSERT_TRUE(table->filterMenu(u"Online"_s));
    EXPECT_TRUE(table->filterMenu(u"Online"_s)->isOpen());
}

TEST_F(FilterPopupsTest, EnumPopupOffersListElementsOnceAndSearchesFromSevenValues) {
    auto* table = make();
    CustomMenu menu(nullptr, {});
    // The list of math and Art is taken apart in its own order, and the later single Art is
    // dropped as already offered, which leaves math, Art, music.
    std::vector<TableValue> values{TableValue(std::vector<TableValue>{TableValue(u"math"_s), TableValue(u"Art"_s)}),
                                   TableValue(u"Art"_s), TableValue(u"music"_s)};
    EXPECT_EQ(EnumPopup::offeredValues(values),
              (std::vector<TableValue>{TableValue(u"math"_s), TableValue(u"Art"_s), TableValue(u"music"_s)}));
    // Six and seven lie on either side of the limit, so a shift by one in either direction fails
    // here.
    for (const int count : {6, 7}) {
        std::vector<TableValue> many;
        for (int i = 0; i < count; ++i) many.emplace_back(u"value%1"_s.arg(i));
        EnumPopup popup(u"Tags"_s, many, {}, {}, menu, table);
        EXPECT_EQ(bool(popup.findChild<QLineEdit*>(u"tid_filter_search_Tags"_s)), count >= 7) << count;
    }
    std::vector<TableValue> many;
    for (const QString& v : {u"Alpha"_s, u"beta"_s, u"ALPINE"_s, u"gamma"_s, u"delta"_s, u"epsilon"_s, u"zeta"_s})
        many.emplace_back(v);
    std::vector<TableFilterEntry> current{{u"Tags"_s, TableValue(u"gamma"_s)}};
    EnumPopup popup(u"Tags"_s, many, current, {}, menu, table);
    // The search text is trimmed and compared without regard to case, so `aLp` finds both words.
    // The result is still ordered by case: ALPINE precedes Alpha because a capital L sorts before
    // a small l, although Alpha came first in the input.
    popup.onTextSearch(u"  aLp "_s);
    EXPECT_EQ(popup.visible(), (std::vector<TableValue>{TableValue(u"ALPINE"_s), TableValue(u"Alpha"_s)}));
    EXPECT_EQ(popup.selected(), std::vector<TableValue>{TableValue(u"gamma"_s)});  // ticked while hidden
}

struct DurationValidationCase {
    const char* name;
    int min;
    int max;
    DurationType type;
    QString error;  // empty: valid
};

class DurationValidationTest : public ::testing::TestWithParam<DurationValidationCase> {};

TEST_P(DurationValidationTest, ChecksTheBoundsInTheirOrderWhateverTheUnit) {
    const CustomDuration d{GetParam().min, GetParam().max, GetParam().type};
    // A valid duration gives no error at all; value_or turns that into the empty text the table
    // uses for valid cases.
    EXPECT_EQ(d.validationError().value_or(QString()), GetParam().error);
}

// The order of checks shows where several rules are broken at once. -1 to -2 has two negative
// bounds and a max below its min, yet reports the min; 1 to -2 reports the negative max before the
// wrong order. Zero and equal bounds are allowed, and ANY gets no exemption although its bounds
// have no effect.
INSTANTIATE_TEST_SUITE_P(
    Durations, DurationValidationTest,
    ::testing::Values(
        DurationValidationCase{"BothNegative", -1, -2, DurationType::MINS, u"Min value must be \u2265 0"_s},
        DurationValidationCase{"MaxNegative", 1, -2, DurationType::HOURS, u"Max value must be \u2265 0"_s},
        DurationValidationCase{"MaxBelowMin", 10, 5, DurationType::MINS, u"Min value must be \u2264 Max value"_s},
        DurationValidationCase{"AnyIsCheckedToo", 3, 2, DurationType::ANY, u"Min value must be \u2264 Max value"_s},
        DurationValidationCase{"Valid", 5, 10, DurationType::MINS, QString()},
        DurationValidationCase{"Equal", 0, 0, DurationType::DAYS, QString()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FilterPopupsTest, DurationPopupRefusesABadRangeAppliesAGoodOneAndAnyRemovesTheFilter) {
    auto* table = make();
    clickFilterIcon(*table, u"Online"_s);
    auto* popup = find<DurationPopup>(u"tid_duration_popup"_s);
    ASSERT_TRUE(popup);
    // An unfiltered column starts with the bounds 1 and 2 under ANY, so they are ready as soon as
    // a unit is picked.
    EXPECT_EQ(popup->selectedDuration(), (CustomDuration{1, 2, DurationType::ANY}));
    EXPECT_FALSE(get(u"tid_global::min"_s).isVisible());  // no bounds for ANY
    click(get(u"tid_duration_unit_MINS"_s));
    auto& min = static_cast<QLineEdit&>(get(u"tid_global::min"_s));
    auto& max = static_cast<QLineEdit&>(get(u"tid_global::max"_s));
    // Typing inserts at the cursor, so the preset number is selected first; otherwise the new
    // digits would be added to it.
    min.selectAll();
    type(min, u"10"_s);
    max.selectAll();
    type(max, u"5"_s);
    // 10 to 5 is refused: apply leaves the menu open with the message in the card, so the numbers
    // can be corrected in place.
    click(get(u"tid_global::apply"_s));
    EXPECT_TRUE(table->filterMenu(u"Online"_s)->isOpen());
    EXPECT_EQ(popup->error().value_or(QString()), u"Min value must be \u2264 Max value"_s);
    EXPECT_TRUE(get(u"tid_duration_error"_s).isVisible());
    grab(window(), u"table_duration_popup_error"_s);
    min.selectAll();
    type(min, u"5"_s);
    max.selectAll();
    type(max, u"-"_s);  // no number: the last one stays
    // The field shows a lone dash, but the duration still holds 5 from the earlier entry, so a
    // half-typed number never reaches the filter as zero.
    EXPECT_EQ(popup->selectedDuration().max, 5);
    max.selectAll();
    type(max, u"10"_s);
    EXPECT_EQ(popup->selectedDuration(), (CustomDuration{5, 10, DurationType::MINS}));
    click(get(u"tid_global::apply"_s));
    settle(*table);
    EXPECT_FALSE(table->filterMenu(u"Online"_s)->isOpen());
    // The row at exactly 5 minutes stays, so the lower bound belongs to the range.
    EXPECT_EQ(table->model().rowCount(), 1);  // 5 minutes in, 12, 30 and 90 out
    EXPECT_TRUE(find<FilterTag>(u"tid_filter_tag_Online_5-10 MINS"_s));

    clickFilterIcon(*table, u"Online"_s);
    // ANY is applied as no entry at all, not as an entry that matches everything, which is why the
    // engine's list ends up empty.
    click(get(u"tid_duration_unit_ANY"_s));
    click(get(u"tid_global::apply"_s));
    settle(*table);
    EXPECT_EQ(table->model().rowCount(), 4);
    EXPECT_TRUE(table->engine().activeFilters().empty());
}

TEST_F(FilterPopupsTest, AnOutsideClickKeepsThePopupsEditAndCancelDropsIt) {
    auto* table = make();
    clickFilterIcon(*table, u"Online"_s);
    click(get(u"tid_duration_unit_HOURS"_s));
    // The point lies in the corner of the layer around the card, so the press counts as outside
    // and closes the menu.
    QTest::mouseClick(&get(u"tid_custom_menu_layer"_s), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    EXPECT_FALSE(table->filterMenu(u"Online"_s)->isOpen());
    clickFilterIcon(*table, u"Online"_s);
    // HOURS was never applied, yet it is there on reopening: the unfinished edit outlives the
    // closed menu. Cancel discards it, so the next opening starts from the engine's state, which
    // is ANY.
    EXPECT_EQ(find<DurationPopup>(u"tid_duration_popup"_s)->selectedDuration().durationType, DurationType::HOURS);
    click(get(u"tid_global::cancel"_s));
    clickFilterIcon(*table, u"Online"_s);
    EXPECT_EQ(find<DurationPopup>(u"tid_duration_popup"_s)->selectedDuration().durationType, DurationType::ANY);
    EXPECT_TRUE(table->engine().activeFilters().empty());
}

TEST_F(FilterPopupsTest, DatePopupAppliesTodayAndDropsAnIncompleteRange) {
    auto* table = make();
    clickFilterIcon(*table, u"At"_s);
    auto* popup = find<DatePopup>(u"tid_date_popup"_s);
    ASSERT_TRUE(popup);
    EXPECT_TRUE(find<QRadioButton>(u"tid_date_choice_any_time"_s));
    EXPECT_FALSE(popup->hasSideCalendar());
    // The card is 200 wide with the choices alone and grows to 560 once a range choice adds the
    // calendar beside them.
    EXPECT_EQ(popup->width(), 200);
    click(get(u"tid_date_choice_date_range"_s));
    EXPECT_TRUE(popup->hasSideCalendar());
    EXPECT_EQ(popup->width(), 560);
    grab(window(), u"table_date_popup_calendar"_s);
    ASSERT_TRUE(popup->calendar());
    // A range needs both days. With one picked, apply hands over no entry instead of a filter with
    // an open end.
    popup->calendar()->onDayTapped(QDate(2026, 3, 4));  // only the first day
    click(get(u"tid_global::apply"_s));
    settle(*table);
    EXPECT_TRUE(table->engine().activeFilters().empty());

    clickFilterIcon(*table, u"At"_s);
    click(get(u"tid_date_choice_today"_s));
    click(get(u"tid_global::apply"_s));
    settle(*table);
    ASSERT_EQ(table->engine().activeFilters().size(), 1u);
    // std::get throws if the value holds another alternative, so this line also checks that a date
    // range was stored.
    const auto& value = std::get<TableDateRange>(table->engine().activeFilters()[0].value);
    EXPECT_EQ(value.choice, DateSelectionType::today);
    // The choice is stored together with the start and end it stood for, so matching needs no
    // further look at the choice.
    EXPECT_TRUE(value.startMs && value.endMs);
}

TEST_F(FilterPopupsTest, DatabaseDateWithADefaultHasNoCloseNorAnyTimeAndTagsFollowTheirKind) {
    const qint64 nowMs = now().toMSecsSinceEpoch();
    // 86'400'000 milliseconds are one day, so the default runs from 24 hours ago until now.
    auto* table = make(TableDateRange{nowMs - 86'400'000, nowMs, DateSelectionType::yesterday});
    // `make` has already caused a subscription, so later checks count from here and not from zero.
    const int subscribed = subscriptions;
    auto* dbTag = find<FilterTag>(QString());
    ASSERT_TRUE(dbTag);
    EXPECT_FALSE(dbTag->isRemovable());
    EXPECT_FALSE(get(u"tid_table_widget::reset_all"_s).isVisible());  // defaults, no search
    // The key is ignored on a tag that can't be removed: the default entry stays active.
    QTest::keyClick(dbTag, Qt::Key_Delete);
    EXPECT_EQ(table->engine().activeFilters().size(), 1u);
    QTest::keyClick(dbTag, Qt::Key_Return);  // opens the column's popup
    testing_support::drainEvents();
    EXPECT_TRUE(find<DatePopup>(u"tid_date_popup"_s));
    EXPECT_FALSE(find<QRadioButton>(u"tid_date_choice_any_time"_s));
    table->filterMenu(u"Created"_s)->hideOverlay();

    // A local filter's tag goes without a new query; the reset comes and goes with it.
    std::vector<TableFilterEntry> filters = table->engine().activeFilters();
    // The date entry is handed over unchanged beside the new one, so the database part of the
    // filters is the same as before and no query is due.
    filters.push_back({u"User"_s, TableValue(u"Ben"_s)});
    table->engine().setActiveFilters(filters);
    settle(*table);
    EXPECT_TRUE(get(u"tid_table_widget::reset_all"_s).isVisible());
    auto* local = find<FilterTag>(u"tid_filter_tag_User_Ben"_s);
    ASSERT_TRUE(local);
    ASSERT_TRUE(local->isRemovable());
    local->setFocus();
    QTest::keyClick(local, Qt::Key_Backspace);
    settle(*table);
    EXPECT_EQ(subscriptions, subscribed);
    EXPECT_EQ(table->model().rowCount(), 4);
    EXPECT_FALSE(get(u"tid_table_widget::reset_all"_s).isVisible());

    // A changed database filter queries again; reset brings the default back and queries again.
    filters = table->engine().activeFilters();
    // Three days back instead of one is enough of a difference for a new query. The count is read
    // right after the call without waiting, so subscribing has to happen inside it.
    std::get<TableDateRange>(filters[0].value).startMs = nowMs - 3 * 86'400'000;
    table->engine().setActiveFilters(filters);
    EXPECT_EQ(subscriptions, subscribed + 1);
    type(get(u"tid_table_widget::search"_s), u"ada"_s);
    click(get(u"tid_table_widget::reset_all"_s));
    // Restoring the default start adds the second query since `subscribed`; neither typing the
    // search text nor clearing it adds another.
    EXPECT_EQ(subscriptions, subscribed + 2);
    EXPECT_EQ(table->engine().activeFilters(), table->engine().defaultFilters());
    EXPECT_EQ(static_cast<QLineEdit&>(get(u"tid_table_widget::search"_s)).text(), QString());
    EXPECT_TRUE(table->engine().searchText().isEmpty());
}

}  // namespace
