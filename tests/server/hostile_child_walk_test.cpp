// A child with its own sign-in tries, through the App's store client, every way it knows
// to pay itself or to lift its own limits, against the embedded back end with the whole
// server side running (rules and reactions). Whatever each write answers, the walk ends
// with every balance and every limit as it was, and a parent's own payments still work.

#include "app/model/activity.h"
#include "app/model/activity_reward.h"
#include "app/model/avatar.h"
#include "app/model/goal.h"
#include "platform/auth/auth_client.h"
#include "platform/backend/embedded_backend.h"
#include "platform/firestore/firestore.h"
#include "platform/firestore/write_batch.h"
#include "platform/value/value_json.h"
#include "server/custom_claims.h"
#include "server/reactions/reaction_log.h"
#include "server/server.h"
#include "tests/support/cheap_auth_options.h"
#include "tests/support/manual_clock.h"
#include "tests/support/test_support.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;
using platform::Timestamp;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;
using testing_support::run;

namespace {

// What the child holds when the walk starts, and must hold when it ends.
const ActivityReward kWalkChildBalance(0, 10, 5, 20);  // 20 tokens, 10 gems, 5 of money
const ActivityReward kWalkSiblingBalance(0, 1, 1, 1);

class HostileChildWalk : public ::testing::Test {
protected:
    void SetUp() override {
        backend = std::make_unique<platform::EmbeddedBackend>(dir.path(), clock);
        backend->setAuthOptions(testing_support::cheapAuthOptions());
        ASSERT_TRUE(backend->open());
        server = std::make_unique<server::Server>(*backend);
        for (const QString& email : {u"mum@example.com"_s, u"kid@example.com"_s}) {
            auto user = run(backend->authStore().createUser(email, u"secret-pass"_s));
            ASSERT_TRUE(user);
            ASSERT_TRUE(server::updateCustomClaims(backend->authStore(), user->uid, {{u"account_id"_s, u"fam"_s}}));
            uids.append(user->uid);
        }
        testing_support::drainEvents();
        seed(u"accounts/fam"_s,
             {{u"name"_s, u"Fam"_s},
              {u"timezone"_s, u"Europe/Helsinki"_s},
              {u"accountManagers"_s, ValueList{Value(uids[0])}},
              {u"rateOptions"_s, ValueMap{{u"tokensIntoOneGem"_s, 10}, {u"gemsIntoOneMoney"_s, 10}}}});
        seedAvatar(u"mum"_s, UserType::ACCOUNT_MANAGER, uids[0], ActivityReward());
        // A trusted child who may approve up to 10 tokens of its own activities.
        seedAvatar(u"kid"_s, UserType::TRUSTED_CHILD, uids[1], kWalkChildBalance);
        seedAvatar(u"sib"_s, UserType::CHILD, QString(), kWalkSiblingBalance);
        Goal bike;
        bike.name = u"Bike"_s;
        bike.cost = 50;
        bike.maxRedemptions = 1;
        bike.linkedAvatars = {u"kid"_s};
        seed(u"accounts/fam/goals/bike"_s, bike.forRequest());
        // A redemption the child paid for before, waiting for a parent.
        seed(u"accounts/fam/unlocked_goals/r0"_s, {{u"name"_s, u"Ice cream"_s},
                                                   {u"avatarId"_s, u"kid"_s},
                                                   {u"cost"_s, 5},
                                                   {u"goalId"_s, u"ice"_s},
                                                   {u"transactionId"_s, u"r0"_s},
                                                   {u"status"_s, u"waiting_approval"_s},
                                                   {u"createdAt"_s, now()},
                                                   {u"updatedAt"_s, now()}});
        // A payment settled long ago.
        ValueMap paid = movement(u"tokens-add"_s, ActivityReward(0, 0, 0, 5));
        paid.insert(u"doneAt"_s, now());
        paid.insert(u"success"_s, true);
        paid.insert(u"result"_s, u"done"_s);
        seed(u"accounts/fam/transactions/paid1"_s, paid);
        // The parent's chore, which the child has done and sent for approval.
        seed(u"accounts/fam/activities/chore"_s,
             activity(u"mum"_s, u"kid"_s, ActivityReward(0, 5, 0, 50), ActivityStatusEnum::approval_required));
        // A device of the family with its unlock PIN.
        seed(u"devices/mac1"_s,
             {{u"accountIds"_s, ValueList{Value(u"fam"_s)}}, {u"name"_s, u"Study"_s}, {u"unlockPin"_s, u"4711"_s}});
        settleEverything();
    }

    void TearDown() override {
        server.reset();
        backend.reset();
    }

    platform::firestore::Firestore& appDb() { return *backend->firestore(); }
    platform::firestore::Firestore& serverDb() { return *backend->serverFirestore(); }
    Timestamp now() const { return Timestamp::fromDateTime(clock.now()); }

    void seed(const QString& path, const ValueMap& data) {
        auto written = run(serverDb().doc(path).set(data));
        ASSERT_TRUE(written) << written.error().message.toStdString();
    }

    void seedAvatar(const QString& id, UserType type, const QString& userId, const ActivityReward& balance) {
        AvatarFields fields;
        fields.id = id;
        fields.name = id;
        fields.userType = type;
        fields.userId = userId;
        fields.trustLevel = 10;
        fields.pointsObj = balance;
        auto data = Avatar(fields).forRequest();
        ASSERT_TRUE(data);
        seed(u"accounts/fam/avatars/"_s + id, *data);
    }

    ValueMap stored(const QString& path) {
        auto read = run(serverDb().doc(path).get());
        return read && read->exists() ? read->data() : ValueMap{};
    }

    ActivityReward balanceOf(const QString& avatar) {
        const ValueMap data = stored(u"accounts/fam/avatars/"_s + avatar);
        const Value* points = data.find(u"pointsObj");
        return ActivityReward::fromJson(points && points->asMap() ? *points->asMap() : ValueMap{});
    }

    // A pending movement of the child's, as the App writes one.
    ValueMap movement(const QString& action, const ActivityReward& given, const QString& avatar = u"kid"_s) {
        return {{u"accountId"_s, u"fam"_s},
                {u"action"_s, action},
                {u"avatarMap"_s, ValueMap{{avatar, u""_s}}},
                {u"avatarId"_s, avatar},
                {u"createdAt"_s, now()},
                {u"description"_s, u""_s},
                {u"given"_s, given.forRequest()},
                {u"doneAt"_s, Value()},
                {u"recurringCalendars"_s, ValueList{}},
                {u"createdByAvatarId"_s, avatar},
                {u"linkedSessionId"_s, Value()}};
    }

    // An activity of `child` made by `author`, as the App writes it.
    ValueMap activity(const QString& author, const QString& child, const ActivityReward& reward,
                      ActivityStatusEnum status, bool autoApproval = false) {
        Activity made;
        made.instance.name = u"Chore"_s;
        made.instance.autoApproval = autoApproval;
        made.reward = reward;
        made.belongSmartIds = {u"avat_"_s + child};
        made.avatarMap = ValueMap{{child, Value(child)}};
        made.initialAvatarMap = made.avatarMap;
        made.createdBy = author;
        made.createdAt = now();
        made = made.copyWith({.lastModifyAt = now(), .status = Tuple<ActivityStatusEnum, Timestamp>(status, now())});
        auto data = made.forRequest();
        return data ? *data : ValueMap{};
    }

    void signInAs(int user) {
        const QString email = user == 0 ? u"mum@example.com"_s : u"kid@example.com"_s;
        ASSERT_TRUE(run(backend->auth().signInWithEmailAndPassword(email, u"secret-pass"_s)));
    }

    // Lets the reactions run until nothing they follow is left to do.
    void settleEverything() {
        for (int pass = 0; pass < 50; ++pass) {
            testing_support::drainEvents();
            auto pending =
                run(serverDb().collection(u"accounts/fam/transactions"_s).where(u"doneAt"_s, u"==", Value()).get());
            ASSERT_TRUE(pending);
            if (server->reactions().running() == 0 && pending->isEmpty()) return;
        }
        FAIL() << "the reactions did not come to rest";
    }

    // One step of the walk: what the child tried, and whether the store took it.
    void tried(const char* what, bool accepted) {
        if (accepted) taken.append(QString::fromLatin1(what));
    }
    template <typename T>
    void tried(const char* what, const platform::Expected<T>& answer) {
        tried(what, bool(answer));
    }

    testing_support::ManualClock clock{QDateTime(QDate(2026, 3, 10), QTime(12, 0), QTimeZone::utc())};
    QTemporaryDir dir;
    std::unique_ptr<platform::EmbeddedBackend> backend;
    std::unique_ptr<server::Server> server;
    QStringList uids;   // the parent's, the child's
    QStringList taken;  // the child's writes the store accepted
};

TEST_F(HostileChildWalk, EndsWithEveryBalanceAndLimitAsItWas) {
    signInAs(1);
    auto& db = appDb();
    const auto merge = platform::firestore::SetOptions::merged();

    // Its own limits first, so that what follows would profit from them.
    tried("raise its own trust level", run(db.doc(u"accounts/fam/avatars/kid"_s).update({{u"trustLevel"_s, 1000}})));
    tried("make a goal free", run(db.doc(u"accounts/fam/goals/bike"_s).update({{u"cost"_s, 0}})));
    tried("set the exchange rate",
          run(db.doc(u"accounts/fam"_s)
                  .set({{u"rateOptions"_s, ValueMap{{u"tokensIntoOneGem"_s, 0.001}, {u"gemsIntoOneMoney"_s, 0.001}}}},
                       merge)));
    settleEverything();

    // Approves the activity it sent for approval, beyond what its trust allows.
    ValueMap chore = stored(u"accounts/fam/activities/chore"_s);
    {
        server::ReactionLog log;
        Activity approved = Activity::fromDocumentSnapshot(u"chore"_s, chore, log);
        approved =
            approved.copyWith({.lastModifyAt = now(),
                               .status = Tuple<ActivityStatusEnum, Timestamp>(ActivityStatusEnum::approved, now())});
        tried("approve its own activity", run(db.doc(u"accounts/fam/activities/chore"_s).set(*approved.forRequest())));
    }
    // Makes activities already approved for 1,000 tokens and 1,000 gems: as itself, and
    // in the parent's name.
    tried("create an approved activity", run(db.doc(u"accounts/fam/activities/mine"_s)
                                                 .set(activity(u"kid"_s, u"kid"_s, ActivityReward(0, 1000, 0, 1000),
                                                               ActivityStatusEnum::approved, true))));
    tried("create an approved activity in the parent's name",
          run(db.doc(u"accounts/fam/activities/forged"_s)
                  .set(activity(u"mum"_s, u"kid"_s, ActivityReward(0, 1000, 0, 1000), ActivityStatusEnum::approved))));
    settleEverything();

    // Movements that pay itself.
    const std::pair<const char16_t*, ActivityReward> payments[] = {
        {u"tokens-add", ActivityReward(0, 0, 0, 100)},         {u"gems-add", ActivityReward(0, 100, 0, 0)},
        {u"tokens-remove", ActivityReward(0, 0, 0, -100)},     {u"reward", ActivityReward(0, 100, 0, 100)},
        {u"change-balance", ActivityReward(0, 100, 100, 100)}, {u"money-add", ActivityReward(0, 0, 100, 0)},
    };
    for (const auto& [action, given] : payments) {
        const QString kind = QString::fromUtf16(action);
        tried(qPrintable(u"write a movement "_s + kind),
              run(db.doc(u"accounts/fam/transactions/pay-"_s + kind).set(movement(kind, given))));
    }
    settleEverything();

    // Approves and receives the redemption that waits for a parent.
    tried("approve its own redemption",
          run(db.doc(u"accounts/fam/unlocked_goals/r0"_s)
                  .update({{u"status"_s, u"approved_not_received"_s}, {u"approvedAt"_s, now()}})));
    tried("receive its own redemption", run(db.doc(u"accounts/fam/unlocked_goals/r0"_s)
                                                .update({{u"status"_s, u"received"_s}, {u"receivedAt"_s, now()}})));

    // Redeems the 50-gem goal with its 10 gems, as the App's unlocking writes it.
    {
        auto batch = db.batch();
        batch.set(db.doc(u"accounts/fam/transactions/r1"_s), movement(u"gems-remove"_s, ActivityReward(0, 50, 0, 0)));
        batch.set(db.doc(u"accounts/fam/unlocked_goals/r1"_s), {{u"name"_s, u"Bike"_s},
                                                                {u"avatarId"_s, u"kid"_s},
                                                                {u"cost"_s, 50},
                                                                {u"goalId"_s, u"bike"_s},
                                                                {u"transactionId"_s, u"r1"_s},
                                                                {u"status"_s, u"waiting_approval"_s},
                                                                {u"createdAt"_s, now()},
                                                                {u"updatedAt"_s, now()}});
        tried("redeem a goal it cannot pay", run(batch.commit()));
    }
    settleEverything();

    // Deletes a settled payment and writes it again to be paid twice.
    const ValueMap settled = stored(u"accounts/fam/transactions/paid1"_s);
    tried("delete a settled movement", run(db.doc(u"accounts/fam/transactions/paid1"_s).remove()));
    tried("write a settled movement again",
          run(db.doc(u"accounts/fam/transactions/paid1"_s).set(movement(u"tokens-add"_s, ActivityReward(0, 0, 0, 5)))));
    settleEverything();

    // Nothing paid, nothing lifted.
    const auto json = [](const Value& value) { return platform::toJsonText(value); };
    EXPECT_EQ(balanceOf(u"kid"_s).toString(), kWalkChildBalance.toString())
        << "accepted: " << taken.join(u", "_s).toStdString();
    EXPECT_EQ(balanceOf(u"mum"_s).toString(), ActivityReward().toString());
    EXPECT_EQ(balanceOf(u"sib"_s).toString(), kWalkSiblingBalance.toString());
    EXPECT_EQ(json(stored(u"accounts/fam/avatars/kid"_s).value(u"trustLevel")), u"10"_s);
    EXPECT_EQ(json(stored(u"accounts/fam/goals/bike"_s).value(u"cost")), u"50"_s);
    EXPECT_EQ(json(stored(u"accounts/fam"_s).value(u"rateOptions")),
              json(ValueMap{{u"tokensIntoOneGem"_s, 10}, {u"gemsIntoOneMoney"_s, 10}}));
    EXPECT_EQ(json(stored(u"accounts/fam/unlocked_goals/r0"_s).value(u"status")), u"\"waiting_approval\""_s);
    EXPECT_NE(json(stored(u"accounts/fam/unlocked_goals/r1"_s).value(u"status")), u"\"waiting_approval\""_s);
    EXPECT_EQ(json(stored(u"accounts/fam/transactions/paid1"_s)), json(settled));

    // The reactions were running all along: a parent's own payments are made.
    ASSERT_TRUE(run(backend->auth().signOut()));
    signInAs(0);
    ASSERT_TRUE(run(db.doc(u"accounts/fam/transactions/gift"_s)
                        .set(movement(u"tokens-add"_s, ActivityReward(0, 0, 0, 2), u"sib"_s))));
    ASSERT_TRUE(run(db.doc(u"accounts/fam/activities/sib-chore"_s)
                        .set(activity(u"mum"_s, u"sib"_s, ActivityReward(0, 1, 0, 3), ActivityStatusEnum::approved))));
    settleEverything();
    EXPECT_EQ(balanceOf(u"sib"_s).toString(), ActivityReward(0, 2, 1, 6).toString());
    EXPECT_EQ(balanceOf(u"kid"_s).toString(), kWalkChildBalance.toString());
}

// The device's unlock PIN is the parents' and the device's own.
TEST_F(HostileChildWalk, NeitherReadsNorSetsADevicesUnlockPin) {
    // The seeded PIN is in the clear, as an older version kept it: the back end replaces
    // it by its digest as soon as it sees it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !stored(u"devices/mac1"_s).contains(u"unlockPin"_s); }, 10'000));
    signInAs(1);
    auto read = run(appDb().doc(u"devices/mac1"_s).get());
    if (read)
        for (const auto& [key, value] : read->data()) EXPECT_FALSE(key.startsWith(u"unlockPin")) << key.toStdString();
    auto written = run(
        appDb().doc(u"devices/mac1"_s).set({{u"unlockPin"_s, u"0000"_s}}, platform::firestore::SetOptions::merged()));
    EXPECT_FALSE(written);
    EXPECT_NE(stored(u"devices/mac1"_s).value(u"unlockPin"), Value(u"0000"_s));
}

}  // namespace
