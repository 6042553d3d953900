/*
 * Checks two calls of the desktop client: `getAppTime`, which writes the back end's clock as text,
 * and `heartbeatDesktop`, which records that a computer is running. A beat can leave two traces, a
 * record in `device_healthcheck` and a `desktopData` mark in the device's document. Which of them
 * it leaves depends on the account in the beat, the token sent with it and the accounts the
 * device's document names. The manual clock starts at 19:08:09 UTC and decides which minute and
 * hour a beat falls in.
 */
#include "tests/server/functions/functions_fixture.h"

using namespace functions_testing;
using namespace Qt::StringLiterals;
using platform::Timestamp;
using platform::Value;
using platform::ValueMap;

namespace {

TEST_F(FunctionsTest, AppTimeIsTheBackEndsClockInTheFormTheClientParses) {
    const Caller caller = signedIn(u"parent@example.com"_s, u"A1"_s);
    auto plain = call(u"getAppTime"_s, R"({"ip": "203.0.113.7"})", caller.token);
    ASSERT_EQ(plain.status, 200) << plain.body.toStdString();
    EXPECT_EQ(plain.json[u"clientTime"], Value(u"5/06/2031, 07:08:09 PM"_s));

    clock.advance(std::chrono::hours(5));  // past midnight: a morning hour
    auto fresh = backend.authStore().mintIdToken(caller.uid, u"password"_s);
    ASSERT_TRUE(fresh);
    auto zoned = call(u"getAppTime"_s, R"({"ip": "2001:db8::1", "timezone": "Europe/Berlin"})", fresh->token);
    ASSERT_EQ(zoned.status, 200) << zoned.body.toStdString();
    // The zone is attached behind the `|` and the time stays in UTC: 19:08:09 plus five hours is
    // 00:08:09, written as 12:08:09 AM, while a clock in Berlin would show 02:08:09.
    EXPECT_EQ(zoned.json[u"clientTime"], Value(u"5/07/2031, 12:08:09 AM|Europe/Berlin"_s));
    // What the device-command processor reads back.
    const QString time = zoned.json[u"clientTime"].asText()->section(u'|', 0, 0);
    EXPECT_EQ(QLocale::c().toDateTime(time, u"M/dd/yyyy, hh:mm:ss AP"_s).toString(Qt::ISODate),
              u"2031-05-07T00:08:09"_s);
}

class HeartbeatTest : public FunctionsTest {
protected:
    // A null `account` clears `userId` too, as on a computer nobody signed in to. `deviceTime` is
    // the same in each beat, so a record time that moves with the manual clock comes from the back
    // end.
    ValueMap beat(const char16_t* account, const char16_t* avatar) {
        return ValueMap{{u"deviceId"_s, u"mac-1"_s},
                        {u"accountId"_s, account ? Value(QString::fromUtf16(account)) : Value()},
                        {u"userId"_s, account ? Value(u"parent"_s) : Value()},
                        {u"ip"_s, u"203.0.113.7"_s},
                        {u"avatarId"_s, avatar ? Value(QString::fromUtf16(avatar)) : Value()},
                        {u"deviceTimezone"_s, u"none"_s},
                        {u"deviceTime"_s, 1935947289},
                        {u"appVersion"_s, u"2.4.0"_s}};
    }
    std::vector<platform::firestore::DocumentSnapshot> beatsOfTheDevice() {
        auto query = documents()
                         .collection(u"device_healthcheck"_s)
                         .where(u"deviceId", platform::firestore::Operator::Equal, u"mac-1"_s)
                         .orderBy(u"lastHeartBeatAt", platform::firestore::Direction::Descending);
        auto snapshot = testing_support::run(query.get());
        EXPECT_TRUE(snapshot);
        return snapshot ? snapshot->docs() : std::vector<platform::firestore::DocumentSnapshot>{};
    }
};

TEST_F(HeartbeatTest, KeepsOneRecordPerMinuteThatTheHealthChartsRead) {
    const Caller caller = signedIn(u"parent@example.com"_s, u"A1"_s);
    write(u"devices/mac-1"_s, {{u"name"_s, u"Mac"_s}, {u"lastSignedAccountId"_s, u"A1"_s}});

    ASSERT_EQ(call(u"heartbeatDesktop"_s, beat(u"A1", nullptr), caller.token).status, 200);
    clock.advance(std::chrono::seconds(30));  // 19:08:39, the same minute: replaces the first
    auto answer = call(u"heartbeatDesktop"_s, beat(u"A1", u"kid-avatar"), caller.token);
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
    EXPECT_EQ(answer.json[u"recorded"], Value(true));
    clock.advance(std::chrono::seconds(30));
    ASSERT_EQ(call(u"heartbeatDesktop"_s, beat(u"A1", nullptr), caller.token).status, 200);

    // The beats came at 19:08:09, 19:08:39 and 19:09:09. The first two share a minute and leave
    // one record with the second beat's data; the third opens the next minute. Sorted newest
    // first, `beats[0]` is the third beat and `beats[1]` the second.
    const auto beats = beatsOfTheDevice();
    ASSERT_EQ(beats.size(), 2u);
    const ValueMap& older = beats[1].data();
    EXPECT_EQ(older.value(u"lastHeartBeatAt"), Value(Timestamp::fromDateTime(start().addSecs(30))));
    EXPECT_EQ(older.value(u"accountId"), Value(u"A1"_s));
    EXPECT_EQ(older.value(u"avatarId"), Value(u"kid-avatar"_s));
    EXPECT_EQ(older.value(u"isDeviceLocked"), Value(false));  // a child is using it
    EXPECT_EQ(older.value(u"hdmiDisconnected"), Value(false));
    EXPECT_EQ(older.value(u"appVersion"), Value(u"2.4.0"_s));
    EXPECT_EQ(beats[0].data().value(u"isDeviceLocked"), Value(true));  // nobody chosen: the lock screen
    EXPECT_GT(beats[0].data().value(u"ttl").asTimestamp()->millisecondsSinceEpoch(),
              Timestamp::fromDateTime(start().addDays(2)).millisecondsSinceEpoch());
    EXPECT_FALSE(older.contains(u"ip"));

    const ValueMap device = read(u"devices/mac-1"_s);
    // `lastRunningAt` follows the third beat, 60 s after the start, and `name` is still there: the
    // mark is added to the device's document and does not replace it.
    EXPECT_EQ(device.value(u"desktopData").asMap()->value(u"lastRunningAt"),
              Value(Timestamp::fromDateTime(start().addSecs(60))));
    EXPECT_EQ(device.value(u"name"), Value(u"Mac"_s));
}

TEST_F(HeartbeatTest, LeavesADeviceOfAnotherAccountUnmarked) {
    const Caller caller = signedIn(u"parent@example.com"_s, u"A1"_s);
    write(u"devices/mac-1"_s, {{u"lastSignedAccountId"_s, u"B2"_s}});
    // The beat is accepted although B2 was the last account on the device; the mismatch just keeps
    // the mark off its document. A device whose `accountIds` leaves out the caller's account
    // answers 403 instead, as a later test shows.
    ASSERT_EQ(call(u"heartbeatDesktop"_s, beat(u"A1", nullptr), caller.token).status, 200);
    EXPECT_FALSE(read(u"devices/mac-1"_s).contains(u"desktopData"));
    // A device that was never set up gets no document either.
    ValueMap unknown = beat(u"A1", nullptr);
    unknown.insert(u"deviceId"_s, u"mac-2"_s);
    ASSERT_EQ(call(u"heartbeatDesktop"_s, unknown, caller.token).status, 200);
    EXPECT_TRUE(read(u"devices/mac-2"_s).isEmpty());
}

// A computer nobody signed in to has no token: its beats say only that it runs.
TEST_F(HeartbeatTest, ABeatWithoutAnAccountNeedsNoTokenAndRecordsNoUser) {
    write(u"devices/mac-1"_s, {{u"lastSignedAccountId"_s, u"A1"_s}});
    ValueMap anonymous = beat(nullptr, nullptr);
    anonymous.insert(u"avatarId"_s, u"kid-avatar"_s);  // claimed, but nothing backs it
    auto answer = call(u"heartbeatDesktop"_s, anonymous);
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
    const auto beats = beatsOfTheDevice();
    ASSERT_EQ(beats.size(), 1u);
    EXPECT_TRUE(beats[0].data().value(u"accountId").isNull());
    EXPECT_TRUE(beats[0].data().value(u"avatarId").isNull());
    // The device was last signed in to A1, yet a beat without an account must not mark it as
    // running.
    EXPECT_FALSE(read(u"devices/mac-1"_s).contains(u"desktopData"));

    // Before "configure" every id is null: answered, nothing kept.
    auto unconfigured = call(u"heartbeatDesktop"_s, R"({"deviceId": null, "accountId": null, "deviceTime": 5})");
    EXPECT_EQ(unconfigured.status, 200);
    EXPECT_EQ(unconfigured.json[u"recorded"], Value(false));
}

// The machine id is no secret: beats of others must not speak for a family's computer,
// nor use up what its own beats may send.
TEST_F(HeartbeatTest, OnlyTheDevicesFamilySpeaksForIt) {
    const Caller owner = signedIn(u"parent@example.com"_s, u"A1"_s);
    const Caller stranger = signedIn(u"stranger@example.com"_s, u"B2"_s);
    write(u"devices/mac-1"_s, {{u"accountIds"_s, platform::ValueList{Value(u"A1"_s)}}});
    // 250 is more than the 240 beats a device may send in an hour. If refused beats were counted,
    // the owner's beat below would get 429 instead of 200.
    for (int i = 0; i < 250; ++i) ASSERT_EQ(call(u"heartbeatDesktop"_s, beat(nullptr, nullptr)).status, 403);
    // The stranger's token is valid and fits the account in the beat; what stands against it is
    // that `accountIds` lists only A1.
    EXPECT_EQ(call(u"heartbeatDesktop"_s, beat(u"B2", nullptr), stranger.token).status, 403);
    EXPECT_TRUE(beatsOfTheDevice().empty());

    EXPECT_EQ(call(u"heartbeatDesktop"_s, beat(u"A1", nullptr), owner.token).status, 200);
    EXPECT_EQ(beatsOfTheDevice().size(), 1u);
}

TEST_F(HeartbeatTest, BeatsOfOneDeviceAreLimitedPerHourOfTheBackEndsClock) {
    int answered = 0;
    // The clock stands still in this loop, so the beats fall into one hour and the 241st gets 429.
    // The bound of 260 ends the loop if no limit answers.
    for (int i = 0; i < 260; ++i) {
        const int status = call(u"heartbeatDesktop"_s, beat(nullptr, nullptr)).status;
        if (status == 429) break;
        ASSERT_EQ(status, 200);
        ++answered;
    }
    EXPECT_EQ(answered, 240);  // twice what a beat every 30 s needs
    clock.advance(std::chrono::minutes(61));
    EXPECT_EQ(call(u"heartbeatDesktop"_s, beat(nullptr, nullptr)).status, 200);
}

}  // namespace
