/*
 * Exercises the pairing code a computer shows as a QR code so that a phone can sign it in. Views
 * subscribe to the service, which asks the host for its device info, obtains a code from the back
 * end and listens to that code's authentication document until the code is replaced or the last
 * view leaves. Tests drive the refresh and countdown ticks by hand and read the documents on the
 * server side to see which codes still exist. Further cases cover late answers, a browser sign-in
 * running alongside, the family server's address and a refused listener.
 */
#include "app/services/pairing_code_service.h"
#include "app/main/globals_provider.h"
#include "app/model/authentication.h"
#include "app/services/cloud_functions_client.h"
#include "app/services/html_utils.h"
#include "platform/core/callback_awaiter.h"
#include "platform/core/error_codes.h"
#include "platform/firestore/firestore.h"
#include "tests/app/services/sign_in_fixture.h"

#include <QUrl>
#include <QUrlQuery>

using namespace Qt::StringLiterals;
using platform::Expected;
using sign_in_testing::SignInTest;
using testing_support::processEventsUntil;
using testing_support::run;

namespace {

const QString kStudyMacInfo = uR"({"name": "Study Mac", "platform": "darwin", "osVersion": "14"})"_s;

class PairingCodeTest : public SignInTest {
protected:
    void SetUp() override {
        SignInTest::SetUp();
        // The second argument stands in for the host's device info call. It counts its calls, can
        // be held half-way and fails when deviceInfo is empty, so a test controls when and how
        // each code request goes on.
        pairing = std::make_unique<PairingCodeService>(
            auth(),
            [this]() -> QCoro::Task<Expected<QString>> {
                ++deviceInfoCalls;
                if (holdNextAnswer) {
                    // The flag is cleared at once, so exactly one request is held and a later one
                    // runs straight through.
                    holdNextAnswer = false;
                    // Nothing is resumed here: the callback is stored in release, and the
                    // coroutine stays suspended until the test calls it.
                    std::function<void(std::function<void(bool)>)> start = [this](std::function<void(bool)> resume) {
                        release = std::move(resume);
                    };
                    auto held = platform::awaitCallback<bool>(std::move(start));
                    co_await std::move(held);
                }
                if (!deviceInfo) co_return platform::Error{platform::errc::kUnavailable, u"The host did not answer"_s};
                co_return QString(*deviceInfo);  // a copy: g++ 12 moves a member out of co_return
            },
            provider->cloudFunctionsClient());
        // Connected before any view subscribes, so countdown records the seconds from the first
        // code on.
        QObject::connect(pairing.get(), &PairingCodeService::secondsLeftChanged,
                         [this](int seconds) { countdown.push_back(seconds); });
    }
    void TearDown() override {
        // The service was built from the base fixture's authentication and functions client, so it
        // goes before they do.
        pairing.reset();
        SignInTest::TearDown();
    }
    // Reads through the server's own store rather than a client's, so the answer tells what the
    // back end really holds.
    bool documentExists(const QString& code) {
        auto snapshot = run(backend.serverFirestore()->doc(u"authentication/"_s + code).get());
        return snapshot && snapshot->exists();
    }
    // The code has two layers: no outer value means a request is still open, and an outer value
    // holding nothing means it failed. This waits for the outer layer only, so it is also true
    // after a failure, and tests that need a code check hasCode as well.
    bool settled() {
        return waitFor([&] { return pairing->code().has_value(); });
    }

    std::unique_ptr<PairingCodeService> pairing;
    std::optional<QString> deviceInfo = kStudyMacInfo;
    int deviceInfoCalls = 0;
    bool holdNextAnswer = false;
    std::function<void(bool)> release;
    std::vector<int> countdown;
};

TEST_F(PairingCodeTest, TwoViewsShareOneCodeAndTheLastOneToGoStopsIt) {
    QObject first;
    QObject second;
    int firstTold = 0;
    pairing->subscribe(&first, [&] { ++firstTold; });
    pairing->subscribe(&second, [] {});
    pairing->subscribe(&second, [] {});  // the same view again counts once
    EXPECT_EQ(pairing->subscriberCount(), 2);
    ASSERT_TRUE(settled());
    // Three subscribe calls from two views led to a single request.
    EXPECT_EQ(deviceInfoCalls, 1);
    ASSERT_TRUE(pairing->hasCode());
    // The first star opens the settled state, the second the code inside it.
    const QString code = **pairing->code();
    EXPECT_GE(firstTold, 2);  // cleared, then the code
    EXPECT_EQ(pairing->getQrImageData(), *pairing->url() + u"?code="_s + code);
    EXPECT_TRUE(documentExists(code));
    EXPECT_TRUE(pairing->isRefreshing());
    EXPECT_TRUE(auth().isListeningForPairingCode());

    pairing->unsubscribe(&first);
    pairing->unsubscribe(&first);  // not subscribed any more: nothing
    // One view is still subscribed, so the code and the refresh must survive the first view's
    // leaving twice.
    EXPECT_EQ(pairing->code(), PairingCodeService::CodeState(code));
    EXPECT_TRUE(pairing->isRefreshing());

    pairing->unsubscribe(&second);
    // The document's removal reaches the back end asynchronously, so it is waited for before the
    // state left behind is checked.
    ASSERT_TRUE(waitFor([&] { return !documentExists(code); }));
    EXPECT_FALSE(pairing->code().has_value());
    EXPECT_FALSE(pairing->isRefreshing());
    EXPECT_FALSE(pairing->isCountingDown());
    // Stopping puts the countdown back to its full 60 seconds and announces it, ready for the next
    // subscriber.
    EXPECT_EQ(pairing->secondsLeft(), 60);
    EXPECT_EQ(countdown.back(), 60);
    EXPECT_EQ(pairing->getQrImageData(), QString());
    EXPECT_FALSE(auth().isListeningForPairingCode());
}

TEST_F(PairingCodeTest, TheCountdownStopsAtZeroUntilTheNextCodeRestartsIt) {
    QObject view;
    pairing->subscribe(&view, [] {});
    ASSERT_TRUE(settled());
    const QString firstCode = **pairing->code();
    // Sixty ticks take the countdown from 60 to 0; the one after that must not push it below zero.
    for (int i = 0; i < 61; ++i) pairing->countdownTick();
    EXPECT_EQ(pairing->secondsLeft(), 0);
    EXPECT_FALSE(pairing->isCountingDown());
    EXPECT_EQ(countdown.back(), 0);

    pairing->refreshTick();
    EXPECT_FALSE(pairing->code().has_value());  // cleared while the new code is asked for
    ASSERT_TRUE(settled());
    ASSERT_TRUE(pairing->hasCode());
    EXPECT_NE(**pairing->code(), firstCode);
    EXPECT_EQ(pairing->secondsLeft(), 60);
    EXPECT_TRUE(pairing->isCountingDown());
    // The replaced code can no longer be used to sign this computer in.
    EXPECT_TRUE(waitFor([&] { return !documentExists(firstCode); }));
}

TEST_F(PairingCodeTest, OnlyTheLatestRequestsAnswerCounts) {
    // The first request stops inside the device info call, and the second overtakes it and gets
    // its code. When the first is released it runs to its end, but its result must not replace the
    // newer code.
    holdNextAnswer = true;
    auto earlier = pairing->generatePairingCode();
    // Shows that the first request has really reached the point where it is held; otherwise the
    // order tested here would not occur.
    ASSERT_TRUE(release);
    run(pairing->generatePairingCode());  // the retry button while the first is under way
    ASSERT_TRUE(pairing->hasCode());
    const QString latest = **pairing->code();

    release(true);
    run(std::move(earlier));
    EXPECT_EQ(pairing->code(), PairingCodeService::CodeState(latest));
    // Both requests asked the host, so the first was dropped for being late and not merged into
    // the second.
    EXPECT_EQ(deviceInfoCalls, 2);
}

TEST_F(PairingCodeTest, AFailedRequestGivesNoneAndNoTimers) {
    deviceInfo.reset();  // the host does not answer
    run(pairing->generatePairingCode());
    // This is the settled state without a code, which differs from the unset state of an open
    // request.
    EXPECT_EQ(pairing->code(), PairingCodeService::CodeState(std::optional<QString>()));
    EXPECT_FALSE(pairing->isRefreshing());
    EXPECT_FALSE(pairing->isCountingDown());

    deviceInfo = uR"({"name": "", "platform": "darwin"})"_s;  // the back end refuses a blank name
    run(pairing->generatePairingCode());
    EXPECT_EQ(pairing->code(), PairingCodeService::CodeState(std::optional<QString>()));

    deviceInfo = kStudyMacInfo;  // the retry
    run(pairing->generatePairingCode());
    EXPECT_TRUE(pairing->hasCode());
}

// The parent's phone read the code's document just before the computer replaced the
// code: its answer must not leave the parent's sign-in token in a document nobody
// waits on, and the phone must hear that it did not work.
TEST_F(PairingCodeTest, AnAnswerToAReplacedCodeIsRefusedAndLeavesNoToken) {
    signInWithClaims(u"parent@family.test"_s, platform::ValueMap{{u"account_id"_s, u"fam"_s}});
    QObject view;
    pairing->subscribe(&view, [] {});
    ASSERT_TRUE(settled());
    const QString replaced = **pairing->code();
    // The phone's copy is read while the code is still valid. It is used after the replacement,
    // which recreates the late answer.
    auto found = run(backend.firestore()->doc(u"authentication/"_s + replaced).get());
    ASSERT_TRUE(found && found->exists());
    const auto record = Authentication::fromDocumentSnapshot(found->data());
    ASSERT_TRUE(record);

    pairing->refreshTick();
    ASSERT_TRUE(settled());
    // The old document must be gone before the phone answers, or the answer would still find a
    // live code.
    ASSERT_TRUE(waitFor([&] { return !documentExists(replaced); }));

    EXPECT_EQ(run(auth().qrCodeLogin(replaced, *record)),
              std::optional(u"The code has expired. Scan the new code on the computer."_s));
    // Answering must not bring the deleted document back.
    EXPECT_FALSE(documentExists(replaced));
    // The current code is answered as before.
    const QString current = **pairing->code();
    auto live = run(backend.firestore()->doc(u"authentication/"_s + current).get());
    ASSERT_TRUE(live && live->exists());
    // No value means success: the same parent session can still answer the code now on show.
    EXPECT_EQ(run(auth().qrCodeLogin(current, *Authentication::fromDocumentSnapshot(live->data()))), std::nullopt);
    pairing->unsubscribe(&view);
    testing_support::drainEvents();
}

// A browser sign-in pressed beside the QR code: neither the next code nor the QR
// code's going away may end the browser's hand-off, nor the browser's end the code's.
TEST_F(PairingCodeTest, TheBrowserHandOffAndThePairingCodeAreHeardSideBySide) {
    HtmlUtils& html = provider->htmlUtils();
    // The replacement opener reports success without starting a browser, so the hand-off can
    // begin.
    html = HtmlUtils([](const QUrl&) { return true; });
    QObject view;
    pairing->subscribe(&view, [] {});
    ASSERT_TRUE(settled());
    run(auth().googleDesktopSignInStart(u"uuid-side"_s));
    EXPECT_TRUE(auth().isListeningForHandOff());
    EXPECT_TRUE(auth().isListeningForPairingCode());

    pairing->refreshTick();
    ASSERT_TRUE(settled());
    EXPECT_TRUE(auth().isListeningForHandOff()) << "the code's renewal ended the browser hand-off";
    EXPECT_TRUE(auth().isListeningForPairingCode());

    pairing->unsubscribe(&view);
    // Waiting for the pairing listener to end makes sure the clean-up has run before the browser's
    // listener is checked.
    ASSERT_TRUE(waitFor([&] { return !auth().isListeningForPairingCode(); }));
    EXPECT_TRUE(auth().isListeningForHandOff()) << "the QR code's clean-up ended the browser hand-off";

    // The view comes back so that both listeners are active again and the opposite direction can
    // be tested.
    pairing->subscribe(&view, [] {});
    ASSERT_TRUE(settled());
    run(auth().cancelAuthenticationSubscription(u"uuid-side"_s));
    EXPECT_TRUE(auth().isListeningForPairingCode());
    pairing->unsubscribe(&view);
    testing_support::drainEvents();
}

// Against a family's server the QR code names the server with its certificate's
// fingerprint; a code whose server comes without one is not shown.
struct PairingServerCase {
    const char* name;
    const char* address;
    bool shown;
};

// GoogleTest uses this to print the parameter in its messages, giving the case's name in place of
// raw bytes.
std::ostream& operator<<(std::ostream& out, const PairingServerCase& c) { return out << c.name; }

class PairingCodeServerTest : public PairingCodeTest, public ::testing::WithParamInterface<PairingServerCase> {};

TEST_P(PairingCodeServerTest, TheQrCodeCarriesThePinnedServer) {
    const QString address = QString::fromLatin1(GetParam().address);
    // Set before the view subscribes, so that the first code request already meets this address.
    server->setNetworkAddress(address);
    QObject view;
    pairing->subscribe(&view, [] {});
    ASSERT_TRUE(settled());
    if (!GetParam().shown) {
        EXPECT_EQ(pairing->code(), PairingCodeService::CodeState(std::optional<QString>()));
        EXPECT_EQ(pairing->getQrImageData(), QString());
        EXPECT_FALSE(pairing->server());
    } else {
        ASSERT_TRUE(pairing->hasCode());
        EXPECT_EQ(pairing->server(), std::optional(address));
        EXPECT_FALSE(pairing->url()) << "the pages' loopback address is not for another computer";
        EXPECT_TRUE(pairing->getQrImageData().startsWith(u"?code="_s));
        // Everything after the first question mark is parsed as a query. The address contains a #
        // and an = of its own, so it has to be encoded in the image and is fully decoded here to
        // compare equal.
        const QUrlQuery query(pairing->getQrImageData().section(u'?', 1));
        EXPECT_EQ(query.queryItemValue(u"code"_s, QUrl::FullyDecoded), **pairing->code());
        EXPECT_EQ(query.queryItemValue(u"server"_s, QUrl::FullyDecoded), address);
    }
    pairing->unsubscribe(&view);
    testing_support::drainEvents();
}

// A code is shown only for the secure scheme together with a fingerprint; leaving out the
// fingerprint or using ws gives the settled state without a code.
INSTANTIATE_TEST_SUITE_P(
    Servers, PairingCodeServerTest,
    ::testing::Values(
        PairingServerCase{"Pinned", "wss://192.168.1.2:47620#sha256=0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", true},
        PairingServerCase{"NoFingerprint", "wss://192.168.1.2:47620", false},
        PairingServerCase{"PlainWebSocket", "ws://192.168.1.2:47620#sha256=0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The name is sent as deviceName and osVersion is left out. The body is compared as text, so key
// order and compact spacing matter too. Device info that is not JSON gives no body.
TEST_F(PairingCodeTest, TheRequestBodyNamesTheHostsDevice) {
    const auto body = run(pairing->getDeviceData());
    ASSERT_TRUE(body);
    EXPECT_EQ(*body, uR"({"deviceName":"Study Mac","platform":"darwin"})"_s);
    deviceInfo = u"not json"_s;
    EXPECT_FALSE(run(pairing->getDeviceData()));
}

}  // namespace

namespace {

// The back end refuses a caller who has asked for too many keys that name nothing (as
// someone trying codes would); the page's listener on its own code is refused too
// until the window ends, and the page carries on.
TEST_F(PairingCodeTest, ARefusedListenerLeavesThePageWorkingUntilTheNextCodeIsHeard) {
    const auto refusalLogged = [&] {
        for (const auto& entry : provider->logService().buffer())
            if (entry.message.startsWith(u"The sign-in hand-off could not be read"_s)) return true;
        return false;
    };
    // Reads ZZ0, ZZ1 and so on. A document that does not exist is still a successful read, so the
    // loop ends at the first refusal, and the check after it fails if 100 reads bring none.
    int guesses = 0;
    while (guesses < 100 && run(backend.firestore()->doc(u"authentication/ZZ%1"_s.arg(guesses)).get())) ++guesses;
    ASSERT_LT(guesses, 100);

    QObject view;
    bool signingIn = false;
    QObject::connect(pairing.get(), &PairingCodeService::signingInChanged, [&](bool on) { signingIn = on; });
    pairing->subscribe(&view, [] {});
    ASSERT_TRUE(settled());
    ASSERT_TRUE(waitFor(refusalLogged));
    // The refusal hits the listener only; the code itself was issued and the refresh keeps
    // running.
    EXPECT_TRUE(pairing->hasCode());
    EXPECT_TRUE(pairing->isRefreshing());

    // Moving the clock on ends the refusal window, and the next refresh then starts a new listener
    // for a new code.
    clock.advance(std::chrono::minutes(10));
    pairing->refreshTick();
    ASSERT_TRUE(settled());
    ASSERT_TRUE(pairing->hasCode());
    const QString code = **pairing->code();
    // The server writes a token into the code's document, as an answering phone would cause. The
    // signal can follow only if the new listener hears that change.
    ASSERT_TRUE(run(backend.serverFirestore()
                        ->doc(u"authentication/"_s + code)
                        .update(platform::ValueMap{{u"customToken"_s, u"t"_s}})));
    EXPECT_TRUE(waitFor([&] { return signingIn; }));
}

}  // namespace
