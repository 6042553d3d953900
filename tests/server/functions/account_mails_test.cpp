/*
 * Follows account mails from the HTTP call that asks for them to the moment their link or code is
 * used. Tests on FunctionsTest have no mail relay and read the server's outbox; those on
 * RelayedFunctionsTest read what the relay received. Links and codes are cut out of the mail text
 * and then spent on the auth client or the verify function, so the layout of a mail matters to
 * these tests. Limits and expiry are tested by moving the fixture's clock, which also ages the ID
 * tokens handed out earlier.
 */
#include "platform/auth/auth_client.h"
#include "platform/http/http_host.h"
#include "server/functions/pin_code_alphabet.h"
#include "tests/server/functions/functions_fixture.h"

#include <QDir>

using namespace functions_testing;
using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;

namespace {

QString linkIn(const QString& body) { return body.mid(body.indexOf(u"http"_s)).section(u'\n', 0, 0); }

TEST_F(FunctionsTest, AWelcomeMailLetsTheNewUserChooseAPassword) {
    // The account is created with capitals and addressed in lower case from here on, so the test
    // also shows that the case of an address does not matter.
    const Caller newUser = signedIn(u"New.Parent@example.com"_s, QString());
    auto answer = call(u"sendWelcomeSetPassword"_s, R"({"email": "new.parent@example.com"})", newUser.token);
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();

    // No mail relay is set up: the mail stays in the outbox, and the caller is given its
    // link to open on this computer.
    const auto mails = server->outbox().mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].to, u"new.parent@example.com"_s);
    EXPECT_EQ(answer.json[u"mailServer"], Value(false));
    ASSERT_TRUE(answer.json[u"setPasswordLink"].asText());
    EXPECT_EQ(*answer.json[u"setPasswordLink"].asText(), linkIn(mails[0].body));
    // The base URL is compared without its trailing slash, so the check does not depend on how the
    // path is joined to it.
    EXPECT_TRUE(linkIn(mails[0].body).startsWith(backend.httpHost().baseUrl().toString(QUrl::StripTrailingSlash)));
    // Using the code, and then signing in with the new password, proves that the mailed link works
    // and does not just look right.
    const QString code = platform::AuthStore::actionCodeOfLink(linkIn(mails[0].body));
    ASSERT_TRUE(testing_support::run(backend.auth().confirmPasswordReset(code, u"chosen-1"_s)));
    EXPECT_TRUE(testing_support::run(
        backend.auth().signInWithEmailAndPassword(u"new.parent@example.com"_s, u"chosen-1"_s)));
}

// Three mails pass and the fourth is refused with 429 without reaching the outbox, so the count
// stays at 3. After 61 minutes on the clock the address may be written to again.
TEST_F(FunctionsTest, WelcomeMailsToOneAddressAreLimited) {
    const Caller newUser = signedIn(u"parent@example.com"_s, QString());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(call(u"sendWelcomeSetPassword"_s, R"({"email": "parent@example.com"})", newUser.token).status, 200);
    EXPECT_EQ(call(u"sendWelcomeSetPassword"_s, R"({"email": "parent@example.com"})", newUser.token).status, 429);
    EXPECT_EQ(server->outbox().mails().size(), 3u);
    clock.advance(std::chrono::minutes(61));
    // The first token is 61 minutes old by now, so a new one is minted to keep its age from
    // deciding the outcome.
    auto fresh = backend.authStore().mintIdToken(newUser.uid, u"password"_s);
    EXPECT_EQ(call(u"sendWelcomeSetPassword"_s, R"({"email": "parent@example.com"})", fresh->token).status, 200);
}

TEST_F(RelayedFunctionsTest, AResetMailReachesTheRelayAndItsLinkSetsThePassword) {
    ASSERT_TRUE(testing_support::run(backend.auth().createUserWithEmailAndPassword(u"p@example.com"_s, u"secret-1"_s)));
    // No token is passed: someone who has forgotten the password cannot be signed in.
    auto answer = call(u"sendResetPassword"_s, R"({"email": "p@example.com"})");
    EXPECT_EQ(answer.status, 200);
    EXPECT_TRUE(answer.body.isEmpty());
    // The same answer for an address without an account: nothing tells the two apart.
    auto unknown = call(u"sendResetPassword"_s, R"({"email": "nobody@example.com"})");
    EXPECT_EQ(unknown.status, answer.status);
    EXPECT_EQ(unknown.body, answer.body);
    // The key is "mail" and not "email". A request without an address is refused openly, since
    // that tells nothing about any account.
    EXPECT_EQ(call(u"sendResetPassword"_s, R"({"mail": "p@example.com"})").status, 400);

    const auto mails = relayedMails();
    // Three requests were made, but only the one for an existing account may produce a mail.
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].to, u"p@example.com"_s);
    // The unknown address cost the same writing, but nothing of it was kept.
    EXPECT_TRUE(QDir(server->outbox().directory() + u"/rehearsal"_s).entryList(QDir::Files).isEmpty());
    const QString code = platform::AuthStore::actionCodeOfLink(linkIn(mails[0].body));
    ASSERT_TRUE(testing_support::run(backend.auth().confirmPasswordReset(code, u"new-secret"_s)));
    EXPECT_TRUE(testing_support::run(backend.auth().signInWithEmailAndPassword(u"p@example.com"_s, u"new-secret"_s)));
}

TEST_F(RelayedFunctionsTest, ResetMailsAreLimitedPerAddressAndPerCaller) {
    ASSERT_TRUE(testing_support::run(backend.auth().createUserWithEmailAndPassword(u"p@example.com"_s, u"secret-1"_s)));
    // Both addresses must be cut off at the same point, after five requests. If only the known one
    // were limited, the sixth answer would reveal which address has an account.
    for (const char* address : {"p@example.com", "nobody@example.com"}) {
        const QByteArray body = R"({"email": ")" + QByteArray(address) + R"("})";
        for (int i = 0; i < 5; ++i) EXPECT_EQ(call(u"sendResetPassword"_s, body).status, 200) << address;
        auto refused = call(u"sendResetPassword"_s, body);
        EXPECT_EQ(refused.status, 429) << address;
        EXPECT_TRUE(refused.body.contains("too-many-requests"));
    }
    // Five mails from twelve calls: the five accepted for the known address, none for the unknown
    // one and none for the two refused.
    EXPECT_EQ(relayedMails().size(), 5u);
    // One caller trying address after address is stopped too.
    int answered = 0;
    // Each request names a new address, so the limit per address cannot be what stops it. The
    // twelve calls above may count towards the caller's limit too, so the test asks only that it
    // strikes before the twentieth answer and not at an exact number.
    for (int i = 0; i < 20; ++i) {
        const QByteArray body = R"({"email": "a)" + QByteArray::number(i) + R"(@example.com"})";
        if (call(u"sendResetPassword"_s, body).status != 200) break;
        ++answered;
    }
    EXPECT_LT(answered, 20);
}

// Without a relay a reset link or PIN code could only be read on this computer, by
// whoever typed the address: nothing is written or kept, and the answer says why, the
// same for an address with an account and one without.
struct NoRelayMailCase {
    // Becomes part of the gtest test name through the generator at the end of the suite, so it may
    // contain only letters, digits and underscores and must differ between cases.
    const char* name;
    const char16_t* function;
    const char16_t* knownAddress;    // has an account (and is a user of "A1")
    const char16_t* unknownAddress;  // has none
    bool signedIn;
};

void PrintTo(const NoRelayMailCase& c, std::ostream* os) { *os << c.name; }

class NoRelayMailTest : public FunctionsTest, public ::testing::WithParamInterface<NoRelayMailCase> {};

// The parent and the user record exist in both cases, so the known address would qualify for a
// mail if a relay were there. The 503 must therefore come from the missing relay alone.
TEST_P(NoRelayMailTest, NothingIsWrittenAndTheAnswerSaysNoMailServerIsSetUp) {
    const auto& c = GetParam();
    const Caller parent = signedIn(u"parent@example.com"_s, u"A1"_s);
    write(u"users/"_s + parent.uid, {{u"accountsMap"_s, ValueMap{{u"A1"_s, u"Family"_s}}},
                                     {u"email"_s, u"parent@example.com"_s},
                                     {u"name"_s, u"Ann"_s}});
    // A reset is asked for while signed out, a PIN code while signed in, so the token is passed on
    // only where the case wants it.
    const QString token = c.signedIn ? parent.token : QString();
    std::vector<Answer> answers;
    for (const char16_t* address : {c.knownAddress, c.unknownAddress}) {
        answers.push_back(call(QString::fromUtf16(c.function),
                               ValueMap{{u"email"_s, QString::fromUtf16(address)}, {u"accountId"_s, u"A1"_s}}, token));
        EXPECT_EQ(answers.back().status, 503) << answers.back().body.toStdString();
        EXPECT_EQ(answers.back().json[u"error"][u"status"], Value(u"no-mail-server"_s));
        EXPECT_FALSE(answers.back().body.contains("http")) << "no link is handed out";
    }
    // Compares whole bodies, since even a small difference in wording would tell the two addresses
    // apart.
    EXPECT_EQ(answers[0].body, answers[1].body);
    EXPECT_TRUE(server->outbox().mails().empty());
    // The directory is checked besides the list of mails, because a file could be left on disk
    // without being listed.
    EXPECT_TRUE(QDir(server->outbox().directory()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(list(u"pin_verification_codes"_s).empty());
}

INSTANTIATE_TEST_SUITE_P(Mails, NoRelayMailTest,
                         ::testing::Values(NoRelayMailCase{"ResetLink", u"sendResetPassword", u"parent@example.com",
                                                           u"nobody@example.com", false},
                                           NoRelayMailCase{"PinCode", u"sendPinVerificationCode", u"parent@example.com",
                                                           u"nobody@example.com", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Gives each test a parent who belongs to account "A1" and manages it, with a relay to receive the
// codes. The helpers send, verify and mailedCode cover the round trip: ask for a code, read it
// from the mail, type it back.
class PinCodeTest : public RelayedFunctionsTest {
protected:
    void SetUp() override {
        // Has to run first: signing in and writing records need the back end that the base fixture
        // prepares.
        RelayedFunctionsTest::SetUp();
        parent = signedIn(u"parent@example.com"_s, u"A1"_s);
        write(u"users/"_s + parent.uid, {{u"accountsMap"_s, ValueMap{{u"A1"_s, u"Family"_s}}},
                                         {u"email"_s, u"parent@example.com"_s}, {u"name"_s, u"Ann"_s}});
        // This entry is what entitles the parent's address to a code. Membership through
        // accountsMap alone is not enough, as the child in a later test shows.
        write(u"accounts/A1"_s, {{u"accountManagers"_s, platform::ValueList{Value(parent.uid)}}});
    }
    // A code the caller sends along is ignored: the back end chooses it.
    Answer send(const char* sentCode = "0,1,2,3") {
        // The address is sent with capitals, while the mail and the later check use lower case, so
        // each round trip also covers the matching of addresses.
        return call(u"sendPinVerificationCode"_s,
                    ValueMap{{u"email"_s, u"Parent@Example.com"_s}, {u"accountId"_s, u"A1"_s},
                             {u"verificationCode"_s, QString::fromLatin1(sentCode)}},
                    parent.token);
    }
    // The token is a parameter so that a test can try a correct code as a different caller or with
    // a newer token.
    Answer verify(const QString& typed, const QString& token) {
        return call(u"verifyPinVerificationCode"_s,
                    ValueMap{{u"email"_s, u"parent@example.com"_s}, {u"accountId"_s, u"A1"_s},
                             {u"verificationCode"_s, typed}},
                    token);
    }
    // The four letters of the newest mail.
    QString mailedCode() {
        // The code is expected right after the first blank line: in "Hi\n\nQWER" the break is at
        // 2, so the four letters start at 4. A change to the mail's layout that moves the code
        // must be matched here. With no mail yet the result is empty.
        const auto mails = relayedMails();
        if (mails.empty()) return {};
        const QString body = mails.back().body;
        const qsizetype start = body.indexOf(u"\n\n"_s) + 2;
        return body.mid(start, 4);
    }
    Caller parent;
};

TEST_F(PinCodeTest, TheBackEndChoosesTheCodeKeepsOnlyItsDigestAndTakesItOnce) {
    auto answer = send();
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
    EXPECT_TRUE(answer.body.isEmpty());
    const auto mails = relayedMails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].to, u"parent@example.com"_s);
    const QString code = mailedCode();
    ASSERT_EQ(code.size(), 4);
    for (QChar letter : code) EXPECT_TRUE(QString::fromUtf16(server::kPinCodeAlphabet).contains(letter));
    // The digits sent along by the caller must not turn up in the mail, which shows that the
    // request did not choose the code.
    EXPECT_FALSE(mails[0].body.contains(u"0,1,2,3"_s));

    const auto kept = list(u"pin_verification_codes"_s);
    ASSERT_EQ(kept.size(), 1u);
    // Goes through every field of the kept record, so that the readable code cannot slip in under
    // a new key either.
    for (const auto& [key, value] : kept[0].data()) EXPECT_FALSE(value.toString().contains(code)) << key.toStdString();

    // Another family's caller cannot try codes for this address.
    const Caller stranger = signedIn(u"stranger@example.com"_s, u"B2"_s);
    // The order of these checks matters. The stranger tries the right code first and gets 403, and
    // the parent's success after it shows that this attempt did not use the code up. Only the
    // successful check does, so the same code then gives false and its record is gone.
    EXPECT_EQ(verify(code, stranger.token).status, 403);
    EXPECT_EQ(verify(code, parent.token).json[u"result"], Value(true));
    EXPECT_EQ(verify(code, parent.token).json[u"result"], Value(false));
    EXPECT_TRUE(list(u"pin_verification_codes"_s).empty());
}

// The code lets its reader choose a new PIN, so only a manager's address receives it:
// a child asking for its own address (or a grown-up member who manages nothing) gets
// nothing, whoever calls; a child's App may still have it sent to the manager.
TEST_F(PinCodeTest, TheCodeGoesToAManagersAddressOnly) {
    // The child is a member of "A1" with a user record like the parent's, but is not among its
    // managers. That is the only difference the refusal can rest on.
    const Caller child = signedIn(u"child@example.com"_s, u"A1"_s);
    write(u"users/"_s + child.uid, {{u"accountsMap"_s, ValueMap{{u"A1"_s, u"Family"_s}}},
                                    {u"email"_s, u"child@example.com"_s}, {u"name"_s, u"Kid"_s}});
    // Both tokens are tried because the address decides, not the caller: even the manager cannot
    // have a code sent to the child.
    for (const QString& token : {child.token, parent.token}) {
        const auto refused = call(u"sendPinVerificationCode"_s,
                                  ValueMap{{u"email"_s, u"child@example.com"_s}, {u"accountId"_s, u"A1"_s}}, token);
        EXPECT_EQ(refused.status, 404) << refused.body.toStdString();
    }
    EXPECT_TRUE(list(u"pin_verification_codes"_s).empty());
    EXPECT_TRUE(relayedMails().empty());

    // The reverse case: the child calls but the manager's address is named, so the code is sent,
    // and only to the manager.
    const auto sent = call(u"sendPinVerificationCode"_s,
                           ValueMap{{u"email"_s, u"parent@example.com"_s}, {u"accountId"_s, u"A1"_s}}, child.token);
    ASSERT_EQ(sent.status, 200) << sent.body.toStdString();
    const auto mails = relayedMails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].to, u"parent@example.com"_s);
}

TEST_F(PinCodeTest, ACodeExpiresAfterAnHourAndANewOneReplacesTheOld) {
    ASSERT_EQ(send().status, 200);
    const QString first = mailedCode();
    ASSERT_EQ(send().status, 200);
    const QString second = mailedCode();
    // Two codes drawn at random may happen to be the same, and then the first would rightly be
    // accepted, so the check is made only when they differ.
    if (first != second) {
        EXPECT_EQ(verify(first, parent.token).json[u"result"], Value(false));
    }
    clock.advance(std::chrono::minutes(61));
    // The parent's token has aged along with the code. With a new token and the check for status
    // 200, the false below can only mean that the code was not accepted, not that the caller was
    // turned away.
    const auto fresh = backend.authStore().mintIdToken(parent.uid, u"password"_s);
    ASSERT_TRUE(fresh);
    const auto late = verify(second, fresh->token);
    ASSERT_EQ(late.status, 200) << late.body.toStdString();
    EXPECT_EQ(late.json[u"result"], Value(false));
}

// The parent is signed in on the client and is the very person the code was sent to, and still may
// not read the record. The id comes from the fixture's list, so the document exists and the failed
// read cannot be blamed on a wrong path.
TEST_F(PinCodeTest, TheAppCannotReadTheKeptCodes) {
    ASSERT_EQ(send().status, 200);
    ASSERT_TRUE(testing_support::run(backend.auth().signInWithEmailAndPassword(u"parent@example.com"_s, u"secret-1"_s)));
    const QString id = list(u"pin_verification_codes"_s).at(0).id();
    auto read = testing_support::run(backend.firestore()->doc(u"pin_verification_codes/"_s + id).get());
    EXPECT_FALSE(read);
}

// After sorting, each letter must stand exactly once. A letter entered twice or left out of the
// table would show up here as a difference.
TEST_F(PinCodeTest, TheAlphabetIsAPermutationOfTheCapitalLetters) {
    QString sorted = QString::fromUtf16(server::kPinCodeAlphabet);
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, u"ABCDEFGHIJKLMNOPQRSTUVWXYZ"_s);
}

// Five codes go out and the sixth request is refused, without a sixth mail being relayed. The
// parent's valid token does not lift the limit.
TEST_F(PinCodeTest, CodesToOneAddressAreLimited) {
    for (int i = 0; i < 5; ++i) ASSERT_EQ(send().status, 200);
    auto refused = send();
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.json[u"error"][u"status"], Value(u"too-many-requests"_s));
    EXPECT_EQ(relayedMails().size(), 5u);
}

// The requested path must end up behind the "#" of the link with its own query intact, since the
// App reads its route from there. The same link must also still work as a sign-in proof for the
// child's address, so the path may not disturb the code it carries.
TEST_F(FunctionsTest, ASignInLinkOpensTheConfirmationPageAndSignsIn) {
    const Caller parent = signedIn(u"parent@example.com"_s, u"A1"_s);
    auto answer = call(u"sendSignInLink"_s,
                       R"({"email": "kid@example.com", "accountId": "A1",
                           "path": "/confirm_email_route?uuid=3f1c-9a&inner_verify=true"})",
                       parent.token);
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
    const auto mails = server->outbox().mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].to, u"kid@example.com"_s);
    const QString link = linkIn(mails[0].body);
    EXPECT_TRUE(link.startsWith(backend.httpHost().baseUrl().toString(QUrl::StripTrailingSlash))) << link.toStdString();
    EXPECT_TRUE(link.contains(u"#/confirm_email_route?uuid=3f1c-9a&inner_verify=true"_s)) << link.toStdString();
    auto user = testing_support::run(backend.auth().signInWithEmailLink(u"kid@example.com"_s, link));
    ASSERT_TRUE(user) << user.error().message.toStdString();
    EXPECT_EQ(user->email, u"kid@example.com"_s);
}

// Codes, tokens and passwords pass through the functions without reaching the log.
TEST_F(PinCodeTest, SecretsNeverReachTheLog) {
    // Qt's message handler is a plain function pointer, so the lambda cannot capture anything; a
    // static list is what it can still reach. It is cleared because it would keep its lines if the
    // test were repeated in one process.
    static QStringList logged;
    logged.clear();
    const auto previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { logged.append(message); });
    write(u"users/kid"_s, {{u"accountsMap"_s, ValueMap{{u"A1"_s, u"Family"_s}}},
                           {u"email"_s, u"kid@example.com"_s}, {u"name"_s, u"Kid"_s}});
    ASSERT_EQ(send().status, 200);
    const QString letters = mailedCode();
    // Stands in for the mail a child would receive: the code in this link is the proof that
    // createCredentials asks for along with the address.
    auto link = backend.authStore().generateSignInWithEmailLink(u"kid@example.com"_s, u"http://127.0.0.1/c"_s);
    ASSERT_TRUE(link);
    const QString proof = platform::AuthStore::actionCodeOfLink(*link);
    ASSERT_EQ(call(u"createCredentials"_s,
                   ValueMap{{u"data"_s, ValueMap{{u"googleId"_s, platform::Value()},
                                                 {u"email"_s, u"kid@example.com"_s},
                                                 {u"password"_s, u"Hunter-22-secret"_s},
                                                 {u"code"_s, proof}}}},
                   parent.token)
                  .status,
              200);
    auto pairing = call(u"requestPairing"_s, R"({"deviceName": "Mac", "platform": "darwin"})");
    ASSERT_EQ(pairing.status, 200);
    // Put back before the checks, so the list no longer grows while it is walked and later
    // messages go where they went before.
    qInstallMessageHandler(previous);
    for (const QString& line : logged) {
        EXPECT_FALSE(line.contains(letters));
        EXPECT_FALSE(line.contains(u"Hunter-22-secret"_s));
        EXPECT_FALSE(line.contains(proof));
        EXPECT_FALSE(line.contains(*pairing.json[u"pairingCode"].asText()));
        // The last 20 characters are enough to recognise the token, also in a line that shows only
        // its end.
        EXPECT_FALSE(line.contains(parent.token.right(20)));
    }
}

}  // namespace
