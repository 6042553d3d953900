/*
 * Edits a unit and a range of whole units in a column's filter menu. Radios and fields each build
 * a changed copy of selected_ and pass it to setSelected(), which mirrors it to the menu and
 * refreshes the view. The bounds are checked on construction and on Apply, not at each edit, so
 * error_ stays as the last check left it. A selection that fails the check on Apply does not reach
 * the table.
 */
#include "app/widget/table/duration_popup.h"

#include "app/utils/loc_key.h"
#include "app/widget/menu/custom_menu.h"
#include "app/widget/table/filter_popup_parts.h"
#include "app/widget/theme/kit_colors.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
const QString kDurationPopupPage = u"global"_s;

QLineEdit* durationPopupField(const QString& key, int value, QWidget* parent) {
    auto* field = new QLineEdit(QString::number(value), parent);
    field->setObjectName(u"tid_global::"_s + key);
    field->setPlaceholderText(locText(kDurationPopupPage, key));
    field->setAccessibleName(locText(kDurationPopupPage, key));
    field->setMaxLength(3);
    // With three characters at most, the field takes -99 to 999. The minus is let through, so a
    // negative bound reaches validationError() and is reported there.
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(u"-?[0-9]*"_s), field));
    return field;
}
}  // namespace

DurationPopup::DurationPopup(QString label, std::optional<TableFilterEntry> current, Apply apply, CustomMenu& menu,
                             QWidget* parent)
    : QWidget(parent), label_(std::move(label)), apply_(std::move(apply)), menu_(menu) {
    setObjectName(u"tid_duration_popup"_s);
    // The kept value has the type setSelected() stores and wins over the column's entry. An entry
    // without a duration leaves the defaults of CustomDuration.
    if (menu_.keptValue() && menu_.keptValue()->canConvert<CustomDuration>()) {
        selected_ = menu_.keptValue()->value<CustomDuration>();
    } else if (current) {
        const auto* range = std::get_if<TableDurationRange>(&current->value);
        if (range && range->duration) selected_ = *range->duration;
    }
    error_ = selected_.validationError();

    setFixedWidth(300);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* title = filterPopupTitle(label_, this);
    column->addWidget(title);
    column->addSpacing(5);

    auto* unitLine = new QHBoxLayout();
    auto* group = new QButtonGroup(this);
    for (DurationType type : enumValues<DurationType>()) {
        auto* radio = new QRadioButton(durationTypeLabel(type), this);
        radio->setObjectName(u"tid_duration_unit_"_s + enumName(type));
        // Checked before the connection is made: the handler ends in refresh(), which uses fields_
        // and errorLabel_, and both are still null here.
        radio->setChecked(type == selected_.durationType);
        group->addButton(radio);
        connect(radio, &QRadioButton::toggled, this, [this, type](bool on) {
            // A change of unit toggles two radios, the old one off and the new one on; the test
            // lets just the new one set the unit.
            if (on) setSelected(selected_.copyWith({.durationType = type}));
        });
        units_.push_back(radio);
        unitLine->addWidget(radio, 1);
    }
    column->addLayout(unitLine);

    fields_ = new QWidget(this);
    auto* fieldLine = new QHBoxLayout(fields_);
    fieldLine->setContentsMargins(0, 0, 0, 0);
    min_ = durationPopupField(u"min"_s, selected_.min, fields_);
    max_ = durationPopupField(u"max"_s, selected_.max, fields_);
    fieldLine->addWidget(min_, 1);
    fieldLine->addWidget(new QLabel(u"\u21C4"_s, fields_));
    fieldLine->addWidget(max_, 1);
    // Text that is no whole number (empty, a lone minus) leaves the last number.
    connect(min_, &QLineEdit::textEdited, this, [this](const QString& text) {
        bool ok = false;
        const int n = text.toInt(&ok);
        if (ok) setSelected(selected_.copyWith({.min = n}));
    });
    // textEdited reports the user's typing, not setText(). Typing 120 stores 1, 12 and 120 in
    // turn, so the maximum may be below the minimum for a moment; that is why the order is not
    // checked here.
    connect(max_, &QLineEdit::textEdited, this, [this](const QString& text) {
        bool ok = false;
        const int n = text.toInt(&ok);
        if (ok) setSelected(selected_.copyWith({.max = n}));
    });
    column->addWidget(fields_);

    errorLabel_ = new QLabel(this);
    errorLabel_->setObjectName(u"tid_duration_error"_s);
    QPalette red = errorLabel_->palette();
    red.setColor(QPalette::WindowText, KitColors::kRed);
    errorLabel_->setPalette(red);
    column->addWidget(errorLabel_);

    column->addLayout(filterPopupButtons(this, menu_, locText(kDurationPopupPage, u"cancel"_s).toUpper(),
                                         locText(kDurationPopupPage, u"apply"_s).toUpper(), [this] { onApply(); }));
    refresh();
}

void DurationPopup::setSelected(CustomDuration duration) {
    selected_ = duration;
    // Stored at each change, before any Apply, so that a popup built later on this menu can go on
    // from here.
    menu_.setSelectedValue(QVariant::fromValue(selected_));
    refresh();
}

void DurationPopup::refresh() {
    // The fields are hidden, not reset, so the numbers survive a switch to ANY and back.
    fields_->setVisible(selected_.durationType != DurationType::ANY);
    errorLabel_->setText(error_.value_or(QString()));
    errorLabel_->setVisible(bool(error_));
}

void DurationPopup::onApply() {
    // A broken range shows its message and leaves the menu open, without calling the table.
    error_ = selected_.validationError();
    if (error_) {
        refresh();
        return;
    }
    std::vector<TableFilterEntry> entries;
    if (selected_.durationType != DurationType::ANY) entries.push_back({label_, TableDurationRange::of(selected_)});
    applyFilterPopup(apply_, menu_, std::move(entries));
}
