/*
 * Checks how a mode's switches become the two things a session enforces: one list of applications,
 * either allowed or blocked, and the web rules. The application cases share one set of categories
 * and differ in four switches and the kind of user, so a changed result points at the switch. The
 * web rule test compares whole WebRules values to show when a session's ids go along. Both parts
 * call static functions with hand-made records, and no service or store is involved.
 */
#include "app/services/tracking/tracking_restrictions.h"
#include "tests/app/services/tracking/tracking_records.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace tracking_restrictions_test {

using namespace tracking_records;

// Uses each application's text for both leading fields of its identifier, so an expected list can
// simply repeat the texts given here.
AppCategory categoryOf(const QString& id, QStringList apps, std::optional<QString> kind = std::nullopt) {
    AppCategory category;
    category.id = id;
    category.defaultAppCategory = std::move(kind);
    for (const QString& app : apps) category.macOSApps.push_back(AppIdentifier{app, app, std::nullopt});
    return category;
}

// The categories overlap on purpose: "Game" stands twice in one of them, "Racer" in both games and
// social, "Calculator" in both always and the mode's own allowed list. The expected lists below
// thus also pin down how repeats are treated.
const std::vector<AppCategory>& categoriesOfTheFamily() {
    static const std::vector<AppCategory> categories{
        categoryOf(u"always"_s, {u"Calculator"_s, u"Terminal"_s}, u"ALWAYS_ALLOWED"_s),
        categoryOf(u"school_blocked_apps"_s, {u"Game"_s, u"Chat"_s, u"Game"_s}),
        categoryOf(u"school_allowed_apps"_s, {u"Editor"_s, u"Calculator"_s}),
        categoryOf(u"games"_s, {u"Game"_s, u"Racer"_s}),
        categoryOf(u"social"_s, {u"Chat"_s, u"Racer"_s}),
        categoryOf(u"office"_s, {u"Editor"_s}),
    };
    return categories;
}

// Four switches and a kind of user go in; `allowList` tells which sort of list comes out, and
// `names` its exact content.
struct AppListCase {
    const char* name;
    bool simpleRestrict;
    bool simpleAllow;
    bool restrictCategories;
    bool allowCategories;
    UserType userType;
    bool allowList;
    QStringList names;
};

class TrackingAppListsTest : public ::testing::TestWithParam<AppListCase> {};

TEST_P(TrackingAppListsTest, BuildsOneListFromTheModesSwitches) {
    const auto& c = GetParam();
    Profile mode = schoolMode();
    mode.simpleRestrictApps = c.simpleRestrict;
    mode.simpleAllowApps = c.simpleAllow;
    mode.restrictApps = c.restrictCategories;
    mode.allowApps = c.allowCategories;
    // Both category lists are filled in every case, so the switches alone decide which one counts.
    // "missing" has no category behind it and must add no name.
    mode.blockedCategories = {u"games"_s, u"social"_s};
    mode.allowedCategories = {u"office"_s, u"missing"_s};
    Avatar avatar = kidAvatar();
    avatar.userType = c.userType;

    // "Finder" is the exception that joins every allow list; the last argument holds what a child
    // may not use.
    const auto lists = TrackingRestrictions::appLists(avatar, mode, categoriesOfTheFamily(), {u"Finder"_s},
                                                      {u"Terminal"_s, u"Kestrova"_s});
    EXPECT_EQ(lists.allowList, c.allowList);
    // Compares order and repeats too, so a reordered list fails even with the same members.
    EXPECT_EQ(lists.names, c.names);
}

const UserType kChild = UserType::CHILD;
const UserType kParent = UserType::ACCOUNT_MANAGER;

// Block lists drop repeats: games and social give Game, Racer, Chat, and a child's list then gets
// "Terminal". Allow lists may keep them, as "Calculator" shows in "OwnAllowList". For a child
// "Terminal" is taken out of the allow list, but the program's own name stays although it is
// restricted too.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrackingAppListsTest,
    ::testing::Values(
        AppListCase{"ChildAllAllowed", false, false, false, false, kChild, false, {u"Terminal"_s}},
        AppListCase{"ParentAllAllowed", false, false, false, false, kParent, false, {}},
        AppListCase{
            "OwnBlockedListWinsOverCategories", true, false, false, true, kParent, false, {u"Game"_s, u"Chat"_s}},
        AppListCase{
            "OwnAllowList",
            false,
            true,
            false,
            false,
            kParent,
            true,
            {u"Calculator"_s, u"Terminal"_s, u"Editor"_s, u"Calculator"_s, u"Finder"_s, u"Kestrova"_s, u"kestrova"_s}},
        AppListCase{"ChildLosesRestrictedAppsButNeverTheProgram",
                    false,
                    true,
                    false,
                    false,
                    kChild,
                    true,
                    {u"Calculator"_s, u"Editor"_s, u"Calculator"_s, u"Finder"_s, u"Kestrova"_s, u"kestrova"_s}},
        AppListCase{"BlockedCategories",
                    false,
                    false,
                    true,
                    false,
                    kChild,
                    false,
                    {u"Game"_s, u"Racer"_s, u"Chat"_s, u"Terminal"_s}},
        AppListCase{"AllowedCategories",
                    false,
                    false,
                    false,
                    true,
                    kParent,
                    true,
                    {u"Calculator"_s, u"Terminal"_s, u"Editor"_s, u"Finder"_s, u"Kestrova"_s, u"kestrova"_s}}),
    [](const auto& info) { return std::string(info.param.name); });

// With no categories and no exceptions the allow list would otherwise be empty, and the program
// would shut itself out.
TEST(TrackingAppListsSafetyTest, AnAllowListWithoutExceptionsStillKeepsTheProgramRunning) {
    Profile mode = schoolMode();
    mode.simpleAllowApps = true;
    const auto lists = TrackingRestrictions::appLists(kidAvatar(), mode, {}, {}, {});
    ASSERT_TRUE(lists.allowList);
    for (const QString& name : TrackingRestrictions::keptRunning()) EXPECT_TRUE(lists.allowed().contains(name));
    EXPECT_TRUE(lists.blocked().isEmpty());
}

// The cases above pass both lists by hand, so they don't depend on what these two functions read.
TEST(TrackingAppListsSafetyTest, TheTableListsReadEmptyWhenTheTableLacksThem) {
    EXPECT_TRUE(TrackingRestrictions::exceptions().isEmpty());
    EXPECT_TRUE(TrackingRestrictions::childRestricted().isEmpty());
}

TEST(TrackingWebRulesTest, TheModesRulesCarryTheSessionsIdsOnlyForALegalSession) {
    Profile mode = schoolMode();
    mode.webManageMode = WebManageMode::ALLOW_SOME_WEBSITES;
    mode.webAllowedDomains = {u"school.example"_s};
    const Session session = openSession(u"s1"_s, stampOf(berlinTime(2024, 3, 13, 9)));

    // With false as third argument the result is allowAll(), whatever the mode restricts.
    EXPECT_EQ(TrackingRestrictions::computeWebRules(mode, &session, false, u"acc"_s), TrackingRestrictions::allowAll());

    const WebRules withIds = TrackingRestrictions::computeWebRules(mode, &session, true, u"acc"_s);
    EXPECT_EQ(withIds.manageMode, WebManageMode::ALLOW_SOME_WEBSITES);
    EXPECT_EQ(withIds.allowedDomains, QStringList{u"school.example"_s});
    EXPECT_EQ(withIds.accountId, u"acc"_s);
    EXPECT_EQ(withIds.userId, u"kid-user"_s);
    EXPECT_EQ(withIds.avatarId, u"kid"_s);
    EXPECT_EQ(withIds.deviceId, u"mac"_s);
    EXPECT_EQ(withIds.modeId, u"school"_s);
    EXPECT_EQ(withIds.sessionId, u"s1"_s);

    const WebRules withoutSession = TrackingRestrictions::computeWebRules(mode, nullptr, true, u"acc"_s);
    EXPECT_FALSE(withoutSession.sessionId);
    // Makes sure the ids do change the value; without this the two comparisons below could pass
    // for equal rules.
    EXPECT_NE(withoutSession, withIds);

    Session illegal = session;
    illegal.illegally = true;
    EXPECT_EQ(TrackingRestrictions::computeWebRules(mode, &illegal, true, u"acc"_s), withoutSession);
    // A session without an account id is treated like no session: the mode's rules stay, the ids
    // go.
    EXPECT_EQ(TrackingRestrictions::computeWebRules(mode, &session, true, std::nullopt), withoutSession);
}

}  // namespace tracking_restrictions_test
