/*
 * Shows grouped items as one flat list of header rows and item rows, with a spinner page while
 * loading and a message page when there are no groups. setGroups picks the page and fills the
 * model, which maps each row to a group and an item. The delegate paints header rows itself and
 * passes item rows to the delegate the caller supplied. The view then draws the top group's header
 * over the list, using the same paint function, so the pinned header and the header rows look
 * alike.
 */
#include "app/widget/table/grouped_list_view.h"

#include "app/utils/loc_key.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
const QString kLocPage = u"table_widget"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

using GroupedListTotals = std::vector<GroupedListView::Total>;
// A header row's totals, flattened as colour, text, picture, colour, text, picture...
constexpr int kGroupedListTotalsRole = Qt::UserRole + 202;

// Leaves the painter's font, pen, brush and render hints changed, so a caller that goes on using
// the painter must save and restore it.
void paintGroupHeader(QPainter* painter, const QRect& rect, const QString& text, const GroupedListTotals& totals) {
    const QPalette palette = QApplication::palette();
    painter->fillRect(rect, palette.color(QPalette::Window));
    painter->setPen(palette.color(QPalette::Mid));
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    QFont font = painter->font();
    font.setBold(true);
    painter->setFont(font);
    painter->setPen(palette.color(QPalette::WindowText));
    painter->drawText(rect.adjusted(16, 0, -16, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
    // The figures from the right edge inwards, each after a dot of its colour.
    font.setBold(false);
    painter->setFont(font);
    const QFontMetrics metrics(font);
    int right = rect.right() - 16;
    // Walks the totals backwards so that the last one ends up rightmost. In a row 300 wide
    // starting at 0, right begins at 283; a figure 30 wide is drawn from 253, its dot from 235,
    // and the next figure ends at 219.
    for (auto it = totals.rbegin(); it != totals.rend(); ++it) {
        const int width = metrics.horizontalAdvance(it->text);
        // A figure beside its picture takes the picture's colour.
        painter->setPen(it->picture.isNull() ? palette.color(QPalette::WindowText) : it->colour);
        painter->drawText(QRect(right - width, rect.top(), width, rect.height()), Qt::AlignVCenter, it->text);
        right -= width + 6;
        if (!it->picture.isNull()) {
            // The size in layout units, not pixels: a picture 48 pixels wide at a pixel ratio of 2
            // takes up 24.
            const QSizeF side = it->picture.deviceIndependentSize();
            painter->drawPixmap(QPointF(right - side.width(), rect.center().y() - side.height() / 2), it->picture);
            right -= int(side.width()) + 16;
            continue;
        }
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(it->colour);
        painter->drawEllipse(QRect(right - 12, rect.center().y() - 6, 12, 12));
        right -= 12 + 16;
    }
}
}  // namespace

// With 5 items and headers A at 1 and B at 3, the groups are item 0 without a header, items 1 and
// 2 under A, and items 3 and 4 under B. The same header given twice starts two groups. Without a
// headerAt function all items share one group without a header, and a count of 0 gives no groups.
std::vector<TableItemGroup> groupItemsByLabel(int count, const std::function<std::optional<QString>(int)>& headerAt) {
    std::vector<TableItemGroup> groups;
    for (int i = 0; i < count; ++i) {
        std::optional<QString> header = headerAt ? headerAt(i) : std::nullopt;
        if (header || groups.empty()) groups.push_back({i, 0, std::move(header)});
        ++groups.back().count;
    }
    return groups;
}

// Headers and items in one list, so the view scrolls them together and builds only
// the visible rows.
class GroupedListView::Model : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    struct Row {
        int group;
        int item;  // -1 for the header
    };

    // Replaces everything in one model reset, so indexes and group pointers taken earlier are no
    // longer valid.
    void set(std::vector<Group> groups) {
        beginResetModel();
        groups_ = std::move(groups);
        rows_.clear();
        for (int g = 0; g < int(groups_.size()); ++g) {
            // Only the first group may go without a header row; a later one gets its row even when
            // its text is empty. Groups "" with one item and "B" with two give the rows {0, 0},
            // {1, -1}, {1, 0}, {1, 1}.
            if (g > 0 || !groups_[std::size_t(g)].header.isEmpty()) rows_.push_back({g, -1});
            for (int i = 0; i < int(groups_[std::size_t(g)].items.size()); ++i) rows_.push_back({g, i});
        }
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount()) return {};
        const Row& row = rows_[std::size_t(index.row())];
        const Group& group = groups_[std::size_t(row.group)];
        switch (role) {
        case IsHeaderRole: return row.item < 0;
        // Three entries for each total, in the order the delegate's paint reads them back.
        case kGroupedListTotalsRole: {
            if (row.item >= 0) return {};
            QVariantList flat;
            for (const Total& total : group.totals)
                flat << QVariant(total.colour) << QVariant(total.text) << QVariant(total.picture);
            return flat;
        }
        case Qt::DisplayRole: return row.item < 0 ? QVariant(group.header) : QVariant();
        case ItemRole: return row.item < 0 ? QVariant() : group.items[std::size_t(row.item)];
        default: return {};
        }
    }
    // The pointer leads into groups_ and holds only until the next set().
    const Group* groupOfRow(int row) const {
        if (row < 0 || row >= rowCount()) return nullptr;
        return &groups_[std::size_t(rows_[std::size_t(row)].group)];
    }
    QString headerOfRow(int row) const {
        const Group* group = groupOfRow(row);
        return group ? group->header : QString();
    }

private:
    std::vector<Group> groups_;
    std::vector<Row> rows_;
};

// Paints header rows itself and hands item rows to the item delegate.
class GroupedListDelegate : public QStyledItemDelegate {
public:
    // Takes over the item delegate, which is destroyed together with this one.
    GroupedListDelegate(QAbstractItemDelegate* items, QObject* parent) : QStyledItemDelegate(parent), items_(items) {
        items_->setParent(this);
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (index.data(GroupedListView::IsHeaderRole).toBool()) {
            painter->save();
            GroupedListTotals totals;
            const QVariantList flat = index.data(kGroupedListTotalsRole).toList();
            // Steps by whole triples; an incomplete one at the end would be skipped, not read past
            // the list.
            for (qsizetype i = 0; i + 2 < flat.size(); i += 3)
                totals.push_back({flat[i].value<QColor>(), flat[i + 1].toString(), flat[i + 2].value<QPixmap>()});
            paintGroupHeader(painter, option.rect, index.data().toString(), totals);
            painter->restore();
            return;
        }
        items_->paint(painter, option, index);
    }
    // Header rows have the same fixed height as the pinned header, so the pinned one exactly
    // covers a header row lying at the top.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (index.data(GroupedListView::IsHeaderRole).toBool())
            return {option.rect.width(), GroupedListView::kHeaderHeight};
        return items_->sizeHint(option, index);
    }

private:
    QAbstractItemDelegate* items_;
};

class GroupedListView::View : public QListView {
public:
    View(bool sticky, QWidget* parent) : QListView(parent), sticky_(sticky) {}
    QString pinned() const {
        const QModelIndex top = indexAt(QPoint(1, 1));
        return top.isValid() ? static_cast<const Model*>(model())->headerOfRow(top.row()) : QString();
    }

protected:
    // The rows are painted first and the header over them. The group is that of the row under the
    // point (1, 1), so the next header slides beneath the pinned one and takes its place once its
    // own row reaches that point. A group with an empty header pins nothing.
    void paintEvent(QPaintEvent* event) override {
        QListView::paintEvent(event);
        const QModelIndex top = indexAt(QPoint(1, 1));
        // The cast is unchecked and relies on the constructor below having set a Model on this
        // view.
        const Group* group = top.isValid() ? static_cast<const Model*>(model())->groupOfRow(top.row()) : nullptr;
        if (!sticky_ || !group || group->header.isEmpty()) return;
        QPainter painter(viewport());
        paintGroupHeader(&painter, QRect(0, 0, viewport()->width(), kHeaderHeight), group->header, group->totals);
    }

private:
    bool sticky_;
};

GroupedListView::GroupedListView(QAbstractItemDelegate* itemDelegate, bool stickyHeaders, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    spinner_ = new QLabel(u"\u231B"_s, stack_);
    spinner_->setObjectName(u"tid_grouped_list_loading"_s);
    spinner_->setAlignment(Qt::AlignCenter);
    empty_ = new QLabel(loc(u"no_records_message"_s), stack_);
    empty_->setObjectName(u"tid_no_records_message"_s);
    empty_->setAlignment(Qt::AlignCenter);
    model_ = new Model(this);
    view_ = new View(stickyHeaders, stack_);
    view_->setModel(model_);
    // A view doesn't own its item delegate, so the wrapper is made the view's child to be freed
    // with it.
    view_->setItemDelegate(new GroupedListDelegate(itemDelegate, view_));
    // Items slide under the pinned header pixel by pixel instead of jumping a whole row at a time.
    view_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setObjectName(u"tid_grouped_list"_s);
    // The first page added becomes the current one, so the spinner shows until setGroups is first
    // called with groups.
    stack_->addWidget(spinner_);
    stack_->addWidget(empty_);
    stack_->addWidget(view_);
    layout->addWidget(stack_);
}

// This is the inner view itself; giving it another model would break the casts to Model in View.
QListView& GroupedListView::list() { return *view_; }

QString GroupedListView::pinnedHeader() const { return view_->pinned(); }

// Absent groups only switch to the spinner, and the model keeps its old rows behind it. An empty
// list shows the message and clears the model.
void GroupedListView::setGroups(std::optional<std::vector<Group>> groups) {
    if (!groups) {
        stack_->setCurrentWidget(spinner_);
        return;
    }
    // The page is chosen before the move below, which leaves the groups' content unspecified.
    stack_->setCurrentWidget(groups->empty() ? static_cast<QWidget*>(empty_) : static_cast<QWidget*>(view_));
    model_->set(std::move(*groups));
}
