#include "app/dialogs/unlock_pin/unlock_pin_dialog.h"

#include "app/extensions/string_extensions.h"
#include "app/utils/loc_key.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/theme/button_styles.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

QString unlockPinText(const QString& key) { return LocKey(u"app_constants"_s, key).text(); }

// The field's own checks: shown as the user types, never blocking QUIT.
std::optional<QString> unlockPinFieldCheck(const std::optional<QString>& value) {
    if (!value || value->trimmed().size() < UnlockPinDialog::kMinDigits) return unlockPinText(u"error_message_pin"_s);
    return std::nullopt;
}

// The field's column, as tall from the start as with a message under the field: the
// frame sizes its scrolling content by this hint once, before any message shows.
class UnlockPinContent : public QWidget {
public:
    QSize sizeHint() const override {
        QSize hint = QWidget::sizeHint();
        hint.setHeight(std::max(hint.height(), minimumHeight()));
        return hint;
    }
};

// The content is made before the frame around it, so the field is found in it later.
QWidget* unlockPinContent(std::function<void()> onEdited) {
    auto* content = new UnlockPinContent;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    const LocKey label(u"page_login"_s, u"set_pin_title"_s);
    auto* field = new InputField({.id = label.pageKey() + u"::"_s + label.key(),
                                  .label = label.text(),
                                  .tooltip = unlockPinText(u"unlock_tool_tip"_s),
                                  .onChanged = [onEdited = std::move(onEdited)](const QString&) { onEdited(); },
                                  .obscureText = true,
                                  .validator = unlockPinFieldCheck,
                                  .autovalidateMode = InputField::AutovalidateMode::onUserInteraction,
                                  .maxLength = UnlockPinDialog::kMaxDigits,
                                  .inputFormatter = new QRegularExpressionValidator(
                                      QRegularExpression(u"\\d{0,%1}"_s.arg(UnlockPinDialog::kMaxDigits))),
                                  .inputMethodHints = Qt::ImhDigitsOnly},
                                 content);
    field->setObjectName(u"tid_unlock_pin_field"_s);
    column->addWidget(field);
    column->addStretch(1);
    // Room for the message line from the start, so a message never gets clipped by a
    // dialog sized before it appeared.
    content->setMinimumHeight(field->sizeHint().height() + QFontMetrics(field->errorLabel()->font()).lineSpacing() + 8);
    return content;
}

}  // namespace

UnlockPinDialog::UnlockPinDialog(Dependencies dependencies, QWidget* parent)
    : BasicDialogHeadless(unlockPinContent([this] {
                              // Every change clears the last check's message.
                              errorText_.clear();
                              if (field_) field_->setErrorText(std::nullopt);
                          }),
                          {.title = unlockPinText(u"unlock_pin"_s),
                           .onSave = [this]() { return validatePinCode(); },
                           .saveText = unlockPinText(u"quit"_s).toUpper(),
                           .saveStyle = ButtonStyles::PRIMARY(),
                           .id = u"tid_unlock_pin"_s,
                           .maxWidth = kMaxWidth,
                           .logError = [](const QString&) {}},
                          parent),
      dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_unlock_pin_dialog"_s);
    field_ = findChild<InputField*>(u"tid_unlock_pin_field"_s);
    if (field_) setFirstField(field_->editor());
}

int UnlockPinDialog::minutesToSay(std::chrono::milliseconds left) {
    const auto gone = std::chrono::duration_cast<std::chrono::milliseconds>(kLockout) - left;
    const qint64 wholeMinutes = std::chrono::duration_cast<std::chrono::minutes>(gone).count();
    return int(std::clamp<qint64>(3 - wholeMinutes, 1, 3));
}

QString UnlockPinDialog::lockedOutText(std::chrono::milliseconds left) {
    return StringExtensions::inject(unlockPinText(u"try_in_n_minutes"_s), minutesToSay(left));
}

QString UnlockPinDialog::errorText() const { return errorText_; }

QCoro::Task<bool> UnlockPinDialog::validatePinCode() {
    errorText_.clear();
    field_->setErrorText(std::nullopt);
    QPointer<UnlockPinDialog> alive(this);
    // The check outlives a dialog closed meanwhile: its answer then goes nowhere.
    auto comparing = dependencies_.comparePin(field_->text());
    const bool accepted = co_await std::move(comparing);
    if (!alive) co_return false;
    auto showError = [this](const QString& text) {
        errorText_ = text;
        field_->setErrorText(text);
    };
    if (const auto left = dependencies_.lockoutLeft ? dependencies_.lockoutLeft() : std::nullopt) {
        const QString text = lockedOutText(*left);
        showError(text);
        dependencies_.logWarning(u"Wrong PIN code. "_s + text);
        co_return false;
    }
    if (accepted) {
        dependencies_.logWarning(u"Valid PIN code"_s);
        closeWith(QVariant(true));
        co_return true;
    }
    const QString text = unlockPinText(u"wrong_pin_code"_s);
    showError(text);
    dependencies_.logWarning(text);
    co_return false;
}
