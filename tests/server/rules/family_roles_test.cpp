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

// Each family role is matched to an avatar by user id: Manager is u1 (avP), LowTrust u5 (lea,
// trust 3), HighTrust u6 (max, trust 50) and Untrusted u7 (kid). Kid has trust 100 but the type
// CHILD, which shows that the number alone grants nothing. The avatar sib has no login and so no
// role here.
enum class RolesWho { Manager, LowTrust, HighTrust, Untrusted, OtherFamily, SignedOut, Staff };

// The manager and the three children get callers of the same shape, differing only in user id.
// What sets them apart has to be found in the stored family and avatar documents, so a change to
// the ids here must be matched in rolesStored().
std::optional<server::Caller> callerOfRole(RolesWho role) {
    switch (role) {
    case RolesWho::Manager: return server::Caller{u"u1"_s, {u"fam"_s}, false};
    case RolesWho::LowTrust: return server::Caller{u"u5"_s, {u"fam"_s}, false};
    case RolesWho::HighTrust: return server::Caller{u"u6"_s, {u"fam"_s}, false};
    case RolesWho::Untrusted: return server::Caller{u"u7"_s, {u"fam"_s}, false};
    case RolesWho::OtherFamily: return server::Caller{u"u2"_s, {u"other"_s}, false};
    // An empty optional means nobody is signed in, which is different from a caller who belongs to
    // no family.
    case RolesWho::SignedOut: return std::nullopt;
    // Staff list no family and are marked by the last field. The tables expect them to lift a
    // suspension and list every report, but not to write a movement into a family's ledger.
    case RolesWho::Staff: return server::Caller{u"s1"_s, {}, true};
    }
    // The switch returns for every enumerator, so this is reached only by a value outside the
    // enum; it keeps every path returning.
    return std::nullopt;
}

// Takes the map by value, so the shared constants stay as they are and each case changes its own
// copy. Callers rely on insert replacing a value already stored under the key, as when a new name
// is put over the old one. It works on top-level fields only.
ValueMap rolesWith(ValueMap data, const QString& key, Value value) {
    data.insert(key, std::move(value));
    return data;
}

// Leaves the key out altogether, which is not the same as setting it to null:
// ManagerLiftsTheSuspension removes suspendedAt this way, while StaffLiftTheSuspension writes a
// null. A key that is not there leaves the copy equal to the input.
ValueMap rolesWithout(ValueMap data, const QString& key) {
    ValueMap kept;
    for (const auto& [k, v] : data)
        if (k != key) kept.insert(k, v);
    return kept;
}

// Uses the App's own conversion, so the table holds the same status text as the App stores and
// follows it if that text changes.
QString rolesStatus(ActivityStatusEnum value) { return ActivityStatusEnumExt::storedForm(value); }

// Builds the array value the documents hold. Each literal must end in a zero, as string literals
// do, because fromUtf16 without a length reads up to it.
ValueList rolesIds(std::initializer_list<const char16_t*> ids) {
    ValueList list;
    for (const char16_t* id : ids) list.push_back(Value(QString::fromUtf16(id)));
    return list;
}

// One fixed time serves wherever a case needs a time that is set: createdAt of a movement, doneAt
// of a settled one and suspendedAt of the family. The cases turn on whether a field is set, so a
// fixed value keeps them repeatable.
const Value kRolesSettledAt{platform::Timestamp{1'773'000'000, 0}};

// The members share the same balances and token rate, so what differs between them is the name,
// login, type and trust level. A trust level is compared with an amount of tokens: 3 is too little
// for an activity that pays 5, and 50 is just enough for one that pays 50.
ValueMap rolesAvatar(const QString& name, const QString& userId, const QString& type, qint64 trust) {
    return {{u"name"_s, name},
            {u"userId"_s, userId},
            {u"userType"_s, type},
            {u"trustLevel"_s, trust},
            {u"tokenTimeRate"_s, 2.0},
            {u"pointsObj"_s, ValueMap{{u"bancBalance"_s, 0}, {u"gems"_s, 10}, {u"poketMoney"_s, 0}, {u"tokens"_s, 4}}}};
}

// Starts due, with nobody in avatarMap and no bonus, so a case adds just the change it is about.
// Assignment ids carry a prefix, "avat_" before an avatar id or "acc_" before the family's,
// whereas createdBy is the bare avatar id. By default the creator is the manager's avatar, which
// makes the activity one that a child may complete but not reprice or delete.
ValueMap rolesActivity(ValueList belong, double tokens, bool autoApproval, const QString& createdBy = u"avP"_s) {
    return {{u"status"_s, rolesStatus(ActivityStatusEnum::due)},
            {u"belongSmartIds"_s, belong},
            {u"avatarMap"_s, ValueMap{}},
            {u"createdBy"_s, createdBy},
            {u"instance"_s, ValueMap{{u"autoApproval"_s, autoApproval}, {u"multiply"_s, 1}, {u"name"_s, u"Walk"_s}}},
            {u"reward"_s, ValueMap{{u"tokens"_s, tokens}, {u"gems"_s, 2.0}}},
            {u"applyBonuses"_s, ValueMap{}},
            {u"bonuses"_s, ValueMap{{u"additionalTokens"_s, 0.0}, {u"additionalGems"_s, 0.0}}}};
}

// Open to three children at 5 tokens, so one document shows three answers to self-approval: lea is
// refused because 5 is above her 3, max passes because 5 is within his 50, and kid is refused for
// his type in spite of his 100.
const ValueMap kRolesWalk = rolesActivity(rolesIds({u"avat_lea", u"avat_max", u"avat_kid"}), 5, true);
// Without auto approval, even max with trust 50 may not approve a reward of 5 himself.
const ValueMap kRolesChore = rolesActivity(rolesIds({u"avat_max"}), 5, false);
// The reward equals the trust level of max, so this marks the boundary: 50 passes, and the same
// activity with a bonus of 25 comes to 75 and is refused.
const ValueMap kRolesBig = rolesActivity(rolesIds({u"avat_max"}), 50, true);
// Assigned to sib alone, so a completion that reassigns it to max tries to take an activity that
// was never his.
const ValueMap kRolesSiblings = rolesActivity(rolesIds({u"avat_sib"}), 5, true);
// Created by max himself and still due, which is what lets him change its reward from 1 to 3 and
// delete it. It is also the base for the activities that children create.
const ValueMap kRolesMine = rolesActivity(rolesIds({u"avat_max"}), 1, false, u"max"_s);
// Assigned to the family's id and to no avatar, so that a child who is not named in the list can
// still tick its checklist.
const ValueMap kRolesFamilyWide = rolesActivity(rolesIds({u"acc_fam"}), 3, false);
// Already approved, so moving it back to due would undo a decision, which a child may not do.
const ValueMap kRolesApproved = rolesWith(kRolesChore, u"status"_s, rolesStatus(ActivityStatusEnum::approved));

// A completion as the App writes it: the status, the activity reassigned to the one
// child, and what the bonus chooser gave.
ValueMap rolesCompleted(ValueMap activity, ActivityStatusEnum to, const char16_t* avatar, double extraTokens = 0,
                        double extraGems = 0, bool bonus = false) {
    activity.insert(u"status"_s, rolesStatus(to));
    // The whole list is replaced, not extended: after lea completes the walk, max and kid are no
    // longer assigned to it. The rules therefore have to check the child against the stored list,
    // as the written one names whoever the writer chose.
    activity.insert(u"belongSmartIds"_s, rolesIds({avatar}));
    // Both amounts are written even when no bonus applies, as zeros, which matches what an
    // activity starts with.
    activity.insert(u"bonuses"_s, ValueMap{{u"additionalTokens"_s, extraTokens}, {u"additionalGems"_s, extraGems}});
    // The bonus is named apart from its amounts, so the two can be checked against each other. The
    // stored b1 has 50 for tokens and 0 for gems: on a reward of 5 it earns 5 * 50 / 100 = 2.5
    // tokens and no gems, so 2.5 passes and 40 does not.
    if (bonus) activity.insert(u"applyBonuses"_s, ValueMap{{u"b1"_s, true}});
    return activity;
}

// The gems stay at the 2.0 that rolesActivity gives, so a case that uses this differs from the
// stored reward by its tokens alone.
ValueMap rolesWithReward(ValueMap activity, double tokens) {
    return rolesWith(std::move(activity), u"reward"_s, ValueMap{{u"tokens"_s, tokens}, {u"gems"_s, 2.0}});
}

// The flag sits inside the nested instance map, which rolesWith cannot reach, so the inner map is
// copied out, changed and put back whole. That keeps the other fields of the instance, such as
// multiply and name.
ValueMap rolesWithAutoApproval(ValueMap activity) {
    // Needs an activity that has an instance map, as those from rolesActivity do, since the result
    // is dereferenced at once. The copy is taken before the activity is moved from below.
    ValueMap content = *activity.find(u"instance")->asMap();
    content.insert(u"autoApproval"_s, true);
    return rolesWith(std::move(activity), u"instance"_s, content);
}

// A null doneAt marks the movement as pending, not yet settled. The avatar appears twice, as
// avatarId and as the key of avatarMap, and both come from the same argument so that they agree.
ValueMap rolesMovement(const QString& action, const QString& avatar, ValueMap given) {
    return {{u"accountId"_s, u"fam"_s},
            {u"action"_s, action},
            {u"avatarId"_s, avatar},
            {u"avatarMap"_s, ValueMap{{avatar, u""_s}}},
            {u"createdAt"_s, kRolesSettledAt},
            {u"given"_s, given},
            {u"doneAt"_s, Value()}};
}

// Spells out all four balances with only the gems set, so a charge built from it touches nothing
// else. The amount may be negative, which a case uses to try to turn a charge into a gain, and
// with 0 it serves as an all-zero base to put tokens on.
ValueMap rolesGems(double amount) {
    return {{u"bancBalance"_s, 0}, {u"gems"_s, amount}, {u"poketMoney"_s, 0}, {u"tokens"_s, 0}};
}

// A movement id as the App makes one.
constexpr const char16_t* kRolesFreshMovement = u"accounts/fam/transactions/0f8fad5b-d9cb-469f-a165-70867728950e";

// A redemption as the App writes it: under the id of its charge.
constexpr const char16_t* kRolesFreshRequest = u"accounts/fam/unlocked_goals/0f8fad5b-d9cb-469f-a165-70867728950e";

// Adds 4 tokens and awaits settling. A child may not rewrite it, and a manager may still delete
// it.
const ValueMap kRolesPending = rolesMovement(u"tokens-add"_s, u"max"_s, {{u"tokens"_s, 4}});
// The same movement after settling: doneAt is set and success recorded. From then on it is
// history, so the cases refuse its deletion, a new amount and the clearing of doneAt, even to a
// manager.
const ValueMap kRolesSettled = rolesWith(rolesWith(kRolesPending, u"doneAt"_s, kRolesSettledAt), u"success"_s, true);

// The three times stay null whatever the state, so the cases about states differ in the status
// alone. The transactionId is the one shared by kRolesFreshMovement and kRolesFreshRequest, so a
// redemption created there points at the charge written with it. A case for another charge has to
// replace this field.
ValueMap rolesRedemption(const QString& state, const QString& avatar, qint64 cost) {
    return {{u"status"_s, state},
            {u"avatarId"_s, avatar},
            {u"goalId"_s, u"g1"_s},
            {u"cost"_s, cost},
            {u"name"_s, u"Cinema"_s},
            {u"approvedAt"_s, Value()},
            {u"receivedAt"_s, Value()},
            {u"rejectedAt"_s, Value()},
            {u"transactionId"_s, u"0f8fad5b-d9cb-469f-a165-70867728950e"_s}};
}

// The charge the App writes with a redemption of the goal, in the same commit.
const std::vector<std::pair<const char16_t*, ValueMap>> kRolesPaidInFull{
    {kRolesFreshMovement, rolesMovement(u"gems-remove"_s, u"max"_s, rolesGems(50))}};

// The family starts out suspended, so each update in the first table is made on a suspended
// family. A manager's rename passes because it carries suspendedAt along unchanged, and only
// touching that field is refused. Its one manager is u1, so adding u6 to the list is how a child
// would promote itself.
const ValueMap kRolesFamily{{u"name"_s, u"Fam"_s},
                            {u"accountManagers"_s, rolesIds({u"u1"})},
                            {u"rateOptions"_s, ValueMap{{u"tokensIntoOneGem"_s, 10}}},
                            {u"suspendedAt"_s, kRolesSettledAt}};
// The cost of 50 is what a redemption and its charge must both match. With 3 redemptions left, a
// child may write 2, since one request uses one up, but neither 1 nor 4.
const ValueMap kRolesGoal{{u"name"_s, u"Cinema"_s}, {u"cost"_s, 50}, {u"maxRedemptions"_s, 3}};

// Built on the first call from constants defined above, and not changed afterwards. References and
// iterators into it therefore stay valid, which lets a test hand out a pointer to a stored
// document for as long as the request is judged.
const QHash<QString, ValueMap>& rolesStored() {
    // These documents are the state before each case, and no case writes to them, so the cases
    // don't depend on their order. Some entries exist for a single question: the template "short"
    // lacks the gems and the multiply that "tpl" has, the movement whose id starts with 5b6f is a
    // charge made before the request that names it, and the built-in mode m1 has an empty name and
    // only a localizedName key.
    static const QHash<QString, ValueMap> documents{
        {u"accounts/fam"_s, kRolesFamily},
        {u"accounts/fam/avatars/avP"_s, rolesAvatar(u"Pat"_s, u"u1"_s, u"ACCOUNT_MANAGER"_s, 10)},
        {u"accounts/fam/avatars/lea"_s, rolesAvatar(u"Lea"_s, u"u5"_s, u"TRUSTED_CHILD"_s, 3)},
        {u"accounts/fam/avatars/max"_s, rolesAvatar(u"Max"_s, u"u6"_s, u"TRUSTED_CHILD"_s, 50)},
        {u"accounts/fam/avatars/kid"_s, rolesAvatar(u"Kid"_s, u"u7"_s, u"CHILD"_s, 100)},
        {u"accounts/fam/avatars/sib"_s, rolesAvatar(u"Sib"_s, QString(), u"CHILD"_s, 0)},
        {u"accounts/fam/bonuses/b1"_s, {{u"multiplierTokens"_s, 50}, {u"multiplierGems"_s, 0}}},
        {u"accounts/fam/activities/walk"_s, kRolesWalk},
        {u"accounts/fam/activities/chore"_s, kRolesChore},
        {u"accounts/fam/activities/big"_s, kRolesBig},
        {u"accounts/fam/activities/siblings"_s, kRolesSiblings},
        {u"accounts/fam/activities/mine"_s, kRolesMine},
        {u"accounts/fam/activities/family"_s, kRolesFamilyWide},
        {u"accounts/fam/activities/done"_s, kRolesApproved},
        {u"accounts/fam/activity_templates/tpl"_s,
         {{u"template"_s, ValueMap{{u"autoApproval"_s, true}, {u"multiply"_s, 1}}},
          {u"reward"_s, ValueMap{{u"tokens"_s, 5}, {u"gems"_s, 2.0}}}}},
        // Written by another client, with only the amount it pays.
        {u"accounts/fam/activity_templates/short"_s,
         {{u"template"_s, ValueMap{{u"autoApproval"_s, true}}}, {u"reward"_s, ValueMap{{u"tokens"_s, 5}}}}},
        {u"accounts/fam/goals/g1"_s, kRolesGoal},
        {u"accounts/fam/unlocked_goals/ug1"_s, rolesRedemption(u"waiting_approval"_s, u"max"_s, 50)},
        {u"accounts/fam/unlocked_goals/ugRejected"_s, rolesRedemption(u"rejected"_s, u"max"_s, 50)},
        {u"accounts/fam/unlocked_goals/ugReceived"_s, rolesRedemption(u"received"_s, u"max"_s, 50)},
        {u"accounts/fam/unlocked_goals/ugApproved"_s, rolesRedemption(u"approved_not_received"_s, u"max"_s, 50)},
        {u"accounts/fam/sessions/sMax"_s, {{u"avatarId"_s, u"max"_s}, {u"paid"_s, true}, {u"timeInTokens"_s, 2}}},
        {u"accounts/fam/sessions/sSib"_s, {{u"avatarId"_s, u"sib"_s}, {u"paid"_s, false}, {u"timeInTokens"_s, 2}}},
        {u"accounts/fam/transactions/pending"_s, kRolesPending},
        {u"accounts/fam/transactions/settled"_s, kRolesSettled},
        {u"accounts/fam/transactions/5b6f3a1e-0c1d-4e2f-9a3b-7c8d9e0f1a2b"_s,
         rolesMovement(u"gems-remove"_s, u"max"_s, rolesGems(50))},
        {u"accounts/fam/profiles/m1"_s, {{u"name"_s, u""_s}, {u"localizedName"_s, u"page::key"_s}}},
        {u"accounts/fam/mode_rule/r1"_s, {{u"name"_s, u"School"_s}, {u"excludeCalendars"_s, ValueList{}}}},
        {u"accounts/fam/rewards/r1"_s, {{u"name"_s, u"Ice"_s}}},
        {u"report_issue/i1"_s, {{u"accountId"_s, u"fam"_s}, {u"title"_s, u"Crash"_s}}},
    };
    return documents;
}

// The path must be one of the keys above, since the iterator is dereferenced without a test for a
// missing entry. Together with rolesWith it gives a written document that differs from the stored
// one in the named field only.
const ValueMap& rolesAt(const char16_t* path) { return rolesStored().find(QString::fromUtf16(path)).value(); }

// Filled in by position, so the order of the fields matters and a new one belongs at the end with
// a default. A case that stops after the written document is a refusal. One that expects a
// permitted delete or list must pass an empty written value first, to reach the flag after it.
struct RolesCase {
    // Becomes part of the test's name, so GoogleTest needs it to be unique within its table and
    // made of letters, digits and underscores.
    const char* name;
    RolesWho role;
    Op op;
    // The path of a document, except for a List, where it is the path of the collection.
    const char16_t* path;
    std::optional<ValueMap> written = std::nullopt;  // the document as it will be (Create, Update)
    // Refusal is the default, so a permission has to be written out as true and can't slip in by
    // an omission.
    bool allowed = false;
    // Without a filter a List asks for the whole collection. The filter accountId == "fam" is what
    // turns a refused listing of issue reports into a permitted one for that family.
    std::vector<std::pair<const char16_t*, Value>> where = {};  // List: equality filters
    // Writes of the same commit before this one.
    std::vector<std::pair<const char16_t*, ValueMap>> together = {};
};

// GoogleTest finds this overload by the argument's type and prints the case name in its messages;
// without it a failure would show the raw bytes of the struct.
void PrintTo(const RolesCase& c, std::ostream* os) { *os << c.name; }

class FamilyRolesTable : public ::testing::TestWithParam<RolesCase> {};

// Puts together the request as the store would, from the case and the stored documents, and
// compares the verdict with the expected one. Nothing is written, so this tests the decision
// alone, without a back end or a sign-in.
TEST_P(FamilyRolesTable, DecidesAsTheRolesSay) {
    const RolesCase& c = GetParam();
    // The rules ask for the caller through a function, so the role can be fixed here without an
    // account. The role is captured by value.
    server::AccessRules rules([role = c.role] { return callerOfRole(role); });
    // Lets the rules read other documents, such as the family for its managers or an avatar for
    // its trust level. A path that isn't stored gives an empty optional, not an empty map, so a
    // missing document can be told from one without fields.
    const platform::firestore::DocumentLookup lookup = [](const QString& path) -> std::optional<ValueMap> {
        const auto it = rolesStored().constFind(path);
        if (it == rolesStored().constEnd()) return std::nullopt;
        return it.value();
    };
    const QString path = QString::fromUtf16(c.path);
    // Shows the documents as they will be with the earlier writes of the commit in place: those
    // first, then what is stored. In ChildAsksForAGoal the charge of 50 gems is found here and not
    // through lookup, which shows that it is paid in this commit. In ChildAsksForAGoalPaidBefore
    // both find the charge, so it is an old one and the request is refused.
    const platform::firestore::DocumentLookup lookupAfter = [&](const QString& written) -> std::optional<ValueMap> {
        for (const auto& [at, data] : c.together)
            if (written == QString::fromUtf16(at)) return data;
        return lookup(written);
    };
    // The request takes the addresses of the lookups, the query and the documents, so all of them
    // have to live until allows() returns. That is why they are locals of the test and not
    // temporaries.
    AccessRequest request{c.op, path};
    request.lookup = &lookup;
    // A read changes nothing, so only writes get a view of the state after the commit.
    if (c.op != Op::Get && c.op != Op::List) request.lookupAfter = &lookupAfter;
    CoreQuery query;
    if (c.op == Op::List) {
        // Set for a List only, because the rules can judge a query by its filters alone: whether
        // each result would be permitted has to follow from what was asked for.
        query.collectionPath = path;
        for (const auto& [field, value] : c.where) {
            // Building a filter can fail, and a case with a bad one should stop here instead of
            // being judged as an unfiltered query.
            auto filter = platform::firestore::makeFilter(QString::fromUtf16(field), Operator::Equal, value, path);
            ASSERT_TRUE(filter);
            query.filters.push_back(*filter);
        }
        request.query = &query;
    }
    const auto stored = rolesStored().constFind(path);
    // The old document goes with a Get, Update or Delete. A Create has none by definition and a
    // List has no single one. For a path that isn't stored the pointer is left unset, so the rules
    // see that there was nothing before.
    if (c.op != Op::Create && c.op != Op::List && stored != rolesStored().constEnd()) request.oldData = &stored.value();
    // Left unset for reads and deletes, whose cases carry no written document. The pointer refers
    // to the case itself, which outlives the request.
    if (c.written) request.newData = &*c.written;
    EXPECT_EQ(rules.allows(request), c.allowed);
}

// Replaces the running numbers GoogleTest would use, so a failure reads as
// TheFamily/FamilyRolesTable.DecidesAsTheRolesSay/ChildDeletesTheFamily and one case can be picked
// by a filter.
std::string rolesCaseName(const ::testing::TestParamInfo<RolesCase>& info) { return info.param.name; }

// The family document holds fields with different owners, so the answer depends on which one
// changed. A child may mark a learning card as started but not touch the name, the managers or the
// exchange rate. The suspension is for staff to lift: a manager may neither remove the field nor
// get rid of it by deleting the family. For softDeletedAt the type counts too: false and 0 look
// unset but are refused, as a value that isn't null could be taken for a deletion, while an
// explicit null passes.
INSTANTIATE_TEST_SUITE_P(
    TheFamily, FamilyRolesTable,
    ::testing::Values(RolesCase{"ManagerRenamesTheFamily", RolesWho::Manager, Op::Update, u"accounts/fam",
                                rolesWith(kRolesFamily, u"name"_s, u"Family"_s), true},
                      RolesCase{"ChildRenamesTheFamily", RolesWho::HighTrust, Op::Update, u"accounts/fam",
                                rolesWith(kRolesFamily, u"name"_s, u"Ours"_s)},
                      RolesCase{"ChildMarksATipAsStarted", RolesWho::LowTrust, Op::Update, u"accounts/fam",
                                rolesWith(kRolesFamily, u"startedLearningCards"_s, rolesIds({u"card1"})), true},
                      RolesCase{"ChildMakesItselfAManager", RolesWho::HighTrust, Op::Update, u"accounts/fam",
                                rolesWith(kRolesFamily, u"accountManagers"_s, rolesIds({u"u1", u"u6"}))},
                      RolesCase{"ManagerSetsTheExchangeRate", RolesWho::Manager, Op::Update, u"accounts/fam",
                                rolesWith(kRolesFamily, u"rateOptions"_s, ValueMap{{u"tokensIntoOneGem"_s, 5}}), true},
                      RolesCase{"ChildSetsTheExchangeRate", RolesWho::HighTrust, Op::Update, u"accounts/fam",
                                rolesWith(kRolesFamily, u"rateOptions"_s, ValueMap{{u"tokensIntoOneGem"_s, 0.001}})},
                      RolesCase{"ManagerLiftsTheSuspension", RolesWho::Manager, Op::Update, u"accounts/fam",
                                rolesWithout(kRolesFamily, u"suspendedAt"_s)},
                      RolesCase{"ManagerLiftsTheSuspensionByDeletingTheFamily", RolesWho::Manager, Op::Delete,
                                u"accounts/fam"},
                      RolesCase{"ChildDeletesTheFamily", RolesWho::LowTrust, Op::Delete, u"accounts/fam"},
                      RolesCase{"ChildMarksTheFamilyDeletedWithABlank", RolesWho::LowTrust, Op::Update, u"accounts/fam",
                                rolesWith(kRolesFamily, u"softDeletedAt"_s, false)},
                      RolesCase{"ManagerMarksTheFamilyDeletedWithAZero", RolesWho::Manager, Op::Update, u"accounts/fam",
                                rolesWith(kRolesFamily, u"softDeletedAt"_s, 0)},
                      RolesCase{"ManagerMayLeaveTheDeletionUnset", RolesWho::Manager, Op::Update, u"accounts/fam",
                                rolesWith(kRolesFamily, u"softDeletedAt"_s, Value()), true},
                      RolesCase{"StaffLiftTheSuspension", RolesWho::Staff, Op::Update, u"accounts/fam",
                                rolesWith(kRolesFamily, u"suspendedAt"_s, Value()), true},
                      RolesCase{"AnotherFamilyRenamesIt", RolesWho::OtherFamily, Op::Update, u"accounts/fam",
                                rolesWith(kRolesFamily, u"name"_s, u"Mole"_s)},
                      RolesCase{"SignedOutRenamesIt", RolesWho::SignedOut, Op::Update, u"accounts/fam",
                                rolesWith(kRolesFamily, u"name"_s, u"Mole"_s)}),
    rolesCaseName);

// A child may change harmless fields of its own avatar, such as the name and time zone, but not
// those that decide its rights or earnings: trustLevel, userType and tokenTimeRate. Its own avatar
// is the one whose stored userId matches, so writing u6 into sib, which has no login, doesn't make
// it his. A manager sets trust levels but can't write pointsObj, because balances change through
// movements in the ledger. Removing the member altogether is still permitted, although the balance
// goes with it.
INSTANTIATE_TEST_SUITE_P(
    Members, FamilyRolesTable,
    ::testing::Values(
        RolesCase{"ChildRenamesItself", RolesWho::HighTrust, Op::Update, u"accounts/fam/avatars/max",
                  rolesWith(rolesAt(u"accounts/fam/avatars/max"), u"name"_s, u"Maxi"_s), true},
        RolesCase{"ChildKeepsItsTimeZone", RolesWho::LowTrust, Op::Update, u"accounts/fam/avatars/lea",
                  rolesWith(rolesAt(u"accounts/fam/avatars/lea"), u"timezoneOffsetHours"_s, 2.0), true},
        RolesCase{"ChildRenamesASibling", RolesWho::HighTrust, Op::Update, u"accounts/fam/avatars/lea",
                  rolesWith(rolesAt(u"accounts/fam/avatars/lea"), u"name"_s, u"Dummy"_s)},
        RolesCase{"ChildRaisesItsTrustLevel", RolesWho::LowTrust, Op::Update, u"accounts/fam/avatars/lea",
                  rolesWith(rolesAt(u"accounts/fam/avatars/lea"), u"trustLevel"_s, 1000)},
        RolesCase{"ChildMakesItselfTrusted", RolesWho::Untrusted, Op::Update, u"accounts/fam/avatars/kid",
                  rolesWith(rolesAt(u"accounts/fam/avatars/kid"), u"userType"_s, u"TRUSTED_CHILD"_s)},
        RolesCase{"ChildChangesItsTokenRate", RolesWho::HighTrust, Op::Update, u"accounts/fam/avatars/max",
                  rolesWith(rolesAt(u"accounts/fam/avatars/max"), u"tokenTimeRate"_s, 600.0)},
        RolesCase{"ChildTakesOverAnAvatarWithoutLogin", RolesWho::HighTrust, Op::Update, u"accounts/fam/avatars/sib",
                  rolesWith(rolesWith(rolesAt(u"accounts/fam/avatars/sib"), u"userId"_s, u"u6"_s), u"name"_s, u"Me"_s)},
        RolesCase{"ChildAddsAMember", RolesWho::HighTrust, Op::Create, u"accounts/fam/avatars/new",
                  ValueMap{{u"name"_s, u"Twin"_s}, {u"userId"_s, u"u6"_s}}},
        RolesCase{"ChildDeletesItself", RolesWho::HighTrust, Op::Delete, u"accounts/fam/avatars/max"},
        RolesCase{"ManagerSetsATrustLevel", RolesWho::Manager, Op::Update, u"accounts/fam/avatars/lea",
                  rolesWith(rolesAt(u"accounts/fam/avatars/lea"), u"trustLevel"_s, 20), true},
        RolesCase{"ManagerRaisesABalance", RolesWho::Manager, Op::Update, u"accounts/fam/avatars/lea",
                  rolesWith(rolesAt(u"accounts/fam/avatars/lea"), u"pointsObj"_s, rolesGems(1000))},
        RolesCase{"ManagerRemovesAMemberWithItsBalance",
                  RolesWho::Manager,
                  Op::Delete,
                  u"accounts/fam/avatars/lea",
                  {},
                  true},
        RolesCase{"AnotherFamilyRenamesTheChild", RolesWho::OtherFamily, Op::Update, u"accounts/fam/avatars/max",
                  rolesWith(rolesAt(u"accounts/fam/avatars/max"), u"name"_s, u"Mole"_s)}),
    rolesCaseName);

// Self-approval is judged from stored values, since the written ones are the child's own. Bonus
// tokens of 40 are refused though 5 + 40 = 45 is within the trust of 50, because b1 earns only
// 2.5; a reward of 6 fails likewise, as 5 is stored. A new activity has no stored version, so its
// template takes that place: 5 tokens match "tpl" and pass, 45 do not. With "short", gems of 0
// count as equal to the missing field. An activity of the child's own without a template has to
// wait for approval.
INSTANTIATE_TEST_SUITE_P(
    Activities, FamilyRolesTable,
    ::testing::Values(
        RolesCase{"LowTrustChildCompletesForApproval", RolesWho::LowTrust, Op::Update, u"accounts/fam/activities/walk",
                  rolesCompleted(kRolesWalk, ActivityStatusEnum::approval_required, u"avat_lea"), true},
        RolesCase{"LowTrustChildApprovesBeyondItsTrust", RolesWho::LowTrust, Op::Update,
                  u"accounts/fam/activities/walk",
                  rolesCompleted(kRolesWalk, ActivityStatusEnum::approved, u"avat_lea")},
        RolesCase{"TrustedChildApprovesItself", RolesWho::HighTrust, Op::Update, u"accounts/fam/activities/walk",
                  rolesCompleted(kRolesWalk, ActivityStatusEnum::approved, u"avat_max"), true},
        RolesCase{"TrustedChildApprovesWithTheBonusItEarned", RolesWho::HighTrust, Op::Update,
                  u"accounts/fam/activities/walk",
                  rolesCompleted(kRolesWalk, ActivityStatusEnum::approved, u"avat_max", 2.5, 0, true), true},
        RolesCase{"TrustedChildInflatesTheBonusTokens", RolesWho::HighTrust, Op::Update,
                  u"accounts/fam/activities/walk",
                  rolesCompleted(kRolesWalk, ActivityStatusEnum::approved, u"avat_max", 40, 0, true)},
        RolesCase{"TrustedChildAddsBonusGems", RolesWho::HighTrust, Op::Update, u"accounts/fam/activities/walk",
                  rolesCompleted(kRolesWalk, ActivityStatusEnum::approved, u"avat_max", 0, 1000, true)},
        RolesCase{"TrustedChildApprovesAtExactlyItsTrust", RolesWho::HighTrust, Op::Update,
                  u"accounts/fam/activities/big", rolesCompleted(kRolesBig, ActivityStatusEnum::approved, u"avat_max"),
                  true},
        RolesCase{"TrustedChildApprovesPastItsTrustWithABonus", RolesWho::HighTrust, Op::Update,
                  u"accounts/fam/activities/big",
                  rolesCompleted(kRolesBig, ActivityStatusEnum::approved, u"avat_max", 25, 0, true)},
        RolesCase{"TrustedChildRaisesTheRewardAsItApproves", RolesWho::HighTrust, Op::Update,
                  u"accounts/fam/activities/walk",
                  rolesWithReward(rolesCompleted(kRolesWalk, ActivityStatusEnum::approved, u"avat_max"), 6)},
        RolesCase{"TrustedChildApprovesWithoutAutoApproval", RolesWho::HighTrust, Op::Update,
                  u"accounts/fam/activities/chore",
                  rolesCompleted(kRolesChore, ActivityStatusEnum::approved, u"avat_max")},
        RolesCase{"TrustedChildTurnsOnAutoApproval", RolesWho::HighTrust, Op::Update, u"accounts/fam/activities/chore",
                  rolesWithAutoApproval(rolesCompleted(kRolesChore, ActivityStatusEnum::approved, u"avat_max"))},
        RolesCase{"UntrustedChildApprovesItself", RolesWho::Untrusted, Op::Update, u"accounts/fam/activities/walk",
                  rolesCompleted(kRolesWalk, ActivityStatusEnum::approved, u"avat_kid")},
        RolesCase{"TrustedChildApprovesForASibling", RolesWho::HighTrust, Op::Update, u"accounts/fam/activities/walk",
                  rolesCompleted(kRolesWalk, ActivityStatusEnum::approved, u"avat_lea")},
        RolesCase{"TrustedChildTakesASiblingsActivity", RolesWho::HighTrust, Op::Update,
                  u"accounts/fam/activities/siblings",
                  rolesCompleted(kRolesSiblings, ActivityStatusEnum::approved, u"avat_max")},
        RolesCase{"TrustedChildMakesAnActivityApprovedAtOnce", RolesWho::HighTrust, Op::Create,
                  u"accounts/fam/activities/new",
                  rolesWithAutoApproval(rolesCompleted(rolesWithReward(kRolesMine, 1000), ActivityStatusEnum::approved,
                                                       u"avat_max"))},
        RolesCase{"TrustedChildCompletesACatalogueItemAtOnce", RolesWho::HighTrust, Op::Create,
                  u"accounts/fam/activities/new",
                  rolesWith(rolesWithAutoApproval(rolesCompleted(rolesWithReward(kRolesMine, 5),
                                                                 ActivityStatusEnum::approved, u"avat_max")),
                            u"parentActivityTemplate"_s, u"tpl"_s),
                  true},
        RolesCase{"TrustedChildCompletesACatalogueItemWrittenElsewhere", RolesWho::HighTrust, Op::Create,
                  u"accounts/fam/activities/new",
                  rolesWith(rolesWithAutoApproval(rolesCompleted(rolesWith(kRolesMine, u"reward"_s,
                                                                           rolesWith(rolesGems(0), u"tokens"_s, 5.0)),
                                                                 ActivityStatusEnum::approved, u"avat_max")),
                            u"parentActivityTemplate"_s, u"short"_s),
                  true},
        RolesCase{"TrustedChildCompletesACatalogueItemDearer", RolesWho::HighTrust, Op::Create,
                  u"accounts/fam/activities/new",
                  rolesWith(rolesWithAutoApproval(rolesCompleted(rolesWithReward(kRolesMine, 45),
                                                                 ActivityStatusEnum::approved, u"avat_max")),
                            u"parentActivityTemplate"_s, u"tpl"_s)},
        RolesCase{"ChildMakesItsOwnActivityForApproval", RolesWho::LowTrust, Op::Create, u"accounts/fam/activities/new",
                  rolesCompleted(rolesWithReward(kRolesMine, 10), ActivityStatusEnum::approval_required, u"avat_lea"),
                  true},
        RolesCase{"ChildMakesAnActivityForASibling", RolesWho::LowTrust, Op::Create, u"accounts/fam/activities/new",
                  rolesCompleted(kRolesMine, ActivityStatusEnum::approval_required, u"avat_sib")},
        RolesCase{"ChildUndoesAnApprovedActivity", RolesWho::HighTrust, Op::Update, u"accounts/fam/activities/done",
                  rolesWith(kRolesApproved, u"status"_s, rolesStatus(ActivityStatusEnum::due))},
        RolesCase{"ChildRepricesAManagersActivity", RolesWho::HighTrust, Op::Update, u"accounts/fam/activities/chore",
                  rolesWithReward(kRolesChore, 100)},
        RolesCase{"ChildRepricesItsOwnActivity", RolesWho::HighTrust, Op::Update, u"accounts/fam/activities/mine",
                  rolesWithReward(kRolesMine, 3), true},
        RolesCase{
            "ChildDeletesItsOwnActivity", RolesWho::HighTrust, Op::Delete, u"accounts/fam/activities/mine", {}, true},
        RolesCase{"ChildDeletesAManagersActivity", RolesWho::HighTrust, Op::Delete, u"accounts/fam/activities/walk"},
        RolesCase{"ChildTicksAFamilyActivity", RolesWho::LowTrust, Op::Update, u"accounts/fam/activities/family",
                  rolesWith(kRolesFamilyWide, u"checklistOrdered"_s, rolesIds({u"dishes"})), true},
        RolesCase{"ManagerApprovesAnyActivity", RolesWho::Manager, Op::Update, u"accounts/fam/activities/chore",
                  rolesCompleted(rolesWithReward(kRolesChore, 500), ActivityStatusEnum::approved, u"avat_max"), true},
        RolesCase{"AnotherFamilyCompletesTheActivity", RolesWho::OtherFamily, Op::Update,
                  u"accounts/fam/activities/walk",
                  rolesCompleted(kRolesWalk, ActivityStatusEnum::approval_required, u"avat_max")}),
    rolesCaseName);

// The paid flag may move in one direction for a child: setting sMax back to unpaid only has it
// charged again, while creating a session as paid would avoid the charge. The avatar is fixed as
// well, since handing sMax to sib would let a sibling pay for it. Deleting a session would remove
// the record of time used, so that is left to the manager.
INSTANTIATE_TEST_SUITE_P(
    Sessions, FamilyRolesTable,
    ::testing::Values(
        RolesCase{"ChildTracksItsSession", RolesWho::HighTrust, Op::Create, u"accounts/fam/sessions/new",
                  ValueMap{{u"avatarId"_s, u"max"_s}, {u"paid"_s, false}, {u"timeInTokens"_s, 1}}, true},
        RolesCase{"ChildTracksASiblingsSession", RolesWho::HighTrust, Op::Create, u"accounts/fam/sessions/new",
                  ValueMap{{u"avatarId"_s, u"sib"_s}, {u"paid"_s, false}, {u"timeInTokens"_s, 9}}},
        RolesCase{"ChildHasItsSessionChargedAgain", RolesWho::HighTrust, Op::Update, u"accounts/fam/sessions/sMax",
                  rolesWith(rolesAt(u"accounts/fam/sessions/sMax"), u"paid"_s, false), true},
        RolesCase{"ChildMarksItsSessionPaid", RolesWho::HighTrust, Op::Create, u"accounts/fam/sessions/new",
                  ValueMap{{u"avatarId"_s, u"max"_s}, {u"paid"_s, true}, {u"timeInTokens"_s, 1}}},
        RolesCase{"ChildHandsItsSessionToASibling", RolesWho::HighTrust, Op::Update, u"accounts/fam/sessions/sMax",
                  rolesWith(rolesAt(u"accounts/fam/sessions/sMax"), u"avatarId"_s, u"sib"_s)},
        RolesCase{"ChildDeletesItsSession", RolesWho::HighTrust, Op::Delete, u"accounts/fam/sessions/sMax"},
        RolesCase{"ManagerDeletesASession", RolesWho::Manager, Op::Delete, u"accounts/fam/sessions/sMax", {}, true}),
    rolesCaseName);

// The one movement a child may create is a gems-remove for its own avatar, with a positive amount,
// nothing but gems in it, doneAt null and a freshly made id. Each refused case breaks one of
// these: -50 gems would add, 50 gems with -20 tokens hides a gain, and an id such as session-sMax
// would block the back end's own entry. Updates are refused to a child even when the new content
// would pass as a creation. As with softDeletedAt, a doneAt of false is refused, because unsettled
// has to be null.
INSTANTIATE_TEST_SUITE_P(
    Ledger, FamilyRolesTable,
    ::testing::Values(
        RolesCase{"ManagerWritesAPendingMovement", RolesWho::Manager, Op::Create, u"accounts/fam/transactions/new",
                  rolesMovement(u"change-balance"_s, u"max"_s, {{u"tokens"_s, -3}}), true},
        RolesCase{"ChildAddsTokens", RolesWho::HighTrust, Op::Create, kRolesFreshMovement,
                  rolesMovement(u"tokens-add"_s, u"max"_s, {{u"tokens"_s, 100}})},
        RolesCase{"ChildAddsGems", RolesWho::HighTrust, Op::Create, kRolesFreshMovement,
                  rolesMovement(u"gems-add"_s, u"max"_s, rolesGems(100))},
        RolesCase{"ChildRemovesNegativeTokens", RolesWho::HighTrust, Op::Create, kRolesFreshMovement,
                  rolesMovement(u"tokens-remove"_s, u"max"_s, {{u"tokens"_s, -100}})},
        RolesCase{"ChildPaysItselfAReward", RolesWho::HighTrust, Op::Create, kRolesFreshMovement,
                  rolesMovement(u"reward"_s, u"max"_s, {{u"tokens"_s, 100}})},
        RolesCase{"ChildChangesItsBalance", RolesWho::HighTrust, Op::Create, kRolesFreshMovement,
                  rolesMovement(u"change-balance"_s, u"max"_s, {{u"tokens"_s, 100}})},
        RolesCase{"ChildAddsMoney", RolesWho::HighTrust, Op::Create, kRolesFreshMovement,
                  rolesMovement(u"money-add"_s, u"max"_s, {{u"poketMoney"_s, 100}})},
        RolesCase{"ChildPaysForItsRedemption", RolesWho::HighTrust, Op::Create, kRolesFreshMovement,
                  rolesMovement(u"gems-remove"_s, u"max"_s, rolesGems(50)), true},
        // Taken first, a take-back's id would keep the back end from writing it.
        RolesCase{"ChildTakesTheIdOfATakeBack", RolesWho::HighTrust, Op::Create,
                  u"accounts/fam/transactions/reject-reward-walk-1773000000000-max",
                  rolesMovement(u"gems-remove"_s, u"max"_s, rolesGems(0.001))},
        RolesCase{"ChildTakesTheIdOfASessionCharge", RolesWho::HighTrust, Op::Create,
                  u"accounts/fam/transactions/session-sMax",
                  rolesMovement(u"gems-remove"_s, u"max"_s, rolesGems(0.001))},
        RolesCase{"ChildChargesASibling", RolesWho::HighTrust, Op::Create, kRolesFreshMovement,
                  rolesMovement(u"gems-remove"_s, u"lea"_s, rolesGems(50))},
        RolesCase{"ChildChargesNegativeGems", RolesWho::HighTrust, Op::Create, kRolesFreshMovement,
                  rolesMovement(u"gems-remove"_s, u"max"_s, rolesGems(-50))},
        RolesCase{"ChildChargesGemsAndTakesTokens", RolesWho::HighTrust, Op::Create, kRolesFreshMovement,
                  rolesWith(rolesMovement(u"gems-remove"_s, u"max"_s, rolesGems(50)), u"given"_s,
                            rolesWith(rolesGems(50), u"tokens"_s, -20))},
        RolesCase{"ChildWritesItsChargeSettled", RolesWho::HighTrust, Op::Create, kRolesFreshMovement,
                  rolesWith(rolesMovement(u"gems-remove"_s, u"max"_s, rolesGems(50)), u"doneAt"_s, kRolesSettledAt)},
        RolesCase{"ChildRewritesAPendingMovement", RolesWho::HighTrust, Op::Update,
                  u"accounts/fam/transactions/pending",
                  rolesWith(kRolesPending, u"given"_s, ValueMap{{u"tokens"_s, 400}})},
        RolesCase{"ChildRewritesAPendingChargeAsItsOwn", RolesWho::HighTrust, Op::Update,
                  u"accounts/fam/transactions/pending", rolesMovement(u"gems-remove"_s, u"max"_s, rolesGems(1))},
        RolesCase{"ManagerDeletesAPendingMovement",
                  RolesWho::Manager,
                  Op::Delete,
                  u"accounts/fam/transactions/pending",
                  {},
                  true},
        RolesCase{"ManagerDeletesASettledMovement", RolesWho::Manager, Op::Delete,
                  u"accounts/fam/transactions/settled"},
        RolesCase{"ChildDeletesASettledMovement", RolesWho::HighTrust, Op::Delete,
                  u"accounts/fam/transactions/settled"},
        RolesCase{"ManagerReplacesASettledMovement", RolesWho::Manager, Op::Update,
                  u"accounts/fam/transactions/settled",
                  rolesWith(kRolesSettled, u"given"_s, ValueMap{{u"tokens"_s, 40}})},
        RolesCase{"ManagerReopensASettledMovement", RolesWho::Manager, Op::Update, u"accounts/fam/transactions/settled",
                  rolesWith(kRolesSettled, u"doneAt"_s, Value())},
        RolesCase{"ManagerMarksAMovementUnsettledWithABlank", RolesWho::Manager, Op::Create,
                  u"accounts/fam/transactions/new", rolesWith(kRolesPending, u"doneAt"_s, false)},
        RolesCase{"StaffWritesAMovement", RolesWho::Staff, Op::Create, u"accounts/fam/transactions/new", kRolesPending},
        RolesCase{"AnotherFamilyWritesAMovement", RolesWho::OtherFamily, Op::Create, kRolesFreshMovement,
                  rolesMovement(u"gems-remove"_s, u"max"_s, rolesGems(50))}),
    rolesCaseName);

// A request needs a charge in its own commit that matches the goal: cost 50 with 50 gems passes,
// while 10 gems, or a cost of 10 paid with 10, is refused. Managers move a request in steps:
// waiting to approved or rejected, approved to received or rejected, and received back to
// approved. Skipping from waiting to received is refused, as is rejecting what was handed over.
// Rejected is final, so neither approval nor waiting follows it, but an edit that keeps the
// status, such as a new name, passes and so does deletion.
INSTANTIATE_TEST_SUITE_P(
    GoalsAndRequests, FamilyRolesTable,
    ::testing::Values(
        RolesCase{"ManagerPricesAGoal", RolesWho::Manager, Op::Update, u"accounts/fam/goals/g1",
                  rolesWith(kRolesGoal, u"cost"_s, 10), true},
        RolesCase{"ChildMakesAGoalFree", RolesWho::HighTrust, Op::Update, u"accounts/fam/goals/g1",
                  rolesWith(kRolesGoal, u"cost"_s, 0)},
        RolesCase{"ChildTakesOneRedemption", RolesWho::HighTrust, Op::Update, u"accounts/fam/goals/g1",
                  rolesWith(kRolesGoal, u"maxRedemptions"_s, 2), true},
        RolesCase{"ChildTakesTwoRedemptions", RolesWho::HighTrust, Op::Update, u"accounts/fam/goals/g1",
                  rolesWith(kRolesGoal, u"maxRedemptions"_s, 1)},
        RolesCase{"ChildAddsARedemption", RolesWho::HighTrust, Op::Update, u"accounts/fam/goals/g1",
                  rolesWith(kRolesGoal, u"maxRedemptions"_s, 4)},
        RolesCase{"ChildMakesAGoal", RolesWho::HighTrust, Op::Create, u"accounts/fam/goals/g2", kRolesGoal},
        RolesCase{"ChildAsksForAGoal",
                  RolesWho::HighTrust,
                  Op::Create,
                  kRolesFreshRequest,
                  rolesRedemption(u"waiting_approval"_s, u"max"_s, 50),
                  true,
                  {},
                  kRolesPaidInFull},
        RolesCase{"ChildAsksForAGoalWithoutPaying", RolesWho::HighTrust, Op::Create, kRolesFreshRequest,
                  rolesRedemption(u"waiting_approval"_s, u"max"_s, 50)},
        RolesCase{"ChildAsksForAGoalPayingLess",
                  RolesWho::HighTrust,
                  Op::Create,
                  kRolesFreshRequest,
                  rolesRedemption(u"waiting_approval"_s, u"max"_s, 50),
                  false,
                  {},
                  {{kRolesFreshMovement, rolesMovement(u"gems-remove"_s, u"max"_s, rolesGems(10))}}},
        RolesCase{"ChildAsksForAGoalPaidBefore", RolesWho::HighTrust, Op::Create,
                  u"accounts/fam/unlocked_goals/5b6f3a1e-0c1d-4e2f-9a3b-7c8d9e0f1a2b",
                  rolesWith(rolesRedemption(u"waiting_approval"_s, u"max"_s, 50), u"transactionId"_s,
                            u"5b6f3a1e-0c1d-4e2f-9a3b-7c8d9e0f1a2b"_s)},
        RolesCase{"ChildAsksForAGoalCheaper",
                  RolesWho::HighTrust,
                  Op::Create,
                  kRolesFreshRequest,
                  rolesRedemption(u"waiting_approval"_s, u"max"_s, 10),
                  false,
                  {},
                  {{kRolesFreshMovement, rolesMovement(u"gems-remove"_s, u"max"_s, rolesGems(10))}}},
        RolesCase{"ChildAsksForAGoalAlreadyApproved",
                  RolesWho::HighTrust,
                  Op::Create,
                  kRolesFreshRequest,
                  rolesRedemption(u"approved_not_received"_s, u"max"_s, 50),
                  false,
                  {},
                  kRolesPaidInFull},
        RolesCase{"ChildAsksForASibling",
                  RolesWho::HighTrust,
                  Op::Create,
                  kRolesFreshRequest,
                  rolesRedemption(u"waiting_approval"_s, u"lea"_s, 50),
                  false,
                  {},
                  {{kRolesFreshMovement, rolesMovement(u"gems-remove"_s, u"lea"_s, rolesGems(50))}}},
        RolesCase{"ChildApprovesItsRequest", RolesWho::HighTrust, Op::Update, u"accounts/fam/unlocked_goals/ug1",
                  rolesRedemption(u"approved_not_received"_s, u"max"_s, 50)},
        RolesCase{"ManagerApprovesARequest", RolesWho::Manager, Op::Update, u"accounts/fam/unlocked_goals/ug1",
                  rolesRedemption(u"approved_not_received"_s, u"max"_s, 50), true},
        RolesCase{"ManagerRejectsAWaitingRequest", RolesWho::Manager, Op::Update, u"accounts/fam/unlocked_goals/ug1",
                  rolesRedemption(u"rejected"_s, u"max"_s, 50), true},
        RolesCase{"ManagerHandsOverAWaitingRequest", RolesWho::Manager, Op::Update, u"accounts/fam/unlocked_goals/ug1",
                  rolesRedemption(u"received"_s, u"max"_s, 50)},
        RolesCase{"ManagerHandsOverAnApprovedRequest", RolesWho::Manager, Op::Update,
                  u"accounts/fam/unlocked_goals/ugApproved", rolesRedemption(u"received"_s, u"max"_s, 50), true},
        RolesCase{"ManagerRejectsAnApprovedRequest", RolesWho::Manager, Op::Update,
                  u"accounts/fam/unlocked_goals/ugApproved", rolesRedemption(u"rejected"_s, u"max"_s, 50), true},
        RolesCase{"ManagerTakesAHandOverBack", RolesWho::Manager, Op::Update, u"accounts/fam/unlocked_goals/ugReceived",
                  rolesRedemption(u"approved_not_received"_s, u"max"_s, 50), true},
        RolesCase{"ManagerRejectsAHandedOverRequest", RolesWho::Manager, Op::Update,
                  u"accounts/fam/unlocked_goals/ugReceived", rolesRedemption(u"rejected"_s, u"max"_s, 50)},
        RolesCase{"ManagerApprovesARejectedRequest", RolesWho::Manager, Op::Update,
                  u"accounts/fam/unlocked_goals/ugRejected", rolesRedemption(u"approved_not_received"_s, u"max"_s, 50)},
        RolesCase{"ManagerReopensARejectedRequest", RolesWho::Manager, Op::Update,
                  u"accounts/fam/unlocked_goals/ugRejected", rolesRedemption(u"waiting_approval"_s, u"max"_s, 50)},
        RolesCase{"ManagerWritesAnUnknownStatus", RolesWho::Manager, Op::Update, u"accounts/fam/unlocked_goals/ug1",
                  rolesRedemption(u"lost"_s, u"max"_s, 50)},
        RolesCase{"ManagerRenamesARejectedRequest", RolesWho::Manager, Op::Update,
                  u"accounts/fam/unlocked_goals/ugRejected",
                  rolesWith(rolesRedemption(u"rejected"_s, u"max"_s, 50), u"name"_s, u"Kino"_s), true},
        RolesCase{"ManagerDeletesARejectedRequest", RolesWho::Manager, Op::Delete,
                  u"accounts/fam/unlocked_goals/ugRejected", std::nullopt, true},
        RolesCase{"ChildRejectsItsRequest", RolesWho::HighTrust, Op::Update, u"accounts/fam/unlocked_goals/ug1",
                  rolesRedemption(u"rejected"_s, u"max"_s, 50)},
        RolesCase{"ChildWritesAReward", RolesWho::HighTrust, Op::Create, u"accounts/fam/rewards/r2",
                  ValueMap{{u"name"_s, u"Cake"_s}}},
        RolesCase{"ManagerWritesAReward", RolesWho::Manager, Op::Create, u"accounts/fam/rewards/r2",
                  ValueMap{{u"name"_s, u"Cake"_s}}, true},
        RolesCase{"ChildWritesABonus", RolesWho::HighTrust, Op::Update, u"accounts/fam/bonuses/b1",
                  ValueMap{{u"multiplierTokens"_s, 1000}}},
        RolesCase{"ChildWritesACatalogueItem", RolesWho::HighTrust, Op::Create, u"accounts/fam/activity_templates/t2",
                  ValueMap{{u"reward"_s, ValueMap{{u"tokens"_s, 1000}}}}}),
    rolesCaseName);

// A mode's localizedName key is guarded apart from the rest: a manager may create a copy that
// carries page::key or delete the mode, but not swap the key of a stored one. For a mode rule the
// field decides, so a child may add itself to excludeCalendars but not change the name. The last
// two cases pin the fallback for a collection with no rows: a manager may write to it and a child
// may not.
INSTANTIATE_TEST_SUITE_P(
    ModesAndLog, FamilyRolesTable,
    ::testing::Values(
        RolesCase{"ChildMakesAModeWithAnyKey", RolesWho::HighTrust, Op::Create, u"accounts/fam/profiles/m2",
                  ValueMap{{u"localizedName"_s, u"page::free"_s}}},
        RolesCase{"ChildRenamesAMode", RolesWho::HighTrust, Op::Update, u"accounts/fam/profiles/m1",
                  ValueMap{{u"name"_s, u"Free"_s}, {u"localizedName"_s, u"page::key"_s}}},
        RolesCase{"ManagerCopiesABuiltInMode", RolesWho::Manager, Op::Create, u"accounts/fam/profiles/m2",
                  ValueMap{{u"localizedName"_s, u"page::key"_s}}, true},
        RolesCase{"ManagerChangesABuiltInModesKey", RolesWho::Manager, Op::Update, u"accounts/fam/profiles/m1",
                  ValueMap{{u"name"_s, u""_s}, {u"localizedName"_s, u"page::other"_s}}},
        RolesCase{"ManagerDeletesABuiltInMode", RolesWho::Manager, Op::Delete, u"accounts/fam/profiles/m1", {}, true},
        RolesCase{"ChildExcludesItselfFromAConsequence", RolesWho::HighTrust, Op::Update, u"accounts/fam/mode_rule/r1",
                  ValueMap{{u"name"_s, u"School"_s},
                           {u"excludeCalendars"_s, ValueList{Value(ValueMap{{u"avatarId"_s, u"max"_s}})}}},
                  true},
        RolesCase{"ChildRenamesAModeRule", RolesWho::HighTrust, Op::Update, u"accounts/fam/mode_rule/r1",
                  ValueMap{{u"name"_s, u"Free"_s}, {u"excludeCalendars"_s, ValueList{}}}},
        RolesCase{"ChildLogsAnAction", RolesWho::LowTrust, Op::Create, u"accounts/fam/actions/a1",
                  ValueMap{{u"action"_s, u"Activity"_s}}, true},
        RolesCase{"ChildWritesACollectionNobodyListed", RolesWho::LowTrust, Op::Create, u"accounts/fam/anything/x",
                  ValueMap{{u"name"_s, u"x"_s}}},
        RolesCase{"ManagerWritesACollectionNobodyListed", RolesWho::Manager, Op::Create, u"accounts/fam/anything/x",
                  ValueMap{{u"name"_s, u"x"_s}}, true}),
    rolesCaseName);

// Issue reports name who sent them from where: a family reads its own, staff all.
INSTANTIATE_TEST_SUITE_P(
    IssueReports, FamilyRolesTable,
    ::testing::Values(RolesCase{"AUserListsEveryFamilysReports", RolesWho::OtherFamily, Op::List, u"report_issue"},
                      RolesCase{"AUserReadsAnotherFamilysReport", RolesWho::OtherFamily, Op::Get, u"report_issue/i1"},
                      RolesCase{"AFamilyListsItsReports",
                                RolesWho::LowTrust,
                                Op::List,
                                u"report_issue",
                                {},
                                true,
                                {{u"accountId", Value(u"fam"_s)}}},
                      RolesCase{"AFamilyReadsItsReport", RolesWho::Manager, Op::Get, u"report_issue/i1", {}, true},
                      RolesCase{"StaffListEveryReport", RolesWho::Staff, Op::List, u"report_issue", {}, true}),
    rolesCaseName);

// Every family collection with rows of its own says who writes the rest of it, so no
// collection falls back to its managers by a missing row.
TEST(FamilyRoles, EveryRowedCollectionSaysWhoWritesTheRest) {
    // A collection has one row for each field it singles out, so the same pattern can turn up many
    // times. Sets reduce these to one entry each, and the order of the rows doesn't matter.
    QSet<QString> patterns;
    QSet<QString> withRest;
    for (const server::FamilyRole& row : server::familyRoles()) {
        patterns.insert(QString::fromUtf16(row.pattern));
        // The field "*" stands for all fields without a row of their own. A collection that has
        // rows but lacks this one would leave its other fields to the fallback without anyone
        // having decided so.
        if (QStringView(row.field) == u"*") withRest.insert(QString::fromUtf16(row.pattern));
    }
    // Every pattern in withRest was also put into patterns, so the two can differ only by a
    // collection that has rows and no "*" row. Comparing the sets and not their sizes keeps the
    // names at hand when that happens.
    EXPECT_EQ(patterns, withRest);
}

}  // namespace
