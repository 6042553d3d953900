/*
 * Edits a table's filters in a sheet for phones, on a working copy that reaches the caller only
 * through Apply. A user action changes the working filters or the set of open sections, and
 * rebuild then recreates the whole content from that state, so the widgets hold nothing that has
 * to be kept in step. Picking days takes a detour through a calendar popup, whose result comes
 * back later in onDateDialogResult. Apply and Reset both close the sheet first and then call the
 * caller's function. Filters are tied to columns by comparing their label with the column name.
 */
#include "app/widget/table/mobile_filter_dialog.h"

#include "app/utils/loc_key.h"
#include "app/widget/guarded.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/table/date_popup.h"
#include "app/widget/table/enum_popup.h"
#include "app/widget/table/filter_tag.h"
#include "app/widget/table/flow_layout.h"
#include "app/widget/table/mobile_date_dialog.h"
#include "app/widget/table/table_engine.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

MobileFilterDialog::MobileFilterDialog(std::vector<CellWidget> columns, std::shared_ptr<const TableRows> allItems,
                                       std::vector<TableFilterEntry> activeFilters,
                                       std::vector<TableFilterEntry> defaultFilters, Apply apply,
                                       std::function<void()> reset, Dependencies dependencies, QWidget* parent)
    : QWidget(parent),
      columns_(std::move(columns)),
      allItems_(std::move(allItems)),
      working_(std::move(activeFilters)),
      defaults_(std::move(defaultFilters)),
      apply_(std::move(apply)),
      reset_(std::move(reset)),
      dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_mobile_filter_dialog"_s);
    // Columns that can be filtered get an open or closed state here, and those with an active
    // filter start open.
    for (const CellWidget& c : columns_) {
        if (c.filterType == FilterTypeEnum::NONE) continue;
        const bool filtered = std::any_of(working_.begin(), working_.end(),
                                          [&](const TableFilterEntry& e) { return e.label == c.columnName; });
        expanded_.emplace_back(c.columnName, filtered);
    }
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

// Null when a filter names a column that isn't in the list, so callers have to check.
const CellWidget* MobileFilterDialog::column(const QString& label) const {
    for (const CellWidget& c : columns_)
        if (c.columnName == label) return &c;
    return nullptr;
}

bool MobileFilterDialog::isExpanded(const QString& label) const {
    for (const auto& [l, open] : expanded_)
        if (l == label) return open;
    return false;
}

void MobileFilterDialog::toggleExpanded(const QString& label) {
    for (auto& [l, open] : expanded_)
        if (l == label) open = !open;
    rebuild();
}

// A database column that has a default filter keeps its tags. The test goes by label and not by
// value: with a default of Status = Open, a tag for Status = Closed can't be removed either.
bool MobileFilterDialog::isTagRemovable(const TableFilterEntry& entry) const {
    const CellWidget* c = column(entry.label);
    if (!c || !c->isDBFilter()) return true;
    return std::none_of(defaults_.begin(), defaults_.end(),
                        [&](const TableFilterEntry& d) { return d.label == entry.label; });
}

// Takes out the first equal entry only; if it is already gone, the sheet is just built again.
void MobileFilterDialog::removeEntry(const TableFilterEntry& entry) {
    const auto at = std::find(working_.begin(), working_.end(), entry);
    if (at != working_.end()) working_.erase(at);
    rebuild();
}

void MobileFilterDialog::clearColumn(const QString& label) {
    replaceColumn(label, std::nullopt);
    rebuild();
}

// Goes by the working filters and not by the check box, which rebuild replaces anyway. Unticking
// removes all equal entries, so a duplicate can't keep the value active.
void MobileFilterDialog::toggleValue(const QString& label, const TableValue& value) {
    const TableFilterEntry entry{label, value};
    const bool ticked = std::find(working_.begin(), working_.end(), entry) != working_.end();
    if (ticked)
        std::erase(working_, entry);
    else
        working_.push_back(entry);
    rebuild();
}

// Drops all of the column's entries and adds the new value, if any, at the end: replacing A in A,
// B, C gives B, C, A. It doesn't rebuild, so the caller must. The label must not refer to an entry
// of working_, because the erase would change it before it is used again.
void MobileFilterDialog::replaceColumn(const QString& label, std::optional<TableFilterValue> value) {
    std::erase_if(working_, [&](const TableFilterEntry& e) { return e.label == label; });
    if (value) working_.push_back({label, std::move(*value)});
}

// Ends in one of three ways: a choice that needs days opens the calendar and changes nothing yet,
// any time removes the column's filter, and the others are stored at once.
void MobileFilterDialog::chooseDate(const QString& label, DateSelectionType choice) {
    // The working range: the column's first entry, else any time.
    CustomDateRange range;
    for (const TableFilterEntry& e : working_)
        if (e.label == label)
            if (const auto* value = std::get_if<TableDateRange>(&e.value)) {
                DatePopup::load(range, *value);
                break;
            }
    const QDateTime now = dependencies_.dateTimeNow ? dependencies_.dateTimeNow() : QDateTime::currentDateTime();
    // Picking the current choice again keeps the loaded range, so the calendar opens on the days
    // already set; only a different choice is worked out from the present time.
    if (choice != range.tempSelectionType())
        range.updateSelection(choice, platform::Timestamp::fromMillisecondsSinceEpoch(now.toMSecsSinceEpoch()));
    if (DateSelectionTypeExt::picksDays(choice)) {
        auto* dialog = new MobileDateDialog(range, {dependencies_.dateTimeNow, dependencies_.locale});
        dialog->setMinimumWidth(360);
        // The local range is gone by the time the calendar closes, so the callback holds its own
        // copy. A shared pointer keeps the callback copyable, which a unique one would not.
        auto base = std::shared_ptr<CustomDateRange>(range.copyWith());
        guarded(this, PopupStack::showInPopup(this, dialog),
                [this, label, base](BlurredPopup::Result result) { onDateDialogResult(label, *base, result); });
        return;
    }
    // Any time is expressed by having no entry, not by an entry of its own.
    if (choice == DateSelectionType::any_time) {
        replaceColumn(label, std::nullopt);
    } else {
        range.onSaveFilter();
        replaceColumn(label, DatePopup::toFilterValue(range));
    }
    rebuild();
}

// Runs when the calendar closes, with no result if it was cancelled. The working filters may have
// changed by then, but only this column's entries are replaced.
void MobileFilterDialog::onDateDialogResult(const QString& label, const CustomDateRange& base,
                                            std::optional<QVariant> result) {
    if (result) {
        std::unique_ptr<CustomDateRange> range = base.copyWith();
        MobileDateDialog::readRangeResult(*result, *range);
        // A calendar choice without both days keeps the column's previous filter.
        if (range->isTempSelectionValid()) {
            range->onSaveFilter();
            replaceColumn(label, DatePopup::toFilterValue(*range));
        }
    }
    // Needed after a cancel too: the clicked radio button is already checked although the filter
    // didn't change, and building again from working_ puts the mark back.
    rebuild();
}

void MobileFilterDialog::finish() {
    if (BlurredPopup* layer = BlurredPopup::containing(this)) layer->finish();
}

// The function and the filters are copied to locals before finish(), so the call still works if
// closing the popup destroys this dialog. No member may be used after finish().
void MobileFilterDialog::onApply() {
    Apply apply = apply_;
    std::vector<TableFilterEntry> filters = working_;
    finish();
    if (apply) apply(std::move(filters));
}

// Same order as onApply, but the working filters are dropped and the caller's function decides
// what a reset means.
void MobileFilterDialog::onReset() {
    std::function<void()> reset = reset_;
    finish();
    if (reset) reset();
}

void MobileFilterDialog::onClose() { finish(); }

// Builds all widgets anew on each call, so whatever lives only in them, such as the scroll
// position, starts afresh. State that must survive belongs in a member such as working_ or
// expanded_.
void MobileFilterDialog::rebuild() {
    if (content_) {
        // Out of the sheet at once; freed after the click in it that asked for this.
        layout_->removeWidget(content_);
        content_->hide();
        content_->setParent(nullptr);
        content_->deleteLater();
    }
    content_ = new QWidget(this);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(16, 0, 16, 16);

    auto* head = new QHBoxLayout();
    // Counts entries and not columns: two ticked values in one column show as 2.
    auto* title = new QLabel(
        locText(u"table_widget"_s, u"mobile_filter_title"_s).replace(u"{}"_s, QString::number(working_.size())),
        content_);
    title->setObjectName(u"tid_mobile_filter_title"_s);
    QFont big = title->font();
    big.setBold(true);
    big = KitFonts::scaled(big, 1.6);
    title->setFont(big);
    head->addWidget(title, 1);
    auto* close = new QToolButton(content_);
    close->setObjectName(u"tid_mobile_filter_close"_s);
    close->setText(u"\u2715"_s);
    close->setToolTip(locText(u"global"_s, u"cancel"_s));
    close->setAccessibleName(close->toolTip());
    connect(close, &QToolButton::clicked, this, &MobileFilterDialog::onClose);
    head->addWidget(close);
    column->addLayout(head);

    auto* tags = new QWidget(content_);
    auto* flow = new FlowLayout(tags, 8);
    for (const TableFilterEntry& entry : working_) {
        // Needs this-> because the local layout named column hides the method.
        const CellWidget* c = this->column(entry.label);
        // The standard ink colour stands in both for an unknown column and for one without a
        // filter colour.
        const QColor colour = c ? c->filterColor().value_or(KitColors::kTextInk) : KitColors::kTextInk;
        QString text;
        if (const auto* date = std::get_if<TableDateRange>(&entry.value)) {
            CustomDateRange range;
            DatePopup::load(range, *date);
            text = range.stringValueNew();
        } else if (const auto* value = std::get_if<TableValue>(&entry.value)) {
            text = EnumPopup::titleOf(*value);
        } else if (const auto* d = std::get_if<TableDurationRange>(&entry.value)) {
            text = d->duration ? d->duration->toString() : QString();
        }
        auto* tag = new FilterTag(entry.label, text, colour, isTagRemovable(entry), tags, false);
        // The entry is captured by value, since removing it changes the very vector the loop
        // variable refers to.
        connect(tag, &FilterTag::removeRequested, this, [this, entry] { removeEntry(entry); });
        flow->addWidget(tag);
    }
    column->addWidget(tags);

    auto* scroll = new QScrollArea(content_);
    scroll->setObjectName(u"tid_mobile_filter_scrollview"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* sections = new QWidget(scroll);
    auto* sectionColumn = new QVBoxLayout(sections);
    for (const CellWidget& c : columns_) {
        if (c.filterType == FilterTypeEnum::NONE) continue;
        auto* card = new QFrame(sections);
        card->setFrameShape(QFrame::StyledPanel);
        auto* cardColumn = new QVBoxLayout(card);
        auto* expand = new QPushButton(c.columnName + (isExpanded(c.columnName) ? u"  \u25B4"_s : u"  \u25BE"_s), card);
        expand->setObjectName(u"tid_mobile_filter_expand_"_s + c.columnName);
        expand->setFlat(true);
        connect(expand, &QPushButton::clicked, this, [this, label = c.columnName] { toggleExpanded(label); });
        cardColumn->addWidget(expand);
        // Only open sections get a body, so distinctValues isn't called for closed columns; for an
        // open one it is called again on each rebuild.
        if (isExpanded(c.columnName)) {
            if (c.filterType == FilterTypeEnum::ENUM || c.filterType == FilterTypeEnum::ENUM_DB)
                cardColumn->addWidget(enumList(c));
            else if (c.filterType == FilterTypeEnum::DATE || c.filterType == FilterTypeEnum::DATE_DB)
                cardColumn->addWidget(dateList(c));
        }
        sectionColumn->addWidget(card);
    }
    // Takes up the spare height, so that a few closed cards stay together at the top.
    sectionColumn->addStretch(1);
    scroll->setWidget(sections);
    column->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout();
    auto* reset = new QPushButton(locText(u"table_widget"_s, u"reset"_s), content_);
    reset->setObjectName(u"tid_table_widget::reset"_s);
    connect(reset, &QPushButton::clicked, this, &MobileFilterDialog::onReset);
    auto* apply = new QPushButton(locText(u"global"_s, u"apply"_s), content_);
    apply->setObjectName(u"tid_global::apply"_s);
    apply->setDefault(true);
    connect(apply, &QPushButton::clicked, this, &MobileFilterDialog::onApply);
    buttons->addWidget(reset, 1);
    buttons->addSpacing(8);
    buttons->addWidget(apply, 1);
    column->addLayout(buttons);
    layout_->addWidget(content_);
}

// Returned without a parent; the card's layout in rebuild adopts it.
QWidget* MobileFilterDialog::enumList(const CellWidget& c) {
    auto* list = new QWidget();
    auto* lines = new QVBoxLayout(list);
    lines->setContentsMargins(0, 0, 0, 0);
    // When distinctValues is not set or returns nothing, the values are read from all rows
    // instead. An empty list counts as an answer and is not replaced by that scan.
    std::optional<std::vector<TableValue>> counted =
        dependencies_.distinctValues ? dependencies_.distinctValues(c.columnName) : std::nullopt;
    std::vector<TableValue> values = counted.value_or(std::vector<TableValue>());
    if (!counted && allItems_ && c.getValue)
        for (int row = 0; row < allItems_->size(); ++row) values.push_back(c.getValue(*allItems_, row));
    std::vector<TableValue> offered = EnumPopup::offeredValues(values);
    // Sorted by the table engine's comparison; values that compare equal keep the order in which
    // they were offered.
    std::stable_sort(offered.begin(), offered.end(),
                     [](const TableValue& a, const TableValue& b) { return TableEngine::sortCompareValues(a, b) < 0; });
    const bool none = std::none_of(working_.begin(), working_.end(),
                                   [&](const TableFilterEntry& e) { return e.label == c.columnName; });
    auto* any = new QCheckBox(locText(u"table_widget"_s, u"any"_s), list);
    any->setObjectName(u"tid_enum_popup_filter_any"_s);
    any->setChecked(none);
    // Clicking it while ticked would clear the mark, but clearColumn rebuilds and ticks it again,
    // because the column still has no entry.
    connect(any, &QCheckBox::clicked, this, [this, label = c.columnName] { clearColumn(label); });
    lines->addWidget(any);
    // An active value that isn't offered gets no box here, yet it stays in the working filters and
    // keeps its tag.
    for (const TableValue& value : offered) {
        auto* box = new QCheckBox(EnumPopup::titleOf(value), list);
        box->setObjectName(u"tid_enum_popup_filter_"_s + value.textForm());
        box->setChecked(std::find(working_.begin(), working_.end(), TableFilterEntry{c.columnName, value}) !=
                        working_.end());
        connect(box, &QCheckBox::clicked, this, [this, label = c.columnName, value] { toggleValue(label, value); });
        lines->addWidget(box);
    }
    return list;
}

// The mark follows the column's first date entry; without one the current choice is any time.
QWidget* MobileFilterDialog::dateList(const CellWidget& c) {
    auto* list = new QWidget();
    auto* lines = new QVBoxLayout(list);
    lines->setContentsMargins(0, 0, 0, 0);
    DateSelectionType current = DateSelectionType::any_time;
    for (const TableFilterEntry& e : working_)
        if (e.label == c.columnName)
            if (const auto* value = std::get_if<TableDateRange>(&e.value)) {
                current = value->choice;
                break;
            }
    for (DateSelectionType choice : enumValues<DateSelectionType>()) {
        // Without this button, a column of this type that has no date entry shows no choice
        // marked.
        if (c.filterType == FilterTypeEnum::DATE_DB && choice == DateSelectionType::any_time) continue;
        auto* radio = new QRadioButton(DateSelectionTypeExt::title(choice), list);
        radio->setObjectName(u"tid_mobile_filter_date_"_s + enumName(choice));
        radio->setChecked(choice == current);
        // A click is reported even when the button is already checked, which lets the user open
        // the calendar again for the current choice.
        connect(radio, &QRadioButton::clicked, this,
                [this, label = c.columnName, choice] { chooseDate(label, choice); });
        lines->addWidget(radio);
    }
    return list;
}
