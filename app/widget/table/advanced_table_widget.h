#pragma once

#include "app/widget/subscription_bag.h"
#include "app/widget/table/advanced_table_model.h"
#include "app/widget/table/csv_file_saver.h"
#include "app/widget/table/table_engine.h"

#include <QLocale>
#include <QPersistentModelIndex>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QAbstractItemView;
class QHeaderView;
class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;
class QTableView;
class QToolButton;
class QHBoxLayout;
class GroupedListView;
class CustomMenu;
class FlowLayout;
class QPushButton;

// One cell of the default phone card: an optional caption over the text, and its share.
struct CardCell {
    QString label;
    QString text;
    int flex = 1;
};

// The generic list of records: a search row, a bar of bulk actions and CSV export, the
// row-limit notice, and the rows as a grid (desktop) or as cards (phone layout), over a
// TableEngine. Rows are painted by delegates, never a widget per row.
class AdvancedTableWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 40;

    struct CsvExport {
        QStringList header;
        std::function<QStringList(const TableRows&, int)> row;
    };
    struct Settings {
        TableEngine::Settings engine;
        QString tableId;  // "advanced_table" when empty
        SearchBarVisibilityEnum searchBarVisibility = SearchBarVisibilityEnum::EVERYWHERE;
        std::optional<int> itemLimit;
        std::function<void(const TableRows&, int)> onRowTap;
        std::function<QString(const TableRows&, int)> rowTestId;
        std::function<bool(const TableRows&, int)> isRowHighlighted;
        // Paints over each finished row or card, outermost.
        AdvancedTableModel::RowWrapper rowWrapper;
        // The bar of actions on the selected rows (indexes into the latest received list,
        // shown or not).
        std::function<QWidget*(const TableRows&, const std::vector<int>&, std::function<void()> clearSelection)>
            bulkActions;
        std::optional<CsvExport> csvExport;
        std::optional<bool> mobileStyle;  // the desktop grid when absent
        // The texts of a summary row under the grid, per column, for the shown rows.
        std::function<QStringList(const TableRows&, const std::vector<int>&)> footerCells;
        // The phone layout's card lines, and the header text starting a group at a shown index.
        std::function<std::vector<std::vector<CardCell>>(const TableRows&, int)> mobileCardCells;
        std::function<std::optional<QString>(const TableRows&, const std::vector<int>&, int)> mobileGroupHeader;
        // Paints a phone card's inside itself (the card's lines then only give its height).
        AdvancedTableModel::RowWrapper mobileCardPainter;
        // A tap at `at` on a phone card (`card`, in the list's viewport): true when the card
        // took it (a control it paints), else the tap opens the row.
        std::function<bool(const TableRows&, int, const QRect& card, QPoint at)> onCardTapAt;
        QString emptyText;  // replaces the built-in empty text
        int rowHeight = kRowHeight;  // of the desktop grid's rows, for cells of several lines
        // The page's own action (an add button), made right of the search field.
        std::function<QWidget*(QWidget* parent)> headerAction;
        // A control of the page's made left of the search field (a choice of what is listed).
        std::function<QWidget*(QWidget* parent)> leadingAction;
    };
    struct Dependencies {
        std::function<QDateTime()> dateTimeNow;         // the corrected clock in the family's zone
        std::shared_ptr<CsvFileSaver> fileSaver;        // the native dialog when null
        std::function<void(const QString&)> showError;  // a failed save; the screen's toast
        QLocale locale;                                 // the App's language, for the calendar
    };

    AdvancedTableWidget(Settings settings, Dependencies dependencies, QWidget* parent = nullptr);
    ~AdvancedTableWidget() override;

    TableEngine& engine() { return *engine_; }
    AdvancedTableModel& model() { return *model_; }
    // The grid (desktop) or the card list (phone layout).
    QAbstractItemView& rowsView();
    bool isMobileStyle() const { return settings_.mobileStyle.value_or(false); }

    // The row-limit notice, empty when none is due.
    QString noticeText() const;
    // Writes the shown rows with the export's header and hands them to the file saver.
    void downloadAsCsv();

    // Opens the column's filter popup with its corner at `at` in `relativeTo` (the header
    // icon or the column's tag).
    void openFilter(const QString& label, QWidget* relativeTo, QPoint at);
    // The overlay menu of a column's filter, once it was opened.
    CustomMenu* filterMenu(const QString& label) const;
    // A tag's label and value text.
    static std::pair<QString, QString> filterToTagTuple(const TableFilterEntry& entry);
    // A database filter with a default can be changed, never removed.
    bool isTagRemovable(const TableFilterEntry& entry) const;
    // Whether the reset button is due: filters, sorts or search differ from the defaults.
    bool isResetShown() const;
    // Phone layout: opens the filter sheet over the window.
    void showMobileFilterDialog();
    bool isSearchBarShown() const { return searchBarShown_; }
    // The list's scroll moved from `from` to `to` (pixels): down a long list hides the
    // search row, up shows it again.
    void onScroll(int from, int to);

Q_SIGNALS:
    // A key on a header cell asked for its filter (Alt+Down or F4).
    void filterRequested(const QString& columnName);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void refreshBulkBar();
    void refreshFooter();
    void regroup();
    void tapRow(const QModelIndex& index);
    void onHeaderKey(int key);
    void placeHeaderWidgets();
    // Gives each column its share of the grid's width (CellWidget::flex).
    void shareColumnWidths();
    // A popup's result: the column's entries replaced by `entries`, at the end.
    void writeFilter(const QString& label, std::vector<TableFilterEntry> entries);
    void rebuildTags();
    void removeTag(const TableFilterEntry& entry);
    void resetAll();
    // Keeps the cell controls on the hovered and the current row only.
    void showEditorsOf(QPersistentModelIndex& held, const QModelIndex& row);

    Settings settings_;
    Dependencies dependencies_;
    std::unique_ptr<TableEngine> engine_;
    AdvancedTableModel* model_ = nullptr;
    QLineEdit* search_ = nullptr;
    QHBoxLayout* bar_ = nullptr;
    QWidget* bulkBar_ = nullptr;
    std::vector<int> bulkRows_;
    std::shared_ptr<const TableRows> bulkList_;
    QToolButton* csvButton_ = nullptr;
    QLabel* notice_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QLabel* spinner_ = nullptr;
    QLabel* empty_ = nullptr;
    QTableView* table_ = nullptr;
    QListView* list_ = nullptr;
    GroupedListView* grouped_ = nullptr;
    QWidget* rowsPage_ = nullptr;
    QLabel* footer_ = nullptr;
    int headerSection_ = 0;
    std::vector<std::pair<int, QWidget*>> headerWidgets_;  // by section
    std::vector<int> editorColumns_;                       // sections whose cells have a control
    QPersistentModelIndex hoverRow_;
    QPersistentModelIndex currentRow_;
    std::map<QString, std::unique_ptr<CustomMenu>> menus_;
    QWidget* tagBar_ = nullptr;
    FlowLayout* tagLayout_ = nullptr;
    QPushButton* reset_ = nullptr;
    std::optional<std::vector<TableFilterEntry>> tagsShown_;
    QWidget* searchRow_ = nullptr;
    QToolButton* mobileFilter_ = nullptr;
    QLabel* mobileBadge_ = nullptr;
    bool searchBarShown_ = true;
    QPoint cardTapAt_;
    int lastScroll_ = 0;
};
