/*
 * Lays out a small alert with one text field, an error line and Cancel and OK. Typing updates
 * value_ and checks it at once, while OK checks it again and then closes the dialog before handing
 * the text on. Cancel and Esc close without calling onSubmit.
 */
#include "app/widget/dialogs/enter_text_dialog.h"

#include "app/utils/loc_key.h"
#include "app/utils/validators.h"
#include "app/widget/buttons/testable_controls.h"
#include "app/widget/theme/kit_colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

EnterTextDialog::EnterTextDialog(Options options, QWidget* parent)
    : DialogFrame(parent), options_(std::move(options)), value_(options_.initialValue.value_or(QString())) {
    QVBoxLayout* column = alertColumn(options_.title);
    field_ = new QLineEdit(value_, this);
    field_->setObjectName(u"tid_enter_text_field"_s);
    field_->setPlaceholderText(locText(u"global"_s, u"decoration_please_enter_value"_s));
    field_->setAccessibleName(options_.title);
    column->addWidget(field_);
    error_ = TextT(u"tid_enter_text_error"_s, QString(), TextStyle{.color = KitColors::kRed, .fontSize = 12}, this);
    error_->setWordWrap(true);
    // Hidden at first, so an empty field is not marked as wrong before the user types or presses
    // OK.
    error_->hide();
    column->addWidget(error_);
    // textEdited reports the user's edits and not setText(), so text set on the field from code
    // would not reach value_.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
        value_ = text;
        showError();
    });
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(TextButtonT(
        u"global::cancel"_s, DialogTexts::cancel(), [this] { closeWith(); }, this));
    QPushButton* ok = TextButtonT(
        u"global::ok"_s, locText(u"global"_s, u"ok"_s), [this] { pressOk(); }, this);
    row->addWidget(ok);
    column->addLayout(row);
    setSubmitButton(ok);
    setFirstField(field_);
    setEscapeAction([this] { closeWith(); });
}

std::optional<QString> EnterTextDialog::defaultValidator(const std::optional<QString>& text) {
    return Validators::requiredValidator(locText(u"global"_s, u"error_empty_value"_s), text);
}

void EnterTextDialog::showError() {
    const std::optional<QString> error = defaultValidator(value_);
    error_->setText(error.value_or(QString()));
    error_->setVisible(error.has_value());
}

void EnterTextDialog::pressOk() {
    // Needed although typing validates too: an empty initial value may never have been edited.
    if (defaultValidator(value_)) {
        showError();
        return;
    }
    // The text and the callback are copied out first, so nothing after closeWith() depends on the
    // dialog still existing, and onSubmit can open another dialog once this one has closed.
    const QString typed = value_;
    auto submit = options_.onSubmit;
    closeWith();
    if (submit) submit(typed);
}

QCoro::Task<void> EnterTextDialog::show(QWidget* context, EnterTextDialog* dialog) {
    auto showing = PopupStack::showInPopup(context, dialog);
    co_await std::move(showing);
}
