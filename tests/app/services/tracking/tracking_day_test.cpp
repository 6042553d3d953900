#include "app/extensions/timestamp_extensions.h"
#include "platform/backend/embedded_backend.h"
#include "tests/app/services/tracking/tracking_world.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>

using namespace Qt::StringLiterals;

namespace tracking_day_test {

using namespace tracking_records;
using testing_support::run;

// Two days of a child, ticked at uneven intervals (17 to 23 s) as a busy computer ticks:
// "school" counts fully, "games" half; a rule keeps the computer off from 09:10 to
// 09:15; the server corrects the clock by two minutes and back; the clock is set 15
// minutes ahead; a session runs across midnight and another across the night the
// clocks go forward; and on the second afternoon the free allowance runs out, tokens
// pay for the time beyond it until the day's maximum stops the session.
//
// The tally counts every second the child really used the computer, second by second
// and day by day. Charged time may differ from it in one way only, which the engine
// does on purpose: a session the child closes when it is older than 60 s, or that a new
// day or a step of the clock replaces, gets no last tick, so the seconds since its last
// tick (at most one tick) are not charged. The tally keeps those seconds apart as
// "uncharged" and checks they never exceed one tick per close. A close by the rules
// charges up to the tick that makes it. (The ticks here are called by hand; the timer
// that ticks at the very moment time runs out has its own tests.)
class TrackingDayTest : public TrackingWorldTest {
protected:
    static constexpr qint64 kFreeSeconds = 1200;
    static constexpr qint64 kMaxSeconds = 1800;
    static constexpr qint64 kLongestTick = 23;

    TrackingDayTest() : TrackingWorldTest(berlinTime(2024, 3, 30, 9)) {}

    Avatar avatarRecord() const override {
        Avatar avatar = kidAvatar();
        avatar.allowances = everyDay(kFreeSeconds, kMaxSeconds);
        // Enough for the paid stretch of the afternoon: 15 minutes at 5 minutes a token.
        avatar.pointsObj = avatar.pointsObj.copyWith({.tokens = 3});
        return avatar;
    }
    std::vector<Profile> modeRecords() const override {
        Profile games = schoolMode();
        games.id = u"games"_s;
        games.name = u"Games"_s;
        games.multiplier = 0.5;
        return {schoolMode(), games};
    }

    static double multiplierOf(const QString& modeId) { return modeId == u"games"_s ? 0.5 : 1; }
    QDate familyDate(const QDateTime& at) const { return at.toTimeZone(QTimeZone("Europe/Berlin")).date(); }
    qint64 realSeconds() { return clock().monotonicMicros() / 1'000'000; }

    // The seconds just passed (up to now) were used in the session; `charged` says
    // whether the engine was meant to charge them.
    void countUse(const QString& sessionId, qint64 seconds, bool charged) {
        const double m = multiplierOf(modeOf_[sessionId]);
        for (qint64 second = seconds; second > 0; --second) {
            const QDate date = familyDate(now().addSecs(-second));
            usedOn_[date] += 1;
            weightedUseOn_[date] += m;
            if (!charged) weightedUnchargedOn_[date] += m;
        }
        usedBy_[sessionId] += double(seconds);
        if (charged)
            charge_[sessionId] += m * double(seconds);
        else
            uncharged_[sessionId] += double(seconds);
    }

    // Notes the open session when it is new to the tally.
    void noteOpen() {
        const auto& open = tracking().currentSession();
        if (!open || modeOf_.count(open->id)) return;
        modeOf_[open->id] = open->profileId;
        openedAt_[open->id] = realSeconds();
        createdOn_[open->id] = familyDate(TimestampExtensions::toDateTime(open->createdAt));
    }

    double chargedOn(const QDate& date) const {
        double sum = 0;
        for (const auto& [id, charged] : charge_)
            if (createdOn_.at(id) == date) sum += charged;
        return sum;
    }

    bool startIn(const QString& modeId) {
        if (hub().storedMode()->id != modeId) {
            holder().profileId.add(modeId);
            EXPECT_TRUE(testing_support::processEventsUntil([&] { return hub().storedMode()->id == modeId; }));
        }
        const bool started = start();
        noteOpen();
        return started;
    }

    // Ticks of uneven length for about `seconds`, or until the engine closes the
    // session; true when the session that was open is still open.
    bool useFor(qint64 seconds) {
        static constexpr qint64 kTicks[] = {17, 23, 19, 21, 20, 18, 22};
        for (qint64 passed = 0; passed < seconds;) {
            const auto open = tracking().currentSession();
            if (!open) {
                ADD_FAILURE() << "no open session";
                return false;
            }
            const qint64 length = kTicks[tickCount_++ % std::size(kTicks)];
            // What the child used today before this tick, as the engine's allowance
            // checks count it (whole seconds).
            chargedBeforeTick_ = std::trunc(chargedOn(familyDate(now().addSecs(length))));
            tickAfter(length);
            passed += length;
            const auto& after = tracking().currentSession();
            const bool goesOn = after && after->id == open->id;
            // A close by the rules charges the seconds up to it; a new session (a new
            // day, a step of the clock) leaves them to the old one uncharged.
            const bool charged = goesOn || !after;
            countUse(open->id, length, charged);
            if (charged && chargedBeforeTick_ >= kFreeSeconds)
                onPoints_[open->id] += multiplierOf(open->profileId) * double(length);
            noteOpen();
            if (!goesOn) return false;
        }
        return true;
    }

    // The child stops `after` seconds past the last tick.
    void childStops(qint64 after) {
        advanceSeconds(after);
        const QString id = tracking().currentSession()->id;
        // A session younger than 60 s gets a last tick that charges these seconds.
        countUse(id, after, realSeconds() - openedAt_[id] < 60);
        ASSERT_TRUE(stop(u"Computer locked"_s));
    }

    void advanceTo(const QDateTime& at) { advanceSeconds(now().secsTo(at)); }

    // What the hub's day timer does once a minute: after midnight it lists the new
    // day's sessions.
    void dayTimerFires() {
        hub().dayTick();
        const QDate today = familyDate(now());
        ASSERT_TRUE(testing_support::processEventsUntil([&] {
            const auto& listed = hub().todaysSessions.currentValue();
            return listed && std::any_of(listed->begin(), listed->end(), [&](const Session& s) {
                       return familyDate(TimestampExtensions::toDateTime(s.createdAt)) == today;
                   });
        }));
    }

    std::map<QString, QString> modeOf_;
    std::map<QString, qint64> openedAt_;
    std::map<QString, QDate> createdOn_;
    std::map<QString, double> usedBy_;     // real seconds of use, per session
    std::map<QString, double> charge_;     // what the engine must charge, per session
    std::map<QString, double> uncharged_;  // used but left uncharged at a close
    std::map<QString, double> onPoints_;
    std::map<QDate, double> usedOn_;  // real seconds of use per family-zone date
    std::map<QDate, double> weightedUseOn_;
    std::map<QDate, double> weightedUnchargedOn_;
    double chargedBeforeTick_ = 0;
    std::size_t tickCount_ = 0;
};

TEST_F(TrackingDayTest, ChargedTimeIsWhatTheChildUsedSaveTheLastTickOfAClose) {
    ModeRule quiet = ruleFor(ModeRuleType::RESTRICTED, u"Quiet time"_s, 9 * 3600 + 600, 9 * 3600 + 900);
    ASSERT_TRUE(put(u"accounts/acc/mode_rule/quiet"_s, quiet.forRequest()));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return tracking().listOfModeRules().size() == 1; }));
    qint64 scripted = 0;  // the use as the day's script adds it up, stretch by stretch
    qint64 stretchStart = 0;
    const auto beginStretch = [&] { stretchStart = realSeconds(); };
    const auto endStretch = [&] { scripted += realSeconds() - stretchStart; };
    hub().startUpdateDay();

    // 09:00 at school, then games until the rule stops them at 09:10.
    beginStretch();
    ASSERT_TRUE(startIn(u"school"_s));
    ASSERT_TRUE(useFor(290));
    childStops(7);
    ASSERT_TRUE(startIn(u"games"_s));
    EXPECT_FALSE(useFor(600));  // closed by the rule
    endStretch();
    EXPECT_FALSE(tracking().currentSession());
    advanceTo(berlinTime(2024, 3, 30, 9, 12));
    EXPECT_FALSE(startIn(u"games"_s));  // still quiet time

    // 09:15: games again; the clock is set 15 minutes ahead, which is not use.
    advanceTo(berlinTime(2024, 3, 30, 9, 15));
    beginStretch();
    ASSERT_TRUE(startIn(u"games"_s));
    ASSERT_TRUE(useFor(200));
    // The server corrects the clock by two minutes, and takes it back: neither is use.
    preferences().setCorrectionTimeOffset(120);
    ASSERT_TRUE(useFor(60));
    preferences().setCorrectionTimeOffset(0);
    ASSERT_TRUE(useFor(40));
    const QString beforeStep = tracking().currentSession()->id;
    clock().stepWall(std::chrono::minutes(15));
    EXPECT_FALSE(useFor(1));  // the tick after the step starts a new session
    ASSERT_TRUE(tracking().currentSession());
    EXPECT_NE(tracking().currentSession()->id, beforeStep);
    ASSERT_TRUE(useFor(30));
    childStops(5);  // the new session is younger than 60 s: its last tick charges
    endStretch();

    // The evening: across midnight the session is closed and a new one opens on the new day.
    advanceTo(berlinTime(2024, 3, 30, 23, 58));
    beginStretch();
    ASSERT_TRUE(startIn(u"games"_s));
    EXPECT_FALSE(useFor(240));  // closed by the new day
    ASSERT_TRUE(tracking().currentSession());
    EXPECT_EQ(createdOn_[tracking().currentSession()->id], QDate(2024, 3, 31));
    ASSERT_TRUE(useFor(60));
    childStops(11);
    endStretch();

    // The night the clocks go forward: 01:59 to 03:01 is two minutes of use, one session.
    advanceTo(berlinTime(2024, 3, 31, 1, 59));
    dayTimerFires();
    beginStretch();
    ASSERT_TRUE(startIn(u"games"_s));
    ASSERT_TRUE(useFor(120));
    EXPECT_EQ(now().toTimeZone(QTimeZone("Europe/Berlin")).time().hour(), 3);
    childStops(3);
    endStretch();

    // The afternoon at school: the free allowance runs out, tokens pay for the time
    // beyond it, and the day's maximum stops the session.
    advanceTo(berlinTime(2024, 3, 31, 14));
    beginStretch();
    ASSERT_TRUE(startIn(u"school"_s));
    EXPECT_FALSE(useFor(4 * 3600));
    endStretch();
    // It was the maximum that closed it, at the tick that reached it.
    EXPECT_LT(chargedBeforeTick_, double(kMaxSeconds));
    EXPECT_GE(std::trunc(chargedOn(QDate(2024, 3, 31))), double(kMaxSeconds));
    EXPECT_FALSE(tracking().currentSession());

    ASSERT_TRUE(testing_support::processEventsUntil([&] {
        const auto sessions = storedSessions();
        return std::all_of(sessions.begin(), sessions.end(), [](const Session& s) { return s.finished; });
    }));
    const auto sessions = storedSessions();
    EXPECT_EQ(sessions.size(), modeOf_.size());

    // Every second the child used is in the tally.
    double used = 0;
    for (const auto& [id, seconds] : usedBy_) used += seconds;
    EXPECT_DOUBLE_EQ(used, double(scripted));
    EXPECT_DOUBLE_EQ(usedOn_[QDate(2024, 3, 30)] + usedOn_[QDate(2024, 3, 31)], used);

    // Each session is charged its use at its mode's rate, save at most one tick at its close.
    std::map<QDate, double> storedOn;
    for (const Session& session : sessions) {
        const QString& id = session.id;
        SCOPED_TRACE(id.toStdString());
        const double charged = session.secondsOnline + session.secondsOffline;
        EXPECT_DOUBLE_EQ(charged, multiplierOf(modeOf_[id]) * (usedBy_[id] - uncharged_[id]));
        EXPECT_LE(uncharged_[id], double(kLongestTick));
        EXPECT_DOUBLE_EQ(session.secondsOnPoints, onPoints_[id]);
        EXPECT_NEAR(session.timeInTokens, onPoints_[id] / (avatarRecord().tokenTimeRate * 60), 0.05 + 1e-9);
        storedOn[createdOn_[id]] += charged;
    }
    // Day by day too: what each day's sessions were charged is that day's use at its
    // rates, less the uncharged last ticks.
    for (const QDate& date : {QDate(2024, 3, 30), QDate(2024, 3, 31)})
        EXPECT_DOUBLE_EQ(storedOn[date], weightedUseOn_[date] - weightedUnchargedOn_[date])
            << date.toString(Qt::ISODate).toStdString();
    EXPECT_GT(onPoints_.size(), 0u);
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
