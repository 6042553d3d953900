/*
 * Shows a value in a read-only line edit and lets the user change it in a dialog. An event filter
 * on the line edit turns a click or an activating key into open(), a coroutine that waits for the
 * dialog's result. A different value is then stored in selected_, shown and reported, in that
 * order. setValue() stores and shows a value without reporting it.
 */
#include "app/widget/value_picker/value_picker_field.h"

#include "app/widget/guarded.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/value_picker/value_picker_dialog.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// selected_ is read from options_, which is declared before it and so is already filled; the
// parameter has been moved from by then.
ValuePickerField::ValuePickerField(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), selected_(options_.value) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(options_.padding.value_or(QMargins()));
    if (options_.label) column->addWidget(new QLabel(*options_.label, this));
    field_ = new QLineEdit(this);
    field_->setObjectName(options_.testId.value_or(u"tid_value_picker_field"_s));
    field_->setReadOnly(true);
    field_->setAlignment(Qt::AlignCenter);
    field_->setCursor(Qt::PointingHandCursor);
    field_->setAccessibleName(options_.label.value_or(options_.dialogTitle));
    if (options_.contentPadding) field_->setTextMargins(*options_.contentPadding);
    field_->installEventFilter(this);
    column->addWidget(field_);
    show(selected_);
}

QString ValuePickerField::shownText() const { return field_->text(); }

void ValuePickerField::show(const std::optional<QVariant>& value) {
    // fieldLabel is also called with an absent value, so it can supply a placeholder text; without
    // it an absent value shows as empty.
    field_->setText(options_.fieldLabel ? options_.fieldLabel(value) : (value ? value->toString() : QString()));
}

void ValuePickerField::setValue(const std::optional<QVariant>& value) {
    selected_ = value;
    show(value);
}

bool ValuePickerField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_) {
        const bool click =
            event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        bool key = false;
        if (event->type() == QEvent::KeyPress) {
            const int k = static_cast<QKeyEvent*>(event)->key();
            key = k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Space;
        }
        if (click || key) {
            auto opening = open();
            (void)opening;  // runs on; it checks that the field is still there
            // The event stops here, so the line edit does not handle the click or key as well.
            // Other events go on to it.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<void> ValuePickerField::open() {
    // Further clicks or keys while the dialog is still open do not open a second one.
    if (opening_) co_return;
    opening_ = true;
    // The field may be destroyed while the coroutine waits. After the wait this pointer is checked
    // before a member is touched, opening_ included.
    QPointer<ValuePickerField> alive(this);
    auto* dialog = new ValuePickerDialog({.values = options_.values,
                                          .initialValue = selected_,
                                          .title = options_.dialogTitle,
                                          .label = options_.listLabel,
                                          .selectedStyle = TextStyle{.color = KitColors::kTextStrong,
                                                                     .fontSize = options_.fontSize,
                                                                     .fontFamily = KitFonts::kBold,
                                                                     .fontWeight = QFont::Bold}});
    auto showing = PopupStack::showInPopup(this, dialog);
    const BlurredPopup::Result picked = co_await std::move(showing);
    if (!alive) co_return;
    opening_ = false;
    // An empty result means that the dialog closed without a value. With 5 chosen, picking 5 again
    // changes nothing; with nothing chosen yet, whatever is picked is taken.
    if (!picked || (selected_ && *picked == *selected_)) co_return;
    // Stored and shown before the callback, so selectedValue() and shownText() already agree with
    // what it is given.
    selected_ = *picked;
    show(selected_);
    if (options_.onChanged) options_.onChanged(selected_);
}
