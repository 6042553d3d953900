/*
 * Sends each power action over a private bus on which a fake service holds logind's name and
 * object path, so requests end in a recorder and not at the machine's logind. The parameterised
 * fixture runs every action twice, once accepted and once refused, while the last test leaves the
 * name unowned. Answers come by callback, so all tests go through one helper that waits for them.
 */
#include "host/power/power_actions.h"
#include "tests/host/fake_bus_service.h"
#include "tests/host/private_session_bus.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Runs the event loop until the callback has fired, for at most five seconds. An empty optional
// means that no answer came, a filled one holds success or an error, so callers check has_value()
// first.
std::optional<platform::Expected<void>> powerActionAnswer(PowerActions& power, PowerActions::Action action) {
    std::optional<platform::Expected<void>> answer;
    power.request(action, [&](platform::Expected<void> result) { answer = std::move(result); });
    const QDeadlineTimer deadline(5000);
    while (!answer && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, int(deadline.remainingTime()));
    return answer;
}

struct PowerActionCase {
    PowerActions::Action action;
    const char* method;
};

class PowerActionTest : public testing::TestWithParam<PowerActionCase> {
protected:
    host_testing::PrivateSessionBus bus;
    // The bus has to be declared first: members are built in order, and both the fake and `power`
    // need a running daemon.
    host_testing::FakeBusService logind{bus.connect(u"logind"_s), u"org.freedesktop.login1"_s,
                                        u"/org/freedesktop/login1"_s};
    PowerActions power{bus.connection()};
};

TEST_P(PowerActionTest, AsksLogindWithoutAPasswordPrompt) {
    const auto answer = powerActionAnswer(power, GetParam().action);
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(*answer);
    ASSERT_EQ(logind.calls().size(), 1u);
    const auto call = logind.calls()[0];
    EXPECT_EQ(call.interface, u"org.freedesktop.login1.Manager");
    EXPECT_EQ(call.method, QString::fromLatin1(GetParam().method));
    // The one argument is logind's `interactive` flag; false tells it to refuse and not to ask for
    // a password.
    EXPECT_EQ(call.arguments, QList<QVariant>{false});
}

TEST_P(PowerActionTest, ReportsARefusal) {
    logind.answerWithError(u"org.freedesktop.DBus.Error.AccessDenied"_s);
    const auto answer = powerActionAnswer(power, GetParam().action);
    ASSERT_TRUE(answer.has_value());
    ASSERT_FALSE(*answer);
    EXPECT_EQ(answer->error().code, u"POWER_ACTION_REFUSED");
}

INSTANTIATE_TEST_SUITE_P(Actions, PowerActionTest,
                         testing::Values(PowerActionCase{PowerActions::Action::PowerOff, "PowerOff"},
                                         PowerActionCase{PowerActions::Action::Reboot, "Reboot"},
                                         PowerActionCase{PowerActions::Action::Suspend, "Suspend"}),
                         [](const testing::TestParamInfo<PowerActionCase>& info) {
                             return std::string(info.param.method);
                         });

TEST(PowerActions, SaysSoWhenThereIsNoLogind) {
    host_testing::PrivateSessionBus bus;
    PowerActions power(bus.connection());
    const auto answer = powerActionAnswer(power, PowerActions::Action::PowerOff);
    ASSERT_TRUE(answer.has_value());
    ASSERT_FALSE(*answer);
    EXPECT_EQ(answer->error().code, u"NO_LOGIND");

    // No connection was ever opened under this name, so the handle is disconnected. The caller
    // gets the same code as on a live bus without logind.
    PowerActions noBus(QDBusConnection(u"never-connected"_s));
    const auto noBusAnswer = powerActionAnswer(noBus, PowerActions::Action::Suspend);
    ASSERT_TRUE(noBusAnswer.has_value());
    EXPECT_EQ(noBusAnswer->error().code, u"NO_LOGIND");
}

}  // namespace
