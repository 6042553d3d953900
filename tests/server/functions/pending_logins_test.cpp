/*
 * Follows an e-mail login from the manager's invitation to the first sign-in, against a server on
 * loopback. The `inviteEmailLogin` call leaves a document in `pending_logins` and a mail in the
 * outbox; the helpers cut the link out of that mail, post its user and token to the page's API,
 * and then try the password. The tests look at the auth store and the user's document around that
 * post to see what the link changed. A link grows old when a test advances the manual clock.
 */
#include "server/functions/pending_logins.h"
#include "platform/auth/auth_client.h"
#include "tests/server/functions/functions_fixture.h"

#include <QRegularExpression>

using namespace functions_testing;
using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

// What the back end logged while a test ran, to show that no link's token is in it.
QStringList* gPendingLoginLog = nullptr;

// Qt takes a plain function here, which can capture nothing, so messages reach the running test
// through the global pointer. They are not passed on to the earlier handler.
void keepPendingLoginLog(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (gPendingLoginLog) gPendingLoginLog->append(message);
}

// Family A1: a manager who signs in, a child user with an address of its own, and a
// second family B2 with its own manager.
class PendingLoginsTest : public FunctionsTest {
protected:
    // The managers' uids exist only after `signedIn`, so the account documents that list them are
    // written afterwards. `kid` gets a user document but no login, which lets a test see one
    // appear. The log is hooked up last and leaves out what the setup itself logs.
    void SetUp() override {
        FunctionsTest::SetUp();
        parent = signedIn(u"parent@example.com"_s, u"A1"_s);
        write(u"accounts/A1"_s, {{u"accountManagers"_s, ValueList{Value(parent.uid)}}});
        write(u"users/"_s + parent.uid,
              {{u"accountsMap"_s, ValueMap{{u"A1"_s, u"Family"_s}}}, {u"email"_s, u"parent@example.com"_s}});
        write(u"users/kid"_s, {{u"accountsMap"_s, ValueMap{{u"A1"_s, u"Family"_s}}}, {u"name"_s, u"Kid"_s}});
        stranger = signedIn(u"stranger@example.com"_s, u"B2"_s);
        write(u"accounts/B2"_s, {{u"accountManagers"_s, ValueList{Value(stranger.uid)}}});
        log.clear();
        gPendingLoginLog = &log;
        previousHandler = qInstallMessageHandler(keepPendingLoginLog);
    }
    // `log` is destroyed before the server and back end of the base fixture. Putting the old
    // handler back here keeps what those log on their way down from reaching a list that is gone.
    void TearDown() override {
        qInstallMessageHandler(previousHandler);
        gPendingLoginLog = nullptr;
    }

    Answer invite(const Caller& caller, const QString& userId, const QString& email,
                  const QString& password = u"Kid-secret-1"_s) {
        return call(
            u"inviteEmailLogin"_s,
            ValueMap{{u"data"_s, ValueMap{{u"userId"_s, userId}, {u"email"_s, email}, {u"password"_s, password}}}},
            caller.token);
    }

    // `follow` sends `user` and `token` and ignores `address`, so a test forges a link by changing
    // those two fields in a copy.
    struct MailedLink {
        QString address;  // the whole link
        QString user;
        QString token;
    };
    // The link of the newest mail to `to`.
    MailedLink linkMailedTo(const QString& to) {
        const auto mails = server->outbox().mails();
        for (auto mail = mails.rbegin(); mail != mails.rend(); ++mail) {
            if (mail->to != to) continue;
            static const QRegularExpression form(uR"((\S+/#/confirm_login\?user=([^&\s]+)&token=([0-9a-f]+)))"_s);
            const auto found = form.match(mail->body);
            if (!found.hasMatch()) continue;
            return MailedLink{found.captured(1), found.captured(2), found.captured(3)};
        }
        ADD_FAILURE() << "no invitation to " << to.toStdString();
        return {};
    }

    // The page's step, as the browser that opened the link sends it.
    ValueMap follow(const MailedLink& link) {
        auto fetched = testing_support::fetch(
            "POST",
            QUrl(backend.httpHost().baseUrl().toString(QUrl::StripTrailingSlash) + u"/__/pages/api/confirm_login"_s),
            platform::toJson(Value(ValueMap{{u"user"_s, link.user}, {u"token"_s, link.token}})),
            {{"Content-Type", "application/json; charset=UTF-8"}});
        auto json = platform::parseJson(QByteArrayView(fetched.body));
        // An answer that is not a JSON object becomes an empty map, in which `ok` is not true, so
        // the tests take it for a refusal.
        return json && json->asMap() ? *json->asMap() : ValueMap();
    }

    bool signsIn(const QString& email, const QString& password) {
        return bool(testing_support::run(backend.auth().signInWithEmailAndPassword(email, password)));
    }

    Caller parent;
    Caller stranger;
    QStringList log;
    QtMessageHandler previousHandler = nullptr;
};

TEST_F(PendingLoginsTest, TheLoginIsMadeOnlyWhenTheMailedLinkIsFollowed) {
    const Answer answer = invite(parent, u"kid"_s, u"Kid@Example.com"_s);
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
    EXPECT_EQ(answer.json[u"result"], Value(true));
    const MailedLink link = linkMailedTo(u"kid@example.com"_s);
    EXPECT_TRUE(link.address.startsWith(backend.httpHost().baseUrl().toString(QUrl::StripTrailingSlash) + u"/#/"_s))
        << link.address.toStdString();
    EXPECT_EQ(link.token.size(), server::PendingLogins::kTokenBytes * 2);
    // Nothing is given before the address owner answers, and nothing secret is kept or told.
    EXPECT_FALSE(backend.authStore().userByEmail(u"kid@example.com"_s));
    EXPECT_FALSE(answer.body.contains(link.token.toLatin1()));
    const QByteArray stored = platform::toJson(Value(read(u"pending_logins/kid"_s)));
    EXPECT_FALSE(stored.contains(link.token.toLatin1()));
    EXPECT_FALSE(stored.contains("Kid-secret-1"));
    EXPECT_FALSE(read(u"users/kid"_s).contains(u"email"));

    EXPECT_EQ(follow(link).value(u"ok"), Value(true));
    EXPECT_TRUE(signsIn(u"kid@example.com"_s, u"Kid-secret-1"_s));
    const auto login = backend.authStore().userByEmail(u"kid@example.com"_s);
    ASSERT_TRUE(login);
    // The login takes the id of the user document that was there before, not a new one; that ties
    // the two together.
    EXPECT_EQ(login->uid, u"kid"_s);
    EXPECT_TRUE(login->emailVerified);
    EXPECT_EQ(login->customClaims.value(u"account_id"), Value(u"A1"_s));
    const ValueMap kid = read(u"users/kid"_s);
    EXPECT_EQ(kid.value(u"email"), Value(u"kid@example.com"_s));
    EXPECT_EQ(kid.value(u"metadata").asMap() ? kid.value(u"metadata").asMap()->value(u"emailConfirmed") : Value(),
              Value(true));
    // The link works once.
    EXPECT_NE(follow(link).value(u"ok"), Value(true));
    EXPECT_TRUE(list(u"pending_logins"_s).empty());
    for (const QString& line : log) EXPECT_FALSE(line.contains(link.token)) << line.toStdString();
}

TEST_F(PendingLoginsTest, AChangedAddressReplacesTheOldLoginOnlyOnceConfirmed) {
    ASSERT_TRUE(testing_support::run(backend.authStore().setEmailAndPassword(
        u"kid"_s, u"old@example.com"_s, u"Old-secret-1"_s, ValueMap{{u"account_id"_s, u"A1"_s}})));
    const auto oldToken = backend.authStore().mintIdToken(u"kid"_s, u"password"_s);
    ASSERT_TRUE(oldToken);
    // Puts two seconds between the minting of the old token and the change of login, so the token
    // is plainly the older of the two.
    clock.advance(std::chrono::seconds(2));

    ASSERT_EQ(invite(parent, u"kid"_s, u"new@example.com"_s, u"New-secret-2"_s).status, 200);
    // Until the new address answers, the old one still signs in.
    EXPECT_TRUE(signsIn(u"old@example.com"_s, u"Old-secret-1"_s));
    EXPECT_FALSE(signsIn(u"new@example.com"_s, u"New-secret-2"_s));

    EXPECT_EQ(follow(linkMailedTo(u"new@example.com"_s)).value(u"ok"), Value(true));
    EXPECT_TRUE(signsIn(u"new@example.com"_s, u"New-secret-2"_s));
    EXPECT_FALSE(signsIn(u"old@example.com"_s, u"Old-secret-1"_s));
    EXPECT_FALSE(backend.authStore().verifyIdToken(oldToken->token));  // the old sign-in has ended
    EXPECT_FALSE(backend.authStore().userByEmail(u"old@example.com"_s));
}

TEST_F(PendingLoginsTest, AnExpiredOrReplacedLinkIsRefusedAndMakesNoLogin) {
    ASSERT_EQ(invite(parent, u"kid"_s, u"kid@example.com"_s).status, 200);
    const MailedLink first = linkMailedTo(u"kid@example.com"_s);
    ASSERT_EQ(invite(parent, u"kid"_s, u"kid@example.com"_s, u"Kid-secret-2"_s).status, 200);
    const MailedLink second = linkMailedTo(u"kid@example.com"_s);
    ASSERT_NE(first.token, second.token);
    EXPECT_NE(follow(first).value(u"ok"), Value(true));  // a newer invitation replaced it

    MailedLink forged = second;
    // The new digit differs from the old one whichever it was: `a3` at the front becomes `03`, and
    // `03` becomes `13`. The token keeps its length and stays hex, so it is wrong in value and not
    // in form.
    forged.token[0] = forged.token[0] == u'0' ? u'1' : u'0';
    EXPECT_NE(follow(forged).value(u"ok"), Value(true));
    MailedLink otherUser = second;
    otherUser.user = parent.uid;
    EXPECT_NE(follow(otherUser).value(u"ok"), Value(true));

    // One second past the lifetime. The tries above come first because they have to be refused
    // while the second link is still in time.
    clock.advance(std::chrono::seconds(server::PendingLogins::kLifetimeSeconds + 1));
    const ValueMap late = follow(second);
    EXPECT_NE(late.value(u"ok"), Value(true));
    EXPECT_TRUE(late.value(u"error").toString().contains(u"Expired"_s))
        << late.value(u"error").toString().toStdString();
    EXPECT_FALSE(backend.authStore().userByEmail(u"kid@example.com"_s));
    EXPECT_FALSE(signsIn(u"kid@example.com"_s, u"Kid-secret-2"_s));
}

TEST_F(PendingLoginsTest, AMemberWhoLeftTheFamilyGetsNoLogin) {
    ASSERT_EQ(invite(parent, u"kid"_s, u"kid@example.com"_s).status, 200);
    // Membership ends after the mail went out, so it has to be checked when the link is followed
    // and not just at the invitation.
    write(u"users/kid"_s, {{u"accountsMap"_s, ValueMap{}}, {u"name"_s, u"Kid"_s}});
    EXPECT_NE(follow(linkMailedTo(u"kid@example.com"_s)).value(u"ok"), Value(true));
    EXPECT_FALSE(backend.authStore().userByEmail(u"kid@example.com"_s));
}

TEST_F(PendingLoginsTest, AnAddressAnotherLoginHasIsNotTakenOver) {
    // The invitation is answered with 200 although the address is taken; the clash shows when the
    // link is followed. The stranger's uid and password must then be what they were.
    ASSERT_EQ(invite(parent, u"kid"_s, u"stranger@example.com"_s).status, 200);
    EXPECT_NE(follow(linkMailedTo(u"stranger@example.com"_s)).value(u"ok"), Value(true));
    EXPECT_EQ(backend.authStore().userByEmail(u"stranger@example.com"_s)->uid, stranger.uid);
    EXPECT_TRUE(signsIn(u"stranger@example.com"_s, u"secret-1"_s));
}

// `who` picks the caller. `Nobody` does not mean a call without a token: the parent calls, and the
// refusal comes from the `userId` or the `password` of the case.
struct InvitationRefusalCase {
    const char* name;
    enum class Who { Stranger, Child, Nobody } who;
    QString userId;
    QString password;
    int status;
};

// GoogleTest finds this by argument type and prints the name of a failed case, where it would
// otherwise dump the struct's bytes.
void PrintTo(const InvitationRefusalCase& c, std::ostream* os) { *os << c.name; }

// Adds just the parameter interface because `PendingLoginsTest` already derives from
// `::testing::Test`; `TestWithParam` would bring in that base a second time.
class InvitationRefusals : public PendingLoginsTest, public ::testing::WithParamInterface<InvitationRefusalCase> {};

// Whoever may not invite gets no pending login and sends no mail.
TEST_P(InvitationRefusals, MakeNothingAndMailNothing) {
    const InvitationRefusalCase& c = GetParam();
    Caller caller;
    switch (c.who) {
    case InvitationRefusalCase::Who::Stranger: caller = stranger; break;
    case InvitationRefusalCase::Who::Child:
        caller = signedIn(u"child@example.com"_s, u"A1"_s);  // of the family, no manager
        break;
    case InvitationRefusalCase::Who::Nobody: caller = parent; break;
    }
    const Answer answer = invite(caller, c.userId, u"kid@example.com"_s, c.password);
    EXPECT_EQ(answer.status, c.status) << answer.body.toStdString();
    EXPECT_TRUE(list(u"pending_logins"_s).empty());
    EXPECT_TRUE(server->outbox().mails().empty());
    EXPECT_FALSE(answer.body.contains(c.password.toUtf8()));
}

// A manager of another family gets the same 404 as a parent who names a user without a document,
// so the status does not tell a stranger that `kid` exists; 403 goes to a caller inside the
// family. The names become part of the test names and must be unique, without spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    PendingLogins, InvitationRefusals,
    ::testing::Values(
        InvitationRefusalCase{"AnotherFamilysManager", InvitationRefusalCase::Who::Stranger, u"kid"_s,
                              u"Kid-secret-1"_s, 404},
        InvitationRefusalCase{"AChildOfTheFamily", InvitationRefusalCase::Who::Child, u"kid"_s, u"Kid-secret-1"_s, 403},
        InvitationRefusalCase{"AUserOfNoFamilyOfTheCaller", InvitationRefusalCase::Who::Nobody, u"nobody"_s,
                              u"Kid-secret-1"_s, 404},
        InvitationRefusalCase{"AShortPassword", InvitationRefusalCase::Who::Nobody, u"kid"_s, u"abc"_s, 400}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
