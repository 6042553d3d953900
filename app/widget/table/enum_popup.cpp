#include "app/widget/table/enum_popup.h"

#include "app/utils/loc_key.h"
#include "app/widget/menu/custom_menu.h"
#include "app/widget/table/filter_popup_parts.h"
#include "app/widget/table/table_engine.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

EnumPopup::EnumPopup(QString label, const std::vector<TableValue>& values, const std::vector<TableFilterEntry>& current,
                     Apply apply, CustomMenu& menu, QWidget* parent)
    : QWidget(parent), label_(std::move(label)), apply_(std::move(apply)), menu_(menu) {
    setObjectName(u"tid_enum_popup"_s);
    for (const TableFilterEntry& entry : current)
        if (const auto* value = std::get_if<TableValue>(&entry.value)) selected_.push_back(*value);
    items_ = offeredValues(values);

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
        if (search_) search_->clear();
        searchText_.clear();
        selected_.clear();
        onFilter();
    });
    titleLine->addWidget(clear);
    column->addLayout(titleLine);

    if (int(items_.size()) >= kSearchFrom) {
        search_ = new QLineEdit(this);
        search_->setObjectName(label_.isEmpty() ? u"tid_table_widget::search"_s : u"tid_filter_search_"_s + label_);
        search_->setPlaceholderText(locText(u"table_widget"_s, u"search"_s));
        search_->setClearButtonEnabled(true);
        connect(search_, &QLineEdit::textChanged, this, &EnumPopup::onTextSearch);
        column->addWidget(search_);
    }

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    lines_ = new QWidget(scroll);
    linesLayout_ = new QVBoxLayout(lines_);
    linesLayout_->setContentsMargins(0, 0, 0, 0);
    any_ = new QCheckBox(locText(u"table_widget"_s, u"any"_s), lines_);
    any_->setObjectName(u"tid_enum_popup_filter_any"_s);
    connect(any_, &QCheckBox::clicked, this, [this] {
        selected_.clear();
        rebuildLines();
    });
    linesLayout_->addWidget(any_);
    scroll->setWidget(lines_);
    scroll->setMinimumWidth(150);
    scroll->setMaximumHeight(300);
    column->addWidget(scroll);
    column->addSpacing(8);

    column->addLayout(filterPopupButtons(this, menu_, locText(u"global"_s, u"cancel"_s),
                                         locText(u"global"_s, u"apply"_s), [this] { onApply(); }));
    onFilter();
}

std::vector<TableValue> EnumPopup::offeredValues(const std::vector<TableValue>& values) {
    std::vector<TableValue> items;
    auto add = [&](const TableValue& v) {
        if (std::find(items.begin(), items.end(), v) == items.end()) items.push_back(v);
    };
    for (const TableValue& value : values) {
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
    std::stable_sort(visible_.begin(), visible_.end(),
                     [](const TableValue& a, const TableValue& b) { return TableEngine::sortCompareValues(a, b) < 0; });
    rebuildLines();
}

void EnumPopup::toggle(const TableValue& value, bool on) {
    const auto at = std::find(selected_.begin(), selected_.end(), value);
    if (on && at == selected_.end()) selected_.push_back(value);
    if (!on && at != selected_.end()) selected_.erase(at);
    any_->setChecked(selected_.empty());
}

void EnumPopup::rebuildLines() {
    // Few values: one box a value, made again for the search.
    for (QCheckBox* box : lines_->findChildren<QCheckBox*>(Qt::FindDirectChildrenOnly))
        if (box != any_) delete box;
    any_->setChecked(selected_.empty());
    for (const TableValue& value : visible_) {
        auto* box = new QCheckBox(titleOf(value), lines_);
        box->setObjectName(u"tid_enum_popup_filter_"_s + value.textForm());
        box->setChecked(std::find(selected_.begin(), selected_.end(), value) != selected_.end());
        connect(box, &QCheckBox::toggled, this, [this, value](bool on) { toggle(value, on); });
        linesLayout_->addWidget(box);
    }
}

void EnumPopup::onApply() {
    std::vector<TableFilterEntry> entries;
    for (const TableValue& value : selected_) entries.push_back({label_, value});
    applyFilterPopup(apply_, menu_, std::move(entries));
}
