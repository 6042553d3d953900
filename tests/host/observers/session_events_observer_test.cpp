/*
 * Checks how signals from the login manager and the screensaver become the few event names the app
 * understands, and how the host tells whether its session is ending. Fake services on a private
 * bus answer the observer's questions and send the signals. The observer must first learn which
 * session is its own, so startObserver() waits for that before a test sends anything. Events are
 * then collected in order and compared as a whole, with a marker signal closing the list. The last
 * tests cover a missing login manager and missing buses.
 */
#include "host/observers/session_events_observer.h"
#include "host/main_window.h"
#include "host/native_methods_handler.h"
#include "host/quit/quit_gate.h"
#include "platform/embedding/channel_names.h"
#include "tests/host/support/private_bus.h"

#include <QDBusObjectPath>
#include <QDBusVariant>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::BusConnection;
using testing_support::FakeBusService;
using testing_support::waitFor;

namespace {

const QString kObserverTestSessionPath = u"/org/freedesktop/login1/session/_7"_s;
// A session the fake never reports as this process's own, used to show that its signals are
// ignored.
const QString kObserverTestOtherSessionPath = u"/org/freedesktop/login1/session/_8"_s;

// A login manager that knows one session, this process's, and a screensaver.
class SessionEventsTest : public ::testing::Test {
protected:
    // Both services must be on the bus before the observer starts, because it asks the login
    // manager for its session right then.
    void SetUp() override {
        ASSERT_TRUE(testing_support::PrivateBus::instance().isRunning()) << "dbus-daemon did not start";
        login = std::make_unique<FakeBusService>(
            QString(SessionEventsObserver::kLoginService), QString(SessionEventsObserver::kLoginPath),
            [this](const QDBusMessage& call) {
                // Answers with the same session whatever process id is asked for, so the 4242
                // given to the observer need not exist.
                if (call.member() == u"GetSessionByPID")
                    return call.createReply(QVariant::fromValue(QDBusObjectPath(kObserverTestSessionPath)));
                // Reads sessionState at the time of the call, so a test can set it at any point
                // before the question. While it is empty the call falls through to the error
                // reply, which plays a login manager that cannot tell.
                if (call.member() == u"Get" && call.path() == kObserverTestSessionPath && !sessionState.isEmpty())
                    return call.createReply(QVariant::fromValue(QDBusVariant(sessionState)));
                return call.createErrorReply(u"org.freedesktop.DBus.Error.UnknownMethod"_s, u"unknown"_s);
            });
        screenSaver = std::make_unique<FakeBusService>(QString(SessionEventsObserver::kScreenSaverService),
                                                       QString(SessionEventsObserver::kScreenSaverPath),
                                                       [](const QDBusMessage& call) { return call.createReply(); });
        ASSERT_TRUE(login->isRegistered());
        ASSERT_TRUE(screenSaver->isRegistered());
    }

    // Starts the observer and waits until it knows this session.
    void startObserver() {
        observer = std::make_unique<SessionEventsObserver>(systemBus.connection(), sessionBus.connection(), 4242);
        // Connected before start(), so that no event or result raised while starting is missed.
        QObject::connect(observer.get(), &SessionEventsObserver::eventRaised,
                         [this](const QString& event) { events.push_back(event); });
        bool resolved = false;
        QObject::connect(observer.get(), &SessionEventsObserver::sessionResolved, [&](bool) { resolved = true; });
        observer->start();
        ASSERT_TRUE(waitFor([&] { return resolved; }));
        // Signals of the session's own object can be matched only once its path is known, so a
        // lock sent earlier could be lost.
        ASSERT_TRUE(observer->watchesSessionLock());
    }

    // Sends a marker from the same sender after whatever the test sent (one sender's
    // signals keep their order); once it arrived, so did everything before it.
    void expectEventsUpToMarker(bool fromScreenSaver, const QStringList& expected) {
        // Either marker turns into "screenIsUnlocked". For a signal that should raise nothing, the
        // full list is just that one entry; a wrongly raised event would stand before it and fail
        // the comparison. Without the marker, "nothing happened" could not be told from "not yet
        // arrived".
        if (fromScreenSaver)
            screenSaver->emitSignal(QString(SessionEventsObserver::kScreenSaverInterface), u"ActiveChanged"_s, {false});
        else
            login->emitSignal(kObserverTestSessionPath, QString(SessionEventsObserver::kLoginSessionInterface),
                              u"Unlock"_s, {});
        QStringList wanted = expected;
        wanted << u"screenIsUnlocked"_s;
        // Waits for at least the wanted number, so a surplus event shows up in the comparison
        // below and not as a timeout.
        ASSERT_TRUE(waitFor([&] { return events.size() >= wanted.size(); })) << events.join(u',').toStdString();
        EXPECT_EQ(events, wanted);
    }

    BusConnection systemBus;
    BusConnection sessionBus;
    std::unique_ptr<FakeBusService> login;
    std::unique_ptr<FakeBusService> screenSaver;
    std::unique_ptr<SessionEventsObserver> observer;
    QStringList events;
    // What the login manager calls this session; empty: it gives no answer.
    QString sessionState;
};

// One signal and the events it should raise. An empty expected list means the signal must be
// ignored.
struct SessionSignalCase {
    const char* name;
    bool fromScreenSaver;
    QString path;  // empty: the service's own object
    QString interface;
    QString member;
    QList<QVariant> arguments;
    QStringList expected;
};

class SessionSignalTest : public SessionEventsTest, public ::testing::WithParamInterface<SessionSignalCase> {};

TEST_P(SessionSignalTest, BecomesTheEventTheAppExpects) {
    startObserver();
    const SessionSignalCase& c = GetParam();
    // The marker sent at the end has to come from this same service, since the bus keeps order
    // only among the signals of one sender.
    FakeBusService& sender = c.fromScreenSaver ? *screenSaver : *login;
    if (c.path.isEmpty())
        sender.emitSignal(c.interface, c.member, c.arguments);
    else
        sender.emitSignal(c.path, c.interface, c.member, c.arguments);
    expectEventsUpToMarker(c.fromScreenSaver, c.expected);
}

// These names are written out instead of being taken from the observer's constants, so a wrong
// name there would leave the signals unheard and fail the cases.
const QString kObserverManager = u"org.freedesktop.login1.Manager"_s;
const QString kObserverSession = u"org.freedesktop.login1.Session"_s;
const QString kObserverScreenSaver = u"org.freedesktop.ScreenSaver"_s;

// The boolean tells the start of a state from its end: PrepareForSleep(true) counts as locked and
// (false) as unlocked. Shutdown differs, as calling it off raises nothing because the app has no
// event for it. The malformed case sends a text where a boolean belongs, and it must be ignored
// and not be read as true.
INSTANTIATE_TEST_SUITE_P(
    Signals, SessionSignalTest,
    ::testing::Values(
        SessionSignalCase{
            "SessionLock", false, kObserverTestSessionPath, kObserverSession, u"Lock"_s, {}, {u"screenIsLocked"_s}},
        SessionSignalCase{"SessionUnlock",
                          false,
                          kObserverTestSessionPath,
                          kObserverSession,
                          u"Unlock"_s,
                          {},
                          {u"screenIsUnlocked"_s}},
        // Another user's session locking is not this App's business.
        SessionSignalCase{
            "OtherSessionLock", false, kObserverTestOtherSessionPath, kObserverSession, u"Lock"_s, {}, {}},
        SessionSignalCase{
            "GoingToSleep", false, {}, kObserverManager, u"PrepareForSleep"_s, {true}, {u"screenIsLocked"_s}},
        SessionSignalCase{"Woken", false, {}, kObserverManager, u"PrepareForSleep"_s, {false}, {u"screenIsUnlocked"_s}},
        SessionSignalCase{
            "PoweringOff", false, {}, kObserverManager, u"PrepareForShutdown"_s, {true}, {u"willPowerOff"_s}},
        SessionSignalCase{"PowerOffCalledOff", false, {}, kObserverManager, u"PrepareForShutdown"_s, {false}, {}},
        SessionSignalCase{"MalformedSleep", false, {}, kObserverManager, u"PrepareForSleep"_s, {u"yes"_s}, {}},
        SessionSignalCase{
            "ScreenSaverOn", true, {}, kObserverScreenSaver, u"ActiveChanged"_s, {true}, {u"screenIsLocked"_s}},
        SessionSignalCase{
            "ScreenSaverOff", true, {}, kObserverScreenSaver, u"ActiveChanged"_s, {false}, {u"screenIsUnlocked"_s}}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs the whole way from bus signal through observer and native methods handler to the app's
// event channel. Two causes of a lock are passed on separately, so the receiving side must cope
// with hearing "screenIsLocked" twice in a row.
TEST_F(SessionEventsTest, SleepAndTheScreenLockBothReachTheAppSoItMayHearLockedTwice) {
    startObserver();
    MainWindow window;
    platform::ChannelHub hub;
    QuitGate gate([] {});
    NativeMethodsHandler handler(hub, window, gate);
    QObject::connect(observer.get(), &SessionEventsObserver::eventRaised, &handler, &NativeMethodsHandler::sendEvent);
    platform::EventChannel app(hub, platform::channels::eventStream(), platform::ChannelSide::App);
    std::vector<platform::Value> received;
    platform::Subscription listening = app.listen([&](const platform::Value& event) { received.push_back(event); });

    login->emitSignal(kObserverManager, u"PrepareForSleep"_s, {true});
    login->emitSignal(kObserverTestSessionPath, kObserverSession, u"Lock"_s, {});
    ASSERT_TRUE(waitFor([&] { return received.size() == 2; }));
    EXPECT_EQ(received, (std::vector<platform::Value>{u"screenIsLocked"_s, u"screenIsLocked"_s}));
}

// Whether a termination signal comes from the session's end.
struct SessionEndingCase {
    const char* name;
    // The state is what the login manager reports when asked, poweringOff whether a shutdown is
    // announced beforehand, and ending the answer expected from the observer.
    QString state;
    bool poweringOff;
    bool ending;
};

class SessionEndingTest : public SessionEventsTest, public ::testing::WithParamInterface<SessionEndingCase> {};

TEST_P(SessionEndingTest, TheSessionEndsAtLogOutOrPowerOffOnly) {
    const SessionEndingCase& c = GetParam();
    // Set before the observer starts, so the fake gives this state whenever the question comes.
    sessionState = c.state;
    startObserver();
    int endings = 0;
    QObject::connect(observer.get(), &SessionEventsObserver::sessionEnding, [&] { ++endings; });
    if (c.poweringOff) {
        login->emitSignal(kObserverManager, u"PrepareForShutdown"_s, {true});
        // The announcement must have reached the observer before it is asked, or the answer would
        // depend on which arrives first.
        ASSERT_TRUE(waitFor([&] { return endings == 1; }));
        EXPECT_EQ(events, QStringList{u"willPowerOff"_s});
    }
    QObject context;
    std::optional<bool> answer;
    observer->askSessionEnding(&context, [&](bool ending) { answer = ending; });
    EXPECT_FALSE(answer.has_value());  // on the event loop, never inside the call
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, c.ending);
}

// Only "closing" counts as a log-out, and a failed question counts as "not ending". In the last
// row the login manager still says "active", yet the announced shutdown alone makes the answer
// true.
INSTANTIATE_TEST_SUITE_P(Table, SessionEndingTest,
                         ::testing::Values(SessionEndingCase{"LoggingOut", u"closing"_s, false, true},
                                           SessionEndingCase{"Active", u"active"_s, false, false},
                                           SessionEndingCase{"NoAnswer", QString(), false, false},
                                           SessionEndingCase{"PoweringOff", u"active"_s, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// With no login manager the result must still be signalled, as false, so that whoever waits for it
// is not left hanging.
TEST(SessionEventsWithoutLoginManager, SaysSoAndWatchesWhatItCan) {
    ASSERT_TRUE(testing_support::PrivateBus::instance().isRunning());
    BusConnection bus;
    // One connection serves as both system and session bus here; neither fake service is
    // registered on it.
    SessionEventsObserver observer(bus.connection(), bus.connection(), 4242);
    std::optional<bool> resolved;
    QObject::connect(&observer, &SessionEventsObserver::sessionResolved, [&](bool watched) { resolved = watched; });
    observer.start();
    ASSERT_TRUE(waitFor([&] { return resolved.has_value(); }));
    EXPECT_FALSE(*resolved);
    EXPECT_FALSE(observer.watchesSessionLock());
}

// Naming a connection that was never opened gives a disconnected QDBusConnection, so every attempt
// to watch something has to fail quietly.
TEST(SessionEventsWithoutBuses, StartsWithoutWatchingAnything) {
    SessionEventsObserver observer(QDBusConnection(u"kestrova-no-such-bus"_s), QDBusConnection(u"kestrova-no-bus"_s),
                                   1);
    std::optional<bool> resolved;
    QObject::connect(&observer, &SessionEventsObserver::sessionResolved, [&](bool watched) { resolved = watched; });
    observer.start();
    // Checked without waiting: with no bus to ask, the result is signalled inside start() itself,
    // so a receiver has to be connected beforehand.
    EXPECT_EQ(resolved, false);
    EXPECT_FALSE(observer.watchesPower());
    EXPECT_FALSE(observer.watchesScreenSaver());
}

}  // namespace
