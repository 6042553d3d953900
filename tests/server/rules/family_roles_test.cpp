// Who may write what inside a family: the roles table judged as the store asks it, for a
// manager, children with logins of their own at low and high trust, a child that is not
// trusted, a member of another family, the signed-out and staff.

#include "server/rules/family_roles.h"
#include "app/enum/activity_status_enum.h"
#include "platform/firestore/core_query.h"
#include "platform/firestore/filter.h"
#include "server/rules/access_rules.h"

#include <QHash>
#include <QSet>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;
using platform::firestore::AccessRequest;
using platform::firestore::CoreQuery;
using platform::firestore::Operator;
using Op = AccessRequest::Operation;

namespace {

enum class Role { Manager, LowTrust, HighTrust, Untrusted, OtherFamily, SignedOut, Staff };

std::optional<server::Caller> callerOfRole(Role role) {
    switch (role) {
    case Role::Manager: return server::Caller{u"u1"_s, {u"fam"_s}, false};
    case Role::LowTrust: return server::Caller{u"u5"_s, {u"fam"_s}, false};
    case Role::HighTrust: return server::Caller{u"u6"_s, {u"fam"_s}, false};
    case Role::Untrusted: return server::Caller{u"u7"_s, {u"fam"_s}, false};
    case Role::OtherFamily: return server::Caller{u"u2"_s, {u"other"_s}, false};
    case Role::SignedOut: return std::nullopt;
    case Role::Staff: return server::Caller{u"s1"_s, {}, true};
    }
    return std::nullopt;
}

ValueMap with(ValueMap data, const QString& key, Value value) {
    data.insert(key, std::move(value));
    return data;
}

ValueMap without(ValueMap data, const QString& key) {
    ValueMap kept;
    for (const auto& [k, v] : data)
        if (k != key) kept.insert(k, v);
    return kept;
}

QString status(ActivityStatusEnum value) { return ActivityStatusEnumExt::storedForm(value); }

ValueList smartIds(std::initializer_list<const char16_t*> ids) {
    ValueList list;
    for (const char16_t* id : ids) list.push_back(Value(QString::fromUtf16(id)));
    return list;
}

const Value kSettledAt{platform::Timestamp{1'773'000'000, 0}};

ValueMap rolesAvatar(const QString& name, const QString& userId, const QString& type, qint64 trust) {
    return {{u"name"_s, name},
            {u"userId"_s, userId},
            {u"userType"_s, type},
            {u"trustLevel"_s, trust},
            {u"tokenTimeRate"_s, 2.0},
            {u"pointsObj"_s, ValueMap{{u"bancBalance"_s, 0}, {u"gems"_s, 10}, {u"poketMoney"_s, 0}, {u"tokens"_s, 4}}}};
}

ValueMap rolesActivity(ValueList belong, double tokens, bool autoApproval, const QString& createdBy = u"avP"_s) {
    return {{u"status"_s, status(ActivityStatusEnum::due)},
            {u"belongSmartIds"_s, belong},
            {u"avatarMap"_s, ValueMap{}},
            {u"createdBy"_s, createdBy},
            {u"instance"_s, ValueMap{{u"autoApproval"_s, autoApproval}, {u"multiply"_s, 1}, {u"name"_s, u"Walk"_s}}},
            {u"reward"_s, ValueMap{{u"tokens"_s, tokens}, {u"gems"_s, 2.0}}},
            {u"applyBonuses"_s, ValueMap{}},
            {u"bonuses"_s, ValueMap{{u"additionalTokens"_s, 0.0}, {u"additionalGems"_s, 0.0}}}};
}

const ValueMap kWalk = rolesActivity(smartIds({u"avat_lea", u"avat_max", u"avat_kid"}), 5, true);
const ValueMap kChore = rolesActivity(smartIds({u"avat_max"}), 5, false);
const ValueMap kBig = rolesActivity(smartIds({u"avat_max"}), 50, true);
const ValueMap kSiblings = rolesActivity(smartIds({u"avat_sib"}), 5, true);
const ValueMap kMine = rolesActivity(smartIds({u"avat_max"}), 1, false, u"max"_s);
const ValueMap kFamilyWide = rolesActivity(smartIds({u"acc_fam"}), 3, false);
const ValueMap kApproved = with(kChore, u"status"_s, status(ActivityStatusEnum::approved));

// A completion as the App writes it: the status, the activity reassigned to the one
// child, and what the bonus chooser gave.
ValueMap completed(ValueMap activity, ActivityStatusEnum to, const char16_t* avatar, double extraTokens = 0,
                   double extraGems = 0, bool bonus = false) {
    activity.insert(u"status"_s, status(to));
    activity.insert(u"belongSmartIds"_s, smartIds({avatar}));
    activity.insert(u"bonuses"_s, ValueMap{{u"additionalTokens"_s, extraTokens}, {u"additionalGems"_s, extraGems}});
    if (bonus) activity.insert(u"applyBonuses"_s, ValueMap{{u"b1"_s, true}});
    return activity;
}

ValueMap withReward(ValueMap activity, double tokens) {
    return with(std::move(activity), u"reward"_s, ValueMap{{u"tokens"_s, tokens}, {u"gems"_s, 2.0}});
}

ValueMap withAutoApproval(ValueMap activity) {
    ValueMap content = *activity.find(u"instance")->asMap();
    content.insert(u"autoApproval"_s, true);
    return with(std::move(activity), u"instance"_s, content);
}

ValueMap movement(const QString& action, const QString& avatar, ValueMap given) {
    return {{u"accountId"_s, u"fam"_s},   {u"action"_s, action},
            {u"avatarId"_s, avatar},      {u"avatarMap"_s, ValueMap{{avatar, u""_s}}},
            {u"createdAt"_s, kSettledAt}, {u"given"_s, given},
            {u"doneAt"_s, Value()}};
}

ValueMap gems(double amount) {
    return {{u"bancBalance"_s, 0}, {u"gems"_s, amount}, {u"poketMoney"_s, 0}, {u"tokens"_s, 0}};
}

const ValueMap kPending = movement(u"tokens-add"_s, u"max"_s, {{u"tokens"_s, 4}});
const ValueMap kSettled = with(with(kPending, u"doneAt"_s, kSettledAt), u"success"_s, true);

ValueMap redemption(const QString& state, const QString& avatar, qint64 cost) {
    return {{u"status"_s, state},       {u"avatarId"_s, avatar},   {u"goalId"_s, u"g1"_s},
            {u"cost"_s, cost},          {u"name"_s, u"Cinema"_s},  {u"approvedAt"_s, Value()},
            {u"receivedAt"_s, Value()}, {u"rejectedAt"_s, Value()}};
}

const ValueMap kFamily{{u"name"_s, u"Fam"_s},
                       {u"accountManagers"_s, smartIds({u"u1"})},
                       {u"rateOptions"_s, ValueMap{{u"tokensIntoOneGem"_s, 10}}},
                       {u"suspendedAt"_s, kSettledAt}};
const ValueMap kGoal{{u"name"_s, u"Cinema"_s}, {u"cost"_s, 50}, {u"maxRedemptions"_s, 3}};

const QHash<QString, ValueMap>& rolesStored() {
    static const QHash<QString, ValueMap> documents{
        {u"accounts/fam"_s, kFamily},
        {u"accounts/fam/avatars/avP"_s, rolesAvatar(u"Pat"_s, u"u1"_s, u"ACCOUNT_MANAGER"_s, 10)},
        {u"accounts/fam/avatars/lea"_s, rolesAvatar(u"Lea"_s, u"u5"_s, u"TRUSTED_CHILD"_s, 3)},
        {u"accounts/fam/avatars/max"_s, rolesAvatar(u"Max"_s, u"u6"_s, u"TRUSTED_CHILD"_s, 50)},
        {u"accounts/fam/avatars/kid"_s, rolesAvatar(u"Kid"_s, u"u7"_s, u"CHILD"_s, 100)},
        {u"accounts/fam/avatars/sib"_s, rolesAvatar(u"Sib"_s, QString(), u"CHILD"_s, 0)},
        {u"accounts/fam/bonuses/b1"_s, {{u"multiplierTokens"_s, 50}, {u"multiplierGems"_s, 0}}},
        {u"accounts/fam/activities/walk"_s, kWalk},
        {u"accounts/fam/activities/chore"_s, kChore},
        {u"accounts/fam/activities/big"_s, kBig},
        {u"accounts/fam/activities/siblings"_s, kSiblings},
        {u"accounts/fam/activities/mine"_s, kMine},
        {u"accounts/fam/activities/family"_s, kFamilyWide},
        {u"accounts/fam/activities/done"_s, kApproved},
        {u"accounts/fam/activity_templates/tpl"_s,
         {{u"template"_s, ValueMap{{u"autoApproval"_s, true}, {u"multiply"_s, 1}}},
          {u"reward"_s, ValueMap{{u"tokens"_s, 5}, {u"gems"_s, 2.0}}}}},
        {u"accounts/fam/goals/g1"_s, kGoal},
        {u"accounts/fam/unlocked_goals/ug1"_s, redemption(u"waiting_approval"_s, u"max"_s, 50)},
        {u"accounts/fam/sessions/sMax"_s, {{u"avatarId"_s, u"max"_s}, {u"paid"_s, true}, {u"timeInTokens"_s, 2}}},
        {u"accounts/fam/sessions/sSib"_s, {{u"avatarId"_s, u"sib"_s}, {u"paid"_s, false}, {u"timeInTokens"_s, 2}}},
        {u"accounts/fam/transactions/pending"_s, kPending},
        {u"accounts/fam/transactions/settled"_s, kSettled},
        {u"accounts/fam/profiles/m1"_s, {{u"name"_s, u""_s}, {u"localizedName"_s, u"page::key"_s}}},
        {u"accounts/fam/mode_rule/r1"_s, {{u"name"_s, u"School"_s}, {u"excludeCalendars"_s, ValueList{}}}},
        {u"accounts/fam/rewards/r1"_s, {{u"name"_s, u"Ice"_s}}},
        {u"report_issue/i1"_s, {{u"accountId"_s, u"fam"_s}, {u"title"_s, u"Crash"_s}}},
    };
    return documents;
}

const ValueMap& rolesAt(const char16_t* path) { return rolesStored().find(QString::fromUtf16(path)).value(); }

struct RolesCase {
    const char* name;
    Role role;
    Op op;
    const char16_t* path;
    std::optional<ValueMap> written = std::nullopt;  // the document as it will be (Create, Update)
    bool allowed = false;
    std::vector<std::pair<const char16_t*, Value>> where = {};  // List: equality filters
};

void PrintTo(const RolesCase& c, std::ostream* os) { *os << c.name; }

class FamilyRolesTable : public ::testing::TestWithParam<RolesCase> {};

TEST_P(FamilyRolesTable, DecidesAsTheRolesSay) {
    const RolesCase& c = GetParam();
    server::AccessRules rules([role = c.role] { return callerOfRole(role); });
    const platform::firestore::DocumentLookup lookup = [](const QString& path) -> std::optional<ValueMap> {
        const auto it = rolesStored().constFind(path);
        if (it == rolesStored().constEnd()) return std::nullopt;
        return it.value();
    };
    const QString path = QString::fromUtf16(c.path);
    AccessRequest request{c.op, path};
    request.lookup = &lookup;
    CoreQuery query;
    if (c.op == Op::List) {
        query.collectionPath = path;
        for (const auto& [field, value] : c.where) {
            auto filter = platform::firestore::makeFilter(QString::fromUtf16(field), Operator::Equal, value, path);
            ASSERT_TRUE(filter);
            query.filters.push_back(*filter);
        }
        request.query = &query;
    }
    const auto stored = rolesStored().constFind(path);
    if (c.op != Op::Create && c.op != Op::List && stored != rolesStored().constEnd()) request.oldData = &stored.value();
    if (c.written) request.newData = &*c.written;
    EXPECT_EQ(rules.allows(request), c.allowed);
}

std::string rolesCaseName(const ::testing::TestParamInfo<RolesCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(
    TheFamily, FamilyRolesTable,
    ::testing::Values(RolesCase{"ManagerRenamesTheFamily", Role::Manager, Op::Update, u"accounts/fam",
                                with(kFamily, u"name"_s, u"Family"_s), true},
                      RolesCase{"ChildRenamesTheFamily", Role::HighTrust, Op::Update, u"accounts/fam",
                                with(kFamily, u"name"_s, u"Ours"_s)},
                      RolesCase{"ChildMarksATipAsStarted", Role::LowTrust, Op::Update, u"accounts/fam",
                                with(kFamily, u"startedLearningCards"_s, smartIds({u"card1"})), true},
                      RolesCase{"ChildMakesItselfAManager", Role::HighTrust, Op::Update, u"accounts/fam",
                                with(kFamily, u"accountManagers"_s, smartIds({u"u1", u"u6"}))},
                      RolesCase{"ManagerSetsTheExchangeRate", Role::Manager, Op::Update, u"accounts/fam",
                                with(kFamily, u"rateOptions"_s, ValueMap{{u"tokensIntoOneGem"_s, 5}}), true},
                      RolesCase{"ChildSetsTheExchangeRate", Role::HighTrust, Op::Update, u"accounts/fam",
                                with(kFamily, u"rateOptions"_s, ValueMap{{u"tokensIntoOneGem"_s, 0.001}})},
                      RolesCase{"ManagerLiftsTheSuspension", Role::Manager, Op::Update, u"accounts/fam",
                                without(kFamily, u"suspendedAt"_s)},
                      RolesCase{"ManagerLiftsTheSuspensionByDeletingTheFamily", Role::Manager, Op::Delete,
                                u"accounts/fam"},
                      RolesCase{"ChildDeletesTheFamily", Role::LowTrust, Op::Delete, u"accounts/fam"},
                      RolesCase{"ChildMarksTheFamilyDeletedWithABlank", Role::LowTrust, Op::Update, u"accounts/fam",
                                with(kFamily, u"softDeletedAt"_s, false)},
                      RolesCase{"ManagerMarksTheFamilyDeletedWithAZero", Role::Manager, Op::Update, u"accounts/fam",
                                with(kFamily, u"softDeletedAt"_s, 0)},
                      RolesCase{"ManagerMayLeaveTheDeletionUnset", Role::Manager, Op::Update, u"accounts/fam",
                                with(kFamily, u"softDeletedAt"_s, Value()), true},
                      RolesCase{"StaffLiftTheSuspension", Role::Staff, Op::Update, u"accounts/fam",
                                with(kFamily, u"suspendedAt"_s, Value()), true},
                      RolesCase{"AnotherFamilyRenamesIt", Role::OtherFamily, Op::Update, u"accounts/fam",
                                with(kFamily, u"name"_s, u"Mole"_s)},
                      RolesCase{"SignedOutRenamesIt", Role::SignedOut, Op::Update, u"accounts/fam",
                                with(kFamily, u"name"_s, u"Mole"_s)}),
    rolesCaseName);

INSTANTIATE_TEST_SUITE_P(
    Members, FamilyRolesTable,
    ::testing::Values(
        RolesCase{"ChildRenamesItself", Role::HighTrust, Op::Update, u"accounts/fam/avatars/max",
                  with(rolesAt(u"accounts/fam/avatars/max"), u"name"_s, u"Maxi"_s), true},
        RolesCase{"ChildKeepsItsTimeZone", Role::LowTrust, Op::Update, u"accounts/fam/avatars/lea",
                  with(rolesAt(u"accounts/fam/avatars/lea"), u"timezoneOffsetHours"_s, 2.0), true},
        RolesCase{"ChildRenamesASibling", Role::HighTrust, Op::Update, u"accounts/fam/avatars/lea",
                  with(rolesAt(u"accounts/fam/avatars/lea"), u"name"_s, u"Dummy"_s)},
        RolesCase{"ChildRaisesItsTrustLevel", Role::LowTrust, Op::Update, u"accounts/fam/avatars/lea",
                  with(rolesAt(u"accounts/fam/avatars/lea"), u"trustLevel"_s, 1000)},
        RolesCase{"ChildMakesItselfTrusted", Role::Untrusted, Op::Update, u"accounts/fam/avatars/kid",
                  with(rolesAt(u"accounts/fam/avatars/kid"), u"userType"_s, u"TRUSTED_CHILD"_s)},
        RolesCase{"ChildChangesItsTokenRate", Role::HighTrust, Op::Update, u"accounts/fam/avatars/max",
                  with(rolesAt(u"accounts/fam/avatars/max"), u"tokenTimeRate"_s, 600.0)},
        RolesCase{"ChildTakesOverAnAvatarWithoutLogin", Role::HighTrust, Op::Update, u"accounts/fam/avatars/sib",
                  with(with(rolesAt(u"accounts/fam/avatars/sib"), u"userId"_s, u"u6"_s), u"name"_s, u"Me"_s)},
        RolesCase{"ChildAddsAMember", Role::HighTrust, Op::Create, u"accounts/fam/avatars/new",
                  ValueMap{{u"name"_s, u"Twin"_s}, {u"userId"_s, u"u6"_s}}},
        RolesCase{"ChildDeletesItself", Role::HighTrust, Op::Delete, u"accounts/fam/avatars/max"},
        RolesCase{"ManagerSetsATrustLevel", Role::Manager, Op::Update, u"accounts/fam/avatars/lea",
                  with(rolesAt(u"accounts/fam/avatars/lea"), u"trustLevel"_s, 20), true},
        RolesCase{"ManagerRaisesABalance", Role::Manager, Op::Update, u"accounts/fam/avatars/lea",
                  with(rolesAt(u"accounts/fam/avatars/lea"), u"pointsObj"_s, gems(1000))},
        RolesCase{
            "ManagerRemovesAMemberWithItsBalance", Role::Manager, Op::Delete, u"accounts/fam/avatars/lea", {}, true},
        RolesCase{"AnotherFamilyRenamesTheChild", Role::OtherFamily, Op::Update, u"accounts/fam/avatars/max",
                  with(rolesAt(u"accounts/fam/avatars/max"), u"name"_s, u"Mole"_s)}),
    rolesCaseName);

INSTANTIATE_TEST_SUITE_P(
    Activities, FamilyRolesTable,
    ::testing::Values(
        RolesCase{"LowTrustChildCompletesForApproval", Role::LowTrust, Op::Update, u"accounts/fam/activities/walk",
                  completed(kWalk, ActivityStatusEnum::approval_required, u"avat_lea"), true},
        RolesCase{"LowTrustChildApprovesBeyondItsTrust", Role::LowTrust, Op::Update, u"accounts/fam/activities/walk",
                  completed(kWalk, ActivityStatusEnum::approved, u"avat_lea")},
        RolesCase{"TrustedChildApprovesItself", Role::HighTrust, Op::Update, u"accounts/fam/activities/walk",
                  completed(kWalk, ActivityStatusEnum::approved, u"avat_max"), true},
        RolesCase{"TrustedChildApprovesWithTheBonusItEarned", Role::HighTrust, Op::Update,
                  u"accounts/fam/activities/walk",
                  completed(kWalk, ActivityStatusEnum::approved, u"avat_max", 2.5, 0, true), true},
        RolesCase{"TrustedChildInflatesTheBonusTokens", Role::HighTrust, Op::Update, u"accounts/fam/activities/walk",
                  completed(kWalk, ActivityStatusEnum::approved, u"avat_max", 40, 0, true)},
        RolesCase{"TrustedChildAddsBonusGems", Role::HighTrust, Op::Update, u"accounts/fam/activities/walk",
                  completed(kWalk, ActivityStatusEnum::approved, u"avat_max", 0, 1000, true)},
        RolesCase{"TrustedChildApprovesAtExactlyItsTrust", Role::HighTrust, Op::Update, u"accounts/fam/activities/big",
                  completed(kBig, ActivityStatusEnum::approved, u"avat_max"), true},
        RolesCase{"TrustedChildApprovesPastItsTrustWithABonus", Role::HighTrust, Op::Update,
                  u"accounts/fam/activities/big",
                  completed(kBig, ActivityStatusEnum::approved, u"avat_max", 25, 0, true)},
        RolesCase{"TrustedChildRaisesTheRewardAsItApproves", Role::HighTrust, Op::Update,
                  u"accounts/fam/activities/walk",
                  withReward(completed(kWalk, ActivityStatusEnum::approved, u"avat_max"), 6)},
        RolesCase{"TrustedChildApprovesWithoutAutoApproval", Role::HighTrust, Op::Update,
                  u"accounts/fam/activities/chore", completed(kChore, ActivityStatusEnum::approved, u"avat_max")},
        RolesCase{"TrustedChildTurnsOnAutoApproval", Role::HighTrust, Op::Update, u"accounts/fam/activities/chore",
                  withAutoApproval(completed(kChore, ActivityStatusEnum::approved, u"avat_max"))},
        RolesCase{"UntrustedChildApprovesItself", Role::Untrusted, Op::Update, u"accounts/fam/activities/walk",
                  completed(kWalk, ActivityStatusEnum::approved, u"avat_kid")},
        RolesCase{"TrustedChildApprovesForASibling", Role::HighTrust, Op::Update, u"accounts/fam/activities/walk",
                  completed(kWalk, ActivityStatusEnum::approved, u"avat_lea")},
        RolesCase{"TrustedChildTakesASiblingsActivity", Role::HighTrust, Op::Update,
                  u"accounts/fam/activities/siblings", completed(kSiblings, ActivityStatusEnum::approved, u"avat_max")},
        RolesCase{"TrustedChildMakesAnActivityApprovedAtOnce", Role::HighTrust, Op::Create,
                  u"accounts/fam/activities/new",
                  withAutoApproval(completed(withReward(kMine, 1000), ActivityStatusEnum::approved, u"avat_max"))},
        RolesCase{"TrustedChildCompletesACatalogueItemAtOnce", Role::HighTrust, Op::Create,
                  u"accounts/fam/activities/new",
                  with(withAutoApproval(completed(withReward(kMine, 5), ActivityStatusEnum::approved, u"avat_max")),
                       u"parentActivityTemplate"_s, u"tpl"_s),
                  true},
        RolesCase{"TrustedChildCompletesACatalogueItemDearer", Role::HighTrust, Op::Create,
                  u"accounts/fam/activities/new",
                  with(withAutoApproval(completed(withReward(kMine, 45), ActivityStatusEnum::approved, u"avat_max")),
                       u"parentActivityTemplate"_s, u"tpl"_s)},
        RolesCase{"ChildMakesItsOwnActivityForApproval", Role::LowTrust, Op::Create, u"accounts/fam/activities/new",
                  completed(withReward(kMine, 10), ActivityStatusEnum::approval_required, u"avat_lea"), true},
        RolesCase{"ChildMakesAnActivityForASibling", Role::LowTrust, Op::Create, u"accounts/fam/activities/new",
                  completed(kMine, ActivityStatusEnum::approval_required, u"avat_sib")},
        RolesCase{"ChildUndoesAnApprovedActivity", Role::HighTrust, Op::Update, u"accounts/fam/activities/done",
                  with(kApproved, u"status"_s, status(ActivityStatusEnum::due))},
        RolesCase{"ChildRepricesAManagersActivity", Role::HighTrust, Op::Update, u"accounts/fam/activities/chore",
                  withReward(kChore, 100)},
        RolesCase{"ChildRepricesItsOwnActivity", Role::HighTrust, Op::Update, u"accounts/fam/activities/mine",
                  withReward(kMine, 3), true},
        RolesCase{"ChildDeletesItsOwnActivity", Role::HighTrust, Op::Delete, u"accounts/fam/activities/mine", {}, true},
        RolesCase{"ChildDeletesAManagersActivity", Role::HighTrust, Op::Delete, u"accounts/fam/activities/walk"},
        RolesCase{"ChildTicksAFamilyActivity", Role::LowTrust, Op::Update, u"accounts/fam/activities/family",
                  with(kFamilyWide, u"checklistOrdered"_s, smartIds({u"dishes"})), true},
        RolesCase{"ManagerApprovesAnyActivity", Role::Manager, Op::Update, u"accounts/fam/activities/chore",
                  completed(withReward(kChore, 500), ActivityStatusEnum::approved, u"avat_max"), true},
        RolesCase{"AnotherFamilyCompletesTheActivity", Role::OtherFamily, Op::Update, u"accounts/fam/activities/walk",
                  completed(kWalk, ActivityStatusEnum::approval_required, u"avat_max")}),
    rolesCaseName);

INSTANTIATE_TEST_SUITE_P(
    Sessions, FamilyRolesTable,
    ::testing::Values(
        RolesCase{"ChildTracksItsSession", Role::HighTrust, Op::Create, u"accounts/fam/sessions/new",
                  ValueMap{{u"avatarId"_s, u"max"_s}, {u"paid"_s, false}, {u"timeInTokens"_s, 1}}, true},
        RolesCase{"ChildTracksASiblingsSession", Role::HighTrust, Op::Create, u"accounts/fam/sessions/new",
                  ValueMap{{u"avatarId"_s, u"sib"_s}, {u"paid"_s, false}, {u"timeInTokens"_s, 9}}},
        RolesCase{"ChildHasItsSessionChargedAgain", Role::HighTrust, Op::Update, u"accounts/fam/sessions/sMax",
                  with(rolesAt(u"accounts/fam/sessions/sMax"), u"paid"_s, false), true},
        RolesCase{"ChildMarksItsSessionPaid", Role::HighTrust, Op::Create, u"accounts/fam/sessions/new",
                  ValueMap{{u"avatarId"_s, u"max"_s}, {u"paid"_s, true}, {u"timeInTokens"_s, 1}}},
        RolesCase{"ChildHandsItsSessionToASibling", Role::HighTrust, Op::Update, u"accounts/fam/sessions/sMax",
                  with(rolesAt(u"accounts/fam/sessions/sMax"), u"avatarId"_s, u"sib"_s)},
        RolesCase{"ChildDeletesItsSession", Role::HighTrust, Op::Delete, u"accounts/fam/sessions/sMax"},
        RolesCase{"ManagerDeletesASession", Role::Manager, Op::Delete, u"accounts/fam/sessions/sMax", {}, true}),
    rolesCaseName);

INSTANTIATE_TEST_SUITE_P(
    Ledger, FamilyRolesTable,
    ::testing::Values(
        RolesCase{"ManagerWritesAPendingMovement", Role::Manager, Op::Create, u"accounts/fam/transactions/new",
                  movement(u"change-balance"_s, u"max"_s, {{u"tokens"_s, -3}}), true},
        RolesCase{"ChildAddsTokens", Role::HighTrust, Op::Create, u"accounts/fam/transactions/new",
                  movement(u"tokens-add"_s, u"max"_s, {{u"tokens"_s, 100}})},
        RolesCase{"ChildAddsGems", Role::HighTrust, Op::Create, u"accounts/fam/transactions/new",
                  movement(u"gems-add"_s, u"max"_s, gems(100))},
        RolesCase{"ChildRemovesNegativeTokens", Role::HighTrust, Op::Create, u"accounts/fam/transactions/new",
                  movement(u"tokens-remove"_s, u"max"_s, {{u"tokens"_s, -100}})},
        RolesCase{"ChildPaysItselfAReward", Role::HighTrust, Op::Create, u"accounts/fam/transactions/new",
                  movement(u"reward"_s, u"max"_s, {{u"tokens"_s, 100}})},
        RolesCase{"ChildChangesItsBalance", Role::HighTrust, Op::Create, u"accounts/fam/transactions/new",
                  movement(u"change-balance"_s, u"max"_s, {{u"tokens"_s, 100}})},
        RolesCase{"ChildAddsMoney", Role::HighTrust, Op::Create, u"accounts/fam/transactions/new",
                  movement(u"money-add"_s, u"max"_s, {{u"poketMoney"_s, 100}})},
        RolesCase{"ChildPaysForItsRedemption", Role::HighTrust, Op::Create, u"accounts/fam/transactions/new",
                  movement(u"gems-remove"_s, u"max"_s, gems(50)), true},
        RolesCase{"ChildChargesASibling", Role::HighTrust, Op::Create, u"accounts/fam/transactions/new",
                  movement(u"gems-remove"_s, u"lea"_s, gems(50))},
        RolesCase{"ChildChargesNegativeGems", Role::HighTrust, Op::Create, u"accounts/fam/transactions/new",
                  movement(u"gems-remove"_s, u"max"_s, gems(-50))},
        RolesCase{"ChildChargesGemsAndTakesTokens", Role::HighTrust, Op::Create, u"accounts/fam/transactions/new",
                  with(movement(u"gems-remove"_s, u"max"_s, gems(50)), u"given"_s, with(gems(50), u"tokens"_s, -20))},
        RolesCase{"ChildWritesItsChargeSettled", Role::HighTrust, Op::Create, u"accounts/fam/transactions/new",
                  with(movement(u"gems-remove"_s, u"max"_s, gems(50)), u"doneAt"_s, kSettledAt)},
        RolesCase{"ChildRewritesAPendingMovement", Role::HighTrust, Op::Update, u"accounts/fam/transactions/pending",
                  with(kPending, u"given"_s, ValueMap{{u"tokens"_s, 400}})},
        RolesCase{"ChildRewritesAPendingChargeAsItsOwn", Role::HighTrust, Op::Update,
                  u"accounts/fam/transactions/pending", movement(u"gems-remove"_s, u"max"_s, gems(1))},
        RolesCase{"ManagerDeletesAPendingMovement",
                  Role::Manager,
                  Op::Delete,
                  u"accounts/fam/transactions/pending",
                  {},
                  true},
        RolesCase{"ManagerDeletesASettledMovement", Role::Manager, Op::Delete, u"accounts/fam/transactions/settled"},
        RolesCase{"ChildDeletesASettledMovement", Role::HighTrust, Op::Delete, u"accounts/fam/transactions/settled"},
        RolesCase{"ManagerReplacesASettledMovement", Role::Manager, Op::Update, u"accounts/fam/transactions/settled",
                  with(kSettled, u"given"_s, ValueMap{{u"tokens"_s, 40}})},
        RolesCase{"ManagerReopensASettledMovement", Role::Manager, Op::Update, u"accounts/fam/transactions/settled",
                  with(kSettled, u"doneAt"_s, Value())},
        RolesCase{"ManagerMarksAMovementUnsettledWithABlank", Role::Manager, Op::Create,
                  u"accounts/fam/transactions/new", with(kPending, u"doneAt"_s, false)},
        RolesCase{"StaffWritesAMovement", Role::Staff, Op::Create, u"accounts/fam/transactions/new", kPending},
        RolesCase{"AnotherFamilyWritesAMovement", Role::OtherFamily, Op::Create, u"accounts/fam/transactions/new",
                  movement(u"gems-remove"_s, u"max"_s, gems(50))}),
    rolesCaseName);

INSTANTIATE_TEST_SUITE_P(
    GoalsAndRequests, FamilyRolesTable,
    ::testing::Values(
        RolesCase{"ManagerPricesAGoal", Role::Manager, Op::Update, u"accounts/fam/goals/g1", with(kGoal, u"cost"_s, 10),
                  true},
        RolesCase{"ChildMakesAGoalFree", Role::HighTrust, Op::Update, u"accounts/fam/goals/g1",
                  with(kGoal, u"cost"_s, 0)},
        RolesCase{"ChildTakesOneRedemption", Role::HighTrust, Op::Update, u"accounts/fam/goals/g1",
                  with(kGoal, u"maxRedemptions"_s, 2), true},
        RolesCase{"ChildTakesTwoRedemptions", Role::HighTrust, Op::Update, u"accounts/fam/goals/g1",
                  with(kGoal, u"maxRedemptions"_s, 1)},
        RolesCase{"ChildAddsARedemption", Role::HighTrust, Op::Update, u"accounts/fam/goals/g1",
                  with(kGoal, u"maxRedemptions"_s, 4)},
        RolesCase{"ChildMakesAGoal", Role::HighTrust, Op::Create, u"accounts/fam/goals/g2", kGoal},
        RolesCase{"ChildAsksForAGoal", Role::HighTrust, Op::Create, u"accounts/fam/unlocked_goals/new",
                  redemption(u"waiting_approval"_s, u"max"_s, 50), true},
        RolesCase{"ChildAsksForAGoalCheaper", Role::HighTrust, Op::Create, u"accounts/fam/unlocked_goals/new",
                  redemption(u"waiting_approval"_s, u"max"_s, 10)},
        RolesCase{"ChildAsksForAGoalAlreadyApproved", Role::HighTrust, Op::Create, u"accounts/fam/unlocked_goals/new",
                  redemption(u"approved_not_received"_s, u"max"_s, 50)},
        RolesCase{"ChildAsksForASibling", Role::HighTrust, Op::Create, u"accounts/fam/unlocked_goals/new",
                  redemption(u"waiting_approval"_s, u"lea"_s, 50)},
        RolesCase{"ChildApprovesItsRequest", Role::HighTrust, Op::Update, u"accounts/fam/unlocked_goals/ug1",
                  redemption(u"approved_not_received"_s, u"max"_s, 50)},
        RolesCase{"ManagerApprovesARequest", Role::Manager, Op::Update, u"accounts/fam/unlocked_goals/ug1",
                  redemption(u"approved_not_received"_s, u"max"_s, 50), true},
        RolesCase{"ChildWritesAReward", Role::HighTrust, Op::Create, u"accounts/fam/rewards/r2",
                  ValueMap{{u"name"_s, u"Cake"_s}}},
        RolesCase{"ManagerWritesAReward", Role::Manager, Op::Create, u"accounts/fam/rewards/r2",
                  ValueMap{{u"name"_s, u"Cake"_s}}, true},
        RolesCase{"ChildWritesABonus", Role::HighTrust, Op::Update, u"accounts/fam/bonuses/b1",
                  ValueMap{{u"multiplierTokens"_s, 1000}}},
        RolesCase{"ChildWritesACatalogueItem", Role::HighTrust, Op::Create, u"accounts/fam/activity_templates/t2",
                  ValueMap{{u"reward"_s, ValueMap{{u"tokens"_s, 1000}}}}}),
    rolesCaseName);

INSTANTIATE_TEST_SUITE_P(
    ModesAndLog, FamilyRolesTable,
    ::testing::Values(
        RolesCase{"ChildMakesAModeWithAnyKey", Role::HighTrust, Op::Create, u"accounts/fam/profiles/m2",
                  ValueMap{{u"localizedName"_s, u"page::free"_s}}},
        RolesCase{"ChildRenamesAMode", Role::HighTrust, Op::Update, u"accounts/fam/profiles/m1",
                  ValueMap{{u"name"_s, u"Free"_s}, {u"localizedName"_s, u"page::key"_s}}},
        RolesCase{"ManagerCopiesABuiltInMode", Role::Manager, Op::Create, u"accounts/fam/profiles/m2",
                  ValueMap{{u"localizedName"_s, u"page::key"_s}}, true},
        RolesCase{"ManagerChangesABuiltInModesKey", Role::Manager, Op::Update, u"accounts/fam/profiles/m1",
                  ValueMap{{u"name"_s, u""_s}, {u"localizedName"_s, u"page::other"_s}}},
        RolesCase{"ManagerDeletesABuiltInMode", Role::Manager, Op::Delete, u"accounts/fam/profiles/m1", {}, true},
        RolesCase{"ChildExcludesItselfFromAConsequence", Role::HighTrust, Op::Update, u"accounts/fam/mode_rule/r1",
                  ValueMap{{u"name"_s, u"School"_s},
                           {u"excludeCalendars"_s, ValueList{Value(ValueMap{{u"avatarId"_s, u"max"_s}})}}},
                  true},
        RolesCase{"ChildRenamesAModeRule", Role::HighTrust, Op::Update, u"accounts/fam/mode_rule/r1",
                  ValueMap{{u"name"_s, u"Free"_s}, {u"excludeCalendars"_s, ValueList{}}}},
        RolesCase{"ChildLogsAnAction", Role::LowTrust, Op::Create, u"accounts/fam/actions/a1",
                  ValueMap{{u"action"_s, u"Activity"_s}}, true},
        RolesCase{"ChildWritesACollectionNobodyListed", Role::LowTrust, Op::Create, u"accounts/fam/anything/x",
                  ValueMap{{u"name"_s, u"x"_s}}},
        RolesCase{"ManagerWritesACollectionNobodyListed", Role::Manager, Op::Create, u"accounts/fam/anything/x",
                  ValueMap{{u"name"_s, u"x"_s}}, true}),
    rolesCaseName);

// Issue reports name who sent them from where: a family reads its own, staff all.
INSTANTIATE_TEST_SUITE_P(
    IssueReports, FamilyRolesTable,
    ::testing::Values(RolesCase{"AUserListsEveryFamilysReports", Role::OtherFamily, Op::List, u"report_issue"},
                      RolesCase{"AUserReadsAnotherFamilysReport", Role::OtherFamily, Op::Get, u"report_issue/i1"},
                      RolesCase{"AFamilyListsItsReports",
                                Role::LowTrust,
                                Op::List,
                                u"report_issue",
                                {},
                                true,
                                {{u"accountId", Value(u"fam"_s)}}},
                      RolesCase{"AFamilyReadsItsReport", Role::Manager, Op::Get, u"report_issue/i1", {}, true},
                      RolesCase{"StaffListEveryReport", Role::Staff, Op::List, u"report_issue", {}, true}),
    rolesCaseName);

// Every family collection with rows of its own says who writes the rest of it, so no
// collection falls back to its managers by a missing row.
TEST(FamilyRoles, EveryRowedCollectionSaysWhoWritesTheRest) {
    QSet<QString> patterns;
    QSet<QString> withRest;
    for (const server::FamilyRole& row : server::familyRoles()) {
        patterns.insert(QString::fromUtf16(row.pattern));
        if (QStringView(row.field) == u"*") withRest.insert(QString::fromUtf16(row.pattern));
    }
    EXPECT_EQ(patterns, withRest);
}

}  // namespace
