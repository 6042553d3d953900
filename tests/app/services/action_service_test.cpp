/*
 * Checks the entries the action service keeps under accounts/a/actions by calling it and reading
 * the stored documents back. A command for a device is written open, with neither doneAt nor
 * failedAt, while an audit entry is done from the start. The stream of unhandled actions goes by
 * those times and by age, and the event table goes by date range and device. Account and device
 * come from the holder, so they are set before the service is called.
 */
#include "app/services/action_service.h"
#include "app/extensions/custom_date_range.h"
#include "tests/app/services/family_hub_fixture.h"
#include "tests/app/services/family_records.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Timestamp;
using platform::Value;
using platform::ValueMap;
using testing_support::processEventsUntil;

namespace {

class ActionLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use the world
        // without checking it again.
        ASSERT_TRUE(world_.ok());
        world_.holder().accountId.add(u"a"_s);
        world_.holder().deviceId.add(u"this-mac"_s);
    }

    Avatar avatar(const QString& id, const QString& name, const QString& userId) {
        AvatarFields fields;
        fields.id = id;
        fields.name = name;
        fields.userId = userId;
        return Avatar(fields);
    }

    // Queries the collection anew at each call and waits for the answer, so it can be polled while
    // a write is on its way. The documents must parse as actions, since the result is
    // dereferenced. Tests with several entries find them by reason or id and do not rely on their
    // order.
    std::vector<Action> stored() {
        auto query = world_.store().collection(u"accounts/a/actions"_s);
        auto snapshot = testing_support::run(query.get());
        std::vector<Action> actions;
        for (const auto& document : snapshot->docs())
            actions.push_back(*Action::fromDocumentSnapshot(document.id(), document.data()));
        return actions;
    }

    Timestamp now() { return TimeService::now(); }

    testing_support::FamilyHubWorld world_;
};

TEST_F(ActionLogTest, CommandsAreWrittenOpenAndAuditEntriesHandled) {
    const Avatar dad = avatar(u"dad"_s, u"Dad"_s, u"u1"_s);
    const Avatar kid = avatar(u"kid"_s, u"Kid"_s, u"u2"_s);
    ProfileFields fields;
    fields.id = u"school"_s;
    fields.name = u"School"_s;
    const Profile school(fields);

    world_.actions().changeModeAction(dad, u"this-mac"_s, kid, u"kid-mac"_s, school);
    // Without an acting avatar the entry is put down to SYSTEM_USER, both in the reason and in
    // userId.
    world_.actions().changeModeAction(std::nullopt, u"this-mac"_s, kid, u"kid-mac"_s, school);
    world_.actions().deleteMode(school, dad);
    ASSERT_TRUE(processEventsUntil([&] { return stored().size() == 3; }));

    // The three writes may land in any order, so they are told apart by their reason. emplace()
    // keeps the first of two equal keys, so the reasons have to differ; at() throws if one was not
    // written.
    std::map<QString, Action> byReason;
    for (const Action& action : stored()) byReason.emplace(*action.reason, action);
    const Action& command = byReason.at(u"The Dad changed mode to School for Kid"_s);
    EXPECT_EQ(command.action, u"Change mode request"_s);
    // Still open: the command waits for the kid's device to carry it out.
    EXPECT_FALSE(command.doneAt);
    EXPECT_EQ(command.userId, u"u1"_s);
    EXPECT_EQ(command.targetDeviceId, u"kid-mac"_s);
    EXPECT_EQ(command.payload, Value(ValueMap{{u"targetUserId"_s, Value(u"u2"_s)},
                                              {u"targetAvatarId"_s, Value(u"kid"_s)},
                                              {u"targetModeId"_s, Value(u"school"_s)}}));
    EXPECT_EQ(byReason.at(u"The SYSTEM_USER changed mode to School for Kid"_s).userId, u"SYSTEM_USER"_s);
    const Action& audit = byReason.at(u"The mode 'School' was deleted by Dad"_s);
    // The mode is already deleted when this is written, so no device has anything left to do.
    // Without doneAt the entry would count as an open command.
    EXPECT_TRUE(audit.doneAt);
    EXPECT_EQ(audit.targetUserId, u"SYSTEM_USER"_s);
    EXPECT_EQ(audit.deviceId, u"this-mac"_s);
}

TEST_F(ActionLogTest, CancellingWritesOnlyTheFailureAndKeepsWhatTheDeviceDid) {
    const Avatar dad = avatar(u"dad"_s, u"Dad"_s, u"u1"_s);
    world_.actions().avatarLogoutAction(dad, u"this-mac"_s, u"kid-mac"_s);
    ASSERT_TRUE(processEventsUntil([&] { return stored().size() == 1; }));
    const Action opened = stored()[0];
    // The parent's screen still shows it open while the device carries it out.
    const Timestamp done = Timestamp::fromMillisecondsSinceEpoch(now().millisecondsSinceEpoch() - 1000);
    auto marking = world_.store().collection(u"accounts/a/actions"_s).doc(*opened.id).update(ValueMap{{u"doneAt"_s, done}});
    ASSERT_TRUE(testing_support::run(std::move(marking)));
    // Takes the id and not the outdated copy. Writing that copy back whole would wipe out the
    // doneAt the device has set in the meantime.
    world_.actions().cancel(*opened.id, u"The action was canceled"_s);
    ASSERT_TRUE(processEventsUntil([&] { return stored()[0].failedAt.has_value(); }));
    const Action after = stored()[0];
    EXPECT_EQ(after.doneAt, std::optional(done));
    EXPECT_EQ(after.failureReason, std::optional(u"The action was canceled"_s));
    EXPECT_EQ(after.action, opened.action);
    EXPECT_EQ(after.targetDeviceId, opened.targetDeviceId);
}

TEST_F(ActionLogTest, AnAwaitedModeRuleEntryNamesItsDeviceAndIsStoredWhenItCompletes) {
    auto writing = world_.actions().modeRuleActionAndWait(u"The the mode School has been unblocked on device"_s,
                                                          std::nullopt, u"kid-mac"_s);
    // Once this future is done the entry is stored, so it can be read without polling.
    ASSERT_TRUE(testing_support::run(std::move(writing)));
    const auto actions = stored();
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].action, u"Mode Rule"_s);
    EXPECT_EQ(actions[0].targetDeviceId, u"kid-mac"_s);
    EXPECT_TRUE(actions[0].doneAt);
}

TEST_F(ActionLogTest, OnlyOpenCommandsOfTheLastDayAreDelivered) {
    auto& store = world_.store();
    // set() replaces the document of that id, which lets the end of the test turn "open" into a
    // failed entry. A failed ASSERT leaves just the lambda, and the test goes on.
    const auto put = [&](const QString& id, Action action) {
        ASSERT_TRUE(testing_support::run(store.doc(u"accounts/a/actions/"_s + id).set(action.forRequest())));
    };
    const Timestamp t = now();
    const Action open(u"Avatar logout"_s, Timestamp{t.seconds - 60, 0}, u"d1"_s, u"r"_s, u"SYSTEM_USER"_s, u"u1"_s,
                      {.targetDeviceId = u"d2"_s});
    put(u"open"_s, open);
    put(u"newer"_s, open.copyWith({.createdAt = Timestamp{t.seconds - 10, 0}}));
    // A day has 86,400 seconds, so this one is a single second too old. Time that passes before
    // the stream is made can only age it further.
    put(u"stale"_s, open.copyWith({.createdAt = Timestamp{t.seconds - 86'401, 0}}));
    put(u"done"_s, open.copyWith({.doneAt = t}));
    put(u"failed"_s, open.copyWith({.failedAt = t, .failureReason = u"The action was canceled"_s}));

    std::optional<std::vector<Action>> heard;
    auto stream = world_.actions().unhandledActionsStream([&](const auto& actions) { heard = actions; });
    ASSERT_TRUE(stream);
    ASSERT_TRUE(processEventsUntil([&] { return heard.has_value(); }));
    // Out of five entries the done, the failed and the stale one are left out. The rest come
    // newest first: 10 seconds old before 60 seconds old.
    ASSERT_EQ(heard->size(), 2u);
    EXPECT_EQ((*heard)[0].id, u"newer"_s);
    EXPECT_EQ((*heard)[1].id, u"open"_s);

    // Marked failed: it leaves the list.
    put(u"open"_s, open.copyWith({.failedAt = t}));
    ASSERT_TRUE(processEventsUntil([&] { return heard->size() == 1; }));
}

TEST_F(ActionLogTest, TheEventTableKeepsToItsRangeAndDevice) {
    const Timestamp t = now();
    // Done already, so the table shows handled entries too, unlike the stream of unhandled
    // actions.
    const Action base(u"Mode Rule"_s, Timestamp{t.seconds - 100, 0}, u"d1"_s, u"r"_s, std::nullopt, u"u1"_s,
                      {.doneAt = t});
    // The table is asked for d1. Entry x was made on it and y is aimed at it, so both belong; z
    // was made on d3 and has no target device, so it stays out.
    auto& store = world_.store();
    ASSERT_TRUE(testing_support::run(store.doc(u"accounts/a/actions/x"_s).set(base.forRequest())));
    ASSERT_TRUE(testing_support::run(
        store.doc(u"accounts/a/actions/y"_s).set(base.copyWith({.deviceId = u"d3"_s, .targetDeviceId = u"d1"_s}).forRequest())));
    ASSERT_TRUE(testing_support::run(
        store.doc(u"accounts/a/actions/z"_s).set(base.copyWith({.deviceId = u"d3"_s}).forRequest())));

    auto range = CustomDateRange::fromSelectionType(DateSelectionType::today, t);
    std::optional<std::vector<Action>> heard;
    auto stream = world_.actions().actionsTableStream(*range, 10, u"d1"_s, [&](const auto& a) { heard = a; });
    ASSERT_TRUE(stream);
    ASSERT_TRUE(processEventsUntil([&] { return heard.has_value(); }));
    QStringList ids;
    for (const Action& action : *heard) ids.append(*action.id);
    // The entries share one creation time, which leaves their order open, so the ids are sorted
    // before they are compared.
    ids.sort();
    EXPECT_EQ(ids, (QStringList{u"x"_s, u"y"_s}));
}

TEST_F(ActionLogTest, WithoutAnAccountNothingIsWrittenAndNoStreamIsMade) {
    world_.holder().accountId.add(std::nullopt);
    world_.actions().timeCorrectionAction(std::nullopt, u"d1"_s, u"d2"_s);
    EXPECT_FALSE(world_.actions().unhandledActionsStream([](const auto&) {}));
    // The account is back before the queued events run. A write that had merely been put off would
    // now land in accounts/a, where stored() would find it.
    world_.holder().accountId.add(u"a"_s);
    testing_support::drainEvents();
    EXPECT_TRUE(stored().empty());
}

}  // namespace
