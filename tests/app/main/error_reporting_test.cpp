/*
 * Checks which errors are kept from the crash sink, how a console line is laid out, and what an
 * installed reporter records. The first two are static calls that need no reporter. The last runs
 * two reporters in turn over one embedded back end in a temporary directory, then reads back the
 * sink they share, so the final count covers both.
 */
#include "app/main/error_reporting.h"
#include "platform/backend/embedded_backend.h"
#include "platform/sinks/crash_reporter.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct ReportFilterCase {
    const char* error;
    // When true, even an error that would otherwise be sent is dropped: the same StateError text
    // appears with false and is kept, then with true and is dropped.
    bool local;
    bool dropped;
};

class ReportFilterTest : public ::testing::TestWithParam<ReportFilterCase> {};

TEST_P(ReportFilterTest, RefusalsAndSocketFailuresNeverReachTheCrashSink) {
    EXPECT_EQ(ErrorReporting::isDropped(QString::fromUtf8(GetParam().error), GetParam().local), GetParam().dropped);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, ReportFilterTest,
    ::testing::Values(ReportFilterCase{"[cloud_firestore/permission-denied] Missing or insufficient permissions", false,
                                       true},
                      ReportFilterCase{"not-found: No document to update: accounts/a1", false, true},
                      ReportFilterCase{"[firebase_auth/unauthorized] refused", false, true},
                      ReportFilterCase{"SocketException: Connection refused", false, true},
                      ReportFilterCase{"QAbstractSocket::ConnectionRefusedError", false, true},
                      ReportFilterCase{"[cloud_firestore/internal] the store failed", false, false},
                      ReportFilterCase{"StateError: Bad state: no element", false, false},
                      // A word that only looks like a code is no refusal.
                      ReportFilterCase{"the page was not-foundable", false, false},
                      ReportFilterCase{"StateError: Bad state: no element", true, true}));

TEST(ErrorReporting, ConsoleLinesNameTheLevelTheLocalTimeAndTheMessage) {
    // Built in the system's zone because the line prints local time, so the expected text holds on
    // a machine in any zone.
    const QDateTime at(QDate(2026, 3, 4), QTime(5, 6, 7, 89), QTimeZone::systemTimeZone());
    // The call takes microseconds: 89 ms prints as .089, and 5 microseconds more as .089005.
    const qint64 micros = at.toMSecsSinceEpoch() * 1000;
    EXPECT_EQ(ErrorReporting::consoleLine(QtInfoMsg, micros, u"hello"_s), u"INFO: 2026-03-04 05:06:07.089: hello"_s);
    // Microseconds only when there are any.
    EXPECT_EQ(ErrorReporting::consoleLine(QtWarningMsg, micros + 5, u"x"_s),
              u"WARNING: 2026-03-04 05:06:07.089005: x"_s);
    EXPECT_TRUE(ErrorReporting::consoleLine(QtCriticalMsg, micros, u"y"_s).startsWith(u"SEVERE: "_s));
}

TEST(ErrorReporting, ErrorsOfTheProgramAreSentOnlyOutsideTheLocalBuild) {
    QTemporaryDir dir;
    platform::EmbeddedBackend backend(dir.path());
    ASSERT_TRUE(backend.open());
    platform::CrashReporter& sink = backend.crashReporter();
    {
        // Each reporter has its own block, so this one is gone before the next is installed on the
        // same sink.
        ErrorReporting local(&sink, false);
        local.install();
        qCritical("in the local build");
        EXPECT_FALSE(local.report(u"StateError: local"_s));
    }
    {
        ErrorReporting reporting(&sink, true);
        reporting.install();
        // The address is replaced before the message is stored, and the words around it stay.
        qCritical("QPainter::begin: failed for anna@example.org");
        qWarning("only a warning");
        // The result tells whether the error was sent, so a refusal gives false even outside the
        // local build.
        EXPECT_FALSE(reporting.report(u"[cloud_firestore/permission-denied] no"_s));
        EXPECT_TRUE(reporting.report(u"StateError: sent"_s, u"#0 main"_s));
    }
    // Once it has gone, the process's messages are no longer its.
    qCritical("after it went");
    const auto reports = sink.reports();
    // Fatal on a mismatch because the lines below index both reports. The two left are the first
    // critical message of the second reporter and its StateError, in that order.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].value(u"error"), platform::Value(u"QPainter::begin: failed for [redacted]"_s));
    EXPECT_EQ(reports[1].value(u"error"), platform::Value(u"StateError: sent"_s));
    EXPECT_EQ(reports[1].value(u"stack"), platform::Value(u"#0 main"_s));
}

}  // namespace
