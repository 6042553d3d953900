// Mailed sign-in links and password resets asked for through the family's server: the
// server makes and mails them as the embedded back end does, and a link may lead only to
// the server's own pages.

#include "platform/auth/auth_store.h"
#include "tests/server/network/shared_backend_fixture.h"
#include "tests/support/test_support.h"

#include <QRegularExpression>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace platform;
using namespace Qt::StringLiterals;
using testing_support::run;

namespace {

// Puts one account in the server's store and catches outgoing mail in memory, so a test can ask
// for a mail through a computer's client and take the code from what was sent.
class RemoteAccountActionsTest : public testing_support::SharedBackendTest {
protected:
    void SetUp() override {
        SharedBackendTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this check
        // the lines below would go on to use a backend that may not be there.
        if (HasFatalFailure()) return;
        // The empty result tells the store that the mail went out, so the actions under test carry
        // on as after a real delivery.
        backend->authStore().setMailer([this](const MailMessage& mail) {
            mails.push_back(mail);
            return Expected<void>();
        });
        // The account is made directly in the store, not through a computer, and its uid is kept
        // so that later sign-ins can be matched to this same account.
        auto created = run(backend->authStore().createUser(kEmail, u"Old-pass-1"_s));
        ASSERT_TRUE(created) << created.error().message.toStdString();
        uid = created->uid;
    }
    // The one link of the last mail to `kEmail`.
    QUrl mailedLink() {
        // With no mail, or a last mail to someone else, the URL is empty; the code read from it is
        // then empty as well and the calling test stops at its own assertion.
        if (mails.empty() || mails.back().to != kEmail) return {};
        // The match runs up to the first white space, so the link must be followed by a space or
        // line break in the body.
        const auto found = QRegularExpression(u"https?://\\S+"_s).match(mails.back().body);
        return found.hasMatch() ? QUrl(found.captured(0)) : QUrl();
    }

    const QString kEmail = u"ann@family.test"_s;
    QString uid;
    std::vector<MailMessage> mails;
};

// A forgotten password: the mail, the code's check, the new password, and the code used once.
TEST_F(RemoteAccountActionsTest, PasswordResetThroughTheServer) {
    auto computer = this->computer();
    ASSERT_TRUE(run(computer->auth.sendPasswordResetEmail(kEmail)));
    const QString code = QUrlQuery(mailedLink()).queryItemValue(u"oobCode"_s);
    ASSERT_FALSE(code.isEmpty()) << (mails.empty() ? std::string("no mail") : mails.back().body.toStdString());

    // Checking the code does not spend it: the same code still sets the password below.
    auto email = run(computer->auth.verifyPasswordResetCode(code));
    ASSERT_TRUE(email) << email.error().message.toStdString();
    EXPECT_EQ(*email, kEmail);
    ASSERT_TRUE(run(computer->auth.confirmPasswordReset(code, u"New-pass-2"_s)));
    auto user = run(computer->auth.signInWithEmailAndPassword(kEmail, u"New-pass-2"_s));
    ASSERT_TRUE(user) << user.error().message.toStdString();
    // The reset changes the password of the existing account; the uid stays the same.
    EXPECT_EQ(user->uid, uid);
    auto again = run(computer->auth.confirmPasswordReset(code, u"Third-pass-3"_s));
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().code, u"invalid-action-code");
}

// A sign-in link mailed and used on another computer signs that computer in, once.
TEST_F(RemoteAccountActionsTest, SignInLinkThroughTheServer) {
    auto asking = this->computer();
    // The link may lead here because the address is built from the server's own pages host.
    const QString continueUrl = backend->httpHost().baseUrl().toString() + u"/__/auth/finish"_s;
    ASSERT_TRUE(run(asking->auth.sendSignInLinkToEmail(kEmail, continueUrl)));
    const QUrl link = mailedLink();
    ASSERT_TRUE(link.isValid());
    // The mailed link keeps the continue address as its beginning, with the code carried in the
    // query.
    EXPECT_TRUE(link.toString().startsWith(continueUrl));

    auto other = this->computer();
    // Looking the code up from the second computer leaves it usable, since the sign-in that
    // follows relies on it.
    auto info = run(other->auth.checkActionCode(QUrlQuery(link).queryItemValue(u"oobCode"_s)));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->operation, u"EMAIL_SIGNIN");
    auto user = run(other->auth.signInWithEmailLink(kEmail, link.toString()));
    ASSERT_TRUE(user) << user.error().message.toStdString();
    EXPECT_EQ(user->uid, uid);
    EXPECT_EQ(user->providerId, u"emailLink");
    EXPECT_TRUE(other->auth.currentUser());
    // A third, fresh client is used, so the refusal comes from the spent link and not from a
    // session already open on the client.
    auto again = run(this->computer()->auth.signInWithEmailLink(kEmail, link.toString()));
    ASSERT_FALSE(again);
}

// What a caller may not do: have a code mailed inside a link to a site of its own, use
// a sign-in code as a reset code, or guess codes.
struct AccountActionRefusal {
    // Also becomes the test's name suffix, so it may hold only letters, digits and underscores.
    const char* name;
    // Returns a plain Error whatever the call's own result type, so that calls with different
    // results fit in one table.
    std::function<QCoro::Task<Error>(remote::RemoteAuth&, const QString& email)> attempt;
    const char* code;
};

// Lets GoogleTest print a case by its name instead of dumping its bytes.
std::ostream& operator<<(std::ostream& out, const AccountActionRefusal& c) { return out << c.name; }

// Reduces a call's result to its error. Success becomes the code "none", so an attempt that gets
// through fails the comparison with the expected code. The task is taken by value so that the
// coroutine frame owns it while it is awaited.
template <typename T>
QCoro::Task<Error> accountActionErrorOf(QCoro::Task<Expected<T>> task) {
    auto result = co_await std::move(task);
    co_return result ? Error{u"none"_s, {}} : result.error();
}

// The fixture already derives from the GoogleTest base class, so only the parameter interface is
// added; TestWithParam would bring in that base a second time.
class RemoteAccountActionRefusalTest : public RemoteAccountActionsTest,
                                       public ::testing::WithParamInterface<AccountActionRefusal> {};

TEST_P(RemoteAccountActionRefusalTest, IsRefusedAndMailsNothing) {
    auto computer = this->computer();
    const Error error = run(GetParam().attempt(computer->auth, kEmail));
    EXPECT_EQ(error.code, QString::fromLatin1(GetParam().code)) << error.message.toStdString();
    // An error alone is not enough: a mail sent before the refusal would still have reached the
    // address.
    EXPECT_TRUE(mails.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Attempts, RemoteAccountActionRefusalTest,
    ::testing::Values(
        AccountActionRefusal{"LinkToAnotherSite",
                             [](remote::RemoteAuth& auth, const QString& email) {
                                 return accountActionErrorOf(
                                     auth.sendSignInLinkToEmail(email, u"https://evil.example/catch"_s));
                             },
                             "unauthorized-continue-uri"},
        AccountActionRefusal{"LinkToNoAddress",
                             [](remote::RemoteAuth& auth, const QString& email) {
                                 // An empty continue address gets the same refusal as a foreign
                                 // one; it does not fall back to a default page.
                                 return accountActionErrorOf(auth.sendSignInLinkToEmail(email, QString()));
                             },
                             "unauthorized-continue-uri"},
        AccountActionRefusal{"GuessedResetCode",
                             [](remote::RemoteAuth& auth, const QString&) {
                                 return accountActionErrorOf(auth.confirmPasswordReset(u"guess"_s, u"Any-pass-1"_s));
                             },
                             "invalid-action-code"},
        AccountActionRefusal{"GuessedLink",
                             [](remote::RemoteAuth& auth, const QString& email) {
                                 // The link has the mode and code parameters of a sign-in link,
                                 // and the expected error is about the code, which was never
                                 // issued.
                                 return accountActionErrorOf(
                                     auth.signInWithEmailLink(email, u"http://127.0.0.1/?mode=signIn&oobCode=guess"_s));
                             },
                             "invalid-action-code"},
        AccountActionRefusal{"BadlyFormedAddress",
                             [](remote::RemoteAuth& auth, const QString&) {
                                 return accountActionErrorOf(auth.sendPasswordResetEmail(u"not an address"_s));
                             },
                             "invalid-email"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each action counts against the address's sign-in budget, as a password guess does.
class RemoteAccountActionBudgetTest : public RemoteAccountActionsTest {
protected:
    void SetUp() override {
        // Set before the base SetUp, because the backend is already running and in use by the time
        // that returns.
        limits.signInsPerMinutePerPeer = 2;
        RemoteAccountActionsTest::SetUp();
    }
};

TEST_F(RemoteAccountActionBudgetTest, ResetMailsPerAddressAreBounded) {
    auto computer = this->computer();
    ASSERT_TRUE(run(computer->auth.sendPasswordResetEmail(kEmail)));
    ASSERT_TRUE(run(computer->auth.sendPasswordResetEmail(kEmail)));
    // With a budget of 2, the first two requests pass and this one is the first over it. Creating
    // the account in SetUp went straight to the store and took nothing from the budget.
    auto third = run(computer->auth.sendPasswordResetEmail(kEmail));
    ASSERT_FALSE(third);
    EXPECT_EQ(third.error().code, u"resource-exhausted");
    // The count stays at two, so the refused request sent no mail.
    EXPECT_EQ(mails.size(), 2u);
}

}  // namespace
