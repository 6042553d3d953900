/*
 * Offers a column's values as tick lines and hands the ticked ones to the table. items_ holds what
 * is offered, onFilter() derives visible_ from it through the search text, and the list model
 * reads visible_ and selected_ directly instead of copying them. An empty selected_ is what "any"
 * stands for, so code that changes the ticks also has to update any_ and tell the model. Searching
 * and new values leave selected_ alone, so a ticked value stays in the filter while it is out of
 * sight.
 */
#include "app/widget/table/enum_popup.h"

#include "app/utils/loc_key.h"
#include "app/widget/menu/custom_menu.h"
#include "app/widget/table/filter_popup_parts.h"
#include "app/widget/table/table_engine.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The shown values as lines with a tick box; only the lines in sight are painted.
class EnumPopup::Lines : public QAbstractListModel {
public:
    explicit Lines(EnumPopup& popup) : QAbstractListModel(&popup), popup_(popup) {}

    void reset() {
        beginResetModel();
        endResetModel();
    }
    void ticksChanged() {
        // Reports the whole range of rows because clearing the selection can change many ticks at
        // once. Without rows there is no valid index to report, hence the test.
        if (rowCount() > 0) Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(popup_.visible_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount()) return {};
        const TableValue& value = popup_.visible_[std::size_t(index.row())];
        switch (role) {
        case Qt::DisplayRole: return titleOf(value);
        case Qt::CheckStateRole: return popup_.isSelected(value) ? Qt::Checked : Qt::Unchecked;
        case Qt::AccessibleTextRole: return titleOf(value);
        // What a test or the automation finds the line by.
        case Qt::UserRole: return QString(u"tid_enum_popup_filter_"_s + value.textForm());
        default: return {};
        }
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (role != Qt::CheckStateRole || !index.isValid() || index.row() >= rowCount()) return false;
        // No dataChanged is sent here: toggle() ends in ticksChanged(), which sends it.
        popup_.toggle(popup_.visible_[std::size_t(index.row())], value.value<Qt::CheckState>() == Qt::Checked);
        return true;
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid()) return Qt::NoItemFlags;
        return Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren;
    }

private:
    EnumPopup& popup_;
};

EnumPopup::EnumPopup(QString label, const std::vector<TableValue>& values, const std::vector<TableFilterEntry>& current,
                     Apply apply, CustomMenu& menu, QWidget* parent, Given given)
    : QWidget(parent), label_(std::move(label)), apply_(std::move(apply)), menu_(menu) {
    setObjectName(u"tid_enum_popup"_s);
    // Entries that hold another kind of value, such as a date range, are passed over.
    for (const TableFilterEntry& entry : current)
        if (const auto* value = std::get_if<TableValue>(&entry.value)) selected_.push_back(*value);
    itemsSorted_ = given == Given::DistinctSorted;
    items_ = itemsSorted_ ? values : offeredValues(values);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* titleLine = new QHBoxLayout();
    auto* title = filterPopupTitle(label_, this);
    titleLine->addWidget(title, 1);
    auto* clear = new QToolButton(this);
    clear->setObjectName(u"tid_enum_popup_clear"_s);
    clear->setText(u"\u2715"_s);
    clear->setToolTip(locText(u"filter"_s, u"button_clear_selection"_s));
    clear->setAccessibleName(clear->toolTip());
    connect(clear, &QToolButton::clicked, this, [this] {
        // Clearing an empty box emits nothing, and the search text can also be set through
        // onTextSearch() without a box. So the text is cleared and the list refilled below in
        // either case.
        if (search_) search_->clear();
        searchText_.clear();
        selected_.clear();
        onFilter();
    });
    titleLine->addWidget(clear);
    column->addLayout(titleLine);

    any_ = new QCheckBox(locText(u"table_widget"_s, u"any"_s), this);
    any_->setObjectName(u"tid_enum_popup_filter_any"_s);
    connect(any_, &QCheckBox::clicked, this, [this] {
        selected_.clear();
        // The click has already flipped the box. Clicking a ticked "any" would leave it off with
        // nothing selected, so it is set again.
        any_->setChecked(true);
        lines_->ticksChanged();
    });
    column->addWidget(any_);
    lines_ = new Lines(*this);
    view_ = new QListView(this);
    view_->setObjectName(u"tid_enum_popup_values"_s);
    view_->setModel(lines_);
    // Spares the view from measuring each line, which matters with thousands of values.
    view_->setUniformItemSizes(true);
    view_->setFrameShape(QFrame::NoFrame);
    // Ticking works with edit triggers off: the delegate handles the click on the box and calls
    // setData() itself.
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setSelectionMode(QAbstractItemView::NoSelection);
    view_->setMinimumWidth(150);
    view_->setMaximumHeight(300);
    column->addWidget(view_);
    column->addSpacing(8);
    // Comes after the title line and any_ are in place, since addSearch() inserts at index 1 and
    // sets the tab order towards any_. Seven values bring the box, six do not.
    if (int(items_.size()) >= kSearchFrom) addSearch();

    column->addLayout(filterPopupButtons(this, menu_, locText(u"global"_s, u"cancel"_s),
                                         locText(u"global"_s, u"apply"_s), [this] { onApply(); }));
    onFilter();
}

void EnumPopup::addSearch() {
    search_ = new QLineEdit(this);
    search_->setObjectName(label_.isEmpty() ? u"tid_table_widget::search"_s : u"tid_filter_search_"_s + label_);
    search_->setPlaceholderText(locText(u"table_widget"_s, u"search"_s));
    search_->setClearButtonEnabled(true);
    connect(search_, &QLineEdit::textChanged, this, &EnumPopup::onTextSearch);
    // Under the title line, over "any" and the values.
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, search_);
    setTabOrder(search_, any_);
}

void EnumPopup::setValues(const std::vector<TableValue>& values, Given given) {
    itemsSorted_ = given == Given::DistinctSorted;
    items_ = itemsSorted_ ? values : offeredValues(values);
    // The box is added at most once and stays when a later set of values is shorter.
    if (!search_ && int(items_.size()) >= kSearchFrom) addSearch();
    onFilter();
}

std::vector<TableValue> EnumPopup::offeredValues(const std::vector<TableValue>& values) {
    std::vector<TableValue> items;
    QHash<QString, bool> seen;
    auto add = [&](const TableValue& v) {
        const QString key = TableEngine::distinctKey(v);
        if (seen.contains(key)) return;
        seen.insert(key, true);
        items.push_back(v);
    };
    for (const TableValue& value : values) {
        // Lists are opened one level deep. Rows [a, b], a and [b, c] offer a, b, c; an empty list
        // offers nothing.
        if (value.kind() == TableValue::Kind::List) {
            for (const TableValue& element : value.list()) add(element);
        } else {
            add(value);
        }
    }
    return items;
}

QString EnumPopup::titleOf(const TableValue& value) {
    if (value.kind() == TableValue::Kind::EnumMember) {
        const TableValue::EnumMember m = value.enumMember();
        // A member without a type, or with an index outside the names, falls through to its text
        // form.
        if (m.type && m.index >= 0 && m.index < m.type->names.size()) return m.type->names[m.index];
    }
    return value.textForm();
}

void EnumPopup::onTextSearch(const QString& text) {
    searchText_ = text.trimmed().toLower();
    onFilter();
}

void EnumPopup::onFilter() {
    visible_.clear();
    for (const TableValue& v : items_)
        if (searchText_.isEmpty() || v.textForm().toLower().contains(searchText_)) visible_.push_back(v);
    // Members by their declaration, other values by their natural order.
    if (!itemsSorted_)
        std::stable_sort(visible_.begin(), visible_.end(), [](const TableValue& a, const TableValue& b) {
            // Values that compare equal keep their first-seen order, because the sort is stable
            // and visible_ is refilled from items_ each time.
            return TableEngine::sortCompareValues(a, b) < 0;
        });
    any_->setChecked(selected_.empty());
    // The number of lines may have changed, so the view needs a full reset; toggle() changes ticks
    // alone and gets by with ticksChanged().
    lines_->reset();
}

bool EnumPopup::isSelected(const TableValue& value) const {
    return std::find(selected_.begin(), selected_.end(), value) != selected_.end();
}

void EnumPopup::toggle(const TableValue& value, bool on) {
    const auto at = std::find(selected_.begin(), selected_.end(), value);
    // Asking for the state a value already has leaves selected_ as it is, so a repeated tick adds
    // no second copy.
    if (on && at == selected_.end()) selected_.push_back(value);
    if (!on && at != selected_.end()) selected_.erase(at);
    any_->setChecked(selected_.empty());
    lines_->ticksChanged();
}

void EnumPopup::onApply() {
    std::vector<TableFilterEntry> entries;
    // One entry for each ticked value, under the same label and in the order ticked, including
    // values the search hides. With none ticked the vector stays empty, which is no filter.
    for (const TableValue& value : selected_) entries.push_back({label_, value});
    applyFilterPopup(apply_, menu_, std::move(entries));
}
