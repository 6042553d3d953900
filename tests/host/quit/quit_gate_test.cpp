#include "host/quit/quit_gate.h"
#include "host/quit/termination_signals.h"
#include "tests/host/support/private_bus.h"
#include "tests/support/test_support.h"

#include <QCoreApplication>
#include <QEvent>

#include <csignal>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Stands in for the application behind the gate: it sees the Quit events the gate lets
// through and keeps them, so the test's own application never quits.
class QuitEventSink : public QObject {
public:
    QuitEventSink() { QCoreApplication::instance()->installEventFilter(this); }
    ~QuitEventSink() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Quit) return false;
        ++received;
        return true;
    }
    int received = 0;
};

class QuitGateTest : public ::testing::Test {
protected:
    QuitGateTest() {
        gate.setEventSender([this](const QString& event) { events << event; });
    }
    // The Quit event a desktop sends when the session asks the program to end.
    void sendQuitEvent() {
        QEvent quit(QEvent::Quit);
        QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
    }

    int terminations = 0;
    QuitGate gate{[this] { ++terminations; }};
    QStringList events;
};

TEST_F(QuitGateTest, ARequestBeforeTheAppAllowsItIsOnlyReported) {
    gate.requestTermination();
    gate.requestTermination();
    EXPECT_EQ(terminations, 0);
    EXPECT_EQ(events, (QStringList{u"quitMenuClick"_s, u"quitMenuClick"_s}));
}

TEST_F(QuitGateTest, OnceAllowedEveryRequestEndsTheProgramWithoutTellingTheApp) {
    gate.allowTermination();
    gate.requestTermination();
    EXPECT_EQ(terminations, 1);
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(QuitGateTest, WithoutAListenerARequestIsStillRefused) {
    QuitGate silent([this] { ++terminations; });
    silent.requestTermination();
    EXPECT_EQ(terminations, 0);
}

TEST_F(QuitGateTest, TheApplicationsQuitEventPassesTheGate) {
    QuitEventSink application;  // filters installed later see the event first: the gate does
    gate.watchApplication();
    sendQuitEvent();
    EXPECT_EQ(application.received, 0);
    EXPECT_EQ(events, QStringList{u"quitMenuClick"_s});
    gate.allowTermination();
    events.clear();
    sendQuitEvent();
    EXPECT_EQ(application.received, 1);
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(QuitGateTest, ARestartEndsTheProgramButLeavesTheGateClosed) {
    gate.restart();
    EXPECT_EQ(terminations, 1);
    EXPECT_TRUE(gate.restartRequested());
    EXPECT_FALSE(gate.terminationAllowed());
}

// A termination signal must always be heard: by the App once it runs, by ending the
// program before (nobody else could ever answer it).
class SignalGateTest : public QuitGateTest {
protected:
    SignalGateTest() {
        gate.setListenerCheck([this] { return listening; });
    }
    bool listening = false;
};

TEST_F(SignalGateTest, BeforeTheAppRunsASignalEndsTheProgramAndItsQuitEventPasses) {
    QuitEventSink application;
    gate.watchApplication();
    gate.requestTerminationBySignal();
    EXPECT_EQ(terminations, 1);
    EXPECT_TRUE(events.isEmpty());
    // The event loop's own Quit event is not held back by the gate.
    sendQuitEvent();
    EXPECT_EQ(application.received, 1);
}

TEST_F(SignalGateTest, OnceTheAppListensASignalOnlyAsksIt) {
    gate.setAppRunning(true);
    listening = true;
    gate.requestTerminationBySignal();
    EXPECT_EQ(terminations, 0);
    EXPECT_EQ(events, QStringList{u"quitMenuClick"_s});
}

TEST_F(SignalGateTest, ASignalBeforeTheRunningAppListensWaitsForIt) {
    gate.setAppRunning(true);
    gate.requestTerminationBySignal();
    EXPECT_TRUE(gate.signalWaiting());
    EXPECT_TRUE(events.isEmpty());
    listening = true;
    gate.appStartedListening();
    EXPECT_EQ(events, QStringList{u"quitMenuClick"_s});
    EXPECT_EQ(terminations, 0);
    // Only the waiting one: a later listener hears nothing more.
    gate.appStartedListening();
    EXPECT_EQ(events.size(), 1);
}

TEST_F(SignalGateTest, AnAppThatNeverListensLetsTheWaitingSignalEndTheProgram) {
    gate.setSignalWaitForApp(0);
    gate.setAppRunning(true);
    gate.requestTerminationBySignal();
    ASSERT_TRUE(testing_support::waitFor([&] { return terminations == 1; }));
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(SignalGateTest, AfterAFailedStartASignalEndsTheProgramEvenWhenPartOfTheAppListens) {
    // The App's start failed after its host events were listened to: nobody answers.
    listening = true;
    gate.requestTerminationBySignal();
    EXPECT_EQ(terminations, 1);
    EXPECT_TRUE(events.isEmpty());
}

// The session's end (log-out, power-off) lets the App stop its session, then ends the
// program without the PIN.
class SessionEndGateTest : public SignalGateTest {
protected:
    SessionEndGateTest() {
        gate.setAppRunning(true);
        listening = true;
    }
};

TEST_F(SessionEndGateTest, TheAppIsToldOnceAndTheProgramEndsAfterTheGrace) {
    QuitEventSink application;
    gate.watchApplication();
    gate.setSessionEndGrace(0);
    gate.endSession();
    gate.endSession();
    EXPECT_EQ(events, QStringList{u"willPowerOff"_s});
    EXPECT_EQ(terminations, 0);
    // Meanwhile nothing asks the App for a PIN nobody is there to type.
    gate.requestTermination();
    gate.requestTerminationBySignal();
    sendQuitEvent();
    EXPECT_EQ(events, QStringList{u"willPowerOff"_s});
    EXPECT_EQ(application.received, 0);
    ASSERT_TRUE(testing_support::waitFor([&] { return terminations == 1; }));
    EXPECT_EQ(events.size(), 1);
}

TEST_F(SessionEndGateTest, APowerOffTheAppHeardOfIsNotToldTwice) {
    gate.setSessionEndGrace(0);
    gate.endSession(true);
    EXPECT_TRUE(events.isEmpty());
    ASSERT_TRUE(testing_support::waitFor([&] { return terminations == 1; }));
}

TEST_F(SessionEndGateTest, WithoutARunningAppTheSessionsEndEndsTheProgramAtOnce) {
    gate.setAppRunning(false);
    gate.endSession();
    EXPECT_EQ(terminations, 1);
    EXPECT_TRUE(events.isEmpty());
}

// SIGTERM (a session's end), SIGINT and SIGHUP ask; they do not end the program at once.
class TerminationSignalTest : public QuitGateTest, public ::testing::WithParamInterface<int> {};

TEST_P(TerminationSignalTest, AsksThroughTheGateInsteadOfEndingTheProgram) {
    TerminationSignals signalsWatch;
    ASSERT_TRUE(signalsWatch.isActive());
    std::vector<int> received;
    QObject::connect(&signalsWatch, &TerminationSignals::terminationRequested, [&](int number) {
        received.push_back(number);
        gate.requestTermination();
    });
    ASSERT_EQ(::raise(GetParam()), 0);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received, std::vector<int>{GetParam()});
    EXPECT_EQ(events, QStringList{u"quitMenuClick"_s});
    EXPECT_EQ(terminations, 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationSignalTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP));

}  // namespace
