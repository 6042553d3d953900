/*
 * Exercises the authentication service against a back end run by the fixture: admission by claims,
 * automatic sign-in, password login, mailed codes and onboarding. Many tests first use
 * signInWithClaims to create a user whose token carries given claims, then call the service and
 * judge both its answer and what it left in the GlobalDataHolder, the shared record of who is
 * signed in. Retry delays and token expiry are measured on the fixture's own clock, which a test
 * can move forward. Codes are taken from the mails in the back end's outbox, as a user would get
 * them. Tables of named rows cover the claims, login and name rules.
 */
#include "app/enum/currency_enum.h"
#include "app/main/globals_provider.h"
#include "app/model/account.h"
#include "app/model/user.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/global_data_holder.h"
#include "platform/core/error_codes.h"
#include "tests/app/services/sign_in_fixture.h"

#include <QUrlQuery>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;
using sign_in_testing::SignInTest;
using testing_support::run;

namespace {

// ---- The claims check ----

struct ClaimsCase {
    const char* name;
    // A function rather than a map, so the claims are built when the test runs and not while the
    // table is set up at program start.
    std::function<ValueMap()> claims;
    bool admitted;
    bool suspended;
    bool staff = false;
};

// GoogleTest finds this by argument type and prints the row's name in a failure, where it would
// otherwise dump the bytes of the struct.
void PrintTo(const ClaimsCase& c, std::ostream* os) { *os << c.name; }

class ClaimsCheck : public SignInTest, public ::testing::WithParamInterface<ClaimsCase> {};

TEST_P(ClaimsCheck, AdmitsOnlyAReadyAccountThatIsNotSuspended) {
    const ClaimsCase& row = GetParam();
    GlobalDataHolder& holder = provider->globalDataHolder();
    // A leftover from an earlier user. Rows that are not suspended expect it to be gone, so the
    // check must clear the mark as well as set it.
    holder.suspendedAccountId.add(u"stale"_s);
    const auto user = signInWithClaims(u"parent@family.test"_s, row.claims());

    const auto admitted = run(auth().handleUser(user));

    EXPECT_EQ(admitted.has_value(), row.admitted);
    // A suspended user is refused, yet the account id is published here, so the reason for the
    // refusal can be told from other failures.
    EXPECT_EQ(holder.suspendedAccountId.currentValue(),
              row.suspended ? std::optional<QString>(u"fam"_s) : std::optional<QString>());
    if (row.admitted) {
        EXPECT_EQ(holder.authUid.currentValue(), std::optional(user.uid));
        EXPECT_EQ(holder.accountId.currentValue(), std::optional(u"fam"_s));
        EXPECT_EQ(holder.isSuperAdmin.currentValue(), std::optional(row.staff));
        // Ready claims are accepted on the first try, without a wait.
        EXPECT_EQ(retryWaits, 0);
        // The claims are remembered for showing who was signed in.
        EXPECT_EQ(auth().lastKnownClaims(user.uid)->value(u"account_id"), Value(u"fam"_s));
    } else {
        // Only this user's id is ruled out; the row makes no demand on what else the holder
        // contains.
        EXPECT_NE(holder.authUid.currentValue(), std::optional(user.uid));
    }
}

INSTANTIATE_TEST_SUITE_P(
    AuthService, ClaimsCheck,
    ::testing::Values(ClaimsCase{"Ready",
                                 [] {
                                     return ValueMap{{u"account_id"_s, u"fam"_s}};
                                 },
                                 true, false},
                      ClaimsCase{"Staff",
                                 [] {
                                     return ValueMap{{u"account_id"_s, u"fam"_s}, {u"staff"_s, true}};
                                 },
                                 true, false, true},
                      ClaimsCase{"StaffMarkOfAnotherKind",
                                 [] {
                                     // The text "true" is not the boolean true: the user gets in,
                                     // but without staff rights.
                                     return ValueMap{{u"account_id"_s, u"fam"_s}, {u"staff"_s, u"true"_s}};
                                 },
                                 true, false, false},
                      ClaimsCase{"SuspendedSinceLongAgo",
                                 [] {
                                     // A suspension counts from its moment on, and this one lies
                                     // in the past.
                                     return ValueMap{{u"account_id"_s, u"fam"_s}, {u"suspended"_s, qint64(1000)}};
                                 },
                                 false, true},
                      ClaimsCase{"SuspensionMarkNotANumber",
                                 [] {
                                     // A mark that cannot be read as a number counts as suspended.
                                     // The doubtful case is decided against admission.
                                     return ValueMap{{u"account_id"_s, u"fam"_s}, {u"suspended"_s, u"soon"_s}};
                                 },
                                 false, true},
                      ClaimsCase{"SuspensionStillToCome",
                                 [] {
                                     // Digits given as text are read as a number. The moment is
                                     // still to come, so the user is admitted for now.
                                     return ValueMap{{u"account_id"_s, u"fam"_s}, {u"suspended"_s, u"4102444800000"_s}};
                                 },
                                 true, false}));

TEST_F(SignInTest, ClaimsWithoutAnAccountAreTriedElevenTimesTwoSecondsApartThenRefused) {
    // The claims hold a role but no account id, which is what "not ready" means to the check.
    const auto user = signInWithClaims(u"parent@family.test"_s, ValueMap{{u"role"_s, u"parent"_s}});
    const QDateTime started = clock.now();

    EXPECT_FALSE(run(auth().handleUser(user)));

    // Eleven tries have ten gaps between them, and 10 × 2 s gives the 20 s on the clock. There is
    // no wait after the last try.
    EXPECT_EQ(retryWaits, 10);
    EXPECT_EQ(started.secsTo(clock.now()), 20);
    EXPECT_FALSE(provider->globalDataHolder().authUid.currentValue());
    int notReady = 0;
    // Each true adds 1, so the sum is the number of failed tries that were logged.
    for (const auto& entry : loggedErrors()) notReady += entry.message.startsWith(u"Claim is not ready "_s);
    EXPECT_EQ(notReady, 11);
}

TEST_F(SignInTest, NoUserIsRefusedAtOnce) {
    EXPECT_FALSE(run(auth().handleUser(std::nullopt)));
    // Waiting cannot help when there is no user, so the retry loop is not entered.
    EXPECT_EQ(retryWaits, 0);
    EXPECT_TRUE(loggedFrom(u"AuthService"_s, u"handleUser"_s));
}

// Claims kept on this device from an earlier run must not let in a user whose token
// the back end no longer honours (a suspended or changed account would get in on them).
TEST_F(SignInTest, RememberedClaimsNeverLetInAUserWhoseTokenCannotBeRead) {
    const auto user = signInWithClaims(u"parent@family.test"_s, ValueMap{{u"account_id"_s, u"fam"_s}});
    ASSERT_TRUE(run(auth().handleUser(user)));
    // The first admission filled these. They are emptied by hand so that the checks at the end can
    // only see what the second attempt writes.
    provider->globalDataHolder().authUid.add(std::nullopt);
    provider->globalDataHolder().accountId.add(std::nullopt);
    // Makes sure that remembered claims exist; without them the refusal below would prove nothing
    // about their use.
    ASSERT_TRUE(auth().lastKnownClaims(user.uid));

    // Revoking alone could leave the token already held in use until it runs out, so the clock is
    // moved past its life as well.
    ASSERT_TRUE(backend.authStore().revokeTokens(user.uid));
    clock.advance(std::chrono::hours(2));  // the held token has expired too

    EXPECT_FALSE(run(auth().handleUser(user)));
    EXPECT_FALSE(provider->globalDataHolder().authUid.currentValue());
    EXPECT_FALSE(provider->globalDataHolder().accountId.currentValue());
    EXPECT_TRUE(auth().lastKnownClaims(user.uid));  // still there to show who it was
}

TEST_F(SignInTest, AutologinChecksTheFirstUserOnlyAndReportsEverySignOut) {
    std::vector<bool> told;
    // The callback is told true or false for each event; the subscription is held until the test
    // ends.
    auto following = auth().autologin([&](bool admitted) { told.push_back(admitted); });
    testing_support::processEventsUntil([&] { return !told.empty(); });
    // With nobody signed in the answer is false. That does not use up the check: the first real
    // user below is still checked and admitted.
    ASSERT_EQ(told, std::vector<bool>{false});

    signInWithClaims(u"parent@family.test"_s, ValueMap{{u"account_id"_s, u"fam"_s}});
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return told.size() == 2; }));
    EXPECT_TRUE(told[1]);

    ASSERT_TRUE(run(authClient().signOut()));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return told.size() == 3; }));
    EXPECT_FALSE(told[2]);
    ASSERT_TRUE(run(authClient().signInWithEmailAndPassword(u"parent@family.test"_s, u"Secret-pass-1"_s)));
    // Gives a fourth report the chance to arrive. Without this the unchanged count could merely
    // mean that it was still on its way.
    testing_support::drainEvents();
    EXPECT_EQ(told.size(), 3u);  // a later user is not checked again by this subscription
}

// ---- E-mail and password ----
// (Texts are shown by their address here: the tests load no text table.)

struct LoginCase {
    const char* name;
    const char16_t* email;
    const char16_t* password;
    std::optional<QString> expected;  // none: signed in
};

// Shows the row's name in a failure instead of its raw members.
void PrintTo(const LoginCase& c, std::ostream* os) { *os << c.name; }

class GeneralLogin : public SignInTest, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(GeneralLogin, AnswersTheFirstProblemOrSignsIn) {
    // Signing in and out again leaves an existing login with nobody signed in, the same start for
    // every row.
    signInWithClaims(u"parent@family.test"_s, ValueMap{{u"account_id"_s, u"fam"_s}});
    ASSERT_TRUE(run(authClient().signOut()));
    const LoginCase& row = GetParam();
    const auto answer = run(auth().generalLogin(QString::fromUtf16(row.email), QString::fromUtf16(row.password)));
    EXPECT_EQ(answer, row.expected);
    // The answer and the session must agree: a problem leaves nobody signed in, and no problem
    // means there is a current user.
    EXPECT_EQ(authClient().currentUser().has_value(), !row.expected.has_value());
}

// The rows follow the order of the checks: empty address, empty password, malformed address, and
// then the back end's verdict. The row with the malformed address has a password, so that only the
// address is at fault.
INSTANTIATE_TEST_SUITE_P(
    AuthService, GeneralLogin,
    ::testing::Values(LoginCase{"NothingTypedReportsTheAddressFirst", u"", u"",
                                u"app_constants::error_message_email_empty"_s},
                      LoginCase{"NoPassword", u"parent@family.test", u"", u"app_constants::error_message_password"_s},
                      LoginCase{"NotAnAddress", u"parent.family.test", u"x", u"app_constants::error_message_email"_s},
                      LoginCase{"WrongPassword", u"parent@family.test", u"Wrong-pass-1",
                                u"The password is invalid or the user does not have a password."_s},
                      // An unknown address reads as a wrong password: sign-in tells nobody who has a login.
                      LoginCase{"UnknownAddress", u"nobody@family.test", u"Wrong-pass-1",
                                u"The password is invalid or the user does not have a password."_s},
                      LoginCase{"Right", u"parent@family.test", u"Secret-pass-1", std::nullopt}));

TEST_F(SignInTest, ANewFamilysAccountIsCreatedOnceWithAPasswordNobodyKnows) {
    // No value means success here; a failure gives a pair with the error code first and the text
    // to show last.
    EXPECT_EQ(run(auth().createOnboardingAccount(u"new@family.test"_s)), std::nullopt);
    const auto user = authClient().currentUser();
    ASSERT_TRUE(user);
    EXPECT_EQ(user->email, std::optional(u"new@family.test"_s));
    // The back end sets up the family after the sign-up, so the test waits for it before ending
    // the session.
    ASSERT_TRUE(waitForFamily(user->uid));
    ASSERT_TRUE(run(authClient().signOut()));

    // The same address again. The refusal names the address as taken, and there must also be a
    // text for the user.
    const auto again = run(auth().createOnboardingAccount(u"new@family.test"_s));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->first, u"email-already-in-use"_s);
    EXPECT_FALSE(again->last.isEmpty());
}

// ---- Mails: password reset and the PIN code ----

TEST_F(SignInTest, AResetCodeFromTheOutboxSetsANewPasswordOnce) {
    signInWithClaims(u"parent@family.test"_s, ValueMap{{u"account_id"_s, u"fam"_s}});
    ASSERT_TRUE(run(authClient().signOut()));

    const auto sent = run(auth().sendRecoveryEmail(u"parent@family.test"_s));
    ASSERT_TRUE(sent) << sent.error().message.toStdString();
    // The mail holds a link; the code is its oobCode query item, the part needed to finish the
    // reset.
    const QString code = QUrlQuery(QUrl(linkIn(lastMailTo(u"parent@family.test"_s)))).queryItemValue(u"oobCode"_s);
    ASSERT_FALSE(code.isEmpty());

    // Looking up the address does not use the code up: the reset that follows still accepts it.
    EXPECT_EQ(run(auth().getResetEmail(code)).value(), u"parent@family.test"_s);
    ASSERT_TRUE(run(auth().resetPassword(u"Brand-new-pass-2"_s, code)));
    // The code was spent by the first reset, so neither a second reset nor a lookup accepts it.
    EXPECT_FALSE(run(auth().resetPassword(u"Another-pass-3"_s, code)));
    EXPECT_FALSE(run(auth().getResetEmail(code)));

    // Signing in with the new password shows that the first reset took effect and the refused one
    // changed nothing.
    EXPECT_EQ(run(auth().generalLogin(u"parent@family.test"_s, u"Brand-new-pass-2"_s)), std::nullopt);
}

TEST_F(SignInTest, TheBackEndChoosesThePinCodeAndItWorksOnce) {
    const QString code = mailedPinCode();
    ASSERT_EQ(code.size(), 4);
    // Picks a guess that must differ from the mailed code: KKKK, unless that is the code, and then
    // EEEE.
    const QString wrong = code == u"KKKK" ? u"EEEE"_s : u"KKKK"_s;

    // Reading value() requires the call itself to succeed; a wrong code is an ordinary answer of
    // false, not an error.
    EXPECT_EQ(run(auth().verifyPinVerificationCode(u"parent@family.test"_s, u"fam"_s, wrong)).value(), false);
    // One wrong guess has not spoilt the code, and letter case does not matter. This success is
    // what uses it up, so the same code fails next.
    EXPECT_EQ(run(auth().verifyPinVerificationCode(u"parent@family.test"_s, u"fam"_s, code.toLower())).value(), true);
    EXPECT_EQ(run(auth().verifyPinVerificationCode(u"parent@family.test"_s, u"fam"_s, code)).value(), false);
}

TEST_F(SignInTest, FiveWrongPinCodesUseTheCodeUp) {
    const QString code = mailedPinCode();
    ASSERT_EQ(code.size(), 4);
    const QString wrong = code == u"KKKK" ? u"EEEE"_s : u"KKKK"_s;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(run(auth().verifyPinVerificationCode(u"parent@family.test"_s, u"fam"_s, wrong)).value(), false);
    // The right code comes after five misses and must fail too; otherwise the limit would not stop
    // anybody from guessing on.
    EXPECT_EQ(run(auth().verifyPinVerificationCode(u"parent@family.test"_s, u"fam"_s, code)).value(), false);
}

// Guesses sent at once each count: five of them use the code up as five in turn do.
TEST_F(SignInTest, FiveWrongPinCodesSentAtOnceUseTheCodeUp) {
    const QString code = mailedPinCode();
    ASSERT_EQ(code.size(), 4);
    const QString wrong = code == u"KKKK" ? u"EEEE"_s : u"KKKK"_s;
    std::vector<QCoro::Task<platform::Expected<bool>>> guesses;
    // A QCoro task starts running when it is called, so all five requests are under way before the
    // first one is awaited.
    for (int i = 0; i < 5; ++i)
        guesses.push_back(auth().verifyPinVerificationCode(u"parent@family.test"_s, u"fam"_s, wrong));
    // Tasks can only be moved, so each is handed over to run(). Were misses lost when requests
    // overlap, the right code would still be accepted below.
    for (auto& guess : guesses) EXPECT_EQ(run(std::move(guess)).value(), false);
    EXPECT_EQ(run(auth().verifyPinVerificationCode(u"parent@family.test"_s, u"fam"_s, code)).value(), false);
}

// Without a mail relay neither mail is sent, and the service says why in its own code.
class NoRelaySignInTest : public SignInTest {
protected:
    // Set in the constructor because GoogleTest runs it before SetUp, so the relay is already off
    // when the fixture is set up.
    NoRelaySignInTest() { relayMails = false; }
};

TEST_F(NoRelaySignInTest, NeitherTheResetNorThePinMailClaimsToBeSent) {
    const auto user = signInWithClaims(u"parent@family.test"_s, ValueMap{{u"account_id"_s, u"fam"_s}});
    // Gives the user a stored role in the family, so that the request gets as far as the mail and
    // fails for want of a relay.
    write(u"users/"_s + user.uid, {{u"name"_s, u"Parent"_s},
                                   {u"email"_s, u"parent@family.test"_s},
                                   {u"accountsMap"_s, Value(ValueMap{{u"fam"_s, u"ACCOUNT_MANAGER"_s}})}});
    const auto code = run(auth().sendPinVerificationCode(u"parent@family.test"_s, u"fam"_s));
    ASSERT_FALSE(code);
    EXPECT_EQ(code.error().code, u"no-mail-server"_s);
    ASSERT_TRUE(run(authClient().signOut()));
    const auto reset = run(auth().sendRecoveryEmail(u"parent@family.test"_s));
    ASSERT_FALSE(reset);
    // Both services answer with the same code, so a caller can recognise this case without reading
    // the message.
    EXPECT_EQ(reset.error().code, u"no-mail-server"_s);
    EXPECT_FALSE(reset.error().message.isEmpty());
    // The error must also be true: nothing may have reached the outbox.
    EXPECT_TRUE(server->outbox().mails().empty());
}

TEST_F(SignInTest, AMailThatCannotBeSentGivesTheFunctionsComplaint) {
    // Nobody is signed in: the welcome mail goes only to the signed-in user's address.
    const auto answer = run(auth().sendWelcomeSetPasswordEmail(u"someone@family.test"_s));
    ASSERT_FALSE(answer);
    // 401 is the HTTP status for a caller who is not authenticated; the service passes the
    // function's answer on rather than replacing it with a general text.
    EXPECT_TRUE(answer.error().message.contains(u"401"_s)) << answer.error().message.toStdString();
    EXPECT_TRUE(lastMailTo(u"someone@family.test"_s).isEmpty());
}

// ---- Onboarding ----

struct NameCase {
    const char* name;
    const char16_t* userName;
    const char16_t* nickname;
    // Empty when the user's name gives no family name.
    std::optional<QString> familyName;
};

// Names the row in failure output.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

// An account as the back end stores it; `autoGenerated` when made at sign-up.
Account storedAccount(bool autoGenerated) {
    using platform::ValueList;
    return Account::fromDocumentSnapshot(
        u"fam"_s, ValueMap{{u"accountManagers"_s, ValueList{u"ann"_s}},
                           {u"activityTemplatesMap"_s, ValueMap{}},
                           {u"featuresEnabled"_s, ValueList{}},
                           {u"googleIds"_s, ValueList{}},
                           {u"groupsMap"_s, ValueMap{}},
                           {u"name"_s, u"Lee"_s},
                           {u"rateOptions"_s, ValueMap{{u"gemsIntoOneMoney"_s, 5}, {u"tokensIntoOneGem"_s, 2}}},
                           {u"releaseGroup"_s, ValueList{}},
                           {u"verified"_s, false},
                           {u"autoGenerated"_s, autoGenerated}});
}

class OnboardingNames : public SignInTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(OnboardingNames, ANewEntityTakesItsNamesFromTheUser) {
    const NameCase& row = GetParam();
    const Account account = storedAccount(true);
    ASSERT_FALSE(account.isPlaceholder());
    User user = *User::fromDocumentSnapshot(u"ann"_s, ValueMap{{u"name"_s, QString::fromUtf16(row.userName)},
                                                               {u"email"_s, u"ann@family.test"_s},
                                                               {u"accountsMap"_s, Value(ValueMap{})},
                                                               {u"avatarsMap"_s, Value(ValueMap{})}});

    // The first call creates the entity and stores it; the call further down must find it again.
    const auto entity = run(auth().isOnBoardRequiredNew(account, user));

    ASSERT_TRUE(entity);
    EXPECT_EQ(entity->nickname, std::optional(QString::fromUtf16(row.nickname)));
    EXPECT_EQ(entity->familyName, row.familyName);
    EXPECT_EQ(entity->email, user.email);
    EXPECT_EQ(entity->detailsCompleted, std::optional(false));
    // Kept: the next call continues with the stored answers.
    const User renamed = *User::fromDocumentSnapshot(u"ann"_s, ValueMap{{u"name"_s, u"Someone Else"_s},
                                                                        {u"accountsMap"_s, Value(ValueMap{})},
                                                                        {u"avatarsMap"_s, Value(ValueMap{})}});
    // Each read gives its children new ids: the stored forms are what must match.
    const auto again = run(auth().isOnBoardRequiredNew(account, renamed));
    ASSERT_TRUE(again);
    EXPECT_TRUE(platform::Value(again->toJson()).identicalTo(platform::Value(entity->toJson())));
}

// The first word becomes the nickname and the last the family name: "Ann Mary Lee" gives Ann and
// Lee, and the middle word is dropped. A single word leaves the family name empty, and a blank
// name takes the default nickname, shown here by its text address.
INSTANTIATE_TEST_SUITE_P(AuthService, OnboardingNames,
                         ::testing::Values(NameCase{"OneWord", u"Ann", u"Ann", std::nullopt},
                                           NameCase{"TwoWords", u"Ann Lee", u"Ann", u"Lee"_s},
                                           NameCase{"ThreeWords", u"Ann Mary Lee", u"Ann", u"Lee"_s},
                                           NameCase{"Blank", u"", u"global::default_user_name", std::nullopt}));

TEST_F(SignInTest, AnAccountThatWasNotMadeAtSignUpNeedsNoOnboarding) {
    const Account account = storedAccount(false);
    const User user = *User::fromDocumentSnapshot(
        u"ann"_s,
        ValueMap{{u"name"_s, u"Ann"_s}, {u"accountsMap"_s, Value(ValueMap{})}, {u"avatarsMap"_s, Value(ValueMap{})}});
    // No entity is the answer for "no onboarding needed"; the flag decides this even though the
    // user has never answered anything.
    EXPECT_EQ(run(auth().isOnBoardRequiredNew(account, user)), std::nullopt);
}

TEST_F(SignInTest, TheOnboardingAnswersBuildTheFamilyOnTheBackEnd) {
    ASSERT_EQ(run(auth().createOnboardingAccount(u"new@family.test"_s)), std::nullopt);
    const QString uid = authClient().currentUser()->uid;
    // The account id read next is a claim that the back end adds once the family exists, so
    // reading it earlier could find nothing.
    ASSERT_TRUE(waitForFamily(uid));
    const QString accountId = *backend.authStore().userByUid(uid)->customClaims.value(u"account_id").asText();
    OnboardingEntity answers(true, u"new@family.test"_s, u"Lee"_s, u"Ann"_s, 2025, std::vector<OnboardingChildEntity>{});

    // No value again means success; a text would be the message to show.
    EXPECT_EQ(run(auth().applyOnBoardDataNew(answers, accountId)), std::nullopt);
    const auto stored = read(u"accounts/"_s + accountId);
    ASSERT_TRUE(stored);
    // Applying the answers clears the flag, and by the rule tested above an account without it is
    // not sent through onboarding again.
    EXPECT_EQ(stored->value(u"autoGenerated"), Value(false));
    EXPECT_EQ(stored->value(u"currency"), Value(u"USD"_s));

    // Another family's account is refused with the general message.
    EXPECT_EQ(run(auth().applyOnBoardDataNew(answers, u"someone-else"_s)),
              std::optional(u"Something went wrong. Please try again later"_s));
}

// Codes are compared without regard to case. Croatia and Finland share the euro, and a country
// without an entry, such as CH here, gets US dollars just as an absent or empty code does.
TEST(CurrencyFromCountry, FollowsTheCountryInAnyCase) {
    EXPECT_EQ(currencyFromCountryCode(std::nullopt), CurrencyEnum::USD);
    EXPECT_EQ(currencyFromCountryCode(u""_s), CurrencyEnum::USD);
    EXPECT_EQ(currencyFromCountryCode(u"gb"_s), CurrencyEnum::GBP);
    EXPECT_EQ(currencyFromCountryCode(u"Ua"_s), CurrencyEnum::UAH);
    EXPECT_EQ(currencyFromCountryCode(u"HR"_s), CurrencyEnum::EUR);
    EXPECT_EQ(currencyFromCountryCode(u"fi"_s), CurrencyEnum::EUR);
    EXPECT_EQ(currencyFromCountryCode(u"CH"_s), CurrencyEnum::USD);
}

}  // namespace
