/*
 * Draws the table widget in eight states, from loading to pinned phone groups. Each sample starts
 * from the same two-column settings, changes what it wants to show, and goes through
 * tableGalleryTable, which waits until the table's pass is over. Steps that act on the finished
 * table, such as selecting rows or scrolling, come after that call.
 */
#include "app/widget/table/advanced_table_widget.h"
#include "app/widget/table/typed_rows.h"
#include "tests/gallery/gallery_registry.h"

#include <QCoreApplication>
#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {

constexpr QSize kTableGallerySize(340, 220);

struct TableGalleryRow {
    QString id;
    QString child;
    int minutes = 0;
};

// Derives each row from its index, so the list is the same on each run. Row 3 gets Dan and 15 +
// 111 % 120 = 126 minutes; row 4 starts over at Ada with 15 + 148 % 120 = 43. Minutes stay between
// 15 and 134.
std::vector<TableGalleryRow> tableGalleryRows(int count) {
    static const QStringList children{u"Ada"_s, u"Ben"_s, u"Cleo"_s, u"Dan"_s};
    std::vector<TableGalleryRow> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back({QString::number(i), children[i % children.size()], 15 + (i * 37) % 120});
    return rows;
}

// Settings over a fixed list that arrives at once, or never (`rows` absent: loading).
AdvancedTableWidget::Settings tableGallerySettings(std::optional<std::vector<TableGalleryRow>> rows) {
    AdvancedTableWidget::Settings s;
    CellWidget child;
    child.columnName = u"User"_s;
    child.sortable = true;
    child.getValue = typed_table::valueOf<TableGalleryRow>([](const TableGalleryRow& r) { return r.child; });
    CellWidget minutes;
    minutes.columnName = u"Minutes"_s;
    minutes.sortable = true;
    minutes.getValue = typed_table::valueOf<TableGalleryRow>([](const TableGalleryRow& r) { return r.minutes; });
    s.engine.columns = {child, minutes};
    s.engine.itemsStream = typed_table::itemsStreamOf<TableGalleryRow>(
        [rows](const std::vector<TableFilterEntry>&, std::function<void(std::vector<TableGalleryRow>)> onData) {
            // An empty list is still delivered and gives the empty table; with no list at all
            // onData is not called and the table keeps loading.
            if (rows) onData(*rows);
            return std::optional<platform::Subscription>(platform::Subscription([] {}));
        });
    s.searchBarVisibility = SearchBarVisibilityEnum::NONE;
    return s;
}

// A table as a screen shows it once its first pass published.
AdvancedTableWidget* tableGalleryTable(AdvancedTableWidget::Settings settings) {
    const QDateTime now = QDateTime(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::utc());
    // The wait below has no upper limit, so the settings given here must lead to a pass that ends.
    auto* table = new AdvancedTableWidget(std::move(settings), {[now] { return now; }, {}, {}});
    table->setFixedSize(kTableGallerySize);
    // The pass runs in queued slices; the picture is of its result.
    while (table->engine().isPassRunning()) QCoreApplication::processEvents();
    return table;
}

QWidget* buildTableGalleryPage() {
    auto* loading = tableGalleryTable(tableGallerySettings(std::nullopt));
    auto* empty = tableGalleryTable(tableGallerySettings(std::vector<TableGalleryRow>()));

    AdvancedTableWidget::Settings striped = tableGallerySettings(tableGalleryRows(12));
    striped.searchBarVisibility = SearchBarVisibilityEnum::EVERYWHERE;
    auto* stripes = tableGalleryTable(std::move(striped));

    AdvancedTableWidget::Settings marked = tableGallerySettings(tableGalleryRows(12));
    // With the twelve generated rows this marks row 3 with 126, row 6 with 117 and row 9 with 108
    // minutes.
    marked.isRowHighlighted = [](const TableRows& rows, int row) {
        return typed_table::rowAt<TableGalleryRow>(rows, row).minutes > 100;
    };
    auto* highlight = tableGalleryTable(std::move(marked));

    AdvancedTableWidget::Settings selecting = tableGallerySettings(tableGalleryRows(12));
    // Selection goes by this id and not by row position, so ids must be unique; the toggles below
    // name rows 1 and 2 by it.
    selecting.engine.selectionId = typed_table::textOf<TableGalleryRow>([](const TableGalleryRow& r) { return r.id; });
    selecting.bulkActions = [](const TableRows&, const std::vector<int>& rows, std::function<void()>) {
        return new QLabel(u"%1 selected"_s.arg(rows.size()));
    };
    auto* selection = tableGalleryTable(std::move(selecting));
    selection->engine().toggleRowSelection(u"1"_s, true);
    selection->engine().toggleRowSelection(u"2"_s, true);

    AdvancedTableWidget::Settings limited = tableGallerySettings(tableGalleryRows(12));
    // The limit equals the number of rows delivered, which is the case that brings up the notice.
    limited.itemLimit = 12;
    auto* notice = tableGalleryTable(std::move(limited));

    AdvancedTableWidget::Settings totals = tableGallerySettings(tableGalleryRows(12));
    // The list shown holds indexes into rows, so the total covers the displayed rows; with all
    // twelve it is 822. The two strings line up with the two columns.
    totals.footerCells = [](const TableRows& rows, const std::vector<int>& shown) {
        int total = 0;
        for (int row : shown) total += typed_table::rowAt<TableGalleryRow>(rows, row).minutes;
        return QStringList{u"Total"_s, QString::number(total)};
    };
    auto* summary = tableGalleryTable(std::move(totals));

    AdvancedTableWidget::Settings cards = tableGallerySettings(tableGalleryRows(12));
    cards.mobileStyle = true;
    cards.mobileCardCells = [](const TableRows& rows, int row) {
        const TableGalleryRow& r = typed_table::rowAt<TableGalleryRow>(rows, row);
        return std::vector<std::vector<CardCell>>{
            {{u"User"_s, r.child, 2}, {u"Minutes"_s, QString::number(r.minutes), 1}}};
    };
    // Returns a title where a group starts and nullopt inside one. With twelve rows, positions 0,
    // 4 and 8 open Week 1, Week 2 and Week 3.
    cards.mobileGroupHeader = [](const TableRows&, const std::vector<int>&, int i) -> std::optional<QString> {
        if (i % 4 != 0) return std::nullopt;
        return u"Week %1"_s.arg(i / 4 + 1);
    };
    auto* pinned = tableGalleryTable(std::move(cards));
    // Scrolled into the first group's cards, so its header is the pinned one.
    pinned->rowsView().verticalScrollBar()->setValue(60);

    return gallery::page({
        gallery::section(u"Loading and empty"_s, {{u"loading"_s, loading}, {u"empty"_s, empty}}),
        gallery::section(u"Rows"_s, {{u"stripes, search"_s, stripes}, {u"highlight"_s, highlight}}),
        gallery::section(u"Selection and notice"_s, {{u"bulk selection"_s, selection}, {u"row limit"_s, notice}}),
        gallery::section(u"Summary and phone cards"_s, {{u"summary row"_s, summary}, {u"pinned group"_s, pinned}}),
    });
}

}  // namespace

KESTROVA_GALLERY_PAGE(table, buildTableGalleryPage)
