#include "app/constants/generated_environment.h"
#include "app/main/globals_provider.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/global_data_holder.h"
#include "app/services/html_utils.h"
#include "app/services/pairing_code_service.h"
#include "platform/firestore/firestore.h"
#include "platform/value/value_json.h"
#include "server/rules/access_rules.h"
#include "tests/app/services/sign_in_fixture.h"

#include <QUrlQuery>

#include <stdexcept>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;
using sign_in_testing::SignInTest;
using testing_support::processEventsUntil;
using testing_support::run;

namespace {

// What the hand-off callback was told.
struct HandOffLog {
    std::vector<Authentication> records;
    std::vector<QString> errors;
    AuthService::AuthenticationCallback callback() {
        return [this](const std::optional<Authentication>& record, const std::optional<QString>& error) {
            if (record) records.push_back(*record);
            if (error) errors.push_back(*error);
        };
    }
};

// Without a mail relay, as a family's first start has: the welcome mail's link comes back.
class HandOffTest : public SignInTest {
protected:
    HandOffTest() { relayMails = false; }
    // The parent's signed-in device: a custom token for its user, as the phone makes it.
    QString parentCustomToken() {
        const auto idToken = run(authClient().idToken());
        EXPECT_TRUE(idToken);
        auto token = run(auth().createCustomToken(*idToken));
        EXPECT_TRUE(token && *token);
        return token && *token ? **token : QString();
    }
    bool handOffGone(const QString& key) {
        return processEventsUntil([&] { return !readAsServer(key); });
    }
    std::optional<ValueMap> readAsServer(const QString& key) {
        auto snapshot = run(backend.serverFirestore()->doc(u"authentication/"_s + key).get());
        if (!snapshot || !snapshot->exists()) return std::nullopt;
        return snapshot->data();
    }
};

TEST_F(HandOffTest, ACustomTokenSignsTheWaitingAppInOnceAndTheDocumentGoes) {
    const auto parent = signInWithClaims(u"parent@family.test"_s, ValueMap{{u"account_id"_s, u"fam"_s}});
    const QString token = parentCustomToken();
    ASSERT_TRUE(run(authClient().signOut()));

    HandOffLog told;
    run(auth().subscribeToAuthentication(u"key-1"_s, told.callback()));
    EXPECT_TRUE(auth().isListeningForHandOff());
    Authentication handOff;
    handOff.customToken = token;
    run(auth().setCredentials(u"key-1"_s, handOff));

    ASSERT_TRUE(processEventsUntil([&] { return authClient().currentUser().has_value(); }));
    EXPECT_EQ(authClient().currentUser()->uid, parent.uid);
    ASSERT_EQ(told.records.size(), 1u);
    EXPECT_EQ(told.records[0].customToken, std::optional(token));
    EXPECT_TRUE(handOffGone(u"key-1"_s));
    EXPECT_FALSE(auth().isListeningForHandOff());  // the first document with data ends it
    EXPECT_TRUE(prefs().getWebSessionExpTime().has_value());

    // Whoever read the token where it was handed over cannot sign in with it again.
    ASSERT_TRUE(run(authClient().signOut()));
    const auto reused = run(authClient().signInWithCustomToken(token));
    ASSERT_FALSE(reused);
    EXPECT_EQ(reused.error().code, u"invalid-custom-token"_s);
}

// The waiting device writes its own document and may plant a token of another account
// there: the parent answering it stays signed in to the family, and the document stays.
TEST_F(HandOffTest, TheAnsweringSideNeverSignsInWithATokenFoundInTheDocument) {
    signInWithClaims(u"stranger@elsewhere.test"_s, ValueMap{{u"account_id"_s, u"other"_s}});
    const QString planted = parentCustomToken();
    ASSERT_TRUE(run(authClient().signOut()));
    const auto parent = signInWithClaims(u"parent@family.test"_s, ValueMap{{u"account_id"_s, u"fam"_s}});

    Authentication waiting;
    waiting.deviceName = u"Mia's PC"_s;
    waiting.platform = u"win32"_s;
    waiting.customToken = planted;
    run(auth().setCredentials(u"PLANT"_s, waiting));
    HandOffLog told;
    run(auth().followHandOffToAnswer(u"PLANT"_s, told.callback()));
    ASSERT_TRUE(processEventsUntil([&] { return told.records.size() == 1; }));
    testing_support::drainEvents();
    EXPECT_EQ(told.records[0].deviceName, std::optional(u"Mia's PC"_s));
    ASSERT_TRUE(authClient().currentUser());
    EXPECT_EQ(authClient().currentUser()->uid, parent.uid);
    EXPECT_TRUE(readAsServer(u"PLANT"_s));
    EXPECT_FALSE(auth().isListeningForHandOff());  // the first document with data ends it
}

TEST_F(HandOffTest, AHandOffTokenLivesOnlyAsLongAsItsDocument) {
    signInWithClaims(u"parent@family.test"_s, ValueMap{{u"account_id"_s, u"fam"_s}});
    const QString token = parentCustomToken();
    ASSERT_TRUE(run(authClient().signOut()));
    clock.advance(std::chrono::seconds(601));
    EXPECT_FALSE(run(authClient().signInWithCustomToken(token)));
}

// A token that no longer works (here: out of time) is refused; the failure is logged
// without the token or the key, which whoever reads the log could use, and the
// document stays for its expiry to remove.
TEST_F(HandOffTest, AFailedHandOffSignInIsLoggedWithoutTheTokenOrTheKey) {
    signInWithClaims(u"parent@family.test"_s, ValueMap{{u"account_id"_s, u"fam"_s}});
    const QString token = parentCustomToken();
    ASSERT_TRUE(run(authClient().signOut()));
    clock.advance(std::chrono::seconds(601));

    const QString key = u"K7QX2"_s;
    run(auth().subscribeToAuthentication(key, {}, false));
    Authentication handOff;
    handOff.customToken = token;
    run(auth().setCredentials(key, handOff));

    ASSERT_TRUE(processEventsUntil([&] { return loggedFrom(u"AuthService"_s, u"signInWithCustomToken"_s); }));
    EXPECT_FALSE(authClient().currentUser());
    EXPECT_TRUE(readAsServer(key));
    for (const LogLocalEntity& entry : LogService::instance().buffer()) {
        const QString logged =
            entry.message + (entry.extraInfo ? platform::toJsonText(Value(*entry.extraInfo)) : QString());
        EXPECT_FALSE(logged.contains(token)) << logged.toStdString();
        EXPECT_FALSE(logged.contains(key)) << logged.toStdString();
    }
}

TEST_F(HandOffTest, ADocumentWithoutTokensEndsAnAutoCancelledSubscriptionWithoutASignIn) {
    HandOffLog told;
    run(auth().subscribeToAuthentication(u"key-2"_s, told.callback()));
    testing_support::drainEvents();
    EXPECT_TRUE(told.records.empty());  // no document yet: nothing, and still listening
    EXPECT_TRUE(auth().isListeningForHandOff());

    Authentication pairing;
    pairing.deviceName = u"Study Mac"_s;
    pairing.platform = u"darwin"_s;
    run(auth().setCredentials(u"key-2"_s, pairing));
    ASSERT_TRUE(processEventsUntil([&] { return !told.records.empty(); }));
    EXPECT_FALSE(auth().isListeningForHandOff());
    EXPECT_FALSE(authClient().currentUser());
    EXPECT_TRUE(readAsServer(u"key-2"_s));
}

TEST_F(HandOffTest, CredentialsAreMergedWithEveryFieldAndAFreshExpiry) {
    Authentication pairing;
    pairing.deviceName = u"Study Mac"_s;
    run(auth().setCredentials(u"key-3"_s, pairing));
    Authentication link;
    link.href = u"https://example.test/link"_s;
    run(auth().setCredentials(u"key-3"_s, link));

    const auto stored = readAsServer(u"key-3"_s);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->value(u"href"), Value(u"https://example.test/link"_s));
    for (const char16_t* key :
         {u"customToken", u"accountId", u"accessToken", u"idToken", u"deviceName", u"platform", u"onboarding"})
        EXPECT_TRUE(stored->value(QStringView(key)).isNull()) << QString::fromUtf16(key).toStdString();
    EXPECT_EQ(stored->value(u"ttl"), Value(platform::Timestamp::fromDateTime(clock.now().addSecs(600))));
}

TEST_F(HandOffTest, CancellingWithoutAKeyLeavesTheDocumentWithAKeyDeletesIt) {
    Authentication pairing;
    pairing.deviceName = u"Study Mac"_s;
    run(auth().setCredentials(u"key-4"_s, pairing));
    run(auth().subscribeToAuthentication(u"key-4"_s, {}, false));
    run(auth().cancelAuthenticationSubscription());
    EXPECT_FALSE(auth().isListeningForHandOff());
    EXPECT_TRUE(readAsServer(u"key-4"_s));
    run(auth().cancelAuthenticationSubscription(u"key-4"_s));
    EXPECT_TRUE(handOffGone(u"key-4"_s));
}

// Google and Apple cannot be reached from this computer: the browser page says so and
// writes nothing, and the desktop keeps waiting on its key.
TEST_F(HandOffTest, GoogleAndAppleSignInFailWithAClearMessage) {
    GeneratedEnvironment::set({{u"baseUrl"_s, u"http://127.0.0.1:4242"_s}});
    std::vector<QUrl> opened;
    HtmlUtils& html = provider->htmlUtils();
    html = HtmlUtils([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });

    run(auth().appleDesktopSignInStart(u"uuid-a"_s));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toString(), u"http://127.0.0.1:4242/#/desktop_apple_login?uuid=uuid-a"_s);
    EXPECT_EQ(run(auth().appleDesktopSignInFinish(u"uuid-a"_s)),
              std::optional(u"Sign in with Apple cannot be reached from this computer"_s));

    run(auth().googleDesktopSignInStart(u"uuid-g"_s));
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1].toString(), u"http://127.0.0.1:4242/#/desktop_google_login?uuid=uuid-g"_s);
    EXPECT_EQ(run(auth().googleWebSignIn(u"uuid-g"_s)),
              std::optional(u"Google sign-in cannot be reached from this computer"_s));
    EXPECT_TRUE(loggedFrom(u"AuthService"_s, u"googleWebSignIn"_s));

    EXPECT_FALSE(readAsServer(u"uuid-a"_s));
    EXPECT_FALSE(readAsServer(u"uuid-g"_s));
    EXPECT_TRUE(auth().isListeningForHandOff());
    EXPECT_THROW((void)auth().appleDesktopSignInStart(std::nullopt), std::invalid_argument);
    EXPECT_THROW((void)auth().googleDesktopSignInStart(u""_s), std::invalid_argument);
}

// When the back end refuses a custom token, the phone's answer to a pairing code is a
// failure and the code's document gets no record: one without a token would end the
// computer's wait without signing it in.
TEST_F(HandOffTest, ARefusedCustomTokenIsAFailureAndWritesNothing) {
    signInWithClaims(u"parent@family.test"_s, ValueMap{{u"account_id"_s, u"fam"_s}});
    server->functions().add(u"createCustomTokenNew"_s,
                            [](server::FunctionRequest) -> QCoro::Task<platform::Expected<server::FunctionResponse>> {
                                co_return platform::Error{u"permission-denied"_s, u"Refused"_s};
                            });
    ASSERT_TRUE(
        run(backend.serverFirestore()->doc(u"authentication/CODE7"_s).set(ValueMap{{u"deviceName"_s, u"Study"_s}})));
    Authentication record;
    record.deviceName = u"Study"_s;
    EXPECT_EQ(run(auth().qrCodeLogin(u"CODE7"_s, record)),
              std::optional(QString::fromUtf16(AuthService::kNoCustomTokenError)));
    const auto stored = readAsServer(u"CODE7"_s);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->find(u"customToken"_s), nullptr);
    EXPECT_EQ(stored->find(u"createdAt"_s), nullptr);
}

TEST_F(HandOffTest, AConfirmationLinkFromTheOutboxSignsInOnce) {
    const auto parent = signInWithClaims(u"parent@family.test"_s, ValueMap{{u"account_id"_s, u"fam"_s}});
    write(u"users/"_s + parent.uid, {{u"email"_s, u"parent@family.test"_s},
                                     {u"accountsMap"_s, Value(ValueMap{{u"fam"_s, u"ACCOUNT_MANAGER"_s}})}});
    write(u"users/kid"_s,
          {{u"email"_s, u"kid@family.test"_s}, {u"accountsMap"_s, Value(ValueMap{{u"fam"_s, u"CHILD"_s}})}});

    // An address another user has stops before anything is written.
    const auto taken = run(auth().tryToSendConfirmationEmailLink(u"kid@family.test"_s, u"fam"_s, u"u-1"_s, parent.uid));
    ASSERT_TRUE(taken);
    EXPECT_EQ(*taken, std::optional(u"app_constants::error_message_email_already_use"_s));
    EXPECT_FALSE(readAsServer(u"u-1"_s));

    const auto sent = run(auth().tryToSendConfirmationEmailLink(u"new@family.test"_s, u"fam"_s, u"u-2"_s, parent.uid));
    ASSERT_TRUE(sent) << sent.error().message.toStdString();
    EXPECT_EQ(*sent, std::nullopt);
    const auto document = readAsServer(u"u-2"_s);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->value(u"email"), Value(u"new@family.test"_s));
    EXPECT_TRUE(document->value(u"ttl").asTimestamp().has_value());
    const QString link = linkIn(lastMailTo(u"new@family.test"_s));
    ASSERT_FALSE(link.isEmpty());

    ASSERT_TRUE(run(authClient().signOut()));
    run(auth().signInWithEmailLink(u"u-2"_s, u"new@family.test"_s, link));
    ASSERT_TRUE(authClient().currentUser());
    EXPECT_EQ(authClient().currentUser()->email, std::optional(u"new@family.test"_s));
    EXPECT_TRUE(handOffGone(u"u-2"_s));

    ASSERT_TRUE(run(authClient().signOut()));
    run(auth().signInWithEmailLink(u"u-2"_s, u"new@family.test"_s, link));
    EXPECT_FALSE(authClient().currentUser());
    EXPECT_TRUE(loggedFrom(u"AuthService"_s, u"signInWithEmailLink"_s));
}

TEST_F(HandOffTest, TheWebSessionMarkStaysAMinuteAheadUntilItIsRemoved) {
    auth().setWebSession();
    const auto first = prefs().getWebSessionExpTime();
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, clock.now().addSecs(60).toMSecsSinceEpoch());
    clock.advance(std::chrono::seconds(60));
    auth().refreshWebSession();
    EXPECT_EQ(prefs().getWebSessionExpTime(), std::optional(clock.now().addSecs(60).toMSecsSinceEpoch()));
}

// ---- The whole road: a family signs up, signs in again, and pairs a second computer ----

// A second copy of the App on another computer, over the same back end: its own
// sign-in and its own document client, judged by the rules as its own user.
class SecondApp {
public:
    SecondApp(platform::EmbeddedBackend& backend, const QString& sessionFile, LocalisationServiceNew& localisation)
        : auth_(backend.authStore(), sessionFile) {
        auto caller = [auth = &auth_, store = &backend.authStore()]() -> std::optional<server::Caller> {
            const auto user = auth->currentUser();
            if (!user) return std::nullopt;
            const auto record = store->userByUid(user->uid);
            if (!record || record->disabled) return std::nullopt;
            return server::Caller::fromClaims(record->uid, record->customClaims);
        };
        documents_ = backend.firestore()->clientWith(std::make_shared<server::AccessRules>(caller));
        platform::BackendClients clients = backend.clients();
        clients.auth = &auth_;
        clients.documents = documents_.get();
        container_ = std::make_unique<GlobalsProvider>(localisation, LogService::instance(), clients);
    }
    ~SecondApp() { container_.reset(); }

    platform::AuthClient& auth() { return auth_; }
    GlobalsProvider& container() { return *container_; }

private:
    platform::AuthClient auth_;
    std::unique_ptr<platform::firestore::Firestore> documents_;
    std::unique_ptr<GlobalsProvider> container_;
};

TEST_F(HandOffTest, AFamilySignsUpSignsInAgainAndPairsASecondComputer) {
    // Sign-up: the account with a password nobody knows, then the family and its claims.
    ASSERT_EQ(run(auth().createOnboardingAccount(u"ann@family.test"_s)), std::nullopt);
    const QString uid = authClient().currentUser()->uid;
    ASSERT_TRUE(waitForFamily(uid));
    const auto admitted = run(auth().handleUser(authClient().currentUser()));
    ASSERT_TRUE(admitted);
    const auto accountId = provider->globalDataHolder().accountId.currentValue();
    ASSERT_TRUE(accountId);
    EXPECT_EQ(provider->globalDataHolder().authUid.currentValue(), std::optional(uid));

    // The welcome mail's link lets the person choose a password, once.
    // No mail server is set up here: the answer is the mail's own link, to open on this computer.
    const auto welcomed = run(auth().sendWelcomeSetPasswordEmail(u"ann@family.test"_s));
    ASSERT_TRUE(welcomed && *welcomed);
    EXPECT_EQ(**welcomed, QUrl(linkIn(lastMailTo(u"ann@family.test"_s))));
    const QString code = QUrlQuery(QUrl(linkIn(lastMailTo(u"ann@family.test"_s)))).queryItemValue(u"oobCode"_s);
    ASSERT_FALSE(code.isEmpty());
    ASSERT_TRUE(run(auth().resetPassword(u"Chosen-pass-1"_s, code)));
    EXPECT_FALSE(run(auth().resetPassword(u"Other-pass-2"_s, code)));

    // Sign out, and in again with e-mail and password.
    run(provider->globalDataHolder().signOut());
    ASSERT_FALSE(authClient().currentUser());
    EXPECT_EQ(run(auth().generalLogin(u"ann@family.test"_s, u"Chosen-pass-1"_s)), std::nullopt);
    ASSERT_TRUE(run(auth().handleUser(authClient().currentUser())));
    EXPECT_EQ(provider->globalDataHolder().accountId.currentValue(), accountId);

    // A second computer shows a pairing code and waits on it.
    SecondApp second(backend, dir.filePath(u"second-session.json"_s), *localisation);
    PairingCodeService& pairing = second.container().pairingCodeService();
    bool signingIn = false;
    QObject::connect(&pairing, &PairingCodeService::signingInChanged, [&](bool now) { signingIn = signingIn || now; });
    QObject view;
    pairing.subscribe(&view, [] {});
    ASSERT_TRUE(waitFor([&] { return pairing.hasCode(); }));
    const QString pairingCode = **pairing.code();
    EXPECT_FALSE(second.auth().currentUser());

    // The parent types the code on their device, which reads the document and answers.
    auto found = run(backend.firestore()->doc(u"authentication/"_s + pairingCode).get());
    ASSERT_TRUE(found && found->exists());
    const auto record = Authentication::fromDocumentSnapshot(found->data());
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->deviceName.has_value());
    EXPECT_EQ(run(auth().qrCodeLogin(pairingCode, *record)), std::nullopt);

    // The second computer is signed in as the same user, to the same account.
    ASSERT_TRUE(waitFor([&] { return second.auth().currentUser().has_value(); }));
    EXPECT_EQ(second.auth().currentUser()->uid, uid);
    EXPECT_TRUE(signingIn);
    ASSERT_TRUE(run(second.container().authService().handleUser(second.auth().currentUser())));
    EXPECT_EQ(second.container().globalDataHolder().accountId.currentValue(), accountId);
    EXPECT_TRUE(handOffGone(pairingCode));
    pairing.unsubscribe(&view);
    testing_support::drainEvents();
}

}  // namespace
