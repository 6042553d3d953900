/*
 * Tests the password reset dialog against fake coroutines in place of the account service. The
 * dialog first looks up its code: a good one brings up the two password fields, a refused one
 * closes it with a toast. Save then checks the passwords and calls the reset. The fixture records
 * the codes and resets it is asked for, so the tests can tell a request that failed from one that
 * was never sent.
 */
#include "app/dialogs/reset_password_dialog.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/overlay/top_styled_toast.h"
#include "platform/core/callback_awaiter.h"
#include "tests/app/widget/dialogs/dialog_test_window.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>

#include <QDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The fields are found under the keys of their hint texts, and the name of the eye action is built
// from the same key.
const QString kResetPasswordField = u"page_login::hint_password_text"_s;
const QString kResetConfirmField = u"page_login::hint_confirm_password_text"_s;

class ResetPasswordDialogTest : public DialogTestWindow {
protected:
    // The callbacks write into the fixture's members through this, so the fixture must outlive the
    // dialog.
    MobileResetPasswordDialog::Dependencies dependencies() {
        return {.getResetEmail = [this](QString code) -> QCoro::Task<platform::Expected<QString>> {
                    // Nothing is awaited in these bodies, so a call has already finished when it
                    // returns its task. The tests still have to turn the event loop for the dialog
                    // to take up the answer.
                    codes.push_back(code);
                    if (code == u"good"_s) co_return u"ann@example.org"_s;
                    co_return platform::Error{u"invalid-action-code"_s, u"The code has expired."_s};
                },
                .resetPassword = [this](QString password, QString code) -> QCoro::Task<platform::Expected<bool>> {
                    // Recorded before the failure is decided, so a refused reset counts as an
                    // attempt too.
                    resets.push_back({password, code});
                    if (failReset) co_return platform::Error{u"expired"_s, u"The code has expired."_s};
                    co_return true;
                }};
    }
    // Casting to a reference throws when the widget is not a line edit, so a wrong id ends the
    // test instead of giving a null pointer.
    QLineEdit& field(const QString& id) { return dynamic_cast<QLineEdit&>(get(id)); }
    int toasts() { return static_cast<int>(window().toastOverlay()->findChildren<DismissibleToast*>().size()); }

    std::vector<QString> codes;
    std::vector<std::pair<QString, QString>> resets;
    // Read at the time of the reset, not when the dependencies are built.
    bool failReset = false;
};

TEST_F(ResetPasswordDialogTest, AValidCodeShowsTheAccountAndSetsMatchingPasswords) {
    auto* dialog = new MobileResetPasswordDialog(dependencies(), u"good"_s);
    auto answer = open(dialog);
    // The fields can be used only after the code was looked up, so wait for that before typing.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return dialog->initialized(); }));
    EXPECT_EQ(codes, std::vector<QString>{u"good"_s});
    EXPECT_EQ(dynamic_cast<QLabel&>(get(u"tid_reset_password_email"_s)).text(), u"for ann@example.org"_s);
    EXPECT_EQ(QApplication::focusWidget(), &field(kResetPasswordField));
    QWidget& save = get(u"tid_dialog_submit"_s);
    EXPECT_EQ(find(u"tid_dialog_cancel"_s), nullptr);
    QTest::keyClicks(&field(kResetPasswordField), u"Secret123"_s);
    // Differs from the first password in its last character alone. One Backspace and a 3 then make
    // the two equal, which enables Save.
    QTest::keyClicks(&field(kResetConfirmField), u"Secret124"_s);
    EXPECT_FALSE(save.isEnabled());
    QTest::keyClick(&field(kResetConfirmField), Qt::Key_Backspace);
    QTest::keyClicks(&field(kResetConfirmField), u"3"_s);
    EXPECT_TRUE(save.isEnabled());
    ASSERT_TRUE(QDir().mkpath(QStringLiteral(KESTROVA_SCREENSHOT_DIR)));  // no other test need have run before
    EXPECT_TRUE(window().grab().save(QStringLiteral(KESTROVA_SCREENSHOT_DIR "/reset_password_dialog.png")));
    click(save);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return answer->has_value(); }));
    ASSERT_EQ(resets.size(), 1u);
    // The code the dialog was opened with must be sent along with the new password.
    EXPECT_EQ(resets.front(), std::pair(u"Secret123"_s, u"good"_s));
    EXPECT_EQ(toasts(), 1);
}

TEST_F(ResetPasswordDialogTest, ARefusedCodeShowsWhyAndCloses) {
    bool closed = false;
    auto* dialog = new MobileResetPasswordDialog(dependencies(), std::nullopt);
    // Connected before the dialog is opened, so that an early close is not missed.
    QObject::connect(dialog, &MobileResetPasswordDialog::closed, [&closed] { closed = true; });
    // The spinner until the code was looked up.
    EXPECT_NE(dialog->findChild<QWidget*>(u"tid_reset_password_loading"_s), nullptr);
    auto answer = open(dialog);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return answer->has_value(); }));
    // A missing code is not skipped: it is looked up as an empty string, which the fake refuses
    // like an unknown one.
    EXPECT_EQ(codes, std::vector<QString>{QString()});
    EXPECT_TRUE(closed);
    EXPECT_EQ(toasts(), 1);
}

TEST_F(ResetPasswordDialogTest, WeakOrFailedPasswordsKeepItOpenAndTheEyeShowsBoth) {
    failReset = true;
    auto* dialog = new MobileResetPasswordDialog(dependencies(), u"good"_s);
    auto answer = open(dialog);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return dialog->initialized(); }));
    EXPECT_EQ(field(kResetPasswordField).echoMode(), QLineEdit::Password);
    // Only the eye of the confirm field is triggered, yet both fields must change their echo mode.
    QAction* eye = field(kResetConfirmField).findChild<QAction*>(kResetConfirmField + u"::eye"_s);
    ASSERT_NE(eye, nullptr);
    eye->trigger();
    EXPECT_EQ(field(kResetPasswordField).echoMode(), QLineEdit::Normal);
    EXPECT_EQ(field(kResetConfirmField).echoMode(), QLineEdit::Normal);

    // Too weak: the field says why and nothing is sent.
    QTest::keyClicks(&field(kResetPasswordField), u"short"_s);
    // The same text goes into both fields, because differing passwords would disable Save and the
    // strength check would not be reached.
    QTest::keyClicks(&field(kResetConfirmField), u"short"_s);
    click(get(u"tid_dialog_submit"_s));
    EXPECT_TRUE(resets.empty());
    EXPECT_TRUE(get(u"tid_reset_password_error"_s).isVisible());

    // The reset fails: the dialog stays, with no toast, and Save can be pressed again.
    for (const QString& id : {kResetPasswordField, kResetConfirmField}) {
        // Typing adds to what is there, so without clearing, the field would hold
        // "shortSecret123".
        field(id).selectAll();
        QTest::keyClick(&field(id), Qt::Key_Backspace);
    }
    QTest::keyClicks(&field(kResetPasswordField), u"Secret123"_s);
    QTest::keyClicks(&field(kResetConfirmField), u"Secret123"_s);
    click(get(u"tid_dialog_submit"_s));
    // The button is busy while the reset runs. Waiting for it to be free again gives the failure
    // time to arrive before the checks.
    ASSERT_TRUE(testing_support::processEventsUntil(
        [&] { return !dynamic_cast<ProgressButton&>(get(u"tid_dialog_submit"_s)).isBusy(); }));
    // The one attempt is the strong password; the weak one was stopped before it was sent.
    EXPECT_EQ(resets.size(), 1u);
    EXPECT_FALSE(answer->has_value());
    EXPECT_EQ(toasts(), 0);
}

}  // namespace
