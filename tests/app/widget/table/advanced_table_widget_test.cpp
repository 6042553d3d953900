/*
 * Drives the table widget inside a test window and checks what its model, view and pixels show.
 * Lists go in through a callback that the fixture captures when the engine subscribes; the engine
 * then filters and sorts them in a pass, publishes the result, and the model brings the view up to
 * date, at once or over several turns of the event loop. The fixture also holds what comes out:
 * row taps, saved CSV bytes and error texts. A test builds its settings, makes the table and only
 * then feeds it. With long lists it must also wait until the model stops filling, because the end
 * of the engine's pass does not mean that the view has caught up.
 */
#include "app/widget/table/advanced_table_widget.h"
#include "app/widget/table/table_header_view.h"
#include "app/widget/table/typed_rows.h"

#include "app/main/globals_provider.h"
#include "app/root/screen_routes.h"
#include "app/utils/loc_key.h"
#include "tests/support/screen_test.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The record behind one table row. The id is what selection, test ids and row matching go by, so a
// test may change the name or the position and still recognise the record.
struct WidgetRow {
    QString id;
    QString name;
    int minutes = 0;
};

// Ids count up from 0 and minutes repeat from 0 to 6, so a filter on one minutes value keeps every
// seventh row. Row 700 has minutes 0 because 700 is a multiple of 7; row 10 has minutes 3. A
// different prefix gives the same ids new names, which looks to the table like the same records
// edited.
std::vector<WidgetRow> widgetRows(int count, const QString& prefix = u"row"_s) {
    std::vector<WidgetRow> rows;
    for (int i = 0; i < count; ++i) rows.push_back({QString::number(i), prefix + QString::number(i), i % 7});
    return rows;
}

// A file saver that keeps what it was given and answers as told.
class RecordingCsvSaver : public CsvFileSaver {
public:
    // Calls done before returning, so a test can check the outcome right after the export without
    // waiting. The name and the bytes are recorded even when the save is told to fail.
    void save(QWidget*, const QString& proposedName, const QByteArray& bytes,
              std::function<void(std::optional<QString>)> done) override {
        names.append(proposedName);
        saved.append(bytes);
        done(failWith);
    }
    QStringList names;
    QList<QByteArray> saved;
    // Handed to done as it is: no value means the save succeeded, a text is the reason it failed.
    std::optional<QString> failWith;
};

// Keeps both ends of the table under test: the callback that feeds it and the lists that its
// callbacks write to. Those callbacks capture the fixture, so they are only valid while the
// fixture lives.
class AdvancedTableWidgetTest : public testing_support::ScreenTest {
protected:
    // Builds the two-column setup that most tests start from and then adjust before calling make.
    // With bulk on, the model gains a checkbox column at index 0, which moves Name to column 1 and
    // Minutes to column 2.
    AdvancedTableWidget::Settings settings(bool bulk = false) {
        AdvancedTableWidget::Settings s;
        CellWidget name;
        name.columnName = u"Name"_s;
        name.sortable = true;
        name.getValue = typed_table::valueOf<WidgetRow>([](const WidgetRow& r) { return r.name; });
        CellWidget minutes;
        minutes.columnName = u"Minutes"_s;
        minutes.sortable = true;
        minutes.filterType = FilterTypeEnum::ENUM;
        minutes.getValue = typed_table::valueOf<WidgetRow>([](const WidgetRow& r) { return r.minutes; });
        s.engine.columns = {name, minutes};
        // Instead of producing rows, the stream stores the callback, so a test decides when a list
        // arrives. It ignores the filters it is given; a filter test therefore sees the engine
        // narrow the list it already holds. The subscription's callback clears push again, so a
        // later feed fails its assertion instead of calling into a table that has let go.
        s.engine.itemsStream = typed_table::itemsStreamOf<WidgetRow>(
            [this](const std::vector<TableFilterEntry>&, std::function<void(std::vector<WidgetRow>)> onData) {
                push = std::move(onData);
                return std::optional<platform::Subscription>(platform::Subscription([this] { push = nullptr; }));
            });
        // Built from the record's id and not from its position, which lets a test tell whether the
        // current row followed its record after a sort or a removal.
        s.rowTestId = typed_table::textOf<WidgetRow>([](const WidgetRow& r) -> QString { return u"row_"_s + r.id; });
        s.onRowTap = [this](const TableRows& rows, int row) {
            tapped.append(typed_table::rowAt<WidgetRow>(rows, row).id);
        };
        // A selection id is what gives the table its checkbox column, so the plain settings leave
        // it unset.
        if (bulk) {
            s.engine.selectionId = typed_table::textOf<WidgetRow>([](const WidgetRow& r) { return r.id; });
            s.bulkActions = [this](const TableRows&, const std::vector<int>& rows, std::function<void()>) {
                bulkCounts.append(int(rows.size()));
                auto* bar = new QLabel(u"bulk"_s);
                bar->setObjectName(u"tid_bulk_bar"_s);
                return bar;
            };
        }
        // The headings and the cells returned for a row are matched by position, so both lists
        // must keep the same order.
        s.csvExport = AdvancedTableWidget::CsvExport{{u"Name"_s, u"Minutes"_s}, [](const TableRows& rows, int row) {
                                                         const WidgetRow& r = typed_table::rowAt<WidgetRow>(rows, row);
                                                         return QStringList{r.name, QString::number(r.minutes)};
                                                     }};
        return s;
    }

    // The saver is replaced on each call, so what a test reads from it belongs to the table made
    // last. The dependencies are the clock, the saver and the error callback, in that order; the
    // clock is the fixture's own, which is why advance can move the table's time.
    AdvancedTableWidget* make(AdvancedTableWidget::Settings s) {
        saver = std::make_shared<RecordingCsvSaver>();
        auto* table = new AdvancedTableWidget(
            std::move(s), {[this] { return now(); }, saver, [this](const QString& error) { errors.append(error); }});
        show(table);
        return table;
    }

    // Delivers one list and waits for the engine's pass to end. It does not wait for the model, so
    // after a long list the view may still hold older rows or only some of the new ones. Its
    // assertions leave this helper only; the calling test goes on after a failure.
    void feed(AdvancedTableWidget& table, std::vector<WidgetRow> rows) {
        ASSERT_TRUE(push);
        advance(std::chrono::seconds(2));  // past the throttle
        push(std::move(rows));
        ASSERT_TRUE(testing_support::processEventsUntil([&] { return !table.engine().isPassRunning(); }));
        testing_support::drainEvents();
    }

    // The cast holds only for the desktop layout. Tests with the phone layout on use rowsView
    // directly.
    QTableView& grid(AdvancedTableWidget& table) { return static_cast<QTableView&>(table.rowsView()); }
    // Reads column 0, which is Name only while there is no checkbox column. During a fill it
    // returns just the rows the model has so far.
    static QStringList shownNames(AdvancedTableWidget& table) {
        QStringList names;
        for (int row = 0; row < table.model().rowCount(); ++row)
            names.append(table.model().index(row, 0).data().toString());
        return names;
    }

    // Empty until the engine subscribes, and empty again once the subscription's callback has run.
    std::function<void(std::vector<WidgetRow>)> push;
    std::shared_ptr<RecordingCsvSaver> saver;
    QStringList tapped;
    QStringList errors;
    QList<int> bulkCounts;
};

TEST_F(AdvancedTableWidgetTest, ShowsLoadingThenEmptyThenRowsWithTestIds) {
    auto* table = make(settings());
    checkModel(table->rowsView());
    EXPECT_TRUE(get(u"tid_table_widget::loading"_s).isVisible());
    grab(*table, u"table_loading"_s);
    // An empty list is still an answer: it ends the loading state and brings up the message that
    // there are no records.
    feed(*table, {});
    EXPECT_TRUE(get(u"tid_no_records_message"_s).isVisible());
    grab(*table, u"table_empty"_s);
    feed(*table, widgetRows(30));
    EXPECT_TRUE(get(u"tid_advanced_table"_s).isVisible());
    EXPECT_EQ(table->model().index(3, 0).data(AdvancedTableModel::RowTestIdRole).toString(), u"row_3"_s);
    // Striping goes by the shown position and starts with the first row: row 0 is striped, row 1
    // is not.
    EXPECT_TRUE(table->model().index(0, 0).data(AdvancedTableModel::StripeRole).toBool());
    EXPECT_FALSE(table->model().index(1, 0).data(AdvancedTableModel::StripeRole).toBool());
    EXPECT_EQ(grid(*table).verticalHeader()->sectionSize(5), AdvancedTableWidget::kRowHeight);
    grab(*table, u"table_stripes"_s);
}

// A long list over an empty table shows a first page at once, the whole list following
// as one change; a long fill from nothing reaches the view a slice at a time; the spinner
// coming back while the rows follow ends it, and the next list fills from nothing.
TEST_F(AdvancedTableWidgetTest, LongFirstFillReachesTheViewInSlicesAndEndsWhenTheRowsGo) {
    auto* table = make(settings());
    checkModel(table->rowsView());
    // Two full slices and five rows over, so the fill needs more than one turn and ends on a
    // partial slice. The assertion below makes sure the list is also long enough to get a first
    // page.
    const int count = AdvancedTableModel::kFillSliceRows * 2 + 5;
    ASSERT_GE(count, TableEngine::kFirstPageFrom);
    std::vector<std::pair<int, bool>> atPublish;  // the model's rows and whether it fills on
    // Records the model's state at each publish and, at the second one, starts a newer list in the
    // middle of the fill. The spinner call publishes from within this handler, so the handler is
    // entered again before the outer call returns; the size check lets that inner call record its
    // entry and leave without pushing once more.
    QObject::connect(&table->engine(), &TableEngine::published, table, [&] {
        atPublish.emplace_back(table->model().rowCount(), table->model().isFilling());
        if (atPublish.size() != 2) return;
        // The first page is in the view: a newer list's pass runs long enough for the spinner.
        push(widgetRows(count + 1, u"next"_s));
        advance(std::chrono::milliseconds(TableEngine::kSpinnerDelayMs));
        // The timer's handler is called by hand after the clock has moved past the delay, so the
        // spinner appears at this exact point and does not depend on how fast the pass runs.
        table->engine().onSpinnerTimer();
    });
    advance(std::chrono::seconds(2));
    push(widgetRows(count));
    // Both conditions are needed: the handler starts a second pass while the first list is still
    // filling, and that pass ends before its own rows have all reached the model.
    ASSERT_TRUE(testing_support::processEventsUntil(
        [&] { return !table->engine().isPassRunning() && !table->model().isFilling(); }));
    // The first page, the first list (the view catching up), the spinner, the next list.
    ASSERT_EQ(atPublish.size(), 4u);
    EXPECT_EQ(atPublish[0], std::pair(TableEngine::kFirstPageRows, false));
    // The whole list is published, but the model still has only the first page and reports that it
    // is filling.
    EXPECT_EQ(atPublish[1], std::pair(TableEngine::kFirstPageRows, true));
    // The spinner empties the model and ends the fill, so nothing of the older list is added
    // afterwards.
    EXPECT_EQ(atPublish[2], std::pair(0, false));
    // With the model emptied there are no rows to match against, so the next list starts with one
    // slice and goes on from there.
    EXPECT_EQ(atPublish[3], std::pair(AdvancedTableModel::kFillSliceRows, true));
    ASSERT_EQ(table->model().rowCount(), count + 1);
    // The newer list has count + 1 rows, so its last index is count. Finding the new prefix there
    // shows that the older list did not overwrite it.
    EXPECT_EQ(table->model().index(count, 0).data().toString(), u"next"_s + QString::number(count));
    EXPECT_EQ(table->model().index(count, 0).data(AdvancedTableModel::RowTestIdRole).toString(),
              u"row_"_s + QString::number(count));
}

// A long list that follows another is matched by row id over several turns, the view
// keeping the rows it has meanwhile; then it keeps the current row and scroll position
// when no row moved, and follows each row by its id when rows moved, left or came.
TEST_F(AdvancedTableWidgetTest, LongListFollowingAnotherIsMatchedByIdAndKeepsTheCurrentRow) {
    auto* table = make(settings());
    checkModel(table->rowsView());
    // Just over the number of rows that are followed at once, so the match is spread over several
    // turns. The count must also be above 2000, the row used below.
    const int count = AdvancedTableModel::kFollowAtOnceRows + 100;
    feed(*table, widgetRows(count));
    QTableView& view = grid(*table);
    view.setCurrentIndex(table->model().index(2000, 0));
    view.scrollTo(view.currentIndex(), QAbstractItemView::PositionAtTop);
    const int scroll = view.verticalScrollBar()->value();
    ASSERT_GT(scroll, 0);
    std::vector<std::pair<bool, QString>> atPublish;  // catching up, and the current row's name
    QObject::connect(&table->engine(), &TableEngine::published, table, [&] {
        atPublish.emplace_back(table->model().isFilling(), view.currentIndex().data().toString());
    });

    feed(*table, widgetRows(count, u"renamed"_s));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return !table->model().isFilling(); }));
    ASSERT_EQ(atPublish.size(), 1u);
    // At the moment of publishing the view still shows the old name, so the old rows stay readable
    // while the match runs.
    EXPECT_EQ(atPublish[0], std::pair(true, u"row2000"_s));
    EXPECT_EQ(view.currentIndex().row(), 2000);
    EXPECT_EQ(view.currentIndex().data().toString(), u"renamed2000"_s);
    EXPECT_EQ(view.verticalScrollBar()->value(), scroll);

    // Three kinds of change in one list: the order is reversed, one record leaves and one with an
    // unknown id joins at the end. After the reversal, index 10 holds id count - 11, so the record
    // that leaves is not the current one, 2000.
    std::vector<WidgetRow> moved = widgetRows(count, u"moved"_s);
    std::reverse(moved.begin(), moved.end());
    moved.erase(moved.begin() + 10);
    moved.push_back({u"new"_s, u"newcomer"_s, 1});
    feed(*table, moved);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return !table->model().isFilling(); }));
    QStringList expected;
    for (const WidgetRow& r : moved) expected.append(r.name);
    EXPECT_EQ(shownNames(*table), expected);
    // Compared by test id because the row number has changed with the reversal; the id shows that
    // the view still points at the same record.
    EXPECT_EQ(view.currentIndex().data(AdvancedTableModel::RowTestIdRole).toString(), u"row_2000"_s);
}

// A filter that keeps scattered rows of a long list lands as one layout change, never a
// removal per gap, the current row following its record; a sort by the header likewise.
TEST_F(AdvancedTableWidgetTest, ScatteredFilterAndSortOfALongListLandAsOneLayoutChange) {
    auto* table = make(settings());
    checkModel(table->rowsView());
    const int count = AdvancedTableModel::kFollowAtOnceRows * 2;
    feed(*table, widgetRows(count));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return !table->model().isFilling(); }));
    QTableView& view = grid(*table);
    view.setCurrentIndex(table->model().index(700, 0));  // minutes 0: kept
    QSignalSpy removals(&table->model(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy insertions(&table->model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy resets(&table->model(), &QAbstractItemModel::modelReset);
    QSignalSpy layouts(&table->model(), &QAbstractItemModel::layoutChanged);
    // Waits for the engine and the model together. The signal counts below are only final once the
    // model has finished following the published list.
    const auto settled = [&] { return !table->engine().isPassRunning() && !table->model().isFilling(); };

    table->engine().setActiveFilters({{u"Minutes"_s, TableValue(0)}});
    ASSERT_TRUE(testing_support::processEventsUntil(settled));
    // Rounds up, as row 0 matches too: 7 rows would leave one match, 8 rows would leave two, at 0
    // and 7.
    EXPECT_EQ(table->model().rowCount(), (count + 6) / 7);
    EXPECT_EQ(removals.count(), 0);
    EXPECT_EQ(insertions.count(), 0);
    EXPECT_EQ(resets.count(), 0);
    // The spies count from before the filter, so this is the filter's one change; the sort below
    // brings the total to two.
    EXPECT_EQ(layouts.count(), 1);
    EXPECT_EQ(view.currentIndex().data().toString(), u"row700"_s);

    click(*grid(*table).horizontalHeader()->viewport(),
          QPoint(grid(*table).horizontalHeader()->sectionViewportPosition(0) + 10, 5));  // Name ascending
    ASSERT_TRUE(testing_support::processEventsUntil(settled));
    EXPECT_EQ(table->engine().sortOf(u"Name"_s), SortTypeEnum::ASC);
    EXPECT_EQ(removals.count(), 0);
    EXPECT_EQ(layouts.count(), 2);
    EXPECT_EQ(view.currentIndex().data().toString(), u"row700"_s);
    QStringList names = shownNames(*table);
    QStringList sorted = names;
    // Plain text order, not number order: row14 comes before row7. The header's sort is expected
    // to agree with it.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(names, sorted);
}

// A long list that grows with new rows in many places (older chunks of a day arriving)
// keeps every row the view has: the rows that came are inserted where they belong, in
// more places than one turn takes, never by a reset or a removal; a row that moved up
// moves by one layout change. It ends as published, the current row on its record and
// the scroll position kept.
TEST_F(AdvancedTableWidgetTest, ALongListThatGrowsInsertsTheNewRowsAndKeepsTheCurrentRow) {
    auto* table = make(settings());
    checkModel(table->rowsView());
    // The record with id 3000 is looked up and moved below, so the count must be above 3000;
    // otherwise the search would return the end and the rotate would step past it.
    const int count = AdvancedTableModel::kFollowAtOnceRows + 100;
    const std::vector<WidgetRow> first = widgetRows(count);
    feed(*table, first);
    const auto settled = [&] { return !table->engine().isPassRunning() && !table->model().isFilling(); };
    ASSERT_TRUE(testing_support::processEventsUntil(settled));
    QTableView& view = grid(*table);
    view.setCurrentIndex(table->model().index(2000, 0));
    view.scrollTo(view.currentIndex(), QAbstractItemView::PositionAtTop);
    const int scroll = view.verticalScrollBar()->value();
    ASSERT_GT(scroll, 0);
    QSignalSpy removals(&table->model(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy insertions(&table->model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy resets(&table->model(), &QAbstractItemModel::modelReset);
    QSignalSpy layouts(&table->model(), &QAbstractItemModel::layoutChanged);

    std::vector<WidgetRow> grown;
    // Puts a new record after every tenth old one. The new rows never touch each other, so each is
    // a separate run for the model to insert, about count / 10 of them.
    for (int i = 0; i < count; ++i) {
        grown.push_back(first[std::size_t(i)]);
        if (i % 10 == 0) grown.push_back({u"n"_s + QString::number(i), u"new"_s + QString::number(i), 0});
    }
    const auto moved = std::find_if(grown.begin(), grown.end(), [](const WidgetRow& r) { return r.id == u"3000"_s; });
    // Moves record 3000 to the top and shifts the ones before it down by one, leaving their order
    // alone. This is the single move that accounts for the one layout change expected below.
    std::rotate(grown.begin(), moved, moved + 1);
    feed(*table, grown);
    ASSERT_TRUE(testing_support::processEventsUntil(settled));
    QStringList expected;
    for (const WidgetRow& r : grown) expected.append(r.name);
    EXPECT_EQ(shownNames(*table), expected);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(removals.count(), 0);
    EXPECT_EQ(layouts.count(), 1);
    // More insertions than one turn takes, which shows that the work was split over several turns.
    EXPECT_GT(insertions.count(), AdvancedTableModel::kFillSliceRuns);
    EXPECT_EQ(view.currentIndex().data().toString(), u"row2000"_s);
    // The bar's value stays although rows came in above the current one. Record 2000 now sits at
    // row 2201: 200 new rows (after 0, 10 and so on up to 1990) and the moved record come before
    // it.
    EXPECT_EQ(view.verticalScrollBar()->value(), scroll);
}

TEST_F(AdvancedTableWidgetTest, PublishedListThatMovesNoRowKeepsScrollCurrentRowAndFocus) {
    auto* table = make(settings());
    checkModel(table->rowsView());
    feed(*table, widgetRows(200));
    QTableView& view = grid(*table);
    view.setFocus();
    view.setCurrentIndex(table->model().index(120, 1));
    view.scrollTo(table->model().index(120, 1));
    const int scroll = view.verticalScrollBar()->value();
    ASSERT_GT(scroll, 0);
    QSignalSpy resets(&table->model(), &QAbstractItemModel::modelReset);
    QSignalSpy layouts(&table->model(), &QAbstractItemModel::layoutChanged);
    std::vector<WidgetRow> changed = widgetRows(200);
    // Only a name changes while ids and order stay, so the model can update the cells in place. A
    // reset would lose the current row and the scroll position.
    changed[120].name = u"renamed"_s;
    feed(*table, changed);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(layouts.count(), 0);
    EXPECT_EQ(view.currentIndex().row(), 120);
    EXPECT_EQ(view.verticalScrollBar()->value(), scroll);
    EXPECT_TRUE(view.hasFocus());
    EXPECT_EQ(view.currentIndex().siblingAtColumn(0).data().toString(), u"renamed"_s);

    // Rows that move keep the current row on its record.
    std::vector<WidgetRow> fewer = widgetRows(200);
    // Ids 10 to 199 remain and are then reversed, so record 120 goes from row 120 to row 79. Only
    // its test id can show that the current row went with it.
    fewer.erase(fewer.begin(), fewer.begin() + 10);
    std::reverse(fewer.begin(), fewer.end());
    feed(*table, fewer);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(view.currentIndex().data(AdvancedTableModel::RowTestIdRole).toString(), u"row_120"_s);
}

TEST_F(AdvancedTableWidgetTest, TypingSearchesAfterTheDebounceAndCtrlFFocusesTheField) {
    auto* table = make(settings());
    feed(*table, widgetRows(30));
    grid(*table).setFocus();
    QTest::keyClick(&grid(*table), Qt::Key_F, Qt::ControlModifier);
    auto& search = static_cast<QLineEdit&>(get(u"tid_table_widget::search"_s));
    EXPECT_TRUE(search.hasFocus());
    QTest::keyClicks(&search, u"ROW2"_s);
    // Typing alone must not filter; the list stays whole until the debounce has passed.
    EXPECT_EQ(table->model().rowCount(), 30);
    advance(std::chrono::milliseconds(300));
    // The search handler is called directly once the clock has moved, so the test does not wait in
    // real time. The match ignores case and looks inside the name: ROW2 finds row2 and row20 to
    // row29, eleven rows in all.
    table->engine().onSearchTimer();
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return !table->engine().isPassRunning(); }));
    EXPECT_EQ(shownNames(*table), (QStringList{u"row2"_s, u"row20"_s, u"row21"_s, u"row22"_s, u"row23"_s, u"row24"_s,
                                               u"row25"_s, u"row26"_s, u"row27"_s, u"row28"_s, u"row29"_s}));
}

TEST_F(AdvancedTableWidgetTest, HeaderClicksAndKeysCycleTheSortAndAskForTheFilter) {
    auto* table = make(settings());
    feed(*table, widgetRows(12));
    QHeaderView& header = *grid(*table).horizontalHeader();
    // Clicks the middle of a section, clear of its edges, where a header takes the mouse for
    // resizing.
    auto clickSection = [&](int section) {
        QTest::mouseClick(
            header.viewport(), Qt::LeftButton, Qt::NoModifier,
            QPoint(header.sectionViewportPosition(section) + header.sectionSize(section) / 2, header.height() / 2));
        testing_support::drainEvents();
    };
    clickSection(1);
    EXPECT_EQ(table->engine().sortOf(u"Minutes"_s), SortTypeEnum::ASC);
    // Twelve rows have minutes 0 to 6 and then 0 to 4, so the first cell shows 0 when ascending
    // and 6 when descending.
    EXPECT_EQ(table->model().index(0, 1).data().toString(), u"0"_s);
    clickSection(1);
    EXPECT_EQ(table->engine().sortOf(u"Minutes"_s), SortTypeEnum::DESC);
    EXPECT_EQ(table->model().index(0, 1).data().toString(), u"6"_s);
    // While the column is sorted its heading carries more text after the label, so only the start
    // is compared.
    EXPECT_TRUE(table->model().headerData(1, Qt::Horizontal, Qt::DisplayRole).toString().startsWith(u"Minutes "_s));

    QSignalSpy filters(table, &AdvancedTableWidget::filterRequested);
    header.setFocus();
    // Sorting a column that was not sorted before starts at ascending, whatever the previous
    // column's direction was.
    QTest::keyClick(&header, Qt::Key_Return);  // the first column: Name ascending
    EXPECT_EQ(table->engine().sortOf(u"Name"_s), SortTypeEnum::ASC);
    QTest::keyClick(&header, Qt::Key_Right);
    QTest::keyClick(&header, Qt::Key_F4);
    // F4 asks for the filter of the section the keyboard is on, here the second after the Right
    // key. The signal carries the column's name and not its index.
    ASSERT_EQ(filters.count(), 1);
    EXPECT_EQ(filters[0][0].toString(), u"Minutes"_s);
}

TEST_F(AdvancedTableWidgetTest, EnterRunsTheRowTapLikeAClick) {
    auto* table = make(settings());
    feed(*table, widgetRows(5));
    QTableView& view = grid(*table);
    click(*view.viewport(), view.visualRect(table->model().index(2, 0)).center());
    EXPECT_EQ(tapped, QStringList{u"2"_s});
    view.setFocus();
    // The click has made row 2 current, so Down goes to row 3 and Return taps that one.
    QTest::keyClick(&view, Qt::Key_Down);
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(tapped, (QStringList{u"2"_s, u"3"_s}));
}

TEST_F(AdvancedTableWidgetTest, SpaceAndClicksTickBulkBoxesAndSelectAllIsTriState) {
    auto* table = make(settings(true));
    checkModel(table->rowsView());
    feed(*table, widgetRows(4));
    QTableView& view = grid(*table);
    ASSERT_TRUE(table->model().hasSelectionColumn());
    view.setFocus();
    // The current cell is in the Name column and not on the checkbox, so Space has to tick the row
    // from any cell.
    view.setCurrentIndex(table->model().index(1, 1));
    QTest::keyClick(&view, Qt::Key_Space);
    testing_support::drainEvents();
    EXPECT_EQ(table->engine().selectedIds(), QSet<QString>{u"1"_s});
    EXPECT_TRUE(find(u"tid_bulk_bar"_s));
    // One ticked row out of four puts the header's box in the partial state.
    EXPECT_EQ(table->model().headerData(0, Qt::Horizontal, Qt::CheckStateRole).value<Qt::CheckState>(),
              Qt::PartiallyChecked);
    click(*view.viewport(), view.visualRect(table->model().index(3, 0)).center());
    EXPECT_EQ(table->engine().selectedIds(), (QSet<QString>{u"1"_s, u"3"_s}));
    EXPECT_TRUE(table->model().index(3, 1).data(AdvancedTableModel::SelectedRole).toBool());
    grab(*table, u"table_selection"_s);
    QHeaderView& header = *view.horizontalHeader();
    QTest::mouseClick(header.viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(header.sectionViewportPosition(0) + 10, header.height() / 2));
    testing_support::drainEvents();
    // From the partial state a click on the header's box ticks the rest; it does not clear the
    // selection.
    EXPECT_EQ(table->engine().selectedIds().size(), 4);
    EXPECT_EQ(table->model().headerData(0, Qt::Horizontal, Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
}

// One run of the limit notice test. The name becomes part of the test's name, where GoogleTest
// accepts only letters, digits and underscores.
struct NoticeCase {
    const char* name;
    int received;
    bool filtered;
    QString expectedKey;  // empty: no notice
};

class TableNoticeTest : public AdvancedTableWidgetTest, public ::testing::WithParamInterface<NoticeCase> {};

TEST_P(TableNoticeTest, TellsWhenTheQueryLimitWasReached) {
    AdvancedTableWidget::Settings s = settings();
    // The notice depends on how many rows were received, not on how many are shown: 1000 rows
    // filtered down to fewer still count as having reached the limit.
    s.itemLimit = 1000;
    auto* table = make(std::move(s));
    feed(*table, widgetRows(GetParam().received));
    if (GetParam().filtered) {
        // The value is the text 3 while the column returns a number; the filter still has to
        // match. Of 1000 rows it keeps 143, namely 3, 10 and so on up to 997.
        table->engine().setActiveFilters({{u"Minutes"_s, TableValue(u"3"_s)}});
        ASSERT_TRUE(testing_support::processEventsUntil([&] { return !table->engine().isPassRunning(); }));
    }
    if (GetParam().expectedKey.isEmpty()) {
        EXPECT_EQ(table->noticeText(), QString());
        return;
    }
    const int shown = table->model().rowCount();
    QString expected = locText(u"table_widget"_s, GetParam().expectedKey);
    // Placeholders are filled from left to right: first the shown count, then the limit if the
    // text has a second one. The unfiltered text may have just one, hence the check before the
    // second replacement.
    expected.replace(expected.indexOf(u"{}"_s), 2, QString::number(shown));
    if (expected.contains(u"{}"_s)) expected.replace(expected.indexOf(u"{}"_s), 2, u"1000"_s);
    EXPECT_EQ(table->noticeText(), expected);
    EXPECT_TRUE(get(u"tid_table_widget::notice"_s).isVisible());
    if (GetParam().filtered) grab(*table, u"table_notice"_s);
}

// Covers both sides of the boundary: exactly 1000 rows bring the notice, 999 do not.
INSTANTIATE_TEST_SUITE_P(Notices, TableNoticeTest,
                         ::testing::Values(NoticeCase{"AtTheLimit", 1000, false, u"showing_first_n_limit"_s},
                                           NoticeCase{"AtTheLimitFiltered", 1000, true, u"showing_n_of_m_limit"_s},
                                           NoticeCase{"BelowTheLimit", 999, false, QString()}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AdvancedTableWidgetTest, CsvExportsTheShownRowsInShownOrderAndTellsAFailedSave) {
    auto* table = make(settings());
    std::vector<WidgetRow> rows = widgetRows(3);
    // One name that needs every escaping step: a leading equals sign, which a spreadsheet would
    // run as a formula, a comma and double quotes.
    rows[1].name = u"=cmd, \"x\""_s;
    feed(*table, rows);
    table->engine().desktopOnTapSort(u"Name"_s);
    table->engine().desktopOnTapSort(u"Name"_s);  // descending
    click(get(u"tid_table_widget::export_csv"_s));
    ASSERT_EQ(saver->saved.size(), 1);
    // The equals sign gets an apostrophe in front, the inner quotes are doubled and the whole
    // field is quoted because of the comma. In descending order this name comes last, since the
    // equals sign sorts before the letter r. Lines are joined by CR LF, with none after the last.
    EXPECT_EQ(saver->saved[0], QByteArray("Name,Minutes\r\nrow2,2\r\nrow0,0\r\n\"'=cmd, \"\"x\"\"\",1"));
    EXPECT_TRUE(saver->names[0].endsWith(u".csv"_s));
    // Windows does not allow a colon in a file name, so the proposed name must not contain one.
    EXPECT_FALSE(saver->names[0].contains(u':'));
    EXPECT_TRUE(errors.isEmpty());

    // Minutes run only from 0 to 2 here, so the filter leaves no rows and the file consists of the
    // heading line alone.
    table->engine().setActiveFilters({{u"Minutes"_s, TableValue(u"9"_s)}});
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return !table->engine().isPassRunning(); }));
    saver->failWith = u"disk full"_s;
    table->downloadAsCsv();
    EXPECT_EQ(saver->saved[1], QByteArray("Name,Minutes"));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(u"disk full"_s));
}

TEST_F(AdvancedTableWidgetTest, SavedFileReplacesTheTargetWholeAndIsOwnerOnly) {
    const QString path =
        QDir(QDir::tempPath()).filePath(u"kestrova_table_csv_%1.csv"_s.arg(QCoreApplication::applicationPid()));
    // An empty result means success, so false is the good outcome here; the last check of this
    // test expects an error text for a folder that does not exist.
    EXPECT_FALSE(NativeCsvFileSaver::writeFile(path, QByteArray("a,b")));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("a,b"));
    EXPECT_FALSE(file.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup));
    file.close();
    file.remove();
    EXPECT_TRUE(NativeCsvFileSaver::writeFile(u"/nonexistent-folder/x.csv"_s, QByteArray("a")));
}

TEST_F(AdvancedTableWidgetTest, HighlightAndSummaryRowFollowTheShownRows) {
    AdvancedTableWidget::Settings s = settings();
    s.isRowHighlighted = [](const TableRows& rows, int row) {
        return typed_table::rowAt<WidgetRow>(rows, row).minutes == 2;
    };
    // The rows parameter is the table's row data and shown holds indexes into it, so the total has
    // to go through shown to count only what the user sees. Here it is 0 + 1 + 2 + 3 + 4 = 10.
    s.footerCells = [](const TableRows& rows, const std::vector<int>& shown) {
        int total = 0;
        for (int row : shown) total += typed_table::rowAt<WidgetRow>(rows, row).minutes;
        return QStringList{u"Total"_s, QString::number(total)};
    };
    auto* table = make(std::move(s));
    feed(*table, widgetRows(5));
    EXPECT_TRUE(table->model().index(2, 1).data(AdvancedTableModel::HighlightRole).toBool());
    EXPECT_FALSE(table->model().index(1, 1).data(AdvancedTableModel::HighlightRole).toBool());
    // The footer cells are joined into one text with three spaces between them.
    EXPECT_EQ(static_cast<QLabel&>(get(u"tid_table_widget::summary"_s)).text(), u"Total   10"_s);
    grab(*table, u"table_highlight_summary"_s);
}

TEST_F(AdvancedTableWidgetTest, PhoneLayoutShowsCardsUnderPinnedGroupHeaders) {
    AdvancedTableWidget::Settings s = settings();
    s.mobileStyle = true;
    s.mobileCardCells = [](const TableRows& rows, int row) {
        const WidgetRow& r = typed_table::rowAt<WidgetRow>(rows, row);
        return std::vector<std::vector<CardCell>>{
            {{u"Name"_s, r.name, 2}, {u"Minutes"_s, QString::number(r.minutes), 1}}};
    };
    // Here i is a position in the shown list and not a row index. A header is returned for the
    // first card and wherever the tens of the id differ from the card before; no value means the
    // card stays in the group above. Ids 0 to 24 give From 0, From 10 and From 20.
    s.mobileGroupHeader = [](const TableRows& rows, const std::vector<int>& shown, int i) -> std::optional<QString> {
        const int tens = typed_table::rowAt<WidgetRow>(rows, shown[std::size_t(i)]).id.toInt() / 10;
        if (i > 0 && typed_table::rowAt<WidgetRow>(rows, shown[std::size_t(i) - 1]).id.toInt() / 10 == tens)
            return std::nullopt;
        return u"From %1"_s.arg(tens * 10);
    };
    auto* table = make(std::move(s));
    feed(*table, widgetRows(25));
    QAbstractItemView& list = table->rowsView();
    EXPECT_EQ(list.model()->rowCount(), 28);  // three headers and 25 cards
    EXPECT_TRUE(list.isVisible());
    // Headers count as list rows: index 0 is From 0, 1 to 10 are cards 0 to 9, and 11 is From 10.
    // Index 14 is therefore card 12, whose own header has scrolled out above it, which is when a
    // pinned header is needed.
    list.scrollTo(list.model()->index(14, 0), QAbstractItemView::PositionAtTop);
    testing_support::drainEvents();
    grab(*table, u"table_pinned_cards"_s);
}

TEST_F(AdvancedTableWidgetTest, ColumnWidgetCoversItsHeaderSectionAndCellControlsFollowHoverAndCurrentRow) {
    AdvancedTableWidget::Settings s = settings();
    s.engine.columns[0].widget = [](QWidget* parent) {
        auto* w = new QLabel(u"fixed"_s, parent);
        w->setObjectName(u"tid_fixed_header"_s);
        return w;
    };
    CellWidget action;
    action.columnName = u"Action"_s;
    action.cellEditor = [](QWidget* parent, const TableRows& rows, int row) {
        auto* button = new QToolButton(parent);
        button->setObjectName(u"tid_row_action_"_s + typed_table::rowAt<WidgetRow>(rows, row).id);
        return button;
    };
    s.engine.columns.push_back(action);
    auto* table = make(std::move(s));
    feed(*table, widgetRows(6));
    QTableView& view = grid(*table);
    QHeaderView& header = *view.horizontalHeader();
    QWidget& fixed = get(u"tid_fixed_header"_s);
    EXPECT_TRUE(fixed.isVisible());
    EXPECT_EQ(fixed.geometry(), QRect(header.sectionViewportPosition(0), 0, header.sectionSize(0), header.height()));
    // The model gives no text for a column with its own widget, so no label is drawn beneath it.
    EXPECT_EQ(table->model().headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QString());

    // The rows that have their controls shown; a closed one is hidden at once and freed later.
    auto controls = [&] {
        QStringList ids;
        // The prefix tid_row_action_ has 15 characters, so cutting them off leaves the row's id.
        // Hidden buttons are skipped because a closed control can still be a child for a while.
        for (QToolButton* b : table->findChildren<QToolButton*>(QRegularExpression(u"^tid_row_action_"_s)))
            if (b->isVisible()) ids.append(b->objectName().mid(15));
        ids.sort();
        return ids;
    };
    EXPECT_EQ(controls(), QStringList());  // none until a row is hovered or current
    // Emits the view's own signal, so the hover does not depend on where the mouse is.
    Q_EMIT view.entered(table->model().index(2, 0));
    EXPECT_EQ(controls(), QStringList{u"2"_s});
    view.setCurrentIndex(table->model().index(4, 1));
    EXPECT_EQ(controls(), (QStringList{u"2"_s, u"4"_s}));
    Q_EMIT view.entered(table->model().index(4, 0));  // the hover joins the current row
    EXPECT_EQ(controls(), QStringList{u"4"_s});
    QEvent leave(QEvent::Leave);
    // Leaving the viewport ends the hover only; the current row keeps its control until another
    // row becomes current.
    QCoreApplication::sendEvent(view.viewport(), &leave);
    EXPECT_EQ(controls(), QStringList{u"4"_s});  // still current
    view.setCurrentIndex(table->model().index(1, 1));
    EXPECT_EQ(controls(), QStringList{u"1"_s});
    grab(*table, u"table_header_widget_and_row_control"_s);
}

TEST_F(AdvancedTableWidgetTest, RowWrapperPaintsOverTheWholeRowOfGridAndCard) {
    for (const bool phone : {false, true}) {
        AdvancedTableWidget::Settings s = settings();
        s.mobileStyle = phone;
        // The rectangle passed in is expected to span the whole row. The checks below therefore
        // look near the left edge of the first cell and the right edge of the last one, and at row
        // 0, which must stay unpainted.
        s.rowWrapper = [](QPainter& painter, const QRect& rect, const TableRows& rows, int row) {
            if (typed_table::rowAt<WidgetRow>(rows, row).id == u"1"_s) painter.fillRect(rect, Qt::magenta);
        };
        auto* table = make(std::move(s));
        feed(*table, widgetRows(3));
        QAbstractItemView& view = table->rowsView();
        const QImage image = view.viewport()->grab().toImage();
        const QRect first = view.visualRect(view.model()->index(1, 0));
        // The phone layout has a single column of cards, so its first cell is also its last.
        const QRect last = view.visualRect(view.model()->index(1, phone ? 0 : view.model()->columnCount() - 1));
        EXPECT_EQ(image.pixelColor(first.left() + 2, first.center().y()), QColor(Qt::magenta)) << phone;
        EXPECT_EQ(image.pixelColor(last.right() - 2, last.center().y()), QColor(Qt::magenta)) << phone;
        const QRect other = view.visualRect(view.model()->index(0, 0));
        EXPECT_NE(image.pixelColor(other.left() + 2, other.center().y()), QColor(Qt::magenta)) << phone;
        // The first table has to go before the next one is made, because both would use the same
        // window and the fixture's one push callback.
        delete table;
    }
}

// Each column takes its share of the grid's width, kept when the grid is resized; a
// column's painter draws its cells in place of the text, which stays the cell's text.
TEST_F(AdvancedTableWidgetTest, ColumnsTakeTheirSharesAndPaintersAndTooltipsDrawTheCells) {
    AdvancedTableWidget::Settings s = settings();
    s.engine.columns[0].width = 2;
    s.engine.columns[0].cellPainter = [](QPainter& painter, const QStyleOptionViewItem& option, const TableRows&, int) {
        painter.fillRect(option.rect.adjusted(2, 2, -2, -2), Qt::magenta);
    };
    s.engine.columns[1].cellToolTip = [](const TableRows& rows, int row) -> QString {
        return u"tip "_s + typed_table::rowAt<WidgetRow>(rows, row).name;
    };
    auto* table = make(std::move(s));
    feed(*table, widgetRows(3));
    QTableView& view = grid(*table);
    for (const int width : {600, 900}) {
        window().resize(width, 400);
        testing_support::drainEvents();
        const int first = view.horizontalHeader()->sectionSize(0);
        const int second = view.horizontalHeader()->sectionSize(1);
        EXPECT_EQ(first + second, view.viewport()->width()) << width;
        // The shares are 2 to 1: a viewport 600 wide would be split into 400 and 200. The sum must
        // match exactly, while rounding may shift a few pixels between the two columns.
        EXPECT_NEAR(first, 2 * second, 2) << width;
    }
    const QImage image = view.viewport()->grab().toImage();
    const QRect cell = view.visualRect(view.model()->index(1, 0));
    EXPECT_EQ(image.pixelColor(cell.center()), QColor(Qt::magenta));
    EXPECT_EQ(view.model()->index(1, 0).data().toString(), u"row1"_s);
    EXPECT_EQ(view.model()->index(1, 1).data(Qt::ToolTipRole).toString(), u"tip row1"_s);
    // A column without a tooltip function gives an invalid value, not an empty text.
    EXPECT_FALSE(view.model()->index(1, 0).data(Qt::ToolTipRole).isValid());
}

// A column whose share is narrower than its header (its label, sort mark and filter
// icon) is given what the header needs; the others share the rest in their proportions.
TEST_F(AdvancedTableWidgetTest, ANarrowShareStillShowsItsWholeHeader) {
    AdvancedTableWidget::Settings s = settings();
    s.engine.columns[0].width = 4;
    s.engine.columns[1].columnName = u"Minutes of screen time"_s;
    // By share alone this column would get 0.1 of 6.1, about 11 of 700 pixels, far less than its
    // heading needs.
    s.engine.columns[1].width = 0.1;
    // A copy of the first column, taken before the vector grows; only its name and share are
    // changed afterwards.
    CellWidget third = s.engine.columns[0];
    third.columnName = u"Note"_s;
    third.width = 2;
    s.engine.columns.push_back(third);
    auto* table = make(std::move(s));
    feed(*table, widgetRows(3));
    QTableView& view = grid(*table);
    auto* header = qobject_cast<TableHeaderView*>(view.horizontalHeader());
    ASSERT_TRUE(header);
    for (const int width : {700, 1000}) {
        window().resize(width, 400);
        testing_support::drainEvents();
        const int least = header->minimumSectionWidth(1);
        EXPECT_GT(least, QFontMetrics(header->font()).horizontalAdvance(u"Minutes of screen time"_s) +
                             TableHeaderView::kIconSize)
            << "the label and the filter icon";
        EXPECT_EQ(header->sectionSize(1), least) << width;
        EXPECT_EQ(header->sectionSize(0) + header->sectionSize(1) + header->sectionSize(2), view.viewport()->width());
        // The two wide columns divide what is left by 4 to 2, so the first stays twice as wide as
        // the third although the second takes more than its share.
        EXPECT_NEAR(header->sectionSize(0), 2 * header->sectionSize(2), 2) << width;
    }
}

TEST_F(AdvancedTableWidgetTest, RouteGivesTheFamilyClockAndTheNativeSaver) {
    // The other tests pass their own clock and saver through make, so this one checks what the
    // application's route supplies instead.
    AdvancedTableWidget::Dependencies dependencies = ScreenRoutes::dataTable(container());
    ASSERT_TRUE(dependencies.dateTimeNow);
    EXPECT_EQ(dependencies.dateTimeNow().toMSecsSinceEpoch(), now().toMSecsSinceEpoch());
    EXPECT_TRUE(std::dynamic_pointer_cast<NativeCsvFileSaver>(dependencies.fileSaver));
    // A failed save is told to the user, as a toast over the window.
    ASSERT_TRUE(dependencies.showError);
    dependencies.showError(u"disk full"_s);
    auto* text = container().toastOverlay()->findChild<QLabel*>(u"tid_top_toast_text"_s);
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->text().contains(u"disk full"_s));
}

}  // namespace
