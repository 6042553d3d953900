#include "app/dialogs/user/change_email_dialog.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/theme/kit_colors.h"
#include "tests/gallery/gallery_registry.h"

#include <QVBoxLayout>

#include <coroutine>

using namespace Qt::StringLiterals;

namespace {

// The field whose editor carries the test id `id`.
InputField* changeEmailGalleryField(QWidget* root, const QString& id) {
    // Starts at the widget with that object name and climbs through its parents to the nearest
    // InputField. The result is null when no such widget or field exists, and the callers below
    // use it unchecked, so the ids must match the dialog's.
    for (QWidget* widget = root->findChild<QWidget*>(id); widget; widget = widget->parentWidget())
        if (auto* field = dynamic_cast<InputField*>(widget)) return field;
    return nullptr;
}

// A check that never answers, so the dialog stays in its saving state.
struct ChangeEmailGalleryNoAnswer {
    bool await_ready() const { return false; }
    // The handle is dropped, so nothing can resume the waiting coroutine.
    void await_suspend(std::coroutine_handle<>) const {}
    void await_resume() const {}
};

ChangeEmailDialog::Dependencies changeEmailGalleryDependencies(bool answers) {
    return {
        .isEmailAlreadyUsed = [answers](QString email, QString) -> QCoro::Task<platform::Expected<bool>> {
            if (!answers) co_await ChangeEmailGalleryNoAnswer{};
            co_return email == u"taken@family.test";
        },
        .validateEmail = [](QString) -> QCoro::Task<bool> { co_return true; },
        .inviteEmailLogin = [](QString, QString, QString) -> QCoro::Task<platform::Expected<void>> {
            co_return platform::Expected<void>();
        },
    };
}

QWidget* changeEmailGalleryDialog(std::optional<QString> current, const QString& typed, bool answers = true) {
    auto* dialog = new ChangeEmailDialog(changeEmailGalleryDependencies(answers), current, u"u-kim"_s);
    // An empty text means an untouched form that is not saved.
    if (!typed.isEmpty()) {
        // The address field has a different id when there is a current address to replace.
        const QString emailId =
            current ? u"page_group_view::new_email_address"_s : u"page_group_view::email_field_name"_s;
        changeEmailGalleryField(dialog, emailId)->setText(typed);
        // Both password fields get the same text, so a mismatch does not hide the state being
        // shown.
        changeEmailGalleryField(dialog, u"page_login::hint_password_text"_s)->setText(u"Secret-pass1"_s);
        changeEmailGalleryField(dialog, u"page_login::hint_confirm_password_text"_s)->setText(u"Secret-pass1"_s);
        dialog->save();
    }
    return gallery::surfaceFrame(dialog, QSize(460, current ? 560 : 480));
}

QWidget* buildChangeEmailGalleryPage() {
    return gallery::page({gallery::section(
        u"Change e-mail"_s, {{u"add"_s, changeEmailGalleryDialog(std::nullopt, QString())},
                             {u"change"_s, changeEmailGalleryDialog(u"kim@family.test"_s, QString())},
                             {u"error"_s, changeEmailGalleryDialog(u"kim@family.test"_s, u"taken@family.test"_s)},
                             {u"saving"_s, changeEmailGalleryDialog(std::nullopt, u"kim@school.test"_s, false)}})});
}

}  // namespace

KESTROVA_GALLERY_PAGE(change_email_dialog, buildChangeEmailGalleryPage)
