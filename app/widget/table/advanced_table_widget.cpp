/*
 * Builds a filterable, sortable table around a TableEngine and an AdvancedTableModel, shown as a
 * grid with its own header on the desktop, as a list of cards on mobile, or as grouped cards when
 * a group header is given. User actions such as searching, sorting, ticking and filtering go to
 * the engine, and its signals come back to the refresh methods, which redraw the page, tags,
 * footer and bulk bar from the engine's state. Filter popups are kept per column label and write
 * back through writeFilter. Rows are read through the model's own list, because the model may lag
 * behind the engine. The engine must exist before the model and outlive it, and it is started only
 * once its signals are connected.
 */
#include "app/widget/table/advanced_table_widget.h"

#include "app/utils/loc_key.h"
#include "app/widget/guarded.h"
#include "app/widget/material_icons.h"
#include "app/widget/menu/custom_menu.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/table/csv_writer.h"
#include "app/widget/table/date_popup.h"
#include "app/widget/table/duration_popup.h"
#include "app/widget/table/enum_popup.h"
#include "app/widget/table/filter_tag.h"
#include "app/widget/table/flow_layout.h"
#include "app/widget/table/grouped_list_view.h"
#include "app/widget/table/mobile_filter_dialog.h"
#include "app/widget/table/table_header_view.h"
#include "app/widget/table/table_row_delegate.h"
#include "app/widget/theme/kit_colors.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
const QString kLocPage = u"table_widget"_s;
constexpr char16_t kTableSpinnerGlyph = 0xe88b;  // hourglass_empty
// Looks a text up on this table's own page unless the caller names another one.
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }
}  // namespace

// Builds in a fixed order: defaults, engine, model, widgets, connections, then the engine's start.
// Exactly one of table_, list_ and grouped_ is created, and other methods test these pointers to
// learn which kind of view they serve.
AdvancedTableWidget::AdvancedTableWidget(Settings settings, Dependencies dependencies, QWidget* parent)
    : QWidget(parent), settings_(std::move(settings)), dependencies_(std::move(dependencies)) {
    // The id becomes the object name of the row view, so a table without one is named
    // "tid_advanced_table".
    if (settings_.tableId.isEmpty()) settings_.tableId = u"advanced_table"_s;
    // Filled in here so that downloadAsCsv can call the saver without a null test.
    if (!dependencies_.fileSaver) dependencies_.fileSaver = std::make_shared<NativeCsvFileSaver>();
    engine_ = std::make_unique<TableEngine>(settings_.engine, TableEngine::Dependencies{dependencies_.dateTimeNow});
    // Bulk selection needs the desktop style, a builder for the bar and an id to follow selected
    // rows by. If one is lacking, the model has no tick column and refreshBulkBar never calls the
    // builder.
    const bool bulk = !isMobileStyle() && settings_.bulkActions && settings_.engine.selectionId;
    // Filled by position, so the order must match the fields of Options. The empty braces hold the
    // place of cardLines, which is set just below when the settings give card cells.
    AdvancedTableModel::Options options{settings_.rowTestId,  settings_.isRowHighlighted, bulk, {},
                                        settings_.rowWrapper, settings_.mobileCardPainter};
    if (settings_.mobileCardCells) {
        // The callback is captured by copy, so the model's options do not reach back into
        // settings_.
        options.cardLines = [cells = settings_.mobileCardCells](const TableRows& rows, int row) {
            QVariantList lines;
            for (const auto& line : cells(rows, row)) {
                QVariantList l;
                for (const CardCell& c : line)
                    l.append(QVariantMap{{u"label"_s, c.label}, {u"text"_s, c.text}, {u"flex"_s, c.flex}});
                // Wrapped as one QVariant so that the line stays a nested list. Appending the bare
                // list would join its cells to the outer list and lose the line breaks.
                lines.append(QVariant(l));
            }
            return QVariant(lines);
        };
    }
    // The grouped cards read every shown row at each publication through the model.
    options.fillInSlices = !(isMobileStyle() && settings_.mobileGroupHeader);
    // The model keeps a reference to the engine, so the engine is made first. The parent would
    // delete the model too late for that reference, hence the explicit delete in the destructor.
    model_ = new AdvancedTableModel(*engine_, std::move(options), this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    searchRow_ = new QWidget(this);
    searchRow_->setObjectName(u"tid_table_widget::search_row"_s);
    auto* searchLine = new QHBoxLayout(searchRow_);
    searchLine->setContentsMargins(0, 0, 0, 0);
    search_ = new QLineEdit(searchRow_);
    search_->setObjectName(u"tid_table_widget::search"_s);
    search_->setPlaceholderText(loc(u"search"_s));
    search_->setClearButtonEnabled(true);
    const auto visibility = settings_.searchBarVisibility;
    // Shown for EVERYWHERE or for the value that names the current style. The field is created
    // even when hidden, because isResetShown and resetAll use it unconditionally.
    search_->setVisible(visibility == SearchBarVisibilityEnum::EVERYWHERE ||
                        visibility ==
                            (isMobileStyle() ? SearchBarVisibilityEnum::MOBILE : SearchBarVisibilityEnum::DESKTOP));
    connect(search_, &QLineEdit::textChanged, engine_.get(), &TableEngine::onTextSearch);
    if (settings_.leadingAction) {
        // The builder may return null, and then no gap is added either.
        if (QWidget* action = settings_.leadingAction(searchRow_)) {
            searchLine->addWidget(action);
            searchLine->addSpacing(8);
        }
    }
    searchLine->addWidget(search_, 1);
    if (settings_.headerAction) {
        if (QWidget* action = settings_.headerAction(searchRow_)) {
            searchLine->addSpacing(8);
            searchLine->addWidget(action);
        }
    }
    const bool filterable = std::any_of(settings_.engine.columns.begin(), settings_.engine.columns.end(),
                                        [](const CellWidget& c) { return c.filterType != FilterTypeEnum::NONE; });
    if (isMobileStyle() && filterable) {
        // The filter button with the count of active entries at its corner.
        mobileFilter_ = new QToolButton(searchRow_);
        mobileFilter_->setObjectName(u"tid_table_widget::mobile_filter"_s);
        mobileFilter_->setFont(MaterialIcons::font(24));
        mobileFilter_->setText(MaterialIcons::glyph(0xe152));  // filter_list
        mobileFilter_->setToolTip(loc(u"mobile_filter"_s));
        mobileFilter_->setAccessibleName(mobileFilter_->toolTip());
        mobileFilter_->setFixedSize(52, 52);
        connect(mobileFilter_, &QToolButton::clicked, this, &AdvancedTableWidget::showMobileFilterDialog);
        mobileBadge_ = new QLabel(mobileFilter_);
        mobileBadge_->setObjectName(u"tid_table_widget::mobile_filter_badge"_s);
        mobileBadge_->setAlignment(Qt::AlignCenter);
        mobileBadge_->setFixedSize(16, 16);
        // Puts the 16 pixel badge in the top right corner of the 52 pixel button, at x = 36.
        mobileBadge_->move(52 - 16, 0);
        QPalette badge = mobileBadge_->palette();
        badge.setColor(QPalette::Window, KitColors::kPink);
        badge.setColor(QPalette::WindowText, KitColors::kOnColour);
        mobileBadge_->setPalette(badge);
        mobileBadge_->setAutoFillBackground(true);
        // The background fill paints the whole square, so the mask cuts it to a disc.
        mobileBadge_->setMask(QRegion(0, 0, 16, 16, QRegion::Ellipse));
        QFont small = mobileBadge_->font();
        small.setPixelSize(10);
        mobileBadge_->setFont(small);
        searchLine->addSpacing(8);
        searchLine->addWidget(mobileFilter_);
    }
    layout->addWidget(searchRow_);

    // Kept as a member because refreshBulkBar inserts its bar at position 1, between the tags at 0
    // and the CSV button.
    bar_ = new QHBoxLayout();
    tagBar_ = new QWidget(this);
    tagBar_->setObjectName(u"tid_table_widget::tags"_s);
    tagLayout_ = new FlowLayout(tagBar_, 8);
    // A child of the tag bar, so that it flows with the tags. rebuildTags keeps it last and
    // decides whether it shows.
    reset_ = new QPushButton(loc(u"reset_all"_s), tagBar_);
    reset_->setObjectName(u"tid_table_widget::reset_all"_s);
    reset_->setFixedSize(106, 36);
    connect(reset_, &QPushButton::clicked, this, &AdvancedTableWidget::resetAll);
    tagLayout_->addWidget(reset_);
    tagBar_->setVisible(!isMobileStyle());
    bar_->addWidget(tagBar_, 1);
    if (settings_.csvExport && !isMobileStyle()) {
        csvButton_ = new QToolButton(this);
        csvButton_->setObjectName(u"tid_table_widget::export_csv"_s);
        csvButton_->setText(loc(u"export_csv"_s));
        csvButton_->setToolTip(loc(u"export_csv"_s));
        csvButton_->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
        connect(csvButton_, &QToolButton::clicked, this, &AdvancedTableWidget::downloadAsCsv);
        bar_->addWidget(csvButton_);
    }
    layout->addLayout(bar_);

    notice_ = new QLabel(this);
    notice_->setObjectName(u"tid_table_widget::notice"_s);
    notice_->setWordWrap(true);
    layout->addWidget(notice_);

    stack_ = new QStackedWidget(this);
    // The hourglass of the icon font: the desktop's text fonts may lack the character.
    spinner_ = new QLabel(MaterialIcons::glyph(kTableSpinnerGlyph), stack_);
    spinner_->setFont(MaterialIcons::font(40));
    QPalette spinnerPalette = spinner_->palette();
    spinnerPalette.setColor(QPalette::WindowText, KitColors::kPrimary);
    spinner_->setPalette(spinnerPalette);
    spinner_->setObjectName(u"tid_table_widget::loading"_s);
    spinner_->setAlignment(Qt::AlignCenter);
    empty_ = new QLabel(settings_.emptyText.isEmpty() ? loc(u"no_records_message"_s) : settings_.emptyText, stack_);
    empty_->setObjectName(u"tid_no_records_message"_s);
    empty_->setAlignment(Qt::AlignCenter);
    stack_->addWidget(spinner_);
    stack_->addWidget(empty_);
    if (isMobileStyle() && settings_.mobileGroupHeader) {
        grouped_ = new GroupedListView(new TableCardDelegate(), true, stack_);
        rowsPage_ = grouped_;
        stack_->addWidget(grouped_);
        // The grouped view is not given the model, so regroup hands it fresh cards at each
        // publication. Qt calls slots in the order they were connected, so this runs before
        // refresh switches the page.
        connect(engine_.get(), &TableEngine::published, this, &AdvancedTableWidget::regroup);
    } else if (isMobileStyle()) {
        list_ = new QListView(stack_);
        list_->setModel(model_);
        list_->setItemDelegate(new TableCardDelegate(list_));
        // The view measures one card and uses that size for all, which spares a size query per row
        // but requires cards of equal height.
        list_->setUniformItemSizes(true);
        list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list_->setMouseTracking(bool(settings_.onRowTap));
        list_->installEventFilter(this);
        // Two filters are needed: key presses arrive at the list itself, mouse releases at its
        // viewport.
        list_->viewport()->installEventFilter(this);
        // The event filter has already stored the release point in cardTapAt_ when this runs.
        // onCardTapAt is asked first, and when it returns true the tap is used up and the row's
        // own tap is skipped.
        connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
            if (!index.isValid() || !model_->list()) return;
            if (settings_.onCardTapAt &&
                settings_.onCardTapAt(*model_->list(), model_->rowIndex(index.row()),
                                      TableCardDelegate::cardRect(list_->visualRect(index)), cardTapAt_))
                return;
            tapRow(index);
        });
        rowsPage_ = list_;
        stack_->addWidget(list_);
    } else {
        table_ = new QTableView(stack_);
        table_->setModel(model_);
        table_->setItemDelegate(new TableRowDelegate(table_));
        table_->setSelectionBehavior(QAbstractItemView::SelectRows);
        table_->setSelectionMode(QAbstractItemView::SingleSelection);
        // The current row is marked lightly, so the stripes and ticks stay readable.
        QPalette palette = table_->palette();
        QColor current = palette.color(QPalette::Highlight);
        current.setAlphaF(0.18f);
        palette.setColor(QPalette::Highlight, current);
        palette.setColor(QPalette::HighlightedText, palette.color(QPalette::Text));
        table_->setPalette(palette);
        table_->setShowGrid(false);
        table_->setMouseTracking(bool(settings_.onRowTap));
        // The view never starts an edit by itself. Cell controls appear only as persistent
        // editors, opened by showEditorsOf.
        table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table_->verticalHeader()->hide();
        // Rows share one fixed height, so the header does not size them by their contents.
        table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        table_->verticalHeader()->setDefaultSectionSize(settings_.rowHeight);
        auto* tableHeader = new TableHeaderView(table_);
        table_->setHorizontalHeader(tableHeader);
        // columnAt is null for the tick box, which has no filter to open. The popup hangs from the
        // lower left corner of the filter icon.
        connect(tableHeader, &TableHeaderView::filterClicked, this, [this, tableHeader](int section) {
            if (const CellWidget* c = model_->columnAt(section))
                openFilter(c->columnName, tableHeader->viewport(), tableHeader->filterIconRect(section).bottomLeft());
        });
        // The keyboard way to a filter: onHeaderKey emits the signal with a column name, and the
        // section is searched here because the popup needs the icon's place.
        connect(this, &AdvancedTableWidget::filterRequested, this, [this, tableHeader](const QString& label) {
            for (int section = 0; section < model_->columnCount(); ++section) {
                const CellWidget* c = model_->columnAt(section);
                if (!c || c->columnName != label) continue;
                // An empty rectangle means there is no icon to hang a popup from.
                if (tableHeader->filterIconRect(section).isEmpty()) return;
                openFilter(label, tableHeader->viewport(), tableHeader->filterIconRect(section).bottomLeft());
                return;
            }
        });
        QHeaderView* header = table_->horizontalHeader();
        header->setSectionsClickable(true);
        header->setHighlightSections(false);
        header->setFocusPolicy(Qt::StrongFocus);
        header->setObjectName(u"tid_table_widget::header"_s);
        header->installEventFilter(this);
        // Serves both the mouse and the keyboard, as onHeaderKey emits the same signal. A named
        // sortable column changes the sort, while the tick box, which has no column, toggles the
        // selection of the visible rows.
        connect(header, &QHeaderView::sectionClicked, this, [this](int section) {
            if (const CellWidget* c = model_->columnAt(section)) {
                if (c->sortable && !c->columnName.isEmpty()) engine_->desktopOnTapSort(c->columnName);
            } else {
                engine_->toggleSelectAllVisible();
            }
        });
        for (int section = 0; section < model_->columnCount(); ++section) {
            const CellWidget* c = model_->columnAt(section);
            if (c && c->widget) {
                // The widget lies on the header's viewport, outside any layout, so its section is
                // remembered for placeHeaderWidgets. A null from the builder is skipped.
                if (QWidget* w = c->widget(header->viewport())) headerWidgets_.emplace_back(section, w);
            }
            if (c && c->cellEditor) editorColumns_.push_back(section);
        }
        // The columns are fixed: each takes its share of the width (the tick box 48), set
        // when the grid is resized, not at every change of state.
        for (int section = 0; section < model_->columnCount(); ++section) {
            header->setSectionResizeMode(section, QHeaderView::Fixed);
            // The tick box is the one section sized here. shareColumnWidths later subtracts this
            // width before it shares out the rest.
            if (!model_->columnAt(section)) header->resizeSection(section, 48);
        }
        // A stretched last section would override the width that shareColumnWidths gives it.
        header->setStretchLastSection(false);
        table_->viewport()->installEventFilter(this);
        connect(header, &QHeaderView::sectionResized, this, &AdvancedTableWidget::placeHeaderWidgets);
        connect(header, &QHeaderView::geometriesChanged, this, &AdvancedTableWidget::placeHeaderWidgets);
        if (!editorColumns_.empty()) {
            // Without tracking, `entered` comes only while a button is held, so hovering would not
            // open the controls. It is needed here even when rows cannot be tapped.
            table_->setMouseTracking(true);
            table_->viewport()->installEventFilter(this);
            connect(table_, &QTableView::entered, this,
                    [this](const QModelIndex& index) { showEditorsOf(hoverRow_, index); });
            // The selection model is created by setModel, so this connection must come after it.
            connect(table_->selectionModel(), &QItemSelectionModel::currentChanged, this,
                    [this](const QModelIndex& index) { showEditorsOf(currentRow_, index); });
        }
        table_->installEventFilter(this);
        // A click in the tick box column flips that row's tick and does not count as a tap on the
        // row.
        connect(table_, &QTableView::clicked, this, [this](const QModelIndex& index) {
            if (!model_->columnAt(index.column())) {
                const bool on = index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
                model_->setData(index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
                return;
            }
            tapRow(index);
        });
        rowsPage_ = table_;
        stack_->addWidget(table_);
    }
    rowsView().setObjectName(u"tid_"_s + settings_.tableId);
    if (isMobileStyle()) {
        // std::exchange stores the new position and yields the old one, so a move from 0 to 40
        // calls onScroll(0, 40).
        connect(rowsView().verticalScrollBar(), &QScrollBar::valueChanged, this,
                [this](int value) { onScroll(std::exchange(lastScroll_, value), value); });
    }
    layout->addWidget(stack_, 1);

    footer_ = new QLabel(this);
    footer_->setObjectName(u"tid_table_widget::summary"_s);
    footer_->setVisible(bool(settings_.footerCells));
    layout->addWidget(footer_);

    // The shortcut works only while focus is in this table or its children, so several tables in
    // one window do not compete for the key.
    auto* find = new QShortcut(QKeySequence::Find, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, search_, [this] {
        search_->setFocus(Qt::ShortcutFocusReason);
        search_->selectAll();
    });

    connect(engine_.get(), &TableEngine::stateChanged, this, &AdvancedTableWidget::refresh);
    connect(engine_.get(), &TableEngine::published, this, &AdvancedTableWidget::refresh);
    connect(engine_.get(), &TableEngine::published, this, &AdvancedTableWidget::refreshFooter);
    connect(engine_.get(), &TableEngine::selectionChanged, this, &AdvancedTableWidget::refreshBulkBar);
    // Started after the connections, so that nothing it emits is missed. The two calls below draw
    // the first state even if the start emitted no signal.
    engine_->start();
    refresh();
    refreshFooter();
}

AdvancedTableWidget::~AdvancedTableWidget() {
    // Open popups read the engine; then the model, which reads it too.
    menus_.clear();
    // As a child the model would be deleted only by the QWidget destructor, after the members and
    // thus after the engine it refers to. Clearing the pointer makes a late refresh return at
    // once.
    delete model_;
    model_ = nullptr;
    engine_.reset();
}

// Valid only after the constructor has made one of the three views. For grouped cards it is the
// inner list, which has the scroll bar.
QAbstractItemView& AdvancedTableWidget::rowsView() {
    if (table_) return *table_;
    if (grouped_) return grouped_->list();
    return *list_;
}

// Turns the engine's flat list of shown rows into groups of ready card lines. The header callback
// gets a position in the shown rows, not an index into the received list.
void AdvancedTableWidget::regroup() {
    const auto& shown = engine_->shownItems();
    const auto& list = engine_->shownList();
    // Nothing has been published yet, which is passed on as nullopt and so differs from a
    // published list with no groups.
    if (!shown || !list) {
        grouped_->setGroups(std::nullopt);
        return;
    }
    const auto groups =
        groupItemsByLabel(int(shown->size()), [&](int i) { return settings_.mobileGroupHeader(*list, *shown, i); });
    std::vector<GroupedListView::Group> view;
    for (const TableItemGroup& g : groups) {
        // A group without a header gets an empty title. Its rows are a run of model rows: start 3
        // and count 2 take rows 3 and 4.
        GroupedListView::Group group{g.header.value_or(QString()), {}};
        for (int i = g.start; i < g.start + g.count; ++i)
            group.items.push_back(model_->index(i, 0).data(AdvancedTableModel::CardLinesRole));
        view.push_back(std::move(group));
    }
    // The list is rebuilt from the new rows; the reader stays where they were.
    const int scroll = grouped_->list().verticalScrollBar()->value();
    grouped_->setGroups(std::move(view));
    // The scroll bar limits the value to its range, so an old position beyond a shorter list ends
    // at the bottom.
    grouped_->list().verticalScrollBar()->setValue(scroll);
}

// Tells that the list may have been cut. This is assumed only when the received count equals the
// limit exactly, so with a limit of 500 and 499 rows there is no notice.
QString AdvancedTableWidget::noticeText() const {
    if (!settings_.itemLimit || engine_->isLoading() || engine_->allCount() != *settings_.itemLimit) return {};
    const int shown = engine_->shownItems() ? int(engine_->shownItems()->size()) : 0;
    // No filter hides a row here, so one number is enough.
    if (shown == engine_->allCount()) return loc(u"showing_first_n_limit"_s).replace(u"{}"_s, QString::number(shown));
    QString text = loc(u"showing_n_of_m_limit"_s);
    // The placeholders are filled one by one, because a plain replace would put the same number in
    // both. With 120 shown of 500, the first becomes 120, and the next search finds the second for
    // 500. A translation that lacks one is left as it is.
    const qsizetype first = text.indexOf(u"{}"_s);
    if (first >= 0) text.replace(first, 2, QString::number(shown));
    const qsizetype second = text.indexOf(u"{}"_s);
    if (second >= 0) text.replace(second, 2, QString::number(engine_->allCount()));
    return text;
}

void AdvancedTableWidget::refreshBulkBar() {
    // Rebuilt when the selected rows change, from the rows the engine keeps.
    static const std::vector<int> kNone;
    // Without a tick column the selection counts as empty, so the code below never reaches
    // bulkActions, which may be unset.
    const std::vector<int>& selected = model_->hasSelectionColumn() ? engine_->selectedEntities() : kNone;
    // The list is compared as well as the indexes, since equal indexes into another list can mean
    // other rows.
    if (selected == bulkRows_ && engine_->selectedList() == bulkList_) return;
    bulkRows_ = selected;
    bulkList_ = engine_->selectedList();
    if (bulkBar_) {
        bar_->removeWidget(bulkBar_);
        bulkBar_->hide();
        // Deleted later, not now: the bar's own button may have called clearSelection, and then
        // its click handler is still running. It is hidden and out of the layout at once, so the
        // old bar does not linger beside a new one.
        bulkBar_->deleteLater();
        bulkBar_ = nullptr;
    }
    if (!selected.empty() && bulkList_) {
        bulkBar_ = settings_.bulkActions(*bulkList_, selected, [this] { engine_->clearSelection(); });
        // The builder may return null for no bar. Position 1 is right after the tags.
        if (bulkBar_) bar_->insertWidget(1, bulkBar_);
    }
}

void AdvancedTableWidget::refreshFooter() {
    // The screen's summary of the shown rows: made again only when they change.
    if (settings_.footerCells && engine_->shownList()) {
        // The callback takes the received list and the indexes shown from it. Missing indexes are
        // passed as an empty list.
        footer_->setText(
            settings_.footerCells(*engine_->shownList(), engine_->shownItems().value_or(std::vector<int>()))
                .join(u"   "_s));
    }
}

void AdvancedTableWidget::refresh() {
    // The destructor clears model_, and nothing here may run after that.
    if (!model_) return;
    // A list that has not been published counts as loading, so "no records" appears only for a
    // real empty result. This test also guards the dereference in the next line.
    const bool loading = engine_->isLoading() || !engine_->shownItems();
    const bool empty = !loading && engine_->shownItems()->empty();
    stack_->setCurrentWidget(loading ? static_cast<QWidget*>(spinner_)
                             : empty ? static_cast<QWidget*>(empty_)
                                     : rowsPage_);
    const QString notice = noticeText();
    notice_->setText(notice);
    notice_->setVisible(!notice.isEmpty());
    if (csvButton_) csvButton_->setVisible(!engine_->isLoading());

    if (table_) {
        placeHeaderWidgets();
        // Sort arrows and filter marks depend on the engine's state, so the header is repainted
        // even when the rows stay the same.
        table_->horizontalHeader()->viewport()->update();
    }
    rebuildTags();
}

// Gives a filter entry as label and readable value for its tag. The value is a variant, and a kind
// not handled here leaves the text empty.
std::pair<QString, QString> AdvancedTableWidget::filterToTagTuple(const TableFilterEntry& entry) {
    QString text;
    if (const auto* date = std::get_if<TableDateRange>(&entry.value)) {
        CustomDateRange range;
        DatePopup::load(range, *date);
        text = range.stringValueNew();
    } else if (const auto* duration = std::get_if<TableDurationRange>(&entry.value)) {
        // A chosen duration is shown by its name. Otherwise the bounds are printed, so 100 and 500
        // give "100-500 ms".
        text = duration->duration ? duration->duration->toString()
                                  : u"%1-%2 ms"_s.arg(duration->minMs).arg(duration->maxMs);
    } else if (const auto* value = std::get_if<TableValue>(&entry.value)) {
        text = EnumPopup::titleOf(*value);
    }
    return {entry.label, text};
}

// A tag is fixed only when its column is filtered in the database and the default filters name
// that column. An entry whose column is unknown can be removed.
bool AdvancedTableWidget::isTagRemovable(const TableFilterEntry& entry) const {
    const CellWidget* c = engine_->column(entry.label);
    if (!c || !c->isDBFilter()) return true;
    const auto& defaults = engine_->defaultFilters();
    return std::none_of(defaults.begin(), defaults.end(),
                        [&](const TableFilterEntry& d) { return d.label == entry.label; });
}

// Compares with the defaults, not with empty lists, so removing a default filter also offers the
// reset. Blanks alone in the search field do not count.
bool AdvancedTableWidget::isResetShown() const {
    return engine_->activeFilters() != engine_->defaultFilters() || !search_->text().trimmed().isEmpty() ||
           engine_->activeSorts() != engine_->defaultSorts();
}

// Hides the search row on the way down and brings it back on the first move up. Moves that would
// not change its state return early and leave the layout alone.
void AdvancedTableWidget::onScroll(int from, int to) {
    // Hiding the row makes the list taller and its scroll range smaller, so a list with a range of
    // 100 pixels or less keeps the row.
    if (to > from && searchBarShown_ && rowsView().verticalScrollBar()->maximum() > 100) {
        searchBarShown_ = false;
    } else if (to < from && !searchBarShown_) {
        searchBarShown_ = true;
    } else {
        return;
    }
    searchRow_->setVisible(searchBarShown_);
}

void AdvancedTableWidget::showMobileFilterDialog() {
    auto* dialog = new MobileFilterDialog(
        settings_.engine.columns, engine_->allItems(), engine_->activeFilters(), engine_->defaultFilters(),
        [this](std::vector<TableFilterEntry> filters) { engine_->setActiveFilters(std::move(filters)); },
        [this] { resetAll(); },
        {dependencies_.dateTimeNow, dependencies_.locale,
         [this](const QString& label) -> std::optional<std::vector<TableValue>> {
             // Null means the engine has no counts to give, passed on as nullopt so that it
             // differs from a column with no values. The counts themselves are dropped.
             const TableEngine::ValueCounts* counts = engine_->distinctValues(label);
             if (!counts) return std::nullopt;
             std::vector<TableValue> values;
             values.reserve(counts->size());
             for (const auto& [value, count] : *counts) values.push_back(value);
             return values;
         }});
    // The dialog reports through the callbacks above, so its closing result is ignored.
    guarded(this, PopupStack::showInModalBottomSheet(this, dialog), [](BlurredPopup::Result) {});
}

// Updates the mobile badge or the desktop tags from the active filters. The badge comes first
// because the mobile style returns before the tags.
void AdvancedTableWidget::rebuildTags() {
    if (mobileBadge_) {
        const auto count = engine_->activeFilters().size();
        mobileBadge_->setText(QString::number(count));
        mobileBadge_->setVisible(count > 0);
    }
    if (isMobileStyle()) return;
    // Done before the early return below, because the search text and the sorts can change while
    // the filters stay equal.
    reset_->setVisible(isResetShown());
    const auto& active = engine_->activeFilters();
    if (tagsShown_ && *tagsShown_ == active) return;
    tagsShown_ = active;
    // Few tags: made again as real widgets whenever the filters change.
    for (FilterTag* tag : tagBar_->findChildren<FilterTag*>(Qt::FindDirectChildrenOnly)) {
        tagLayout_->removeWidget(tag);
        tag->hide();
        // A tag's own signal can lead here through removeTag and the engine, so the tag must live
        // until its handler has returned. Until then it is hidden and out of the layout.
        tag->deleteLater();
    }
    // Taken out and added again after the loop, so that the button stays behind the last tag.
    tagLayout_->removeWidget(reset_);
    for (const TableFilterEntry& entry : active) {
        const CellWidget* c = engine_->column(entry.label);
        if (c && !c->showTagsInBarFilter) continue;
        const auto [label, value] = filterToTagTuple(entry);
        const QColor colour = c ? c->filterColor().value_or(KitColors::kTextInk) : KitColors::kTextInk;
        auto* tag = new FilterTag(label, value, colour, isTagRemovable(entry), tagBar_);
        // The entry is copied into the handler, because the engine's list may have changed by the
        // time the tag is clicked.
        connect(tag, &FilterTag::removeRequested, this, [this, entry] { removeTag(entry); });
        if (c && c->filterType != FilterTypeEnum::NONE) {
            connect(tag, &FilterTag::openRequested, this,
                    [this, label = entry.label, tag] { openFilter(label, tag, QPoint(0, tag->height())); });
        }
        tagLayout_->addWidget(tag);
        // A widget added to a parent that is already visible stays hidden until it is shown.
        tag->show();
    }
    tagLayout_->addWidget(reset_);
}

// Removes one entry by its full value, so the other entries of the same column stay. An entry that
// is already gone changes nothing.
void AdvancedTableWidget::removeTag(const TableFilterEntry& entry) {
    std::vector<TableFilterEntry> filters = engine_->activeFilters();
    const auto at = std::find(filters.begin(), filters.end(), entry);
    if (at == filters.end()) return;
    filters.erase(at);
    engine_->setActiveFilters(std::move(filters));
    // Focus stays in the bar for the next Delete.
    if (auto* next = tagBar_->findChild<FilterTag*>(QString(), Qt::FindDirectChildrenOnly)) next->setFocus();
}

void AdvancedTableWidget::resetAll() {
    {
        // Keeps textChanged from starting a search of its own just before the engine's reset. The
        // block ends with this scope, so later typing reaches the engine again.
        const QSignalBlocker quiet(search_);
        search_->clear();
    }
    engine_->resetAll();
}

// Replaces every entry of one column and keeps the others in order. New entries go to the end:
// writing B over A, B, C gives A, C, B. An empty list removes the column's filter.
void AdvancedTableWidget::writeFilter(const QString& label, std::vector<TableFilterEntry> entries) {
    std::vector<TableFilterEntry> filters;
    for (const TableFilterEntry& entry : engine_->activeFilters())
        if (entry.label != label) filters.push_back(entry);
    for (TableFilterEntry& entry : entries) filters.push_back(std::move(entry));
    engine_->setActiveFilters(std::move(filters));
}

// Only looks the menu up and does not create it, so the result is null for a column whose filter
// was never opened.
CustomMenu* AdvancedTableWidget::filterMenu(const QString& label) const {
    const auto found = menus_.find(label);
    return found == menus_.end() ? nullptr : found->second.get();
}

// Opens a column's filter popup below the given point, or closes it when it is open already.
// Header icons, tags and the keyboard all come through here.
void AdvancedTableWidget::openFilter(const QString& label, QWidget* relativeTo, QPoint at) {
    const CellWidget* c = engine_->column(label);
    if (!c || c->filterType == FilterTypeEnum::NONE) return;
    // Creates an empty slot on first use. The menu stays in the map and is reused, which also lets
    // filterMenu find it.
    std::unique_ptr<CustomMenu>& menu = menus_[label];
    if (!menu) {
        menu = std::make_unique<CustomMenu>(nullptr, [this, label](CustomMenu& m) -> QWidget* {
            // Looked up again by label when the content is built, so no column pointer is kept in
            // the stored menu.
            const CellWidget* column = engine_->column(label);
            if (!column) return nullptr;
            auto apply = [this, label](std::vector<TableFilterEntry> entries) {
                writeFilter(label, std::move(entries));
            };
            std::vector<TableFilterEntry> current;
            for (const TableFilterEntry& entry : engine_->activeFilters())
                if (entry.label == label) current.push_back(entry);
            // The date and duration popups edit a single entry and get the first one, while the
            // enum popup takes all of the column's entries.
            const std::optional<TableFilterEntry> first =
                current.empty() ? std::nullopt : std::optional<TableFilterEntry>(current.front());
            switch (column->filterType) {
            case FilterTypeEnum::DATE:
            case FilterTypeEnum::DATE_DB: {
                // A DATE_DB column is offered every choice but any_time, a DATE column all of
                // them.
                std::vector<DateSelectionType> choices;
                for (DateSelectionType choice : enumValues<DateSelectionType>())
                    if (column->filterType != FilterTypeEnum::DATE_DB || choice != DateSelectionType::any_time)
                        choices.push_back(choice);
                return new DatePopup(label, first, apply, m, std::move(choices),
                                     {dependencies_.dateTimeNow, dependencies_.locale});
            }
            case FilterTypeEnum::DURATION: return new DurationPopup(label, first, apply, m);
            case FilterTypeEnum::ENUM:
            case FilterTypeEnum::ENUM_DB: {
                // Every received row's values, shown or not, as the engine counted them; a
                // long list that just came is counted on a worker, and its values follow.
                auto distinct = [this, label] {
                    // Null while the values are not ready, so the popup opens with an empty list
                    // and is filled by the signal connected below.
                    const std::vector<TableValue>* sorted = engine_->sortedDistinctValues(label);
                    return sorted ? *sorted : std::vector<TableValue>();
                };
                auto* popup =
                    new EnumPopup(label, distinct(), current, apply, m, nullptr, EnumPopup::Given::DistinctSorted);
                // The popup is the context object, so the connection ends with it and the captured
                // pointer is not used after its death.
                connect(engine_.get(), &TableEngine::distinctValuesChanged, popup,
                        [popup, distinct] { popup->setValues(distinct(), EnumPopup::Given::DistinctSorted); });
                return popup;
            }
            case FilterTypeEnum::NONE: return nullptr;
            }
            return nullptr;
        });
    }
    // A second request for an open menu closes it, so the same icon or tag works as a toggle.
    if (menu->isOpen()) {
        menu->hideOverlay();
        return;
    }
    menu->openAt(relativeTo, at);
}

// Lays each header widget over its section. It must run whenever sections are resized or the
// header's geometry changes, as no layout does this.
void AdvancedTableWidget::placeHeaderWidgets() {
    if (!table_) return;
    const QHeaderView* header = table_->horizontalHeader();
    for (const auto& [section, widget] : headerWidgets_) {
        // The viewport position takes horizontal scrolling into account, so the widget moves along
        // with its column.
        widget->setGeometry(header->sectionViewportPosition(section), 0, header->sectionSize(section),
                            header->height());
        widget->show();
    }
}

// Shares the grid's width among the columns by their flex. With 600 free, flex 1, 1, 2 and least
// widths 200, 100, 100, the first share of 150 is too small, so that column is held at 200. The
// remaining 400 splits by 1 to 2 into 133 and 266, and the last column takes the odd pixel: 200,
// 133, 267.
void AdvancedTableWidget::shareColumnWidths() {
    QHeaderView* header = table_->horizontalHeader();
    const auto* labels = qobject_cast<const TableHeaderView*>(header);
    int fixed = 0;
    std::vector<int> flexible;
    for (int section = 0; section < model_->columnCount(); ++section) {
        if (model_->columnAt(section))
            flexible.push_back(section);
        else
            fixed += header->sectionSize(section);
    }
    if (flexible.empty()) return;
    const int free = std::max(0, table_->viewport()->width() - fixed);
    // Each column gets its share of the free width, but never less than its header
    // needs: a column held at its least width leaves the others to share the rest. When
    // even the least widths do not fit, the row scrolls.
    std::vector<int> widths(std::size_t(model_->columnCount()), -1);
    bool settled = false;
    // Each round that does not settle holds at least one more column, so the loop ends. Holding a
    // column shrinks what is left for the others, which is why they must be tested again.
    while (!settled) {
        settled = true;
        int left = free;
        int shares = 0;
        for (int section : flexible) {
            if (widths[std::size_t(section)] >= 0)
                left -= widths[std::size_t(section)];
            else
                shares += std::max(1, model_->columnAt(section)->flex());
        }
        // All columns are held at their least width, so nothing is left to share, and dividing by
        // zero is avoided.
        if (shares == 0) break;
        for (int section : flexible) {
            if (widths[std::size_t(section)] >= 0) continue;
            const int least = labels ? labels->minimumSectionWidth(section) : 0;
            // Multiplied before dividing, so that integer division loses less than one pixel. A
            // flex below 1 counts as 1, so such a column still gets a share.
            if (std::max(0, left) * std::max(1, model_->columnAt(section)->flex()) / shares < least) {
                widths[std::size_t(section)] = least;
                settled = false;
            }
        }
        if (!settled) continue;
        int used = 0;
        int last = -1;
        for (int section : flexible) {
            if (widths[std::size_t(section)] >= 0) continue;
            widths[std::size_t(section)] = std::max(0, left) * std::max(1, model_->columnAt(section)->flex()) / shares;
            used += widths[std::size_t(section)];
            last = section;
        }
        // What rounding left over goes to the last shared column, so the row ends at the edge.
        if (last >= 0) widths[std::size_t(last)] += std::max(0, left) - used;
    }
    for (int section : flexible) header->resizeSection(section, std::max(0, widths[std::size_t(section)]));
}

// Moves the cell controls from the row `held` points at to a new one. `held` is hoverRow_ or
// currentRow_ itself, and it is updated here.
void AdvancedTableWidget::showEditorsOf(QPersistentModelIndex& held, const QModelIndex& row) {
    const int newRow = row.isValid() ? row.row() : -1;
    const int oldRow = held.isValid() ? held.row() : -1;
    if (newRow == oldRow) return;
    // The address tells which of the two is being moved, and the other one is read. With row 3
    // current, moving the mouse from 3 to 5 leaves the controls of row 3 open and opens those of
    // row 5.
    const int otherRow = &held == &hoverRow_ ? (currentRow_.isValid() ? currentRow_.row() : -1)
                                             : (hoverRow_.isValid() ? hoverRow_.row() : -1);
    // A row that is still hovered or current keeps its controls.
    if (oldRow >= 0 && oldRow != otherRow)
        for (int section : editorColumns_) table_->closePersistentEditor(model_->index(oldRow, section));
    // A persistent index follows its row when the model inserts or reorders rows, so the right
    // controls are closed later.
    held = newRow >= 0 ? QPersistentModelIndex(model_->index(newRow, 0)) : QPersistentModelIndex();
    if (newRow >= 0)
        for (int section : editorColumns_) table_->openPersistentEditor(model_->index(newRow, section));
}

void AdvancedTableWidget::tapRow(const QModelIndex& index) {
    // The model's own list: it may still follow the engine's newest.
    if (!index.isValid() || !settings_.onRowTap || !model_->list()) return;
    // A model row is a position on screen, so rowIndex turns it into the index into the received
    // list that the callback expects.
    settings_.onRowTap(*model_->list(), model_->rowIndex(index.row()));
}

// Handles a key that eventFilter has let through. headerSection_ is the section the keys act on,
// and it stops at both ends without wrapping.
void AdvancedTableWidget::onHeaderKey(int key) {
    const int count = model_->columnCount();
    if (count == 0) return;
    switch (key) {
    case Qt::Key_Left: headerSection_ = std::max(0, headerSection_ - 1); break;
    case Qt::Key_Right: headerSection_ = std::min(count - 1, headerSection_ + 1); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    // Emitted by hand so that a key does exactly what a click on the section does.
    case Qt::Key_Space: Q_EMIT table_->horizontalHeader()->sectionClicked(headerSection_); break;
    default:
        // The filter key is the only other one eventFilter sends here. The tick box has no column,
        // so nothing is requested for it.
        if (const CellWidget* c = model_->columnAt(headerSection_)) Q_EMIT filterRequested(c->columnName);
        break;
    }
    table_->horizontalHeader()->viewport()->update();
}

// Watches the row views, their viewports and the header. Returning true consumes the event, so the
// watched widget does not handle that key as well.
bool AdvancedTableWidget::eventFilter(QObject* watched, QEvent* event) {
    // The view reports entered cells but not the mouse leaving, so the hovered row's controls are
    // closed here unless that row is also current.
    if (table_ && watched == table_->viewport() && event->type() == QEvent::Leave) showEditorsOf(hoverRow_, {});
    if (table_ && watched == table_->viewport() && event->type() == QEvent::Resize) shareColumnWidths();
    // Where a card was let go: the view's click carries no position.
    if (list_ && watched == list_->viewport() && event->type() == QEvent::MouseButtonRelease)
        cardTapAt_ = static_cast<QMouseEvent*>(event)->position().toPoint();
    // In the card list, Enter acts as a tap on the current card. Other keys keep the list's own
    // behaviour.
    if (list_ && watched == list_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            tapRow(list_->currentIndex());
            return true;
        }
    }
    // What follows is for key presses in the grid only, so table_ is known to be set from here on.
    if (event->type() != QEvent::KeyPress || !table_) return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (watched == table_->horizontalHeader()) {
        // F4 and Alt+Down both open the filter and are passed on as F4. This is settled before
        // plain Down is tested below, which would otherwise take Alt+Down as a move into the rows.
        const bool filterKey =
            key->key() == Qt::Key_F4 || (key->key() == Qt::Key_Down && key->modifiers() & Qt::AltModifier);
        if (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right || key->key() == Qt::Key_Return ||
            key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space || filterKey) {
            onHeaderKey(filterKey ? Qt::Key_F4 : key->key());
            return true;
        }
        if (key->key() == Qt::Key_Down) {
            table_->setFocus(Qt::TabFocusReason);
            return true;
        }
    } else if (watched == table_) {
        const QModelIndex current = table_->currentIndex();
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            tapRow(current);
            return true;
        }
        // Space flips the tick of the current row whichever cell is current, since the box is in
        // column 0. Without a tick column the key goes on to the view.
        if (key->key() == Qt::Key_Space && current.isValid() && model_->hasSelectionColumn()) {
            const QModelIndex box = model_->index(current.row(), 0);
            const bool on = box.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
            model_->setData(box, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            return true;
        }
        // An invalid index has row -1, so Up also reaches the header when no row is current.
        if (key->key() == Qt::Key_Up && current.row() <= 0) {
            // Above the first row is the header.
            table_->horizontalHeader()->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AdvancedTableWidget::downloadAsCsv() {
    if (!settings_.csvExport) return;
    // The lines are taken now, so a later change of the table does not alter the file.
    std::vector<QStringList> lines{settings_.csvExport->header};
    // The shown rows are written in their shown order, so the file has the table's filters and
    // sorts. Before the first publication it holds the header line alone.
    if (engine_->shownItems() && engine_->shownList())
        for (int row : *engine_->shownItems()) lines.push_back(settings_.csvExport->row(*engine_->shownList(), row));
    const QDateTime now = dependencies_.dateTimeNow ? dependencies_.dateTimeNow() : QDateTime::currentDateTime();
    // The time contains colons, which Windows does not allow in file names, so the name is cleaned
    // before it is offered.
    const QString name = CsvWriter::cleanFileName(now.toString(u"yyyy-MM-dd HH:mm:ss"_s) + u".csv"_s);
    // The saver's dialog is a child of this table, so `done` never outlives it.
    dependencies_.fileSaver->save(this, name, CsvWriter::bytes(lines), [this](std::optional<QString> error) {
        // A failed save is told, never dropped silently; a cancel is a normal end.
        if (error && dependencies_.showError) dependencies_.showError(loc(u"export_csv_failed"_s) + u": "_s + *error);
    });
}
