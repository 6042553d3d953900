/*
 * Runs the session service on an embedded document store and checks its writes, live queries and
 * single reads under one account. Tests usually select the account first, then put sessions
 * straight into the store, open a query whose callback records the latest list, and pump events
 * until it arrives. Limits and day borders are tested with sessions placed just inside and just
 * outside them. The fake clock decides what counts as today.
 */
#include "app/services/session_service.h"
#include "platform/firestore/access_policy.h"
#include "platform/firestore/firestore.h"
#include "tests/app/services/service_fixture.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Timestamp;
using platform::Value;
using platform::ValueMap;
using testing_support::berlin;
using testing_support::processEventsUntil;
using testing_support::run;
using testing_support::stamp;

namespace {

// Sessions share the device d1 and are updated 60 seconds after creation, so both times give the
// same order unless a test changes one. An unset paid means never charged, which differs from
// false, meaning still owed.
Session session(QString id, QString avatarId, const QDateTime& createdAt, std::optional<bool> paid = std::nullopt) {
    Session s;
    s.id = std::move(id);
    s.avatarId = std::move(avatarId);
    s.deviceId = u"d1"_s;
    s.profileId = u"m1"_s;
    s.userId = u"u1"_s;
    s.createdAt = stamp(createdAt);
    s.updatedAt = stamp(createdAt.addSecs(60));
    s.secondsOnline = 60;
    s.paid = paid;
    return s;
}

// Keeps the order of the list, so comparing ids checks the sorting as well as the content.
QStringList ids(const std::vector<Session>& sessions) {
    QStringList list;
    for (const Session& s : sessions) list.append(s.id);
    return list;
}

class SessionServiceTest : public ::testing::Test {
protected:
    // The default clock stands at the first instant of 13 March 2024 in Berlin, so anything on 12
    // March is already yesterday.
    explicit SessionServiceTest(const QDateTime& now = berlin(2024, 3, 13, 0, 0, 0)) : fixture_(now) {}

    // The id must stay equal to the acc1 written into the paths that store() uses.
    void selectAccount() { fixture_.holder().accountId.add(u"acc1"_s); }

    // Stores sessions directly, in batches of at most 500 writes.
    void store(const std::vector<Session>& sessions) {
        // The inner bound cuts the last batch short: 1005 sessions go out as 500, 500 and 5. An
        // empty list commits nothing.
        for (size_t start = 0; start < sessions.size(); start += 500) {
            auto batch = fixture_.store().batch();
            for (size_t i = start; i < std::min(sessions.size(), start + 500); ++i)
                batch.set(fixture_.store().doc(u"accounts/acc1/sessions/"_s + sessions[i].id), *sessions[i].forRequest());
            ASSERT_TRUE(run(batch.commit()));
        }
    }

    // The latest list a live query delivered.
    struct Latest {
        // Stays unset until the first delivery, so an empty list that was delivered can be told
        // from no delivery at all.
        std::optional<std::vector<Session>> sessions;
        int deliveries = 0;
        // The callback holds a pointer to this object, which must stay in place for as long as the
        // query can call it. The tests declare it before the stream, so it is destroyed after the
        // stream.
        SessionService::OnSessions callback() {
            return [this](const std::vector<Session>& s) {
                sessions = s;
                ++deliveries;
            };
        }
    };

    testing_support::ServiceFixture fixture_;
    // Declared after the fixture, whose parts it is built from, and so destroyed before it.
    SessionService service_{fixture_.firestore(), fixture_.holder(), fixture_.log(), fixture_.time()};
};

TEST_F(SessionServiceTest, WithoutAnAccountWritesDoNothingAndReadsAreEmpty) {
    EXPECT_FALSE(service_.collection());
    service_.set(u"s1"_s, session(u"s1"_s, u"a1"_s, berlin(2024, 3, 13, 9)));
    Latest latest;
    auto today = service_.todaysAccountSessionsStream(latest.callback());
    // Without an account there is no query to open, so the returned handle is empty.
    EXPECT_FALSE(service_.sessionsTableStream(std::nullopt, Timestamp{}, Timestamp{}, 10, latest.callback()));
    EXPECT_TRUE(run(service_.getByAvatarAndDay(u"a1"_s, stamp(berlin(2024, 3, 13)))).empty());
    const auto last = run(service_.getAvatarLastSession(u"a1"_s));
    // The result has two layers. The outer one is set even though no account is chosen; the inner
    // one is empty because there is no session.
    ASSERT_TRUE(last);
    EXPECT_FALSE(last->has_value());
    // Gives a stray delivery the chance to arrive before the count is checked.
    testing_support::drainEvents();
    EXPECT_EQ(latest.deliveries, 0);

    // The account arrives later: the same service now reads and writes under it.
    selectAccount();
    ASSERT_TRUE(service_.collection());
    EXPECT_EQ(service_.collection()->path(), u"accounts/acc1/sessions"_s);
    // Taking the account away again shows that the collection is worked out from the current
    // account and not remembered.
    fixture_.holder().accountId.add(std::nullopt);
    EXPECT_FALSE(service_.collection());
}

TEST_F(SessionServiceTest, SetReplacesTheWholeDocumentAndTheStreamFollowsIt) {
    selectAccount();
    std::vector<std::optional<Session>> heard;
    auto stream = service_.sessionStream(u"s1"_s, [&](const std::optional<Session>& s) { heard.push_back(s); });
    // A document that does not exist still produces a first delivery, with an empty value.
    ASSERT_TRUE(processEventsUntil([&] { return heard.size() == 1; }));
    EXPECT_FALSE(heard[0]);

    Session first = session(u"s1"_s, u"a1"_s, berlin(2024, 3, 13, 9), false);
    first.illegallyReason = u"too late"_s;
    first.timeInTokens = 2.5;
    service_.set(first.id, first);
    ASSERT_TRUE(processEventsUntil([&] { return heard.size() == 2; }));
    EXPECT_EQ(heard[1], first);

    // A stray field of the stored document goes with the replacement.
    ASSERT_TRUE(run(fixture_.store().doc(u"accounts/acc1/sessions/s1"_s).update(ValueMap{{u"stray"_s, Value(1)}})));
    // This version leaves out the reason, the tokens and the paid flag of the first one, so a
    // write that merged would leave them behind.
    const Session second = session(u"s1"_s, u"a1"_s, berlin(2024, 3, 13, 10));
    service_.set(second.id, second);
    // Absent, first version, stray field and replacement make four deliveries. The content is
    // checked as well, so that the wait ends on the replacement.
    ASSERT_TRUE(processEventsUntil([&] { return heard.size() >= 4 && heard.back() == second; }));
    const auto stored = run(fixture_.store().doc(u"accounts/acc1/sessions/s1"_s).get());
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->data().find(u"stray"_s));
    // Never charged in tokens: "paid" is stored empty, so the unpaid query passes it by.
    const Value* paid = stored->data().find(u"paid"_s);
    // Missing and null are both accepted, since neither equals false.
    EXPECT_TRUE(!paid || paid->isNull());

    // Unlike set, this changes a single field of the stored document. The wait checks that the
    // last delivery holds a session before reading it.
    service_.update(u"s1"_s, ValueMap{{u"finished"_s, Value(true)}});
    ASSERT_TRUE(processEventsUntil([&] { return heard.back() && heard.back()->finished; }));
}

TEST_F(SessionServiceTest, WritesThatFailAreLoggedNotThrown) {
    selectAccount();
    // There is no document to update, so the write fails. The call gives no result, and the log is
    // where the failure shows.
    service_.update(u"missing"_s, ValueMap{{u"finished"_s, Value(true)}});
    // The creation time is a text instead of a timestamp, so reading the document gives a
    // placeholder and not a usable session.
    Session placeholder = Session::fromDocumentSnapshot(u"bad"_s, ValueMap{{u"createdAt"_s, Value(u"soon"_s)}},
                                                        fixture_.log());
    ASSERT_TRUE(placeholder.isPlaceholder());
    EXPECT_NO_THROW(service_.set(u"bad"_s, placeholder));
    ASSERT_TRUE(processEventsUntil([&] { return !fixture_.logged().filter(u"SessionService.update session data"_s).isEmpty(); }));
    // The placeholder was not written either, so no broken document appears under its id.
    EXPECT_FALSE(run(fixture_.store().doc(u"accounts/acc1/sessions/bad"_s).get())->exists());
}

TEST_F(SessionServiceTest, UnpaidAreThoseMarkedUnpaidAtMostAHundred) {
    selectAccount();
    // Neither of these may be returned: one has no paid flag and the other is settled.
    std::vector<Session> sessions{session(u"never"_s, u"a1"_s, berlin(2024, 3, 12, 9)),
                                  session(u"settled"_s, u"a1"_s, berlin(2024, 3, 12, 9), true)};
    for (int i = 0; i < 105; ++i)
        sessions.push_back(session(u"owes%1"_s.arg(i, 3, 10, QChar(u'0')), u"a1"_s, berlin(2024, 3, 12, 10), false));
    store(sessions);
    Latest latest;
    auto unpaid = service_.unpaidSessions(latest.callback());
    ASSERT_TRUE(processEventsUntil([&] { return latest.sessions.has_value(); }));
    // 105 sessions are owed, so exactly 100 shows the limit at work.
    EXPECT_EQ(latest.sessions->size(), 100u);
    // Comparing the optional with false also fails for an unset flag, so a never charged session
    // would be caught here.
    for (const Session& s : *latest.sessions) EXPECT_EQ(s.paid, false) << s.id.toStdString();
}

TEST_F(SessionServiceTest, TodayStartsAtTheFamilysMidnightNewestFirst) {
    selectAccount();
    // The times sit on the borders of the day: one second before midnight is out, midnight itself
    // is in, and the next midnight is out again.
    store({session(u"late"_s, u"a1"_s, berlin(2024, 3, 12, 23, 59, 59)),
           session(u"midnight"_s, u"a1"_s, berlin(2024, 3, 13, 0, 0, 0)),
           session(u"noon"_s, u"a2"_s, berlin(2024, 3, 13, 12)),
           session(u"tomorrow"_s, u"a1"_s, berlin(2024, 3, 14, 0, 0, 0))});
    Latest latest;
    auto today = service_.todaysAccountSessionsStream(latest.callback());
    ASSERT_TRUE(processEventsUntil([&] { return latest.sessions.has_value(); }));
    // Both avatars appear, because this query covers the whole account.
    EXPECT_EQ(ids(*latest.sessions), (QStringList{u"noon"_s, u"midnight"_s}));

    // Live: a session opened later today arrives on top.
    service_.set(u"evening"_s, session(u"evening"_s, u"a1"_s, berlin(2024, 3, 13, 20)));
    ASSERT_TRUE(processEventsUntil([&] { return latest.sessions->size() == 3; }));
    EXPECT_EQ(latest.sessions->front().id, u"evening"_s);
}

TEST_F(SessionServiceTest, TodayHoldsAtMostAThousand) {
    selectAccount();
    std::vector<Session> sessions;
    // One session a second from 01:00:00, so the last, s1004, starts at 01:16:44. The ids are
    // padded to four digits and sort like the times.
    for (int i = 0; i < 1005; ++i)
        sessions.push_back(session(u"s%1"_s.arg(i, 4, 10, QChar(u'0')), u"a1"_s, berlin(2024, 3, 13, 1).addSecs(i)));
    store(sessions);
    Latest latest;
    auto today = service_.todaysAccountSessionsStream(latest.callback());
    ASSERT_TRUE(processEventsUntil([&] { return latest.sessions.has_value(); }));
    ASSERT_EQ(latest.sessions->size(), 1000u);
    // With five sessions too many, the newest still comes first, so the cut does not fall on the
    // recent end.
    EXPECT_EQ(latest.sessions->front().id, u"s1004"_s);
}

// Moves the clock to 23:40 on a day with 25 hours, while the rest of the fixture stays the same.
class SessionServiceOnTheLongDayTest : public SessionServiceTest {
protected:
    // The autumn clock change: 27 October 2024 lasts 25 hours in Berlin.
    SessionServiceOnTheLongDayTest() : SessionServiceTest(berlin(2024, 10, 27, 23, 40)) {}
};

TEST_F(SessionServiceOnTheLongDayTest, TheLastHourOfALongDayIsStillToday) {
    selectAccount();
    // Midnight plus 24 hours is only 23:00 on this day, because the clock went back. A day
    // measured that way would lose the session at 23:30.
    store({session(u"lastHour"_s, u"a1"_s, berlin(2024, 10, 27, 23, 30)),
           session(u"morning"_s, u"a1"_s, berlin(2024, 10, 27, 8)),
           session(u"yesterday"_s, u"a1"_s, berlin(2024, 10, 26, 23, 30))});
    Latest latest;
    auto today = service_.todaysAccountSessionsStream(latest.callback());
    ASSERT_TRUE(processEventsUntil([&] { return latest.sessions.has_value(); }));
    EXPECT_EQ(ids(*latest.sessions), (QStringList{u"lastHour"_s, u"morning"_s}));
    // The time passed in, 03:00, only names the day. This read returns the oldest first, the
    // reverse of the live list above.
    EXPECT_EQ(ids(run(service_.getByAvatarAndDay(u"a1"_s, stamp(berlin(2024, 10, 27, 3))))),
              (QStringList{u"morning"_s, u"lastHour"_s}));
}

TEST_F(SessionServiceTest, TableRangeIncludesItsEndAndFiltersTheAvatar) {
    selectAccount();
    // The range is 09:00 to 12:00 with both ends included. One session lies a second before it,
    // one a second after it, and one exactly on each end.
    store({session(u"before"_s, u"a1"_s, berlin(2024, 3, 12, 8, 59, 59)),
           session(u"start"_s, u"a1"_s, berlin(2024, 3, 12, 9)),
           session(u"other"_s, u"a2"_s, berlin(2024, 3, 12, 10)),
           session(u"end"_s, u"a1"_s, berlin(2024, 3, 12, 12)),
           session(u"after"_s, u"a1"_s, berlin(2024, 3, 12, 12, 0, 1))});
    Latest all;
    auto allStream = service_.sessionsTableStream(std::nullopt, stamp(berlin(2024, 3, 12, 9)),
                                                  stamp(berlin(2024, 3, 12, 12)), 50, all.callback());
    Latest mine;
    auto mineStream = service_.sessionsTableStream(u"a1"_s, stamp(berlin(2024, 3, 12, 9)),
                                                   stamp(berlin(2024, 3, 12, 12)), 50, mine.callback());
    Latest limited;
    auto limitedStream = service_.sessionsTableStream(std::nullopt, stamp(berlin(2024, 3, 12, 9)),
                                                      stamp(berlin(2024, 3, 12, 12)), 2, limited.callback());
    ASSERT_TRUE(allStream && mineStream && limitedStream);
    // The three queries are open together and each has its own recorder, so the wait ends only
    // when all have delivered.
    ASSERT_TRUE(processEventsUntil([&] { return all.sessions && mine.sessions && limited.sessions; }));
    EXPECT_EQ(ids(*all.sessions), (QStringList{u"end"_s, u"other"_s, u"start"_s}));
    EXPECT_EQ(ids(*mine.sessions), (QStringList{u"end"_s, u"start"_s}));
    // Three sessions match but two are allowed, so start, the oldest, is left out.
    EXPECT_EQ(ids(*limited.sessions), (QStringList{u"end"_s, u"other"_s}));
    // A limit of zero gives no stream, even with an account selected.
    EXPECT_FALSE(service_.sessionsTableStream(std::nullopt, Timestamp{}, Timestamp{}, 0, all.callback()));
}

// A range holding more than the limit keeps the newest, so a session that still runs
// is never the one left out; an open bound adds no condition.
TEST_F(SessionServiceTest, TableRangeOverTheLimitKeepsTheNewest) {
    selectAccount();
    std::vector<Session> sessions;
    // Even numbers belong to a2 and odd ones to a1, 30 seconds apart, so s599 at 12:59:30 is the
    // newest.
    for (int i = 0; i < 600; ++i)
        sessions.push_back(session(u"s%1"_s.arg(i, 3, 10, QChar(u'0')), i % 2 ? u"a1"_s : u"a2"_s,
                                   berlin(2024, 3, 12, 8).addSecs(i * 30)));
    store(sessions);
    Latest newest;
    // The end is left open. All 600 sessions match, and the newest 500 run from s599 down to s100.
    auto stream = service_.sessionsTableStream(std::nullopt, stamp(berlin(2024, 3, 12)), std::nullopt, 500,
                                               newest.callback());
    Latest mine;
    // Here the start is open. The avatar owns the 300 odd numbers, and its newest 100 end at 599 -
    // 2 * 99 = 401.
    auto mineStream = service_.sessionsTableStream(u"a1"_s, std::nullopt, stamp(berlin(2024, 3, 12, 23)), 100,
                                                   mine.callback());
    ASSERT_TRUE(stream && mineStream);
    ASSERT_TRUE(processEventsUntil([&] { return newest.sessions && mine.sessions; }));
    ASSERT_EQ(newest.sessions->size(), 500u);
    EXPECT_EQ(newest.sessions->front().id, u"s599"_s);
    EXPECT_EQ(newest.sessions->back().id, u"s100"_s);
    ASSERT_EQ(mine.sessions->size(), 100u);
    EXPECT_EQ(mine.sessions->front().id, u"s599"_s);
    EXPECT_EQ(mine.sessions->back().id, u"s401"_s);
}

TEST_F(SessionServiceTest, WaitedWritesTellWhetherTheyWereStored) {
    // With no account selected the write reports false instead of throwing.
    EXPECT_FALSE(run(service_.setAndWait(u"s1"_s, session(u"s1"_s, u"a1"_s, berlin(2024, 3, 13, 9)))));
    selectAccount();
    EXPECT_TRUE(run(service_.setAndWait(u"s1"_s, session(u"s1"_s, u"a1"_s, berlin(2024, 3, 13, 9)))));
    EXPECT_TRUE(run(service_.updateAndWait(u"s1"_s, {{u"finished"_s, Value(true)}})));
    // Updating does not create a document, so an unknown id reports false.
    EXPECT_FALSE(run(service_.updateAndWait(u"missing"_s, {{u"finished"_s, Value(true)}})));
    // An empty document id is refused in the same way.
    EXPECT_FALSE(run(service_.setAndWait(QString(), session(u"s2"_s, u"a1"_s, berlin(2024, 3, 13, 9)))));
}

TEST_F(SessionServiceTest, DayOfOneAvatar) {
    selectAccount();
    // These three must stay out: the evening before, another avatar, and the midnight that starts
    // the next day. None of their ids begins with s, which the check below relies on.
    std::vector<Session> sessions{session(u"late"_s, u"a1"_s, berlin(2024, 3, 11, 23, 59, 59)),
                                  session(u"other"_s, u"a2"_s, berlin(2024, 3, 12, 10)),
                                  session(u"next"_s, u"a1"_s, berlin(2024, 3, 13, 0))};
    // Ten seconds apart from 08:00, the 1003 sessions end at 10:47, well inside the day, so only
    // the limit can shorten the result.
    for (int i = 0; i < 1003; ++i)
        sessions.push_back(session(u"s%1"_s.arg(i, 4, 10, QChar(u'0')), u"a1"_s, berlin(2024, 3, 12, 8).addSecs(i * 10)));
    store(sessions);
    const auto day = run(service_.getByAvatarAndDay(u"a1"_s, stamp(berlin(2024, 3, 12, 15))));
    ASSERT_EQ(day.size(), 1000u);
    for (const Session& s : day) EXPECT_TRUE(s.id.startsWith(u's')) << s.id.toStdString();
    // An avatar without sessions gives an empty list.
    EXPECT_TRUE(run(service_.getByAvatarAndDay(u"a9"_s, stamp(berlin(2024, 3, 12, 15)))).empty());
}

// More sessions in the range than the limit: the newest are kept, newest first.
TEST_F(SessionServiceTest, NewestSessionsOfAnAvatarKeepTheLatest) {
    selectAccount();
    std::vector<Session> sessions{session(u"before"_s, u"a1"_s, berlin(2024, 3, 12, 7, 59, 59)),
                                  session(u"other"_s, u"a2"_s, berlin(2024, 3, 12, 9))};
    // One session a minute, from s00 at 08:00 to s11 at 08:11.
    for (int i = 0; i < 12; ++i)
        sessions.push_back(session(u"s%1"_s.arg(i, 2, 10, QChar(u'0')), u"a1"_s, berlin(2024, 3, 12, 8).addSecs(i * 60)));
    store(sessions);
    Latest newest;
    // The end falls exactly on s11, which is included. Twelve sessions are in range and ten are
    // allowed, so s00 and s01 drop out, while the session at 07:59:59 is too early anyway.
    auto stream = service_.newestAvatarSessionsStream(u"a1"_s, stamp(berlin(2024, 3, 12, 8)),
                                                      stamp(berlin(2024, 3, 12, 8, 11)), 10, newest.callback());
    ASSERT_TRUE(stream);
    ASSERT_TRUE(processEventsUntil([&] { return newest.sessions.has_value(); }));
    EXPECT_EQ(ids(*newest.sessions), (QStringList{u"s11"_s, u"s10"_s, u"s09"_s, u"s08"_s, u"s07"_s, u"s06"_s,
                                                  u"s05"_s, u"s04"_s, u"s03"_s, u"s02"_s}));
    EXPECT_FALSE(service_.newestAvatarSessionsStream(u"a1"_s, Timestamp{}, Timestamp{}, 0, newest.callback()));
}

// A device's sessions, whoever used it: the query names the device, so the cut at the
// limit drops the oldest of that device, never the device's sessions among the family's.
TEST_F(SessionServiceTest, NewestSessionsOfADeviceKeepTheLatestOfThatDevice) {
    selectAccount();
    std::vector<Session> sessions;
    // The two devices take turns every 30 seconds, with d2 always the later one. Cutting the
    // family's list at five would keep d2_11, d1_11, d2_10, d1_10 and d2_09, only two of them from
    // d1.
    for (int i = 0; i < 12; ++i) {
        Session own = session(u"d1_%1"_s.arg(i, 2, 10, QChar(u'0')), i % 2 ? u"a1"_s : u"a2"_s,
                              berlin(2024, 3, 12, 8).addSecs(i * 60));
        Session other = session(u"d2_%1"_s.arg(i, 2, 10, QChar(u'0')), u"a1"_s,
                                berlin(2024, 3, 12, 8).addSecs(i * 60 + 30));
        other.deviceId = u"d2"_s;
        sessions.push_back(own);
        sessions.push_back(other);
    }
    store(sessions);
    Latest newest;
    auto stream = service_.newestDeviceSessionsStream(u"d1"_s, stamp(berlin(2024, 3, 12, 8)),
                                                      stamp(berlin(2024, 3, 12, 9)), 5, newest.callback());
    ASSERT_TRUE(stream);
    ASSERT_TRUE(processEventsUntil([&] { return newest.sessions.has_value(); }));
    // All five places go to d1, and both avatars are among them: odd numbers are a1, even ones a2.
    EXPECT_EQ(ids(*newest.sessions), (QStringList{u"d1_11"_s, u"d1_10"_s, u"d1_09"_s, u"d1_08"_s, u"d1_07"_s}));
    EXPECT_FALSE(service_.newestDeviceSessionsStream(u"d1"_s, Timestamp{}, Timestamp{}, 0, newest.callback()));
}

// Refuses list queries and lets every other operation through, so a query can be made to fail
// while the store keeps working.
class DenyLists final : public platform::firestore::AccessPolicy {
public:
    bool allows(const platform::firestore::AccessRequest& request) const override {
        return request.operation != platform::firestore::AccessRequest::Operation::List;
    }
};

TEST_F(SessionServiceTest, LastSessionIsTheLatestUpdatedAndAbsentWhenAccessIsDenied) {
    selectAccount();
    Session older = session(u"older"_s, u"a1"_s, berlin(2024, 3, 12, 9));
    // Created first but updated last, at 18:00, against 10:01 for the newer one. Sorting by
    // creation time would pick the wrong session.
    older.updatedAt = stamp(berlin(2024, 3, 12, 18));
    store({older, session(u"newer"_s, u"a1"_s, berlin(2024, 3, 12, 10)), session(u"theirs"_s, u"a2"_s, berlin(2024, 3, 12, 20))});
    auto last = run(service_.getAvatarLastSession(u"a1"_s));
    ASSERT_TRUE(last && last->has_value());
    EXPECT_EQ((*last)->id, u"older"_s);
    // An avatar without sessions gives a set outer result with nothing inside.
    auto none = run(service_.getAvatarLastSession(u"a9"_s));
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->has_value());

    // The sessions are still stored; from here on only listing them is denied.
    fixture_.store().setAccessPolicy(std::make_shared<DenyLists>());
    auto denied = run(service_.getAvatarLastSession(u"a1"_s));
    // A denied query gives the same answer as having no session, so a caller cannot tell the two
    // apart from the result.
    ASSERT_TRUE(denied);
    EXPECT_FALSE(denied->has_value());
    // The day's read turns a denial into an empty list as well.
    EXPECT_TRUE(run(service_.getByAvatarAndDay(u"a1"_s, stamp(berlin(2024, 3, 12)))).empty());
    fixture_.store().setAccessPolicy(std::make_shared<platform::firestore::AllowAllPolicy>());
}

}  // namespace
