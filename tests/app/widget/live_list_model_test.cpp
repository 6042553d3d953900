/*
 * Checks that the list model turns each new list into row-level signals, so that views keep their
 * selection instead of being reset. Rows are matched by a key taken from the id, and the text
 * tells whether a matched row changed. A table of before and after lists covers inserting,
 * removing, moving and changing, and the last tests cover persistent indexes and following a live
 * source until its handle ends.
 */
#include "app/widget/live_list_model.h"
#include "app/widget/live_source.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct ListRow {
    QString id;
    QString text;
    // Compares both fields, so "a" and "a*" are the same row by key but unequal in content.
    friend bool operator==(const ListRow&, const ListRow&) = default;
};

// "a" is the row a with text "a"; "a*" the same row with a changed text.
std::vector<ListRow> listRows(const QStringList& names) {
    std::vector<ListRow> rows;
    // The first letter becomes the key and the full name the text: "b*" gives id "b" and text
    // "b*".
    for (const QString& name : names) rows.push_back({name.left(1), name});
    return rows;
}

std::unique_ptr<LiveListModel<ListRow>> listRowModel() {
    // The first function supplies the key that identifies a row across lists, the second its data.
    // Roles other than DisplayRole get an invalid QVariant.
    return std::make_unique<LiveListModel<ListRow>>(
        [](const ListRow& row) { return row.id; },
        [](const ListRow& row, int role) { return role == Qt::DisplayRole ? QVariant(row.text) : QVariant(); });
}

QStringList shown(const QAbstractItemModel& model) {
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row) texts.append(model.index(row, 0).data().toString());
    return texts;
}

// What the views were told while the model went from `before` to `after`.
struct ListChangeCase {
    const char* name;
    QStringList before;
    QStringList after;
    QStringList shownAfter;
    // Inserted, removed and changed count rows, while moved counts signals.
    int inserted;
    int removed;
    int moved;
    int changed;
};

class LiveListChanges : public testing::TestWithParam<ListChangeCase> {};

TEST_P(LiveListChanges, TellsTheViewsRowByRowWithoutAReset) {
    const ListChangeCase& change = GetParam();
    auto model = listRowModel();
    // The tester listens to the model throughout and aborts the test when a signal and the model's
    // content disagree.
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The starting list is set before the spies are connected, so its insertions are not counted.
    model->setItems(listRows(change.before));

    QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model.get(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(model.get(), &QAbstractItemModel::rowsMoved);
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(model.get(), &QAbstractItemModel::modelReset);
    int insertedRows = 0;
    // One signal can cover several rows, so the range is added up: first 0 and last 2 make 3 rows.
    QObject::connect(model.get(), &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex&, int first, int last) { insertedRows += last - first + 1; });
    int removedRows = 0;
    QObject::connect(model.get(), &QAbstractItemModel::rowsRemoved,
                     [&](const QModelIndex&, int first, int last) { removedRows += last - first + 1; });
    int changedRows = 0;
    QObject::connect(model.get(), &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& from, const QModelIndex& to) { changedRows += to.row() - from.row() + 1; });

    model->setItems(listRows(change.after));
    EXPECT_EQ(shown(*model), change.shownAfter);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(insertedRows, change.inserted);
    EXPECT_EQ(removedRows, change.removed);
    EXPECT_EQ(moved.count(), change.moved);
    EXPECT_EQ(changedRows, change.changed);
}

// In Reversed, moving d, c and then b forward gives d c b a in three moves, with a left in place.
// In EverythingAtOnce, a and c leave, e and f arrive, d moves ahead of b and its text changes,
// hence 2, 2, 1, 1. In the repeated key case the first b wins and b* is dropped, so one row is
// inserted and nothing counts as changed.
INSTANTIATE_TEST_SUITE_P(
    Lists, LiveListChanges,
    testing::Values(
        ListChangeCase{"FirstList", {}, {u"a"_s, u"b"_s, u"c"_s}, {u"a"_s, u"b"_s, u"c"_s}, 3, 0, 0, 0},
        ListChangeCase{"OneLeaves", {u"a"_s, u"b"_s, u"c"_s}, {u"a"_s, u"c"_s}, {u"a"_s, u"c"_s}, 0, 1, 0, 0},
        ListChangeCase{"AllLeave", {u"a"_s, u"b"_s, u"c"_s}, {}, {}, 0, 3, 0, 0},
        ListChangeCase{
            "LastMovesFirst", {u"a"_s, u"b"_s, u"c"_s}, {u"c"_s, u"a"_s, u"b"_s}, {u"c"_s, u"a"_s, u"b"_s}, 0, 0, 1, 0},
        ListChangeCase{"Reversed",
                       {u"a"_s, u"b"_s, u"c"_s, u"d"_s},
                       {u"d"_s, u"c"_s, u"b"_s, u"a"_s},
                       {u"d"_s, u"c"_s, u"b"_s, u"a"_s},
                       0,
                       0,
                       3,
                       0},
        ListChangeCase{"OneChanges", {u"a"_s, u"b"_s}, {u"a"_s, u"b*"_s}, {u"a"_s, u"b*"_s}, 0, 0, 0, 1},
        ListChangeCase{"EverythingAtOnce",
                       {u"a"_s, u"b"_s, u"c"_s, u"d"_s},
                       {u"e"_s, u"d*"_s, u"b"_s, u"f"_s},
                       {u"e"_s, u"d*"_s, u"b"_s, u"f"_s},
                       2,
                       2,
                       1,
                       1},
        ListChangeCase{"ARepeatedKeyShowsOnce", {u"a"_s}, {u"b"_s, u"a"_s, u"b*"_s}, {u"b"_s, u"a"_s}, 1, 0, 0, 0}),
    [](const testing::TestParamInfo<ListChangeCase>& info) { return std::string(info.param.name); });

TEST(LiveListModel, ASelectedRowStaysSelectedWhereverItMoves) {
    auto model = listRowModel();
    model->setItems(listRows({u"a"_s, u"b"_s, u"c"_s}));
    // A persistent index is kept up to date by the model's row signals, whereas a reset would
    // invalidate it. This is how a view's selection survives.
    const QPersistentModelIndex selected(model->index(0, 0));
    // Row a moves from 0 to 3 and changes its text in the same update, and the index must follow
    // both.
    model->setItems(listRows({u"b"_s, u"c"_s, u"x"_s, u"a*"_s}));
    ASSERT_TRUE(selected.isValid());
    EXPECT_EQ(selected.row(), 3);
    EXPECT_EQ(selected.data().toString(), u"a*"_s);
    // Once its row is removed, the index must become invalid and not point at a neighbour.
    model->setItems(listRows({u"b"_s}));
    EXPECT_FALSE(selected.isValid());
}

TEST(LiveListModel, FollowsASourceUntilTheHandleEnds) {
    ValueStreamController<std::vector<ListRow>> rows(listRows({u"a"_s}));
    auto model = listRowModel();
    {
        // The handle is held in an inner scope, so leaving the scope ends the following while the
        // model and the source live on.
        platform::Subscription following = model->follow(liveSourceOf(rows));
        // The source's current list is taken over at once, without waiting for the next change.
        EXPECT_EQ(shown(*model), QStringList{u"a"_s});
        rows.add(listRows({u"a"_s, u"b"_s}));
        EXPECT_EQ(shown(*model), (QStringList{u"a"_s, u"b"_s}));
        // No list is an empty list.
        rows.add(std::nullopt);
        EXPECT_EQ(model->rowCount(), 0);
    }
    EXPECT_EQ(rows.listenerCount(), 0);
    // The model was left empty, so one row here would show that it still listens.
    rows.add(listRows({u"c"_s}));
    EXPECT_EQ(model->rowCount(), 0);
}

}  // namespace
