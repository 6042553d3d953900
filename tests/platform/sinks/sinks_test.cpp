#include "platform/backend/embedded_backend.h"
#include "platform/sinks/analytics_sink.h"
#include "platform/sinks/crash_reporter.h"
#include "platform/sinks/push_messages.h"
#include "tests/support/full_disk.h"
#include "tests/support/test_support.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace platform;
using namespace Qt::StringLiterals;
using testing_support::drainEvents;

namespace {

class SinksTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(backend.open()); }

    QTemporaryDir dir;
    EmbeddedBackend backend{dir.path()};
};

TEST_F(SinksTest, AnalyticsEventsAreKeptInOrderAndBadNamesRefused) {
    auto& analytics = backend.analytics();
    ASSERT_TRUE(analytics.logEvent(u"GENERAL_SIGN_UP"_s));
    ASSERT_TRUE(analytics.logEvent(u"APP_RATING_RATED"_s, ValueMap{{u"rating"_s, 4}, {u"platform"_s, u"macos"_s}}));
    EXPECT_EQ(analytics.logEvent(u"has space"_s).error().code, u"invalid-argument"_s);
    EXPECT_EQ(analytics.logEvent(QString(41, u'a')).error().code, u"invalid-argument"_s);

    const auto events = analytics.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].value(u"name"), Value(u"GENERAL_SIGN_UP"_s));
    EXPECT_EQ(events[1].value(u"parameters"), Value(ValueMap{{u"rating"_s, 4}, {u"platform"_s, u"macos"_s}}));
    EXPECT_TRUE(events[1].value(u"time").isText());
}

TEST_F(SinksTest, CrashReportsCarryTheKeysAndLogLinesOfTheirTime) {
    auto& crashes = backend.crashReporter();
    crashes.setCustomKey(u"fs_active"_s, 3);
    crashes.log(u"opened the dashboard"_s);
    ASSERT_TRUE(crashes.recordError(u"StateError: bad"_s, u"#0 main"_s, u"while loading"_s));
    crashes.setCustomKey(u"fs_active"_s, 4);
    for (int i = 0; i < 70; ++i) crashes.log(u"line %1"_s.arg(i));
    ASSERT_TRUE(crashes.recordError(u"fatal one"_s, {}, {}, true));
    crashes.setCollectionEnabled(false);
    ASSERT_TRUE(crashes.recordError(u"not kept"_s));

    const auto reports = crashes.reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].value(u"keys"), Value(ValueMap{{u"fs_active"_s, 3}}));
    EXPECT_EQ(reports[0].value(u"logs"), Value(ValueList{u"opened the dashboard"_s}));
    EXPECT_EQ(reports[0].value(u"fatal"), Value(false));
    EXPECT_EQ(reports[1].value(u"keys"), Value(ValueMap{{u"fs_active"_s, 4}}));
    const ValueList* logs = reports[1].value(u"logs").asList();
    ASSERT_TRUE(logs);
    EXPECT_EQ(logs->size(), 64u);
    EXPECT_EQ(logs->back(), Value(u"line 69"_s));
}

struct CrashMaskCase {
    const char* text;
    const char* reported;
};

class CrashReportMaskTest : public ::testing::TestWithParam<CrashMaskCase> {};

TEST_P(CrashReportMaskTest, ReportsCarryNoEmailNameTokenOrPin) {
    EXPECT_EQ(CrashReporter::redacted(QString::fromUtf8(GetParam().text)).toStdString(), GetParam().reported);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CrashReportMaskTest,
    ::testing::Values(
        CrashMaskCase{"sign-in failed for anna.berg+kids@example.org: wrong-password",
                      "sign-in failed for [redacted]: wrong-password"},
        CrashMaskCase{"token eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ1MSJ9.c2lnbmF0dXJl expired", "token [redacted] expired"},
        CrashMaskCase{"GET /x Authorization: Bearer abc.def-123 failed", "GET /x Authorization: [redacted]"},
        CrashMaskCase{"unlock refused {\"pin\": \"4711\", \"tries\": 2}",
                      "unlock refused {\"pin\": \"[redacted]\", \"tries\": 2}"},
        CrashMaskCase{"avatar {name: Lotta, displayName=Lotta Berg, age: 9}",
                      "avatar {name: [redacted], displayName=[redacted], age: 9}"},
        CrashMaskCase{"refreshToken='r-1' quitCode=123456", "refreshToken=[redacted] quitCode=[redacted]"},
        // What names no one stays as it is.
        CrashMaskCase{"methodName: startSession, deviceId=d1, [cloud_firestore/unavailable]",
                      "methodName: startSession, deviceId=d1, [cloud_firestore/unavailable]"}));

TEST_F(SinksTest, ACrashReportLeavesOutPersonalKeysAndMasksItsTexts) {
    auto& crashes = backend.crashReporter();
    crashes.setCustomKey(u"email"_s, u"anna@example.org"_s);
    crashes.setCustomKey(u"user_name"_s, u"Anna"_s);
    crashes.setCustomKey(u"screen"_s, u"opened by anna@example.org"_s);
    crashes.setCustomKey(u"fs_active"_s, 2);
    crashes.log(u"pin=4711 entered"_s);
    ASSERT_TRUE(crashes.recordError(u"failed for anna@example.org"_s, u"#0 pin: 4711"_s, u"name=Anna"_s));

    const auto reports = crashes.reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].value(u"keys"),
              Value(ValueMap{{u"screen"_s, u"opened by [redacted]"_s}, {u"fs_active"_s, 2}}));
    EXPECT_EQ(reports[0].value(u"logs"), Value(ValueList{u"pin=[redacted]"_s}));
    EXPECT_EQ(reports[0].value(u"error"), Value(u"failed for [redacted]"_s));
    EXPECT_EQ(reports[0].value(u"stack"), Value(u"#0 pin: [redacted]"_s));
    EXPECT_EQ(reports[0].value(u"reason"), Value(u"name=[redacted]"_s));
}

TEST_F(SinksTest, PushMessagesReachThisInstallationByTokenOrTopic) {
    auto& push = backend.pushMessages();
    auto token = push.token();
    ASSERT_TRUE(token);
    std::vector<PushMessages::Message> received;
    auto subscription = push.onMessage([&](const PushMessages::Message& m) { received.push_back(m); });
    ASSERT_TRUE(push.subscribeToTopic(u"release_notes"_s));

    ASSERT_TRUE(push.sendToToken(*token, ValueMap{{u"title"_s, u"Hi"_s}}, ValueMap{{u"kind"_s, u"x"_s}}));
    ASSERT_TRUE(push.sendToToken(u"someone-else"_s, ValueMap{{u"title"_s, u"Not us"_s}}));
    ASSERT_TRUE(push.sendToTopic(u"release_notes"_s, ValueMap{{u"title"_s, u"New"_s}}));
    ASSERT_TRUE(push.sendToTopic(u"other"_s, ValueMap{{u"title"_s, u"Other"_s}}));
    EXPECT_TRUE(received.empty());  // delivered from the event loop
    drainEvents();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].data.value(u"kind"), Value(u"x"_s));
    EXPECT_EQ(received[1].target, u"/topics/release_notes"_s);
    EXPECT_EQ(push.sent().size(), 4u);

    // The token stays the same across restarts.
    EmbeddedBackend again(dir.path());
    ASSERT_TRUE(again.open());
    EXPECT_EQ(again.pushMessages().token().value(), *token);
}

TEST_F(SinksTest, ARecordTheDiskCannotTakeIsAFailure) {
    auto& analytics = backend.analytics();
    ASSERT_TRUE(analytics.logEvent(u"kept"_s));
    Expected<void> logged;
    {
        testing_support::FullDisk full;
        logged = analytics.logEvent(u"lost"_s);
    }
    ASSERT_FALSE(logged);
    EXPECT_EQ(logged.error().code, u"unavailable"_s);
    ASSERT_EQ(analytics.events().size(), 1u);
}

TEST_F(SinksTest, ADamagedLineLosesOnlyItself) {
    auto& analytics = backend.analytics();
    ASSERT_TRUE(analytics.logEvent(u"first"_s));
    {
        QFile file(dir.filePath(u"sinks/analytics.jsonl"_s));
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("{\"name\": broken\n");
    }
    ASSERT_TRUE(analytics.logEvent(u"second"_s));
    {
        // A write cut short by a crash leaves a line without its end.
        QFile file(dir.filePath(u"sinks/analytics.jsonl"_s));
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("{\"name\": \"cut");
    }
    ASSERT_TRUE(analytics.logEvent(u"third"_s));
    const auto events = analytics.events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].value(u"name"), Value(u"second"_s));
    EXPECT_EQ(events[2].value(u"name"), Value(u"third"_s));
}

}  // namespace
