#include "app/extensions/timestamp_extensions.h"
#include "platform/backend/embedded_backend.h"
#include "tests/app/services/tracking/tracking_world.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace Qt::StringLiterals;

namespace tracking_day_test {

using namespace tracking_records;
using testing_support::run;

// A child's day in two modes ("school" counts fully, "games" half), with a rule that
// keeps the computer off from 09:10 to 09:15, a correction of the clock and midnight.
class TrackingDayTest : public TrackingWorldTest {
protected:
    TrackingDayTest() : TrackingWorldTest(berlinTime(2024, 3, 13, 9)) {}

    std::vector<Profile> modeRecords() const override {
        Profile games = schoolMode();
        games.id = u"games"_s;
        games.name = u"Games"_s;
        games.multiplier = 0.5;
        return {schoolMode(), games};
    }

    // The tally: each second of use, one by one, at the multiplier of the mode in force.
    void tallySeconds(const QString& sessionId, qint64 seconds, double multiplier) {
        for (qint64 second = 0; second < seconds; ++second) tally_[sessionId] += multiplier;
    }

    // `count` ticks 20 s apart in the open session, each charged in full.
    void useFor(int count, double multiplier) {
        for (int i = 0; i < count; ++i) {
            const QString id = tracking().currentSession()->id;
            tickAfter(20);
            ASSERT_TRUE(tracking().currentSession());
            ASSERT_EQ(tracking().currentSession()->id, id);
            tallySeconds(id, 20, multiplier);
        }
    }

    void changeMode(const QString& modeId) {
        ASSERT_TRUE(stop(u"User changed mode"_s));
        holder().profileId.add(modeId);
        ASSERT_TRUE(testing_support::processEventsUntil([&] { return hub().storedMode()->id == modeId; }));
        ASSERT_TRUE(start());
    }

    std::map<QString, double> tally_;
};

TEST_F(TrackingDayTest, TheStoredSessionsAgreeWithASecondBySecondTally) {
    ModeRule dinner = ruleFor(ModeRuleType::RESTRICTED, u"Quiet time"_s, 9 * 3600 + 600, 9 * 3600 + 900);
    ASSERT_TRUE(put(u"accounts/acc/mode_rule/quiet"_s, dinner.forRequest()));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return tracking().listOfModeRules().size() == 1; }));

    // 09:00 to 09:05 at school, then games until the rule stops them at 09:10.
    ASSERT_TRUE(start());
    useFor(15, 1);
    changeMode(u"games"_s);
    useFor(14, 0.5);  // to 09:09:40
    const QString beforeRule = tracking().currentSession()->id;
    tickAfter(20);  // 09:10:00: the rule applies, nothing more is charged
    EXPECT_FALSE(tracking().currentSession());
    EXPECT_FALSE(storedSession(beforeRule)->secondsOnline > tally_[beforeRule]);

    advanceSeconds(120);
    EXPECT_FALSE(start());  // still quiet time
    advanceSeconds(180);    // 09:15:00: the rule has ended
    ASSERT_TRUE(start());
    useFor(10, 0.5);

    // The clock is set 15 minutes ahead: that stretch is not use, and a new session begins.
    const QString beforeJump = tracking().currentSession()->id;
    tickAfter(900);
    ASSERT_TRUE(tracking().currentSession());
    EXPECT_NE(tracking().currentSession()->id, beforeJump);
    useFor(6, 0.5);
    ASSERT_TRUE(stop(u"Computer locked"_s));

    // The evening: across midnight the session is closed and a new one opens on the new day.
    advanceSeconds(qint64(now().secsTo(berlinTime(2024, 3, 13, 23, 58))));
    ASSERT_TRUE(start());
    useFor(5, 0.5);  // to 23:59:40
    const QString beforeMidnight = tracking().currentSession()->id;
    tickAfter(20);  // 00:00:00
    ASSERT_TRUE(tracking().currentSession());
    const Session afterMidnight = *tracking().currentSession();
    EXPECT_NE(afterMidnight.id, beforeMidnight);
    EXPECT_EQ(TimestampExtensions::toDateTime(afterMidnight.createdAt).date(), QDate(2024, 3, 14));
    useFor(6, 0.5);
    ASSERT_TRUE(stop(u"Computer locked"_s));

    // Every session the day left in the store, finished, charged exactly as tallied.
    ASSERT_TRUE(testing_support::processEventsUntil([&] {
        const auto sessions = storedSessions();
        return std::all_of(sessions.begin(), sessions.end(), [](const Session& s) { return s.finished; });
    }));
    const auto sessions = storedSessions();
    EXPECT_EQ(sessions.size(), 6u);
    double stored = 0;
    double tallied = 0;
    for (const Session& session : sessions) {
        EXPECT_DOUBLE_EQ(session.secondsOnline + session.secondsOffline, tally_[session.id])
            << session.id.toStdString();
        EXPECT_DOUBLE_EQ(session.secondsOnPoints, 0);
        stored += session.secondsOnline + session.secondsOffline;
    }
    for (const auto& [id, seconds] : tally_) tallied += seconds;
    EXPECT_DOUBLE_EQ(stored, tallied);
    EXPECT_DOUBLE_EQ(tallied, 300 + 140 + 100 + 60 + 50 + 60);
}

// Copies the data folder as a crash would leave it: the store's files as they are at
// this moment, without the running program's claim on the folder.
bool copyCrashImage(const QString& from, const QString& to) {
    QDirIterator files(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString relative = QDir(from).relativeFilePath(path);
        if (relative.endsWith(u".lock"_s)) continue;
        const QString target = QDir(to).filePath(relative);
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (!QFile::copy(path, target)) return false;
    }
    return true;
}

using TrackingCrashTest = TrackingWorldTest;

TEST_F(TrackingCrashTest, EveryTickIsInTheStoreSoACrashLosesAtMostTheTickUnderWay) {
    ASSERT_TRUE(start());
    tickAfter(20);
    tickAfter(20);
    tickAfter(17);
    const Session charged = *tracking().currentSession();

    QTemporaryDir crashed;
    ASSERT_TRUE(copyCrashImage(dataDirectory(), crashed.path()));
    platform::EmbeddedBackend reopened(crashed.path(), clock());
    ASSERT_TRUE(reopened.open());
    const auto snapshot = run(reopened.clients().documents->doc(u"accounts/acc/sessions/"_s + charged.id).get());
    ASSERT_TRUE(snapshot && snapshot->exists());
    const Session stored = Session::fromDocumentSnapshot(charged.id, snapshot->data(), LogService::instance());
    EXPECT_DOUBLE_EQ(stored.secondsOnline, 57);
    EXPECT_EQ(stored.updatedAt, charged.updatedAt);
    EXPECT_FALSE(stored.finished);
}

}  // namespace tracking_day_test
