// The wizard's first step: the member's details and the optional e-mail login.
#include "app/dialogs/user/add_user_dialog.h"

#include "app/enum/user_type.h"
#include "app/utils/loc_key.h"
#include "app/utils/validators.h"
#include "app/widget/async_input_field.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/fields/input_dropdown_field.h"
#include "app/widget/fields/input_field.h"

#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

QString addUserDetailsText(const QString& key, const QString& pageKey = u"page_group_view"_s) {
    return locText(pageKey, key);
}
QString addUserDetailsError(const QString& key) { return locText(u"app_constants"_s, key); }

constexpr char16_t kAddUserVisibleGlyph = 0xe8f4;    // visibility
constexpr char16_t kAddUserInvisibleGlyph = 0xe8f5;  // visibility_off

}  // namespace

// Builds the page afresh from user_, avatar_ and email_ whenever the step is shown. The fields
// write their edits straight back to those members, and save reads the members rather than the
// fields, so going to another step and back loses nothing but the password. The returned scroll
// area has no parent yet; rebuildStep gives it one by adding it to the step column.
QWidget* AddUserDialog::buildDetails() {
    auto* content = new QWidget;
    content->setObjectName(u"tid_user_dialog_step_details"_s);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(8);
    const QString page = u"page_group_view"_s;

    // Kept in a member because rebuildStep names it as the dialog's first field and setStep puts
    // the focus into its editor.
    firstField_ = new InputField({.id = page + u"::name"_s,
                                  .label = addUserDetailsText(u"name"_s),
                                  .hint = addUserDetailsText(u"name"_s),
                                  .initialValue = user_.name,
                                  .onChanged = [this](const QString& text) { user_ = user_.copyWith({.name = text}); },
                                  .validator = Validators::required(addUserDetailsError(u"error_message_name"_s)),
                                  .autovalidateMode = InputField::AutovalidateMode::onUserInteraction},
                                 content);
    column->addWidget(firstField_);

    // The nickname goes into avatar_, while the name above goes into user_. They are two records,
    // which save links by their ids.
    column->addWidget(new InputField(
        {.id = page + u"::avatar_name"_s,
         .label = addUserDetailsText(u"avatar_name"_s),
         .hint = addUserDetailsText(u"choose_nickname"_s),
         .tooltip = addUserDetailsText(u"avatar_name_tooltip"_s),
         .initialValue = avatar_.name,
         .onChanged = [this](const QString& text) { avatar_ = avatar_.copyWith({.name = text}); },
         .validator =
             Validators::compose({Validators::required(addUserDetailsError(u"error_message_nick_name"_s)),
                                  Validators::minLength(2, addUserDetailsError(u"error_message_nickname_min"_s))}),
         .autovalidateMode = InputField::AutovalidateMode::onUserInteraction,
         .maxLength = kNicknameMaxLength},
        content));

    // The role's items: the allowed ones for the current role.
    const QList<UserType> allowed = UserTypeEnum::getAllowedTypes(avatar_.userType);
    // The items are worked out once per build of the page, so choosing a role does not change the
    // list on show. The choice does more than set the role: changeUserType also puts the
    // allowances and notification settings back to that role's defaults.
    column->addWidget(
        new InputDropdownField<UserType>({.label = addUserDetailsText(u"user_type"_s),
                                          .items = std::vector<UserType>(allowed.begin(), allowed.end()),
                                          .value = avatar_.userType,
                                          .onChanged = [this](const UserType& chosen) { changeUserType(chosen); },
                                          .itemLabel = [](const UserType& value) { return UserTypeExt::title(value); },
                                          .id = page + u"::user_type"_s},
                                         content));

    // The two limits act differently: the formatter keeps letters and a seventh digit from being
    // typed at all, while the validator lets 123 stand in the field but reports it.
    column->addWidget(
        new InputField({.id = page + u"::pin"_s,
                        .label = addUserDetailsText(u"pin"_s),
                        .hint = addUserDetailsText(u"choose_user_pin"_s),
                        .tooltip = addUserDetailsText(u"pin_tooptip"_s),
                        .initialValue = user_.pin.value_or(QString()),
                        .onChanged =
                            [this](const QString& text) {
                                user_ = user_.copyWith({.pin = text});
                                // An emptied field must end as no PIN rather than as a PIN of zero
                                // length, so 1234 deleted down to nothing resets the value that
                                // the line above has just stored.
                                if (text.isEmpty()) user_.pin.reset();
                            },
                        .validator = [](const std::optional<QString>& value) -> std::optional<QString> {
                            // No PIN is allowed; a PIN has at least four digits.
                            if (!value || value->isEmpty() || value->size() >= 4) return std::nullopt;
                            return addUserDetailsError(u"error_message_pin"_s);
                        },
                        .autovalidateMode = InputField::AutovalidateMode::onUserInteraction,
                        .maxLength = kPinMaxLength,
                        .inputFormatter = new QRegularExpressionValidator(QRegularExpression(u"[0-9]{0,6}"_s)),
                        .inputMethodHints = Qt::ImhDigitsOnly},
                       content));

    // Without this part the page has no password box either, and save sends no invitation unless
    // both an address and a password are set.
    if (asksForEmail()) {
        auto* email = new AsyncInputField(
            {.id = page + u"::email"_s,
             .label = addUserDetailsText(u"email"_s),
             .hint = addUserDetailsText(u"email_help"_s),
             .helpText = addUserDetailsText(u"email_help_desc"_s),
             .initialValue = email_,
             .onChanged = [this](const QString& text) { setEmail(text.trimmed()); },
             .validator = [self = QPointer<AddUserDialog>(this)](QString text) -> QCoro::Task<std::optional<QString>> {
                 if (!self) return []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }();
                 return self->checkEmail(std::move(text));
             }},
            content);
        column->addWidget(email);
        // The password fields get a container of their own, so they can be replaced while the user
        // is typing in the address field without disturbing it.
        auto* box = new QWidget(content);
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(0, 0, 0, 0);
        boxLayout->setSpacing(8);
        passwordBox_ = box;
        column->addWidget(box);
        // Shown again, the step asks for the password again.
        password_.reset();
        // An address kept from an earlier visit brings the fields back at once, but empty.
        rebuildPasswordFields();
    }
    column->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    return scroll;
}

// The checks run from cheap to costly: an empty address passes because the login is optional, a
// malformed one is refused locally, and only then is the back end asked. The text is taken by
// value so the coroutine owns it while suspended.
QCoro::Task<std::optional<QString>> AddUserDialog::checkEmail(QString text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) co_return std::nullopt;
    if (auto invalid = Validators::emailValidator(trimmed, addUserDetailsError(u"error_message_email"_s)))
        co_return invalid;
    if (!dependencies_.isEmailUsed) co_return std::nullopt;
    auto asking = dependencies_.isEmailUsed(trimmed);
    // Nothing after this await touches the dialog, which may have been closed while the question
    // was out. Code added below that reads a member would need a guard first.
    const platform::Expected<bool> used = co_await std::move(asking);
    // A check that failed never reads as "free".
    if (!used) co_return locText(u"page_user_dialog"_s, u"email_check_failed"_s);
    if (*used) co_return addUserDetailsError(u"error_message_email_already_use"_s);
    co_return std::nullopt;
}

// The fields are rebuilt only when the address changes between empty and not empty. Going from "a"
// to "ab" leaves a typed password alone; going from "a" to "" drops the password together with its
// fields. The old state has to be read before email_ is overwritten.
void AddUserDialog::setEmail(const QString& email) {
    const bool hadEmail = !email_.isEmpty();
    email_ = email;
    if (hadEmail != !email_.isEmpty()) {
        password_.reset();
        rebuildPasswordFields();
    }
}

// Replaces both fields and fills them with the given texts. It does not change password_ itself,
// so a caller that wants the password forgotten resets it first, as buildDetails and setEmail do,
// while the eye button keeps it.
void AddUserDialog::rebuildPasswordFields(const QString& passwordText, const QString& confirmText) {
    if (!passwordBox_) return;
    // Hidden fields would still be checked: the box holds them only while there is an address.
    for (QWidget* old : passwordBox_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // The eye button sits inside one of these fields and its click can be what led here, so
        // deleting at once would destroy a button still handling its press. Until the deferred
        // deletion the old widgets are hidden and nameless, so a search by name finds the new
        // ones.
        old->setObjectName(QString());
        old->hide();
        old->deleteLater();
    }
    passwordBox_->setVisible(!email_.isEmpty());
    if (email_.isEmpty()) return;
    // The cast relies on buildDetails having given the box a QVBoxLayout.
    auto* layout = static_cast<QVBoxLayout*>(passwordBox_->layout());
    // The eyes are made before the fields that carry them, so they share a list that is still
    // empty at this point and is filled once both fields exist.
    auto fields = std::make_shared<std::vector<QPointer<InputField>>>();
    // One eye for both fields: it shows or hides both, keeping what was typed.
    auto eye = [this, fields](const QString& id) {
        auto* button = new KsIconButton({.glyph = obscurePassword_ ? kAddUserVisibleGlyph : kAddUserInvisibleGlyph,
                                         .onPressed =
                                             [this, fields] {
                                                 // The texts are read before the rebuild retires the
                                                 // fields, in the list's order: password first,
                                                 // confirmation second. The rebuild expects them in
                                                 // the same order.
                                                 QStringList texts;
                                                 for (const QPointer<InputField>& field : *fields)
                                                     texts.append(field ? field->text() : QString());
                                                 // Flipped before the rebuild, which reads it for
                                                 // both the fields and the glyphs.
                                                 obscurePassword_ = !obscurePassword_;
                                                 rebuildPasswordFields(texts.value(0), texts.value(1));
                                             },
                                         .tooltip = locText(u"page_user_dialog"_s, u"show_password"_s),
                                         .iconSize = 20,
                                         .color = KitColors::kTextSecondary});
        button->setObjectName(id);
        return button;
    };
    auto* password = new InputField({.id = u"page_login::hint_password_text"_s,
                                     .label = locText(u"page_login"_s, u"hint_password_text"_s),
                                     .initialValue = passwordText,
                                     .onChanged = [this](const QString& text) { password_ = text; },
                                     .obscureText = obscurePassword_,
                                     .validator = Validators::passwordValidator(),
                                     .autovalidateMode = InputField::AutovalidateMode::onUserInteraction,
                                     .suffix = eye(u"tid_user_dialog_password_eye"_s),
                                     .suffixWidth = 40},
                                    passwordBox_);
    auto* confirm = new InputField({.id = u"page_login::hint_confirm_password_text"_s,
                                    .label = locText(u"page_login"_s, u"hint_confirm_password_text"_s),
                                    .initialValue = confirmText,
                                    .obscureText = obscurePassword_,
                                    .validator = [this](const std::optional<QString>& value) -> std::optional<QString> {
                                        // An unset password counts as an empty one, so two empty
                                        // fields match here and the password's own validator is
                                        // left to judge them.
                                        if (value.value_or(QString()) == password_.value_or(QString()))
                                            return std::nullopt;
                                        return addUserDetailsError(u"error_message_password_not_match"_s);
                                    },
                                    .autovalidateMode = InputField::AutovalidateMode::onUserInteraction,
                                    .suffix = eye(u"tid_user_dialog_confirm_eye"_s),
                                    .suffixWidth = 40},
                                   passwordBox_);
    *fields = {password, confirm};
    layout->addWidget(password);
    layout->addWidget(confirm);
}
