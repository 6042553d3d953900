/*
 * Shows a popup form for adding or editing one manual application and hands the edited copy back
 * to the awaiting caller. The two fields write each change straight into `app_`, which is the
 * dialog's own copy, so the caller's data stays untouched until it uses the answer. Saving closes
 * the popup with that copy, while the delete button awaits the caller's action and closes without
 * one. The field checks are static functions that take the platform and text as arguments; both
 * end in the same exception list, chosen by platform.
 */
#include "app/ui/app_categories/manual_app_edit_dialog.h"

#include "app/utils/loc_key.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/guarded.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/theme/button_styles.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Also the prefix of the two field ids, so changing it renames those ids as well as the page for
// the texts.
const QString kLocPage = u"page_app_categories"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

// The exception list of a platform (page "global") and the message of a match.
struct ManualAppExceptions {
    // Key of an array of texts, not of a single text.
    QString listKey;
    // Already localized, ready to show under the field.
    QString message;
};

// A platform without a case here gets nullopt, which switches the exception check off for it.
std::optional<ManualAppExceptions> manualAppExceptionsOf(PlatformEnum platform) {
    switch (platform) {
    case PlatformEnum::WINDOWS:
        return ManualAppExceptions{u"windows_apps_exceptions"_s, loc(u"manual_app_not_allowed"_s)};
    case PlatformEnum::MACOS: return ManualAppExceptions{u"macos_apps_exceptions"_s, loc(u"manual_app_not_allowed"_s)};
    case PlatformEnum::ANDROID:
        return ManualAppExceptions{u"android_apps_exceptions"_s, loc(u"manual_app_identifier_not_allowed"_s)};
    default: return std::nullopt;
    }
}

}  // namespace

// Delegates so that one new content widget can be both passed to the base and kept in `content_`.
ManualAppEditDialog::ManualAppEditDialog(std::optional<ManualApp> app, PlatformEnum platform, DeleteAction onDelete,
                                         DuplicateTest isDuplicate, QWidget* parent)
    : ManualAppEditDialog(std::move(app), platform, std::move(onDelete), std::move(isDuplicate), parent, new QWidget) {}

// An absent `app` means adding: another title, no delete button, and a default `ManualApp` to
// start from. The callbacks capture `this` while the base is being built, before `content_` and
// `onDelete_` are initialized, so they must not run until construction is over. `app` is only read
// here, never moved, because the title, the button and `app_` all need it.
ManualAppEditDialog::ManualAppEditDialog(std::optional<ManualApp> app, PlatformEnum platform, DeleteAction onDelete,
                                         DuplicateTest isDuplicate, QWidget* parent, QWidget* content)
    : BasicDialogHeadless(content,
                          {.title = loc(app ? u"edit_manual_app"_s : u"add_new_manual_app"_s),
                           .onSave = [this] { return save(); },
                           .onValidate = [this] { return InputField::validateForm(content_); },
                           .titleTrailing = app ? new ProgressButton({.testId = u"global::delete"_s,
                                                                      .onPressedAsync = [this]() -> QCoro::Task<void> {
                                                                          // The caller confirms and deletes; the dialog
                                                                          // only follows.
                                                                          if (!onDelete_) co_return;
                                                                          // The dialog can be destroyed while the deletion is
                                                                          // awaited, so `this` can't be relied on afterwards;
                                                                          // the guard lives in the coroutine's frame and turns
                                                                          // null instead.
                                                                          QPointer<ManualAppEditDialog> self(this);
                                                                          auto deleting = onDelete_();
                                                                          const bool deleted =
                                                                              co_await std::move(deleting);
                                                                          // A false answer leaves the dialog open with its
                                                                          // edits.
                                                                          if (deleted && self) self->closeWith();
                                                                      },
                                                                      .style = ButtonStyles::DANGER(),
                                                                      .text = loc(u"delete"_s, u"global"_s).toUpper(),
                                                                      .height = 36})
                                                : nullptr,
                           .id = u"app_manual_edit_dialog"_s},
                          parent),
      app_(app.value_or(ManualApp{})),
      platform_(platform),
      onDelete_(std::move(onDelete)),
      isDuplicate_(std::move(isDuplicate)),
      content_(content) {
    setObjectName(u"app_manual_edit_dialog"_s);
    // Needs `app_` already initialized, since the fields take their initial values from it.
    build(content);
}

// Only the name and identifier of `app_` are written by the fields; whatever else the application
// holds goes back as it came in.
void ManualAppEditDialog::build(QWidget* content) {
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->addSpacing(10);
    // An absent name is shown as empty text, yet stays absent in `app_` until a change is
    // reported.
    auto* name = new InputField(
        {.id = kLocPage + u"::manual_app_name"_s,
         .label = loc(u"manual_app_name"_s),
         .tooltip = loc(u"manual_app_name_tooltip"_s),
         .initialValue = app_.name.value_or(QString()),
         // Cleared, the name is an empty text, not an absent one.
         .onChanged = [this](const QString& text) { app_.name = text; },
         .validator =
             [this](const std::optional<QString>& value) { return nameError(platform_, value.value_or(QString())); },
         .maxLength = kMaxFieldLength},
        content);
    column->addWidget(name);
    // The validator reads `app_` at each check, so the duplicate test sees the name as it is at
    // that moment.
    auto* identifier =
        new InputField({.id = kLocPage + u"::manual_app_identifier"_s,
                        .label = loc(u"manual_app_identifier"_s),
                        .tooltip = loc(u"manual_app_identifier_tooltip"_s),
                        .initialValue = app_.identifier,
                        // Kept as typed: the caller compares it trimmed, the host by name only.
                        .onChanged = [this](const QString& text) { app_.identifier = text; },
                        .validator =
                            [this](const std::optional<QString>& value) {
                                return identifierError(platform_, app_, value.value_or(QString()), isDuplicate_);
                            },
                        .maxLength = kMaxFieldLength},
                       content);
    column->addWidget(identifier);
    column->addStretch(1);
    setFirstField(name);
}

// The whole text must equal an entry, ignoring case and the spaces around the input: " Foo " is
// checked as "foo" and matches an entry "FOO", but "foo bar" does not.
std::optional<QString> ManualAppEditDialog::validateAppNameExceptions(PlatformEnum platform, const QString& text) {
    const auto exceptions = manualAppExceptionsOf(platform);
    if (!exceptions) return std::nullopt;
    const QString checked = text.trimmed().toLower();
    for (const QString& entry : LocKey(u"global"_s, exceptions->listKey).array())
        if (entry.toLower() == checked) return exceptions->message;
    return std::nullopt;
}

// The name is optional, so a blank one passes before the exception list is looked at.
std::optional<QString> ManualAppEditDialog::nameError(PlatformEnum platform, const QString& text) {
    if (text.trimmed().isEmpty()) return std::nullopt;
    return validateAppNameExceptions(platform, text);
}

// The first failing check decides the message: duplicate, then empty, then exception. A blank
// identifier that the caller's test calls a duplicate is therefore reported as a duplicate. An
// unset `isDuplicate` skips that test.
std::optional<QString> ManualAppEditDialog::identifierError(PlatformEnum platform, const ManualApp& workingCopy,
                                                            const QString& text, const DuplicateTest& isDuplicate) {
    // The test gets a copy with the trimmed identifier, so " abc " is compared as "abc" while the
    // working copy keeps its spaces.
    if (isDuplicate && isDuplicate(workingCopy.copyWith({.identifier = text.trimmed()})))
        return loc(u"manual_app_identifier_duplicate_error"_s);
    if (text.trimmed().isEmpty()) return loc(u"manual_app_identifier_empty_error"_s);
    return validateAppNameExceptions(platform, text);
}

// Hands over `app_` as typed, untrimmed. No member is used after closing.
QCoro::Task<bool> ManualAppEditDialog::save() {
    closeWith(QVariant::fromValue(app_));
    co_return true;
}

// Answers the edited application after a save and nullopt otherwise. Deletion passes no
// application to the close, so a caller that must tell it from a dismissal has to note it in its
// own `onDelete`.
QCoro::Task<std::optional<ManualApp>> ManualAppEditDialog::open(QWidget* from, std::optional<ManualApp> app,
                                                                PlatformEnum platform, DeleteAction onDelete,
                                                                DuplicateTest isDuplicate) {
    auto* dialog = new ManualAppEditDialog(std::move(app), platform, std::move(onDelete), std::move(isDuplicate));
    auto showing = PopupStack::showInPopup(from, dialog);
    const BlurredPopup::Result result = co_await std::move(showing);
    std::optional<ManualApp> answer;
    // Checks both that there is a result and that it holds a `ManualApp`, since the popup's result
    // is an untyped variant.
    if (result && result->canConvert<ManualApp>()) answer = result->value<ManualApp>();
    co_return answer;
}
