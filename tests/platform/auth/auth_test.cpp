/*
 * Exercises sign-up, sign-in, tokens, mailed codes and the stored state of an embedded
 * authentication back end. Most tests act as the client through auth() and as the server through
 * store(), two sides of one EmbeddedBackend over a temporary folder. Asynchronous calls are
 * brought to their result with run(), and queued listener calls arrive during drainEvents(). Time
 * is the fixture's now, which tests move forward to pass expiry and throttling limits, and the
 * mailer collects messages so that a code can be taken from one call to the next. reopen() builds
 * a new back end over the same files, which shows what outlasts a restart.
 */
#include "platform/auth/auth_client.h"
#include "platform/auth/auth_store.h"
#include "platform/backend/embedded_backend.h"
#include "platform/value/value_json.h"
#include "tests/support/cheap_auth_options.h"
#include "tests/support/full_disk.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sodium.h>

using namespace platform;
using namespace Qt::StringLiterals;
using testing_support::drainEvents;
using testing_support::run;

namespace {

const QString kEmail = u"Parent@Example.com"_s;
const QString kPassword = u"secret-1"_s;

// The accounts file of earlier versions, as they wrote it.
ValueMap legacyAccounts(const QString& uid, const QString& passwordHash) {
    // Users are keyed by uid, and the record repeats the uid inside. The one custom claim is there
    // so that a test can tell whether claims come across with the account.
    return ValueMap{{u"users"_s, ValueMap{{uid, ValueMap{{u"uid"_s, uid},
                                                         {u"email"_s, u"parent@example.com"_s},
                                                         {u"passwordHash"_s, passwordHash},
                                                         {u"emailVerified"_s, false},
                                                         {u"disabled"_s, false},
                                                         {u"customClaims"_s, ValueMap{{u"account_id"_s, u"A1"_s}}},
                                                         {u"createdAt"_s, 1700000000},
                                                         {u"tokensValidAfter"_s, 0}}}}},
                    {u"codes"_s, ValueMap{}},
                    {u"refreshTokens"_s, ValueMap{}}};
}

// Every test starts with an open back end over an empty folder, with nobody signed up or signed
// in.
class AuthTest : public ::testing::Test {
protected:
    void SetUp() override { reopen(); }

    // A back end over the same data folder, as after a restart of the program.
    void reopen() {
        // The old back end has to be gone before the new one opens the same files. Assigning alone
        // would build the new one first and destroy the old one afterwards.
        backend.reset();
        backend = std::make_unique<EmbeddedBackend>(dir.path());
        auto options = testing_support::cheapAuthOptions();
        // Reads now at each call, so a test moves time by assigning to it, and the time carries
        // over a reopen.
        options.clock = [this] { return now; };
        // The options go in before open(), so the store is opened with this clock in place.
        backend->setAuthOptions(options);
        ASSERT_TRUE(backend->open());
        // A new back end has no mailer of the test's, so it is set on each reopen. Returning an
        // empty Expected reports the mail as sent; mails itself keeps what earlier back ends sent.
        backend->authStore().setMailer([this](const MailMessage& mail) {
            mails.push_back(mail);
            return Expected<void>();
        });
    }

    // Both accessors refer into the current back end, so call them afresh after reopen() instead
    // of keeping the reference.
    AuthClient& auth() { return backend->auth(); }
    AuthStore& store() { return backend->authStore(); }

    // Leaves the new user signed in, which is why many tests sign out next. It uses EXPECT because
    // ASSERT cannot be used in a function that returns a value; on failure the caller gets a blank
    // AuthUser.
    AuthUser signUp(const QString& email = kEmail) {
        auto user = run(auth().createUserWithEmailAndPassword(email, kPassword));
        EXPECT_TRUE(user) << user.error().code.toStdString();
        return user ? *user : AuthUser{};
    }

    // Cuts the link out of the newest mail, from the first "http" up to the end of that line, and
    // takes the code from it. At least one mail must have been sent, since back() on an empty
    // vector is undefined.
    QString lastMailedCode() const {
        const QString body = mails.back().body;
        const qsizetype start = body.indexOf(u"http"_s);
        return AuthStore::actionCodeOfLink(body.mid(start, body.indexOf(u'\n', start) - start));
    }

    // Declared before the back end and so destroyed after it: the files are still there while the
    // back end closes.
    QTemporaryDir dir;
    QDateTime now = QDateTime(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC);
    std::unique_ptr<EmbeddedBackend> backend;
    std::vector<MailMessage> mails;
};

TEST_F(AuthTest, SignUpSignInAndTheErrorsThePartsBranchOn) {
    const AuthUser user = signUp();
    EXPECT_EQ(user.email, u"parent@example.com"_s);
    EXPECT_EQ(auth().currentUser(), user);
    // The address differs from the one signed up with in case alone, and still counts as taken.
    EXPECT_EQ(run(auth().createUserWithEmailAndPassword(u"parent@example.com"_s, kPassword)).error().code,
              u"email-already-in-use"_s);

    ASSERT_TRUE(run(auth().signOut()));
    EXPECT_FALSE(auth().currentUser());
    EXPECT_EQ(run(auth().signInWithEmailAndPassword(kEmail, u"wrong-pw"_s)).error().code, u"wrong-password"_s);
    // An unknown address answers as a wrong password does: sign-in tells no one which
    // addresses have logins.
    EXPECT_EQ(run(auth().signInWithEmailAndPassword(u"nobody@example.com"_s, kPassword)).error().code,
              u"wrong-password"_s);
    EXPECT_FALSE(auth().currentUser());
    auto signedIn = run(auth().signInWithEmailAndPassword(u"  PARENT@example.com "_s, kPassword));
    ASSERT_TRUE(signedIn);
    EXPECT_EQ(signedIn->uid, user.uid);
}

// The texts are UTF-16 literals, turned into QString in the test, so the table itself holds plain
// pointers.
struct BadSignUp {
    const char16_t* email;
    const char16_t* password;
    const char16_t* code;
};

class AuthSignUpValidationTest : public AuthTest, public ::testing::WithParamInterface<BadSignUp> {};

TEST_P(AuthSignUpValidationTest, IsRefusedWithItsCode) {
    const auto& c = GetParam();
    auto result = run(auth().createUserWithEmailAndPassword(QString::fromUtf16(c.email), QString::fromUtf16(c.password)));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, QString::fromUtf16(c.code));
    // A refused sign-up must not leave a half-made session behind.
    EXPECT_FALSE(auth().currentUser());
}

// "a@b" has an @ but no dot in its domain, and is refused like an address with no @ at all. Five
// characters are too few for a password, while the eight of "secret-1" pass elsewhere.
INSTANTIATE_TEST_SUITE_P(Cases, AuthSignUpValidationTest,
                         ::testing::Values(BadSignUp{u"no-at-sign", u"secret-1", u"invalid-email"},
                                           BadSignUp{u"a@b", u"secret-1", u"invalid-email"},
                                           BadSignUp{u"", u"secret-1", u"invalid-email"},
                                           BadSignUp{u"a@example.com", u"12345", u"weak-password"},
                                           BadSignUp{u"a@example.com", u"", u"weak-password"}));

// Five wrong guesses are each answered as wrong; from the sixth try on the answer depends on the
// count and no longer on the password.
TEST_F(AuthTest, FailedSignInsAreThrottledUntilTheWindowHasPassed) {
    signUp();
    ASSERT_TRUE(run(auth().signOut()));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(run(auth().signInWithEmailAndPassword(kEmail, u"wrong-pw"_s)).error().code, u"wrong-password"_s);
    // Even the right password is refused now.
    EXPECT_EQ(run(auth().signInWithEmailAndPassword(kEmail, kPassword)).error().code, u"too-many-requests"_s);
    // Sixteen minutes, 960 seconds, are enough for the guesses to fall out of the window.
    now = now.addSecs(16 * 60);
    EXPECT_TRUE(run(auth().signInWithEmailAndPassword(kEmail, kPassword)));
}

// Each guess is counted before its password is checked, in one step with the check of
// the count: overlapping guesses cannot all be tried.
TEST_F(AuthTest, ParallelGuessesAreCountedBeforeAnyIsChecked) {
    signUp();
    ASSERT_TRUE(run(auth().signOut()));
    std::vector<QCoro::Task<Expected<AuthUserRecord>>> guesses;
    // A QCoro task starts running when it is called, so all 40 guesses are under way before the
    // first result is awaited below.
    for (int i = 0; i < 40; ++i) guesses.push_back(store().verifyPassword(kEmail, u"guess-%1"_s.arg(i)));
    int checked = 0, refused = 0;
    for (auto& guess : guesses) {
        const auto result = run(std::move(guess));
        ASSERT_FALSE(result);
        (result.error().code == u"too-many-requests" ? refused : checked) += 1;
    }
    // The limit of five holds across overlapping calls: 5 guesses get a password check and the
    // other 35 are turned away, 40 in all.
    EXPECT_EQ(checked, 5);
    EXPECT_EQ(refused, 35);
}

TEST_F(AuthTest, TheThrottleOutlastsARestart) {
    signUp();
    ASSERT_TRUE(run(auth().signOut()));
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(run(auth().signInWithEmailAndPassword(kEmail, u"wrong-pw"_s)));
    // The count must be on disk and not just in memory, or a restart would grant five new guesses.
    reopen();
    EXPECT_EQ(run(auth().signInWithEmailAndPassword(kEmail, kPassword)).error().code, u"too-many-requests"_s);
    now = now.addSecs(16 * 60);
    EXPECT_TRUE(run(auth().signInWithEmailAndPassword(kEmail, kPassword)));
}

TEST_F(AuthTest, APasswordResetEndsEverySessionAndEveryOtherResetCode) {
    // Signing up also gives the client a session, which the reset below has to end.
    const AuthUser user = signUp();
    const QString oldToken = run(auth().idToken()).value();
    ASSERT_TRUE(run(auth().sendPasswordResetEmail(kEmail)));
    // Kept before the second mail is sent, because lastMailedCode() reads just the newest one.
    const QString first = lastMailedCode();
    ASSERT_TRUE(run(auth().sendPasswordResetEmail(kEmail)));
    const QString second = lastMailedCode();

    // Goes to the store directly, as a reset made from elsewhere would, so the client has to learn
    // of it from the server side.
    ASSERT_TRUE(run(store().confirmPasswordReset(second, u"new-secret"_s)));
    // The clock has not moved, so the token is refused because of the reset and not because it ran
    // out.
    EXPECT_FALSE(store().verifyIdToken(oldToken));
    EXPECT_FALSE(auth().currentUser());  // ended at the reset, not at the next refresh
    auto renewed = run(auth().idToken(true));
    ASSERT_FALSE(renewed) << "a session outlived the reset";
    EXPECT_EQ(renewed.error().code, u"no-current-user"_s);
    auto stale = run(store().confirmPasswordReset(first, u"other-secret"_s));
    ASSERT_FALSE(stale) << "another reset code outlived the reset";
    EXPECT_EQ(stale.error().code, u"invalid-action-code"_s);
    auto signedIn = run(auth().signInWithEmailAndPassword(kEmail, u"new-secret"_s));
    ASSERT_TRUE(signedIn);
    EXPECT_EQ(signedIn->uid, user.uid);
    // The clock stands still for the whole test, so this token was issued at the same moment as
    // the refused one. Comparing issue times alone could not tell the two apart.
    EXPECT_TRUE(store().verifyIdToken(run(auth().idToken()).value()));  // tokens after the reset are good
}

TEST_F(AuthTest, OverlongPasswordsAreRefusedBeforeHashing) {
    // A limit on length keeps a caller from making the server hash huge input. The three ways in
    // are tried in turn: sign-up, sign-in and reset.
    const QString overlong(5000, u'p');
    EXPECT_EQ(run(auth().createUserWithEmailAndPassword(kEmail, overlong)).error().code, u"invalid-password"_s);
    signUp();
    ASSERT_TRUE(run(auth().signOut()));
    // Sign-in gives the answer of an ordinary wrong guess, while sign-up and reset, where a
    // password is being chosen, name the problem as invalid-password.
    EXPECT_EQ(run(auth().signInWithEmailAndPassword(kEmail, QString(1000000, u'p'))).error().code, u"wrong-password"_s);
    ASSERT_TRUE(run(auth().sendPasswordResetEmail(kEmail)));
    EXPECT_EQ(run(auth().confirmPasswordReset(lastMailedCode(), overlong)).error().code, u"invalid-password"_s);
}

// A token has one valid text: the same bytes written another way are refused.
TEST_F(AuthTest, TokensAreReadInCanonicalBase64Only) {
    signUp();
    const QString token = run(auth().idToken()).value();
    ASSERT_TRUE(store().verifyIdToken(token));
    // Three parts joined by dots: header, payload and signature.
    const QStringList parts = token.split(u'.');
    // The signature's last character carries spare bits: setting them keeps the bytes.
    QString spareBits = parts[2];
    // The order matters: a character's place in this string is its six-bit value in URL-safe
    // base64.
    const QString alphabet = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"_s;
    // In canonical text the spare bits are zero, so the last character has an even value and
    // setting the lowest bit always gives another one: "A", value 0, would become "B", value 1.
    spareBits.back() = alphabet[alphabet.indexOf(spareBits.back()) | 1];
    // A header that claims no signature is needed; the token must not be accepted on its word.
    const QString noneHeader = QString::fromLatin1(
        QByteArray(R"({"alg":"none","typ":"JWT"})").toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    const QString payload = parts[1];
    // In turn: padding after the signature, spare bits set, padding after the payload, and the
    // header swapped while the signature stays. The first two decode to the same signature bytes,
    // so the text itself has to be checked.
    for (const QString& variant : QStringList{parts[0] + u'.' + payload + u'.' + parts[2] + u'=',
                                              parts[0] + u'.' + payload + u'.' + spareBits,
                                              parts[0] + u'.' + payload + u"=." + parts[2],
                                              noneHeader + u'.' + payload + u'.' + parts[2]})
        EXPECT_EQ(store().verifyIdToken(variant).error().code, u"invalid-id-token"_s) << variant.toStdString();
}

// Accounts of earlier versions move into the database; the old file goes once the
// move has committed.
TEST_F(AuthTest, TheAccountsFileOfEarlierVersionsIsMovedIn) {
    // This test needs a folder that has never held a database, so the fixture's back end is put
    // aside.
    backend.reset();
    QTemporaryDir fresh;
    const QDir authDir(QDir(fresh.path()).filePath(u"auth"_s));
    ASSERT_TRUE(QDir().mkpath(authDir.path()));
    // The cost differs from the one the new back end uses for its own hashes. That does not
    // matter, because an Argon2id hash text carries its own parameters and salt.
    const QString hash = AuthStore::hashPassword(kPassword, crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    {
        // The inner block closes the file, so its content is written out before the back end looks
        // for it.
        QFile legacy(authDir.filePath(u"accounts.json"_s));
        ASSERT_TRUE(legacy.open(QIODevice::WriteOnly));
        legacy.write(toJson(Value(legacyAccounts(u"u1"_s, hash))));
    }
    EmbeddedBackend migrated(fresh.path());
    ASSERT_TRUE(migrated.open());
    EXPECT_FALSE(QFile::exists(authDir.filePath(u"accounts.json"_s)));
    // The old password works as it is: the hash was carried over, and the user needs no reset.
    auto user = run(migrated.auth().signInWithEmailAndPassword(kEmail, kPassword));
    ASSERT_TRUE(user);
    EXPECT_EQ(user->uid, u"u1"_s);
    EXPECT_EQ(migrated.authStore().userByUid(u"u1"_s)->customClaims, (ValueMap{{u"account_id"_s, u"A1"_s}}));
}

TEST_F(AuthTest, CustomTokensSignInOnlyWhenGenuineAndFresh) {
    auto token = store().createCustomToken(u"device-42"_s, ValueMap{{u"pairing"_s, true}});
    ASSERT_TRUE(token);

    QString tampered = *token;
    // The last character of base64 text may hold spare bits, but the one before it is all data, so
    // changing that one surely changes the signature.
    tampered[tampered.size() - 2] = tampered[tampered.size() - 2] == u'A' ? u'B' : u'A';
    EXPECT_EQ(run(auth().signInWithCustomToken(tampered)).error().code, u"invalid-custom-token"_s);
    EXPECT_EQ(run(auth().signInWithCustomToken(u"not.a.token"_s)).error().code, u"invalid-custom-token"_s);

    // No account named device-42 was made beforehand; the uid comes from the token. The failed
    // tries with the altered text did not use up the genuine one.
    auto user = run(auth().signInWithCustomToken(*token));
    ASSERT_TRUE(user);
    EXPECT_EQ(user->uid, u"device-42"_s);
    auto claims = run(auth().idTokenResult());
    ASSERT_TRUE(claims);
    // The developer claims given when the token was made appear in the identity token that the
    // sign-in yields.
    EXPECT_EQ(claims->claims[u"pairing"], Value(true));
    EXPECT_EQ(claims->signInProvider, u"custom"_s);

    // An identity token is not a custom token.
    EXPECT_EQ(run(auth().signInWithCustomToken(claims->token)).error().code, u"invalid-custom-token"_s);
    now = now.addSecs(2 * 60 * 60);
    EXPECT_EQ(run(auth().signInWithCustomToken(*token)).error().code, u"invalid-custom-token"_s);
}

TEST_F(AuthTest, TwoCustomTokensMadeInOneSecondAreTwoTokensEachUsableOnce) {
    // The fake clock stands still, so both are made in the same second.
    auto first = store().createCustomToken(u"device-42"_s);
    auto second = store().createCustomToken(u"device-42"_s);
    ASSERT_TRUE(first && second);
    // With the same uid and the same second, something else in the token must make it unique;
    // otherwise both would be one token and the second sign-in would count as a reuse.
    EXPECT_NE(*first, *second);

    ASSERT_TRUE(run(auth().signInWithCustomToken(*first)));
    ASSERT_TRUE(run(auth().signOut()));
    // Using the first token must not spend the second, although both name the same uid.
    auto again = run(auth().signInWithCustomToken(*second));
    ASSERT_TRUE(again) << again.error().message.toStdString();
    EXPECT_EQ(again->uid, u"device-42"_s);
    // Each stays single-use.
    EXPECT_EQ(run(auth().signInWithCustomToken(*first)).error().code, u"invalid-custom-token"_s);
}

TEST_F(AuthTest, TheClaimsOfACustomTokenSignInComeFromTheServerNotTheSessionFile) {
    // A real second account, so that the edited file below can name an existing uid and not an
    // invented one.
    const AuthUser parent = signUp();
    auto token = store().createCustomToken(u"device-42"_s, ValueMap{{u"pairing"_s, true}});
    ASSERT_TRUE(token);
    // Replaces the parent's session, so what the session file holds from here on belongs to
    // device-42.
    ASSERT_TRUE(run(auth().signInWithCustomToken(*token)));
    reopen();

    // The developer claims last across a restart…
    auto restored = run(auth().idTokenResult());
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->uid, u"device-42"_s);
    EXPECT_EQ(restored->claims[u"pairing"], Value(true));

    // …but what the client's own file says of them is not believed.
    const QString sessionPath = QDir(dir.filePath(u"auth"_s)).filePath(u"session.json"_s);
    // The back end must be closed before the file is edited, or it could write over the edit.
    backend.reset();
    {
        QFile session(sessionPath);
        ASSERT_TRUE(session.open(QIODevice::ReadOnly));
        auto parsed = parseJson(QByteArrayView(session.readAll()));
        ASSERT_TRUE(parsed && parsed->isMap());
        ValueMap edited = *parsed->asMap();
        // Claims a staff right and another user's identity in one go: sub and user_id both name
        // the parent.
        edited.insert(u"sessionClaims"_s, ValueMap{{QString::fromUtf16(kStaffClaim), true},
                                                   {u"sub"_s, parent.uid},
                                                   {u"user_id"_s, parent.uid}});
        // Closed and opened again so that the edited text replaces the old content from its first
        // byte.
        session.close();
        ASSERT_TRUE(session.open(QIODevice::WriteOnly | QIODevice::Truncate));
        session.write(toJson(Value(edited)));
    }
    reopen();
    // The argument true asks for a new token instead of one already held, so the claims have to
    // pass through the server again.
    auto forged = run(auth().idTokenResult(true));
    ASSERT_TRUE(forged);
    EXPECT_EQ(forged->uid, u"device-42"_s);
    EXPECT_EQ(forged->claims[u"sub"], Value(u"device-42"_s));
    // The added claim is gone while pairing, which the server itself recorded at sign-in, is still
    // there.
    EXPECT_FALSE(forged->claims.contains(QString::fromUtf16(kStaffClaim)));
    EXPECT_EQ(forged->claims[u"pairing"], Value(true));

    // Nor may the server's own developer claims take the names of the token's.
    auto reserved = store().createCustomToken(u"device-42"_s, ValueMap{{u"sub"_s, parent.uid}});
    ASSERT_FALSE(reserved);
    EXPECT_EQ(reserved.error().code, u"invalid-argument"_s);
}

TEST_F(AuthTest, IdTokensExpireRefreshAndCarryTheServersClaims) {
    const AuthUser user = signUp();
    std::vector<std::optional<AuthUser>> changes;
    // The subscription is kept in a variable for the length of the test. Listeners are told of the
    // current state first, so that call is drained and cleared away before counting starts.
    auto subscription = auth().onUserChanged([&](const std::optional<AuthUser>& u) { changes.push_back(u); });
    drainEvents();
    changes.clear();

    auto first = run(auth().idTokenResult());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->claims[u"email"], Value(u"parent@example.com"_s));
    EXPECT_FALSE(first->claims.contains(u"account_id"));

    // No refresh is forced after this, yet the next idTokenResult() carries the new claims: a
    // change of claims makes the client give up the token it holds.
    ASSERT_TRUE(store().setCustomClaims(user.uid, ValueMap{{u"account_id"_s, u"A1"_s},
                                                           {QString::fromUtf16(kStaffClaim), true}}));
    drainEvents();
    EXPECT_EQ(changes.size(), 1u);  // listeners learn that the claims changed
    auto withClaims = run(auth().idTokenResult());
    ASSERT_TRUE(withClaims);
    EXPECT_EQ(withClaims->claims[u"account_id"], Value(u"A1"_s));
    EXPECT_EQ(withClaims->claims[u"staff"], Value(true));
    EXPECT_EQ(run(auth().idToken()).value(), withClaims->token);  // held while valid

    // Exactly one hour later the token already counts as expired, so the limit itself is outside
    // its life.
    now = now.addSecs(60 * 60);
    EXPECT_EQ(store().verifyIdToken(withClaims->token).error().code, u"id-token-expired"_s);
    // An expired token is replaced without being asked to: no forced refresh is needed here.
    auto renewed = run(auth().idTokenResult());
    ASSERT_TRUE(renewed);
    EXPECT_NE(renewed->token, withClaims->token);
    EXPECT_TRUE(store().verifyIdToken(renewed->token));
    EXPECT_EQ(renewed->claims[u"account_id"], Value(u"A1"_s));

    QString forged = renewed->token;
    // Changes the second character of the payload, the part after the first dot. It picks "y" when
    // the character is "x" already, so the text is sure to differ.
    forged.replace(forged.indexOf(u'.') + 2, 1, forged[forged.indexOf(u'.') + 2] == u'x' ? u"y"_s : u"x"_s);
    EXPECT_EQ(store().verifyIdToken(forged).error().code, u"invalid-id-token"_s);
    // exp belongs to the token itself, so it is refused as a custom claim, just as sub is for
    // custom tokens.
    EXPECT_EQ(store().setCustomClaims(user.uid, ValueMap{{u"exp"_s, 1}}).error().code, u"invalid-argument"_s);
}

TEST_F(AuthTest, TheSignedInUserSurvivesARestartAndSignOutDoesToo) {
    const AuthUser user = signUp();
    reopen();
    ASSERT_TRUE(auth().currentUser());
    EXPECT_EQ(auth().currentUser()->uid, user.uid);
    // The restored session can still obtain a token, so more than the user's name was kept.
    EXPECT_TRUE(run(auth().idToken()));

    ASSERT_TRUE(run(auth().signOut()));
    // A sign-out has to reach the disk; if it cleared memory alone, the user would be back after
    // this restart.
    reopen();
    EXPECT_FALSE(auth().currentUser());
    EXPECT_EQ(run(auth().idToken()).error().code, u"no-current-user"_s);
}

TEST_F(AuthTest, ASignOutThatCannotRemoveTheSessionFileSaysSo) {
    signUp();
    // Something in the way that even root cannot remove as a file: a folder with content.
    const QString sessionPath = QDir(dir.filePath(u"auth"_s)).filePath(u"session.json"_s);
    // Asserting the removal also proves that the session file was at this path to begin with.
    ASSERT_TRUE(QFile::remove(sessionPath));
    // Creates session.json as a folder with a folder inside it, so removing it as a file fails.
    ASSERT_TRUE(QDir().mkpath(QDir(sessionPath).filePath(u"kept"_s)));
    const auto signedOut = run(auth().signOut());
    ASSERT_FALSE(signedOut);
    // The error matters because a session left on disk could come back at the next start; the
    // caller must not take the sign-out for complete.
    EXPECT_EQ(signedOut.error().code, u"unavailable"_s);
    EXPECT_FALSE(auth().currentUser());  // ended here all the same
}

TEST_F(AuthTest, SecretsAreKeptPrivateAndPasswordsOnlyAsArgon2idHashes) {
    signUp();
    const QDir authDir(dir.filePath(u"auth"_s));
    for (const auto& name : {u"signing.key"_s, u"accounts.sqlite"_s, u"session.json"_s}) {
        const auto permissions = QFile::permissions(authDir.filePath(name));
        // The mask covers reading and writing by group and others; the owner's own bits are not
        // looked at.
        EXPECT_EQ(permissions & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                 QFileDevice::WriteOther),
                  QFileDevice::Permissions())
            << name.toStdString();
    }
    QByteArray stored;  // the database with its write-ahead log
    for (const auto& name : {u"accounts.sqlite"_s, u"accounts.sqlite-wal"_s}) {
        QFile accounts(authDir.filePath(name));
        // The log need not exist, so a file that cannot be opened is passed over. Both are read
        // because recent rows may still be in the log and not yet in the database.
        if (accounts.open(QIODevice::ReadOnly)) stored += accounts.readAll();
    }
    EXPECT_FALSE(stored.contains(kPassword.toUtf8()));
    // Also guards the check above it: had nothing been read, the password would be absent for the
    // wrong reason.
    EXPECT_TRUE(stored.contains("$argon2id$"));
}

TEST_F(AuthTest, DamagedAccountsAreReportedAndKept) {
    // SetUp() has already made a database here, so this also shows that an accounts.json beside an
    // existing database is still examined.
    backend.reset();
    QFile accounts(QDir(dir.filePath(u"auth"_s)).filePath(u"accounts.json"_s));
    ASSERT_TRUE(accounts.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Stops after the first key, so it is not valid JSON.
    accounts.write("{\"users\": ");
    accounts.close();
    EmbeddedBackend damaged(dir.path());
    auto opened = damaged.open();
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().code, u"FormatException"_s);
    ASSERT_TRUE(accounts.open(QIODevice::ReadOnly));
    // The damaged file must stay byte for byte, since it may be the last copy of the accounts.
    EXPECT_EQ(accounts.readAll(), "{\"users\": ");
}

TEST_F(AuthTest, AccountsWithPartsOfTheWrongKindAreDamagedToo) {
    // The uid is made up rather than signed up: the accounts exist just in the file written below.
    const AuthUser user{u"u1"_s};
    backend.reset();
    QFile accounts(QDir(dir.filePath(u"auth"_s)).filePath(u"accounts.json"_s));
    const ValueMap good = legacyAccounts(user.uid, AuthStore::hashPassword(kPassword, crypto_pwhash_OPSLIMIT_MIN,
                                                                           crypto_pwhash_MEMLIMIT_MIN));
    // Each text is valid JSON but has one part of the wrong kind: a user that is a number next to
    // an empty record, users as a list, and refreshTokens as text.
    for (const auto& [part, damage] : {std::pair{u"users"_s, Value(ValueMap{{user.uid, 5}, {u"u2"_s, ValueMap{}}})},
                                       std::pair{u"users"_s, Value(ValueList{})},
                                       std::pair{u"refreshTokens"_s, Value(u"none"_s)}}) {
        // Starts from the sound accounts each time, so one kind of damage is tested by itself.
        ValueMap damaged = good;
        damaged.insert(part, damage);
        const QByteArray text = toJson(Value(damaged));
        ASSERT_TRUE(accounts.open(QIODevice::WriteOnly | QIODevice::Truncate));
        accounts.write(text);
        accounts.close();
        EmbeddedBackend opened(dir.path());
        auto result = opened.open();
        // A partial move would be worse than none: skipping the bad record and deleting the file
        // would lose an account unnoticed.
        ASSERT_FALSE(result) << text.toStdString();
        EXPECT_EQ(result.error().code, u"FormatException"_s);
        ASSERT_TRUE(accounts.open(QIODevice::ReadOnly));
        EXPECT_EQ(accounts.readAll(), text);
        // The same QFile object is opened again for writing in the next round, and that needs it
        // closed first.
        accounts.close();
    }
}

TEST_F(AuthTest, StateListenersHearSignInAndSignOutUntilCancelled) {
    std::vector<std::optional<AuthUser>> states;
    // The first call reports the state as it is, here nobody signed in, and arrives through the
    // event loop.
    auto subscription = auth().onAuthStateChanged([&](const std::optional<AuthUser>& u) { states.push_back(u); });
    EXPECT_TRUE(states.empty());  // never inside the call
    drainEvents();
    ASSERT_EQ(states.size(), 1u);
    EXPECT_FALSE(states[0]);
    const AuthUser user = signUp();
    ASSERT_TRUE(run(auth().signOut()));
    drainEvents();
    // Three in all: the first report with no user, the sign-in that comes with signing up, and the
    // sign-out.
    ASSERT_EQ(states.size(), 3u);
    EXPECT_EQ(states[1], user);
    EXPECT_FALSE(states[2]);
    subscription.cancel();
    ASSERT_TRUE(run(auth().signInWithEmailAndPassword(kEmail, kPassword)));
    drainEvents();
    // The sign-in after cancel() adds nothing, so the count stays at three.
    EXPECT_EQ(states.size(), 3u);
}

TEST_F(AuthTest, PasswordResetCodesAreMailedCheckedAndUsedOnce) {
    signUp();
    ASSERT_TRUE(run(auth().signOut()));
    EXPECT_EQ(run(auth().sendPasswordResetEmail(u"nobody@example.com"_s)).error().code, u"user-not-found"_s);
    ASSERT_TRUE(run(auth().sendPasswordResetEmail(kEmail)));
    ASSERT_EQ(mails.size(), 1u);
    // The mail goes to the address as the caller typed it, while verifyPasswordResetCode() below
    // answers with the stored lower-case one.
    EXPECT_EQ(mails[0].to, kEmail);
    const QString code = lastMailedCode();
    ASSERT_FALSE(code.isEmpty());

    EXPECT_EQ(run(auth().verifyPasswordResetCode(code)).value(), u"parent@example.com"_s);
    EXPECT_EQ(run(auth().checkActionCode(code))->operation, u"PASSWORD_RESET"_s);
    // Neither the two look-ups above nor a refused weak password uses up the code, so the user can
    // try again with the same mail.
    EXPECT_EQ(run(auth().confirmPasswordReset(code, u"123"_s)).error().code, u"weak-password"_s);
    ASSERT_TRUE(run(auth().confirmPasswordReset(code, u"new-secret"_s)));
    // The successful reset has spent the code; the new password given here must not take effect.
    EXPECT_EQ(run(auth().confirmPasswordReset(code, u"other-secret"_s)).error().code, u"invalid-action-code"_s);
    EXPECT_EQ(run(auth().signInWithEmailAndPassword(kEmail, kPassword)).error().code, u"wrong-password"_s);
    EXPECT_TRUE(run(auth().signInWithEmailAndPassword(kEmail, u"new-secret"_s)));

    ASSERT_TRUE(run(auth().sendPasswordResetEmail(kEmail)));
    // After two hours the code has run out. The answer differs from the one for a used code, so a
    // caller can tell the two apart.
    now = now.addSecs(2 * 60 * 60);
    EXPECT_EQ(run(auth().verifyPasswordResetCode(lastMailedCode())).error().code, u"expired-action-code"_s);
}

TEST_F(AuthTest, EmailLinksSignInTheAddressTheyWereSentTo) {
    // Nobody has signed up with this address; the link alone is enough to bring the account into
    // being.
    ASSERT_TRUE(run(auth().sendSignInLinkToEmail(u"kid@example.com"_s,
                                                 u"https://web.example/confirm_email_route?uuid=U1"_s)));
    ASSERT_EQ(mails.size(), 1u);
    const QString body = mails[0].body;
    // Takes the text from "https" and keeps what comes before the first line break.
    const QString link = body.mid(body.indexOf(u"https"_s)).section(u'\n', 0, 0);
    // The page's address already has a query, so the added parameters must follow an "&" and leave
    // uuid as it was.
    EXPECT_TRUE(link.startsWith(u"https://web.example/confirm_email_route?uuid=U1&"_s)) << link.toStdString();
    EXPECT_TRUE(auth().isSignInWithEmailLink(link));
    EXPECT_FALSE(auth().isSignInWithEmailLink(u"https://web.example/confirm_email_route?uuid=U1"_s));

    // Refused because the link was sent to another address, and without using it up: the next call
    // signs in with the same link.
    EXPECT_EQ(run(auth().signInWithEmailLink(u"other@example.com"_s, link)).error().code, u"invalid-email"_s);
    auto user = run(auth().signInWithEmailLink(u"kid@example.com"_s, link));
    ASSERT_TRUE(user);
    // Opening the link shows that the user can read mail at that address, so it counts as
    // verified.
    EXPECT_TRUE(user->emailVerified);
    EXPECT_EQ(run(auth().signInWithEmailLink(u"kid@example.com"_s, link)).error().code, u"invalid-action-code"_s);
}

TEST_F(AuthTest, ProvidersThatCannotBeReachedFailClearly) {
    // The tokens are placeholders; both providers must answer with an error the caller can branch
    // on, and not with a session.
    EXPECT_EQ(run(auth().signInWithGoogle(u"access"_s, u"id"_s)).error().code, u"network-request-failed"_s);
    EXPECT_EQ(run(auth().signInWithApple()).error().code, u"network-request-failed"_s);
    EXPECT_FALSE(auth().currentUser());
}

TEST_F(AuthTest, AnAccountDeletedWhileItsPasswordIsCheckedIsNotFound) {
    // A cost that keeps the check running after the call has returned, so the
    // account can go while it waits.
    QTemporaryDir accounts;
    // A store of its own, apart from the fixture's back end, because the hashing cost has to be
    // higher here.
    AuthOptions options;
    options.opsLimit = 2;
    // 16 MiB, which is 16,777,216 bytes for each hash.
    options.memLimit = 16u * 1024 * 1024;
    AuthStore slow(accounts.path(), options);
    ASSERT_TRUE(slow.open());
    auto created = run(slow.createUser(kEmail, kPassword));
    ASSERT_TRUE(created);

    auto checking = slow.verifyPassword(kEmail, kPassword);
    // Proves that the check is still running. If it had finished already, the deletion below would
    // come too late to test anything.
    ASSERT_FALSE(checking.isReady());
    ASSERT_TRUE(slow.deleteUser(created->uid));
    auto verified = run(std::move(checking));
    ASSERT_FALSE(verified);
    // The password was right, so the account must be looked up again once the hash is done; a
    // record read beforehand would let a deleted user in.
    EXPECT_EQ(verified.error().code, u"user-not-found"_s);
}

TEST_F(AuthTest, DeletedOrDisabledUsersLoseTheirSession) {
    const AuthUser user = signUp();
    ASSERT_TRUE(store().setDisabled(user.uid, true));
    // The forced refresh takes the client back to the server, which finds the account disabled and
    // ends the session.
    EXPECT_EQ(run(auth().idToken(true)).error().code, u"user-disabled"_s);
    EXPECT_FALSE(auth().currentUser());
    // Enabling the account again does not bring the old session back, so the user has to sign in
    // anew.
    ASSERT_TRUE(store().setDisabled(user.uid, false));
    ASSERT_TRUE(run(auth().signInWithEmailAndPassword(kEmail, kPassword)));
    ASSERT_TRUE(store().deleteUser(user.uid));
    // Here no refresh is needed: deleting the account ends the client's session at once.
    EXPECT_FALSE(auth().currentUser());
}

TEST(AuthKeyTest, AKeyThatCannotBeWrittenWholeLeavesNothingBehind) {
    QTemporaryDir dir;
    // Declared outside the block so that the result is still there once the disk has room again.
    Expected<void> opened;
    {
        // Made before the store and so destroyed after it: the disk stays full for the store's
        // whole life.
        testing_support::FullDisk full;
        AuthStore store(dir.path());
        opened = store.open();
    }
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().code, u"unavailable"_s);

    // Opens the same folder again. Half a key left by the first try would be found here and would
    // make this fail.
    AuthStore again(dir.path());
    EXPECT_TRUE(again.open());
}

}  // namespace

namespace {

// The server gives a user document's id an e-mail login of its own, and takes it away.
TEST_F(AuthTest, AnEmailLoginIsGivenToAUidAndTakenAwayAgain) {
    // Holds kEmail from the start, so the first attempt below meets an address that is taken.
    const AuthUser parent = signUp();
    std::vector<QString> created;
    QObject::connect(&store(), &AuthStore::userCreated, [&](const QString& uid) {
        // Looks the claims up inside the handler and so records what a listener sees at that
        // moment; if they were set after the signal, the entry would be "kid:" with nothing behind
        // it.
        created.push_back(uid + u':' + store().userByUid(uid)->customClaims.value(u"account_id").toString());
    });
    EXPECT_EQ(run(store().setEmailAndPassword(u"kid"_s, kEmail, u"kid-secret"_s)).error().code,
              u"email-already-in-use"_s);
    // The refused try above left nothing under this uid, so the same uid can be used now.
    auto kid = run(store().setEmailAndPassword(u"kid"_s, u"Kid@Example.com"_s, u"kid-secret"_s,
                                               ValueMap{{u"account_id"_s, u"A1"_s}}));
    ASSERT_TRUE(kid);
    EXPECT_EQ(kid->email, u"kid@example.com"_s);
    // The claims were there before anyone was told of the new login.
    EXPECT_EQ(created, std::vector<QString>{u"kid:A1"_s});
    ASSERT_TRUE(run(auth().signOut()));
    ASSERT_TRUE(run(auth().signInWithEmailAndPassword(u"kid@example.com"_s, u"kid-secret"_s)));
    const QString token = run(auth().idToken()).value();

    // Moves the removal clearly past the second in which the token was issued; five seconds are
    // far too few for the token to expire.
    now = now.addSecs(5);
    ASSERT_TRUE(store().removeEmailSignIn(u"kid"_s));
    EXPECT_FALSE(store().verifyIdToken(token));
    EXPECT_FALSE(store().userByEmail(u"kid@example.com"_s));
    EXPECT_TRUE(store().userByUid(u"kid"_s));  // the account stays, without a login
    EXPECT_EQ(store().removeEmailSignIn(u"nobody"_s).error().code, u"user-not-found"_s);
    // The parent's login is untouched by what was given to and taken from the other uid.
    EXPECT_EQ(store().userByUid(parent.uid)->email, kEmail.toLower());
}

}  // namespace
