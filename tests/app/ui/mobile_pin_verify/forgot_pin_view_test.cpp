/*
 * Checks the view that has a code mailed to a parent and then verifies what is typed. The fixture
 * runs the server's functions against the test back end and lets their mails leave through an SMTP
 * sink, so a code travels from the server to the sink, is read out of the mail there and is typed
 * into the view. Each verdict of a view is appended to `results`. Time moves only by hand and in
 * two places: advance() shifts the test's clock, tick() the countdown a view shows.
 */
#include "app/ui/mobile_pin_verify/forgot_pin_view.h"
#include "app/main/globals_provider.h"
#include "app/root/screen_routes.h"
#include "app/services/global_data_holder.h"
#include "app/widget/buttons/progress_button.h"
#include "platform/auth/auth_client.h"
#include "platform/auth/auth_store.h"
#include "platform/firestore/firestore.h"
#include "server/mail/mail_delivery.h"
#include "server/server.h"
#include "tests/support/account_sign_in.h"
#include "tests/support/app_test.h"
#include "tests/support/cheap_auth_options.h"
#include "tests/support/smtp_sink.h"
#include "tests/support/test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The same address is used for the account, the view and the stored send times, so mails and
// records can be found by it.
const QString kForgotPinEmail = u"parent@family.test"_s;

// A parent of "fam" signed in over a back end that runs the service's functions, so
// the codes are chosen, mailed and checked by the back end itself; its mails leave
// through a relay on loopback.
class ForgotPinTest : public testing_support::AppTest {
protected:
    // The sink must be listening before startFunctions runs, because its port is handed to the
    // back end there.
    void SetUp() override {
        ASSERT_TRUE(sink_.isListening());
        backend().setAuthOptions(testing_support::cheapAuthOptions());
        AppTest::SetUp();
        startFunctions();
    }
    // The views go first, so none is still open when the functions behind it are taken down.
    void TearDown() override {
        views_.clear();
        stopFunctions();
    }

    // Builds what the back end needs before it mails a code: a signed-in user, the user's record
    // and an account that lists the user as a manager. A test that wants a mail calls this before
    // it opens a view.
    void signInParent() {
        const auto uid = testing_support::signInToAccount(backend(), kForgotPinEmail, u"fam"_s);
        ASSERT_TRUE(uid);
        ASSERT_TRUE(testing_support::run(
            backend()
                .firestore()
                ->doc(u"users/"_s + *uid)
                .set({{u"name"_s, u"Parent"_s},
                      {u"email"_s, kForgotPinEmail},
                      {u"accountsMap"_s, platform::Value(platform::ValueMap{{u"fam"_s, u"ACCOUNT_MANAGER"_s}})}})));
        // The codes go to a manager's address only.
        ASSERT_TRUE(testing_support::run(backend().serverFirestore()->doc(u"accounts/fam"_s).set(
            {{u"accountManagers"_s, platform::Value(platform::ValueList{platform::Value(*uid)})}})));
        // Selects the account on the app's side; the records above exist only in the back end.
        container().globalDataHolder().accountId.add(u"fam"_s);
    }

    // The returned reference stays good until TearDown, even when more views are opened, because
    // the vector holds pointers and not the views themselves.
    ForgotPinView& open(PinViewType type) {
        views_.push_back(std::make_unique<ForgotPinView>(
            ScreenRoutes::forgotPin(container()), kForgotPinEmail,
            [this](bool verified) { results.push_back(verified); }, type));
        views_.back()->show();
        return *views_.back();
    }

    // Presses send (or resend) and waits for the answer.
    static void send(ForgotPinView& view, const QString& button) {
        // Both values are read before the click, since the answer is seen as a change. A first
        // send flips codeSent, a resend changes the seconds, for example from 0 to 120, and the
        // last one allowed sets limitReached.
        const bool before = view.codeSent();
        const qint64 count = view.resendSecondsLeft();
        view.findChild<QAbstractButton*>(button)->click();
        ASSERT_TRUE(testing_support::processEventsUntil(
            [&] { return view.codeSent() != before || view.resendSecondsLeft() != count || view.limitReached(); }));
    }

    void verify(ForgotPinView& view, const QString& typed) {
        auto* entry = view.findChild<QLineEdit*>(u"mobile_pin_verify::enter_verification_code"_s);
        // Emptying and retyping the entry also clears an earlier error, which would otherwise end
        // the wait below at once.
        entry->clear();
        QTest::keyClicks(entry, typed);
        // Counted before the click, because `results` may already hold verdicts of earlier views.
        const std::size_t before = results.size();
        view.findChild<QAbstractButton*>(u"mobile_pin_verify::verify_code"_s)->click();
        ASSERT_TRUE(testing_support::processEventsUntil([&] { return results.size() > before || view.errorText(); }));
    }

    // The mails the relay took, once the outbox is empty.
    const std::vector<testing_support::SmtpSink::Mail>& relayedMails() {
        // Needs running functions with a mail relay, as both the server and its mail delivery are
        // used without a check.
        EXPECT_TRUE(testing_support::processEventsUntil(
            [&] { return server_->outbox().mails().empty() && !server_->mailDelivery()->busy(); }));
        return sink_.mails();
    }
    // Later mails overwrite earlier ones in the loop, so this gives the newest code. The code is
    // found as four capitals standing alone between blank lines; without a match the result is
    // empty, which the tests' size checks catch.
    QString mailedCode() {
        QString body;
        for (const auto& mail : relayedMails())
            if (mail.recipients.contains(kForgotPinEmail)) body = mail.text();
        return QRegularExpression(u"\\r\\n\\r\\n([A-Z]{4})\\r\\n\\r\\n"_s).match(body).captured(1);
    }
    int mails() { return int(relayedMails().size()); }
    // The service's functions go away (a back end that does not answer them) and come back,
    // with a mail relay or without one.
    void stopFunctions() {
        // Lets a mail that is on its way finish first. Mail delivery may be null when no relay is
        // set, and the server is null after an earlier stop, so TearDown can call this again.
        if (server_ && server_->mailDelivery())
            EXPECT_TRUE(testing_support::processEventsUntil([&] { return !server_->mailDelivery()->busy(); }));
        server_.reset();
    }
    // Stop a running server first: the assignment builds the new one before it lets go of the old.
    // The relay is set before the server is built.
    void startFunctions(bool mailRelay = true) {
        backend().setMailRelay(mailRelay ? std::optional(platform::MailRelay{
                                               u"127.0.0.1"_s, sink_.port(), platform::MailRelay::Security::None,
                                               QString(), QString(), u"kestrova@family.test"_s})
                                         : std::nullopt);
        server_ = std::make_unique<server::Server>(backend());
    }
    server::Server& functions() { return *server_; }

    // One entry for each callback, in order: true after a verified code, false when the view is
    // closed without one.
    std::vector<bool> results;

private:
    // Declared before the server so that it is destroyed after it, and the relay outlives whatever
    // still sends to it.
    testing_support::SmtpSink sink_;
    std::unique_ptr<server::Server> server_;
    std::vector<std::unique_ptr<ForgotPinView>> views_;
};

TEST_F(ForgotPinTest, TheMailedCodeVerifiesOnceAndTheEmbeddedFormTakesCapitals) {
    signInParent();
    ForgotPinView& view = open(PinViewType::EMBEDDED);
    EXPECT_FALSE(view.codeSent());
    send(view, u"mobile_pin_verify::send_verification_code"_s);
    EXPECT_TRUE(view.codeSent());
    EXPECT_EQ(view.resendSecondsLeft(), 60);
    EXPECT_TRUE(view.isCounting());
    const QString code = mailedCode();
    ASSERT_EQ(code.size(), 4);
    // Typed in small letters on purpose; the entry must show the capitals and the code must still
    // pass.
    verify(view, code.toLower());
    EXPECT_EQ(view.findChild<QLineEdit*>(u"mobile_pin_verify::enter_verification_code"_s)->text(), code);
    EXPECT_EQ(results, std::vector<bool>{true});
    // The record went with the proof; the code was used up at the back end.
    ForgotPinView& again = open(PinViewType::EMBEDDED);
    EXPECT_FALSE(again.codeSent());
    send(again, u"mobile_pin_verify::send_verification_code"_s);
    const QString second = mailedCode();
    // The first code is tried after a second was mailed. Should chance make both the same, ZZZZ is
    // typed instead, because the right code would pass and the test would fail for no reason.
    verify(again, code == second ? u"ZZZZ"_s : code);
    EXPECT_EQ(again.errorText(), locText(u"mobile_pin_verify"_s, u"invalid_code"_s));
    QTest::keyClick(again.findChild<QLineEdit*>(u"mobile_pin_verify::enter_verification_code"_s), Qt::Key_Backspace);
    EXPECT_FALSE(again.errorText()) << "a change of the entry clears the error";
}

TEST_F(ForgotPinTest, WaitsGrowThenTheLimitAndAnHourLaterAllStartsAgain) {
    signInParent();
    ForgotPinView& view = open(PinViewType::POPUP);
    send(view, u"mobile_pin_verify::send_verification_code"_s);
    // One tick more than the 60 of the first wait, so the countdown has surely run out. The ticks
    // do not move the test's clock, which is why advance() follows.
    for (int i = 0; i < 61; ++i) view.tick();
    EXPECT_FALSE(view.isCounting());
    advance(61s);
    send(view, u"mobile_pin_verify::resend_code"_s);
    EXPECT_EQ(view.resendSecondsLeft(), 120);
    EXPECT_EQ(mails(), 2);

    // Reopened within the wait, the whole wait shows again.
    advance(30s);
    // Thirty seconds into the wait 90 remain, yet a newly opened view starts from 120 again.
    EXPECT_EQ(open(PinViewType::POPUP).resendSecondsLeft(), 120);
    // With the 30 seconds above this makes 121, one more than the wait of 120, so the next view
    // may send at once.
    advance(91s);
    ForgotPinView& after = open(PinViewType::POPUP);
    EXPECT_EQ(after.resendSecondsLeft(), 0);
    // The third send, after waits of 60 and 120 seconds, is the last: it still mails a code but
    // ends in the limit.
    send(after, u"mobile_pin_verify::resend_code"_s);
    EXPECT_TRUE(after.limitReached());
    EXPECT_TRUE(after.findChild<QWidget*>(u"tid_forgot_pin_limit"_s)->isVisible());
    // The code entry stays for the last code; the popup passes what is typed as it is.
    const QString code = mailedCode();
    verify(after, code);
    EXPECT_EQ(after.findChild<QLineEdit*>(u"mobile_pin_verify::enter_verification_code"_s)->maxLength(), 6);
    EXPECT_EQ(results.back(), true);

    advance(std::chrono::hours(1) + 1s);
    ForgotPinView& later = open(PinViewType::POPUP);
    EXPECT_FALSE(later.codeSent());
    EXPECT_FALSE(later.limitReached());
    // Closing reports false to the callback, so the caller hears of it even without a code.
    later.findChild<QAbstractButton*>(u"tid_close"_s)->click();
    EXPECT_EQ(results.back(), false);
}

TEST_F(ForgotPinTest, ACheckThatCouldNotRunSaysSoAndKeepsTheTypedCode) {
    signInParent();
    ForgotPinView& view = open(PinViewType::EMBEDDED);
    send(view, u"mobile_pin_verify::send_verification_code"_s);
    const QString code = mailedCode();
    ASSERT_EQ(code.size(), 4);
    // The code had to be read before this, because reading the mails needs the server.
    stopFunctions();
    verify(view, code);
    EXPECT_EQ(view.errorText(), locText(u"mobile_pin_verify"_s, u"code_not_checked"_s));
    EXPECT_NE(view.errorText(), locText(u"mobile_pin_verify"_s, u"invalid_code"_s));
    EXPECT_TRUE(view.findChild<QLabel*>(u"tid_forgot_pin_error"_s)->isVisible());
    auto* entry = view.findChild<QLineEdit*>(u"mobile_pin_verify::enter_verification_code"_s);
    EXPECT_EQ(entry->text(), code);
    // No verdict is given when the check could not run, so the callback must not have been called
    // with false either.
    EXPECT_TRUE(results.empty());

    // Back again, the same code is checked as it stands.
    startFunctions();
    auto* button = view.findChild<QAbstractButton*>(u"mobile_pin_verify::verify_code"_s);
    ASSERT_TRUE(button->isEnabled());
    // Clicked directly and not through verify(), which would type the code anew and hide a lost
    // entry.
    button->click();
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return !results.empty(); }));
    EXPECT_EQ(results, std::vector<bool>{true});
}

TEST_F(ForgotPinTest, AFailedSendStoresNothing) {
    // Nobody is signed in: the back end refuses.
    container().globalDataHolder().accountId.add(u"fam"_s);
    ForgotPinView& view = open(PinViewType::EMBEDDED);
    auto* button = view.findChild<ProgressButton*>(u"mobile_pin_verify::send_verification_code"_s);
    button->click();
    // The button is busy as soon as click() returns, so the wait below cannot pass before the send
    // has begun.
    ASSERT_TRUE(button->isBusy());
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return !button->isBusy(); }));
    // The value is nested: a missing outer one and an empty inner one both count as nothing
    // stored.
    EXPECT_FALSE(preferences().getForgotPinEmailSentTimes(kForgotPinEmail, now()).value_or(std::nullopt));
    EXPECT_FALSE(view.codeSent());
    EXPECT_EQ(mails(), 0);
}

// No mail server is set up: no code can come, so the view says that instead of asking
// for one, and nothing is written or counted.
TEST_F(ForgotPinTest, WithoutAMailServerTheViewSaysSoInsteadOfAskingForACode) {
    signInParent();
    stopFunctions();
    startFunctions(false);
    ForgotPinView& view = open(PinViewType::EMBEDDED);
    auto* button = view.findChild<ProgressButton*>(u"mobile_pin_verify::send_verification_code"_s);
    button->click();
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return !button->isBusy(); }));
    EXPECT_TRUE(view.noMailServer());
    EXPECT_FALSE(view.codeSent());
    EXPECT_EQ(view.findChild<QLabel*>(u"tid_forgot_pin_subtitle"_s)->text(),
              locText(u"mobile_pin_verify"_s, u"no_mail_server"_s));
    EXPECT_FALSE(view.findChild<QLineEdit*>(u"mobile_pin_verify::enter_verification_code"_s)->isVisible());
    EXPECT_FALSE(preferences().getForgotPinEmailSentTimes(kForgotPinEmail, now()).value_or(std::nullopt));
    // Reads the outbox itself, since mails() would wait on a mail delivery that may not exist
    // without a relay.
    EXPECT_TRUE(functions().outbox().mails().empty());
}

}  // namespace
