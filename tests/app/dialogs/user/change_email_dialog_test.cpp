/*
 * Opens ChangeEmailDialog in a modal bottom sheet, types into it, presses Save and checks which
 * message, lookup or invitation follows. The fixture supplies the dialog's service calls as
 * coroutines that record their arguments and answer from the fixture's flags, so a test sets those
 * flags before it presses Save. open() must run before the lookup helpers, because they search
 * under the dialog pointer it stores. When the sheet ends, the coroutine started by open() stores
 * the result and then raises the closed flag that tests wait on. The parameterized table covers
 * the outcome of one Save, and the single tests cover the two forms, closing while busy, clearing
 * messages and password visibility.
 */
#include "app/dialogs/user/change_email_dialog.h"

#include "app/utils/loc_key.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/overlay/blurred_popup.h"
#include "tests/app/ui/mobile_modes/mode_time_test_support.h"
#include "tests/support/hand_gate.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The field whose editor carries the test id `id`.
InputField* changeEmailTestField(QWidget* root, const QString& id) {
    // The id sits on an inner widget, so the search finds that widget first and then climbs its
    // parents until one is an InputField. The widget itself is tried first. The result is null
    // when nothing under root has the id, or when no widget on the way up is an InputField.
    for (QWidget* widget = root->findChild<QWidget*>(id); widget; widget = widget->parentWidget())
        if (auto* field = dynamic_cast<InputField*>(widget)) return field;
    return nullptr;
}

// Kept as a char16_t array so that it can be constexpr; each use builds a QString from it.
constexpr char16_t kChangeEmailTestUser[] = u"u-kim";

// One recorded call of inviteEmailLogin. The defaulted comparison lets a test check all three
// arguments in one EXPECT_EQ.
struct ChangeEmailInvite {
    QString userId;
    QString email;
    QString password;
    friend bool operator==(const ChangeEmailInvite&, const ChangeEmailInvite&) = default;
};

// The lambdas from dependencies() hold a pointer to this fixture and read its flags at the moment
// they run. A flag changed after open() but before Save therefore still takes effect.
class ChangeEmailDialogTest : public mode_time_test::ModeTimeScreenTest {
protected:
    // The results depend only on the address and on the fixture's flags. After a suspension a
    // lambda coroutine still reaches `this` through its closure object, so both the closure and
    // the fixture have to outlive a pending call.
    ChangeEmailDialog::Dependencies dependencies() {
        return {
            .isEmailAlreadyUsed = [this](QString email, QString userId) -> QCoro::Task<platform::Expected<bool>> {
                // Recorded before the failure branch, so a lookup that fails still counts as made.
                // The CheckFailed case relies on this: it expects checked to be true together with
                // an error.
                checked.push_back(email);
                EXPECT_EQ(userId, QString::fromUtf16(kChangeEmailTestUser));
                // The failure wins over the comparison below, whatever address was asked for.
                if (checkFails) co_return platform::Error{u"unavailable"_s, u"down"_s};
                co_return email == u"taken@family.test";
            },
            .validateEmail = [](QString email) -> QCoro::Task<bool> {
                co_return !email.endsWith(u"@throwaway.test"_s);
            },
            .inviteEmailLogin = [this](QString userId, QString email,
                                       QString password) -> QCoro::Task<platform::Expected<void>> {
                // Recorded before the wait on the gate, so a test can see that the call has
                // arrived while its answer is still held back.
                invites.push_back({userId, email, password});
                // Suspends here until the test calls gate.open(), which keeps the dialog in its
                // saving state for as long as the test needs.
                if (holdInvite) co_await gate.wait();
                // Read after the gate, so a refusal takes effect even if it is set while the call
                // is held.
                if (inviteRefusal) co_return *inviteRefusal;
                co_return platform::Expected<void>();
            },
        };
    }
    // Without a current address the dialog shows its adding form, with one its changing form. The
    // return value is the dialog found on screen, and the tests assert that it is not null before
    // they go on.
    ChangeEmailDialog* open(std::optional<QString> current) {
        auto* made =
            new ChangeEmailDialog(dependencies(), std::move(current), QString::fromUtf16(kChangeEmailTestUser));
        // The lambda captures nothing and takes its pointers as parameters, because parameters are
        // copied into the coroutine frame. Captures would live in the temporary lambda object,
        // which is gone after this statement, while the coroutine is still waiting for the sheet
        // to close. A QCoro task starts at once and runs on after its Task object is destroyed, so
        // dropping `running` does not end it.
        auto running = [](ChangeEmailDialogTest* self, ChangeEmailDialog* shown) -> QCoro::Task<void> {
            auto showing = PopupStack::showInModalBottomSheet(&self->page(), shown);
            // The result is stored before closed is set, so a test that has seen closed can read
            // the result.
            self->result = co_await std::move(showing);
            self->closed = true;
        }(this, made);
        (void)running;
        // The helpers work on the pointer found here, not on `made`.
        dialog = openLayer<ChangeEmailDialog>();
        return dialog;
    }
    InputField* field(const QString& id) { return changeEmailTestField(dialog, id); }
    // ASSERT_NE leaves only this helper, not the calling test. A missing field is still reported
    // as a failure, with its id in the message.
    void fill(const QString& id, const QString& text) {
        InputField* target = field(id);
        ASSERT_NE(target, nullptr) << id.toStdString();
        target->setText(text);
    }
    // The address field has a different id in each form, so `adding` must match how open() was
    // called. The two password fields keep the same ids in both forms.
    void fillForm(const QString& email, const QString& password, const QString& confirm, bool adding = true) {
        fill(adding ? u"page_group_view::email_field_name"_s : u"page_group_view::new_email_address"_s, email);
        fill(u"page_login::hint_password_text"_s, password);
        fill(u"page_login::hint_confirm_password_text"_s, confirm);
    }
    // Several widgets may carry the same id, so this returns the first one that is visible. Null
    // means that none is on screen, which the tests use to check that a control is hidden. A
    // widget inside a hidden parent also counts as not visible.
    QWidget* shown(const QString& id) {
        for (QWidget* widget : dialog->findChildren<QWidget*>(id))
            if (widget->isVisible()) return widget;
        return nullptr;
    }
    // Draining events gives the work started by the click a chance to run, but does not promise
    // that saving has finished. Callers wait for the state they need afterwards.
    void pressSave() {
        QWidget* save = shown(u"global::save"_s);
        ASSERT_NE(save, nullptr);
        click(*save);
        testing_support::drainEvents();
    }

    ChangeEmailDialog* dialog = nullptr;
    // Only ever set to true by the coroutine in open(); a test that opens a second dialog resets
    // it itself.
    bool closed = false;
    // Stays empty when the dialog is cancelled. After a successful save it holds the confirmation
    // text.
    BlurredPopup::Result result;
    // The addresses looked up, in call order, including those whose lookup failed.
    std::vector<QString> checked;
    std::vector<ChangeEmailInvite> invites;
    bool checkFails = false;
    bool holdInvite = false;
    // When set, inviteEmailLogin answers with this error instead of success.
    std::optional<platform::Error> inviteRefusal;
    testing_support::HandGate gate;
};

// What Save does with what was typed: the message under which field, or the invitation.
struct ChangeEmailCase {
    // Becomes the last part of the test's name, so GoogleTest needs it to be unique in the table
    // and made of letters, digits or underscores.
    const char* name;
    // Empty opens the adding form; an address opens the changing form.
    std::optional<QString> current;
    QString email;
    QString password;
    QString confirm;
    bool checkFails = false;
    std::optional<platform::Error> refusal = std::nullopt;
    QString errorField = {};  // the field that shows `error`; empty: the dialog closes
    QString error = {};       // "page::key" of the message
    bool checked = false;     // whether the address was looked up
    // Whether inviteEmailLogin was reached, even if it then refused.
    bool invited = false;
};

// GoogleTest finds this overload by argument lookup and prints the case's name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const ChangeEmailCase& c, std::ostream* os) { *os << c.name; }

// "page::key" as the text it names.
QString changeEmailMessage(const QString& pageAndKey) {
    // Splits at the first separator: "page_user::email_check_failed" gives the page "page_user"
    // and the key "email_check_failed". The second call has no end index, so it would keep any
    // later "::" in the key.
    return locText(pageAndKey.section(u"::"_s, 0, 0), pageAndKey.section(u"::"_s, 1));
}

// WithParamInterface adds GetParam() to the existing fixture, so the table cases share its helpers
// and fakes.
class ChangeEmailCases : public ChangeEmailDialogTest, public testing::WithParamInterface<ChangeEmailCase> {};

// One body serves both outcomes: an empty errorField means that the dialog must close with the
// confirmation text, any other value names the field that must show the message.
TEST_P(ChangeEmailCases, SaveChecksInOrderAndInvitesOnlyAValidFreeAddress) {
    const ChangeEmailCase& c = GetParam();
    checkFails = c.checkFails;
    inviteRefusal = c.refusal;
    ASSERT_NE(open(c.current), nullptr);
    // A case without a current address uses the adding form, so the same condition picks the id of
    // the address field.
    fillForm(c.email, c.password, c.confirm, !c.current);
    pressSave();
    // Either ending stops the wait: the sheet has closed, or saving has stopped with the dialog
    // still open. Testing closed first keeps the condition from touching the dialog once the sheet
    // has gone.
    testing_support::processEventsUntil([&] { return closed || !dialog->isSaving(); });
    // Both lists are checked before the branch, so a failing case also proves that no later step
    // ran. WeakPassword, for instance, expects neither a lookup nor an invitation.
    EXPECT_EQ(!checked.empty(), c.checked);
    EXPECT_EQ(!invites.empty(), c.invited);
    if (c.errorField.isEmpty()) {
        // Saving may stop a moment before the coroutine in open() sets closed, so the success path
        // waits for closed itself.
        ASSERT_TRUE(waitUntil([&] { return closed; }));
        ASSERT_TRUE(result && result->typeId() == QMetaType::QString);
        EXPECT_EQ(
            result->toString(),
            locText(u"page_group_view"_s, u"email_invitation_sent_message"_s).replace(u"{}"_s, u"kim@family.test"_s));
        // Surrounding blanks are not part of the address or the password.
        ASSERT_EQ(invites.size(), 1u);
        EXPECT_EQ(invites[0], (ChangeEmailInvite{QString::fromUtf16(kChangeEmailTestUser), u"kim@family.test"_s,
                                                 u"Secret-pass1"_s}));
        return;
    }
    EXPECT_FALSE(closed);
    EXPECT_FALSE(dialog->isSaving());
    InputField* target = field(c.errorField);
    ASSERT_NE(target, nullptr);
    const auto shownError = target->shownError();
    ASSERT_TRUE(shownError) << c.errorField.toStdString();
    // A case may leave the text out, as WeakPassword does; then it is enough that the field shows
    // some message.
    if (!c.error.isEmpty()) EXPECT_EQ(*shownError, changeEmailMessage(c.error));
    // After a failed save the ways out must be back: the close control is visible again and Cancel
    // is enabled.
    EXPECT_TRUE(shown(u"change_email_close_overlay"_s));
    EXPECT_TRUE(shown(u"global::cancel"_s)->isEnabled());
}

// The failing cases all run in the adding form, so this id serves for each error at the address.
const QString kChangeEmailAddField = u"page_group_view::email_field_name"_s;
// Accepted by the dialog's password rule, unlike "secret" in the WeakPassword case.
const QString kChangeEmailPassword = u"Secret-pass1"_s;

// The rows follow the progress of a save. The first four stop at the form, with no lookup; the
// next three stop after the lookup; the last three reach the invitation. Fields left out keep
// their defaults, so a row without `.checked` states that no lookup may happen. Designated
// initializers must keep the order in which the struct declares its fields.
INSTANTIATE_TEST_SUITE_P(Cases, ChangeEmailCases,
                         testing::Values(ChangeEmailCase{.name = "BlankAddress",
                                                         .email = u"   "_s,
                                                         .password = kChangeEmailPassword,
                                                         .confirm = kChangeEmailPassword,
                                                         .errorField = kChangeEmailAddField,
                                                         .error = u"app_constants::error_message_email_empty"_s},
                                         ChangeEmailCase{.name = "NotAnAddress",
                                                         .email = u"kim@"_s,
                                                         .password = kChangeEmailPassword,
                                                         .confirm = kChangeEmailPassword,
                                                         .errorField = kChangeEmailAddField,
                                                         .error = u"app_constants::error_message_email"_s},
                                         ChangeEmailCase{.name = "WeakPassword",
                                                         .email = u"kim@family.test"_s,
                                                         .password = u"secret"_s,
                                                         .confirm = u"secret"_s,
                                                         .errorField = u"page_login::hint_password_text"_s},
                                         ChangeEmailCase{.name = "ConfirmationDiffers",
                                                         .email = u"kim@family.test"_s,
                                                         .password = kChangeEmailPassword,
                                                         .confirm = u"Secret-pass2"_s,
                                                         .errorField = u"page_login::hint_confirm_password_text"_s,
                                                         .error = u"app_constants::error_message_password_not_match"_s},
                                         ChangeEmailCase{.name = "AddressInUse",
                                                         .email = u"taken@family.test"_s,
                                                         .password = kChangeEmailPassword,
                                                         .confirm = kChangeEmailPassword,
                                                         .errorField = kChangeEmailAddField,
                                                         .error = u"app_constants::error_message_email_already_use"_s,
                                                         .checked = true},
                                         ChangeEmailCase{.name = "DisposableDomain",
                                                         .email = u"kim@throwaway.test"_s,
                                                         .password = kChangeEmailPassword,
                                                         .confirm = kChangeEmailPassword,
                                                         .errorField = kChangeEmailAddField,
                                                         .error = u"page_user::email_not_able_receive_emails_warning"_s,
                                                         .checked = true},
                                         // A check that could not be made never reads as a free address.
                                         ChangeEmailCase{.name = "CheckFailed",
                                                         .email = u"kim@family.test"_s,
                                                         .password = kChangeEmailPassword,
                                                         .confirm = kChangeEmailPassword,
                                                         .checkFails = true,
                                                         .errorField = kChangeEmailAddField,
                                                         .error = u"page_user::email_check_failed"_s,
                                                         .checked = true},
                                         // The service's refusal is shown as one; the dialog stays for another try.
                                         ChangeEmailCase{.name = "InvitationRefused",
                                                         .email = u"kim@family.test"_s,
                                                         .password = kChangeEmailPassword,
                                                         .confirm = kChangeEmailPassword,
                                                         .refusal = platform::Error{u"already-exists"_s, u"taken"_s},
                                                         .errorField = kChangeEmailAddField,
                                                         .error = u"app_constants::error_message_email_already_use"_s,
                                                         .checked = true,
                                                         .invited = true},
                                         ChangeEmailCase{.name = "AddSavesTrimmed",
                                                         .email = u"  kim@family.test "_s,
                                                         .password = u" Secret-pass1  "_s,
                                                         .confirm = u" Secret-pass1  "_s,
                                                         .checked = true,
                                                         .invited = true},
                                         ChangeEmailCase{.name = "ChangeSaves",
                                                         .current = u"old@family.test"_s,
                                                         .email = u"kim@family.test"_s,
                                                         .password = kChangeEmailPassword,
                                                         .confirm = kChangeEmailPassword,
                                                         .checked = true,
                                                         .invited = true}),
                         [](const testing::TestParamInfo<ChangeEmailCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ChangeEmailDialogTest, AddingAndChangingDifferInTitleCurrentAddressAndLabel) {
    ASSERT_NE(open(std::nullopt), nullptr);
    EXPECT_EQ(dialog->accessibleName(), locText(u"page_group_view"_s, u"add_email"_s));
    EXPECT_FALSE(field(u"page_group_view::current_email_address"_s));
    EXPECT_TRUE(field(u"page_group_view::email_field_name"_s));
    click(*shown(u"global::cancel"_s));
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    // Cancelling closes the sheet without a result, which is how a caller can tell it from a saved
    // invitation.
    EXPECT_FALSE(result);

    // Still true from the first dialog, and open() does not reset it.
    closed = false;
    ASSERT_NE(open(u"old@family.test"_s), nullptr);
    EXPECT_EQ(dialog->accessibleName(), locText(u"page_group_view"_s, u"change_email"_s));
    InputField* current = field(u"page_group_view::current_email_address"_s);
    ASSERT_TRUE(current);
    EXPECT_TRUE(current->isReadOnly());
    EXPECT_EQ(current->text(), u"old@family.test"_s);
    EXPECT_TRUE(field(u"page_group_view::new_email_address"_s));
}

// Holds the invitation at the gate and tries cancel(), Escape and a second Save in turn. The
// dialog must survive all of them and send one invitation in total.
TEST_F(ChangeEmailDialogTest, WhileSavingNothingClosesTheDialog) {
    holdInvite = true;
    ASSERT_NE(open(std::nullopt), nullptr);
    fillForm(u"kim@family.test"_s, kChangeEmailPassword, kChangeEmailPassword);
    pressSave();
    // Once the call is recorded, the fake is waiting at the gate, so the checks below see the
    // dialog in the middle of a save.
    ASSERT_TRUE(waitUntil([&] { return !invites.empty(); }));
    EXPECT_TRUE(dialog->isSaving());
    EXPECT_FALSE(shown(u"change_email_close_overlay"_s));
    EXPECT_FALSE(shown(u"global::cancel"_s)->isEnabled());
    dialog->cancel();
    QTest::keyClick(dialog, Qt::Key_Escape);
    pressSave();  // a second press sends nothing more
    testing_support::drainEvents();
    EXPECT_FALSE(closed);
    EXPECT_EQ(invites.size(), 1u);
    // Lets the held call answer with success, after which the dialog closes by itself with a
    // result.
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    EXPECT_TRUE(result);
}

TEST_F(ChangeEmailDialogTest, TypingInAnyFieldClearsTheAddressMessage) {
    ASSERT_NE(open(std::nullopt), nullptr);
    // The three rounds share one dialog, so each must first bring the message back before it can
    // test that typing clears it.
    for (const QString& id : {u"page_group_view::email_field_name"_s, u"page_login::hint_password_text"_s,
                              u"page_login::hint_confirm_password_text"_s}) {
        SCOPED_TRACE(id.toStdString());
        // Without this the wait below could be satisfied by the address recorded in the previous
        // round.
        checked.clear();
        fillForm(u"taken@family.test"_s, kChangeEmailPassword, kChangeEmailPassword);
        pressSave();
        ASSERT_TRUE(waitUntil([&] { return !checked.empty() && !dialog->isSaving(); }));
        ASSERT_TRUE(dialog->emailError());
        QLineEdit* editor = field(id)->lineEdit();
        ASSERT_TRUE(editor);
        editor->setFocus();
        // Sends a key event to the inner editor, so the change arrives as typing and not through
        // setText().
        QTest::keyClick(editor, Qt::Key_X);
        testing_support::drainEvents();
        EXPECT_FALSE(dialog->emailError());
        // The message must leave the address field even when the key went into one of the password
        // fields.
        EXPECT_FALSE(field(u"page_group_view::email_field_name"_s)->shownError());
    }
}

TEST_F(ChangeEmailDialogTest, TheEyeShowsAndHidesBothPasswords) {
    ASSERT_NE(open(std::nullopt), nullptr);
    QLineEdit* password = field(u"page_login::hint_password_text"_s)->lineEdit();
    QLineEdit* confirm = field(u"page_login::hint_confirm_password_text"_s)->lineEdit();
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(confirm->echoMode(), QLineEdit::Password);
    // Only the eye at the confirmation field is pressed, yet both editors must change, since they
    // share one visibility state.
    click(*dialog->findChild<QWidget*>(u"page_login::hint_confirm_password_text::eye"_s));
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(confirm->echoMode(), QLineEdit::Normal);
    EXPECT_FALSE(dialog->passwordsObscured());
}

}  // namespace
