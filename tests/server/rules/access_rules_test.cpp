/*
 * Checks the decisions of server::AccessRules against tables of requests, where each row gives a
 * caller, an operation, a path and the expected answer. One parameterised test turns a row into an
 * AccessRequest, answers the rules' questions about other documents from a fixed in-memory set,
 * and compares allows() with the row. Two separate tests cover what a refused write puts in the
 * log and how malformed paths are treated. A request holds plain pointers to its lookup, query and
 * data, so the test keeps these alive until allows() has returned. The shared documents and
 * constants are read-only, so rows do not influence one another.
 */
#include "platform/firestore/core_query.h"
#include "platform/firestore/filter.h"
#include "server/rules/access_rules.h"

#include <QHash>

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

// The kinds of caller a row can name. Rows hold this small value rather than a server::Caller, and
// callerOf() turns it into the identity the rules see, so ids and families are written down in one
// place. A new kind needs an enumerator here and a case there.
enum class Who { SignedOut, Parent, Child, Stranger, Staff };

// Builds the identity from literals: an id, the families the caller belongs to, and a flag that is
// true for staff alone. The ids and family names must agree with the ids used in
// storedDocuments(), because the rows rely on that match; renaming "u1" here, for example, would
// leave "accounts/fam" without a manager among these callers.
std::optional<server::Caller> callerOf(Who who) {
    switch (who) {
    // No caller at all, which differs from a caller without families. Such a request is still
    // expected to succeed where knowing the document's key is enough: the rows let it read
    // "authentication/key1" and create "authentication/key2", but not list that collection.
    case Who::SignedOut: return std::nullopt;
    // "u1" is the single entry in the accountManagers of "accounts/fam". Nothing in the Caller
    // itself says that this is a manager, so that fact has to come from the stored account.
    case Who::Parent: return server::Caller{u"u1"_s, {u"fam"_s}, false};
    // Same family and same flag as the parent; only the id differs. A row that allows the parent
    // and refuses the child therefore tests the manager list and not membership. "u5" is also the
    // userId in kAnn, so this caller is the child whose avatar is "av1".
    case Who::Child: return server::Caller{u"u5"_s, {u"fam"_s}, false};
    // Signed in, but a member of "other" and not of "fam". Refusals for this caller show that
    // being signed in is not enough, while rows on "other" data, such as the heartbeats filtered
    // by that account, show that the same caller is accepted within their own family.
    case Who::Stranger: return server::Caller{u"u2"_s, {u"other"_s}, false};
    // The family list is empty, so whatever staff may do in "accounts/fam" must follow from the
    // flag. The flag does not open everything: the rows expect staff to be refused when creating
    // an avatar in a family and when listing "pending_logins".
    case Who::Staff: return server::Caller{u"s1"_s, {}, true};
    }
    // Reached only if who holds a value outside the enumerators. The switch has no default on
    // purpose of coverage: a compiler that warns about unhandled enumerators can then point out a
    // new kind of caller that has no case.
    return std::nullopt;
}

// A child with a balance of four tokens, and a movement the back end settled.
const ValueMap kAnnBalance{{u"bancBalance"_s, 0}, {u"gems"_s, 0}, {u"poketMoney"_s, 0}, {u"tokens"_s, 4}};
// The stored state of avatar "av1" and the starting point for the rows that change one field of
// it. Against tokens 4, an update to 400 is refused for child and manager alike, while 4.0 beside
// a new name is accepted, so the balance must be compared as a number and not by its stored type.
// Created unchanged as "av2" it is refused, since a new child has to start at 0. For the allowance
// of 3600, the manager may write 7200 but the child may not write 86400.
const ValueMap kAnn{{u"name"_s, u"Ann"_s},
                    {u"userId"_s, u"u5"_s},
                    {u"pointsObj"_s, kAnnBalance},
                    {u"allowances"_s, ValueMap{{u"mon"_s, 3600}}}};
// Stored as "t9" and also offered as new data. A member may create a movement that holds just an
// action, but not this one, which already carries its outcome. Once stored, setting doneAt back to
// null, adding a description and deleting the document are all expected to be refused, even for
// the manager.
const ValueMap kSettledMovement{{u"action"_s, u"tokens-add"_s},
                                {u"given"_s, ValueMap{{u"tokens"_s, 4}}},
                                {u"doneAt"_s, Value(platform::Timestamp{100, 0})},
                                {u"success"_s, true}};

// Takes the map by value, so the caller's constant stays as it was and the changed copy is
// returned. Calls can be nested: withField(kAnnBalance, "tokens", 400) gives a balance with tokens
// 400 and the other three at 0, and an outer withField(kAnn, "pointsObj", ...) puts that balance
// into the avatar while its name, userId and allowances stay the same.
ValueMap withField(ValueMap data, const QString& key, Value value) {
    // Replaces the entry if the key exists, as with "pointsObj" in kAnn, and adds it if not, as
    // with "featuresEnabled", which the stored account lacks. Rows use both: the first to test a
    // changed field, the second to test a field that appears.
    data.insert(key, std::move(value));
    return data;
}

// The stored documents the rules may look at.
const QHash<QString, ValueMap>& storedDocuments() {
    // Built on the first call and not changed afterwards, so references and pointers into it stay
    // valid until the program ends. What is absent matters as much as what is present:
    // "devices/new" and "users/u1" have no entry, so their rows run without old data, and adding
    // such a path would change what those rows test. The avatar id "av1" stands under both "fam"
    // and "other", so that an avatar id alone cannot prove which family is meant.
    static const QHash<QString, ValueMap> documents{
        {u"accounts/fam"_s, {{u"accountManagers"_s, ValueList{Value(u"u1"_s)}}}},
        {u"image_gallery/p1"_s, {{u"url"_s, u"https://pictures.test/p1.png"_s}, {u"stems"_s, ValueList{Value(u"cat"_s)}}}},
        {u"accounts/fam/actions/c1"_s, {{u"targetDeviceId"_s, u"dev1"_s}, {u"action"_s, u"Avatar logout"_s}}},
        {u"devices/dev1"_s, {{u"accountIds"_s, ValueList{Value(u"fam"_s)}}}},
        {u"devices/dev2"_s, {{u"accountIds"_s, ValueList{Value(u"other"_s)}}}},
        {u"accounts/fam/avatars/av1"_s, kAnn},
        {u"accounts/fam/transactions/t9"_s, kSettledMovement},
        {u"accounts/fam/sessions/s0"_s, {{u"paid"_s, false}, {u"finished"_s, true}}},
        {u"accounts/fam/sessions/s1"_s, {{u"paid"_s, true}, {u"finished"_s, true}}},
        {u"accounts/fam/mode_rule/r1"_s, {{u"name"_s, u"School"_s}, {u"excludeCalendars"_s, ValueList{}}}},
        {u"geocoded_locations/g1"_s, {{u"formattedAddress"_s, u"Main St 1"_s}}},
        {u"accounts/fam/profiles/m1"_s, {{u"name"_s, u""_s}, {u"localizedName"_s, u"page::key"_s}}},
        {u"users/u3"_s, {{u"accountsMap"_s, ValueMap{{u"fam"_s, u"Family"_s}}}}},
        {u"users/u4"_s, {{u"accountsMap"_s, ValueMap{{u"other"_s, u"Others"_s}}}}},
        {u"device_healthcheck/h1"_s, {{u"deviceId"_s, u"dev1"_s}, {u"accountId"_s, u"fam"_s}}},
        {u"device_healthcheck/h2"_s, {{u"deviceId"_s, u"dev2"_s}, {u"accountId"_s, u"other"_s}}},
        {u"device_healthcheck/h4"_s,
         {{u"deviceId"_s, u"dev1"_s}, {u"accountId"_s, u"fam"_s}, {u"avatarId"_s, u"av1"_s}}},
        {u"accounts/other/avatars/av1"_s, {{u"name"_s, u"Copy"_s}}},
        {u"survey_votes/v1"_s, {{u"accountId"_s, u"fam"_s}}},
        {u"authentication/key1"_s, {{u"customToken"_s, u"t"_s}}},
        {u"pending_logins/u3"_s, {{u"accountId"_s, u"fam"_s}, {u"email"_s, u"kid@example.com"_s}}},
    };
    // Handing out a reference to the one static object lets callers compare an iterator from one
    // call with the end from another. Returning a copy would make those iterators belong to
    // different containers and leave pointers to documents dangling.
    return documents;
}

// The stored public picture p1 with "lastUsedAt" set `offsetSeconds` from now.
ValueMap galleryPictureUsed(qint64 offsetSeconds) {
    // Copies the stored picture, so adding a field leaves the table as it is. The result of find()
    // is used without a test for the end, which means that "image_gallery/p1" has to stay in
    // storedDocuments().
    ValueMap picture = storedDocuments().find(u"image_gallery/p1"_s).value();
    // The clock is read when the row's data is built, not when its test runs, so with offset 0 the
    // time is already slightly past when the rules see it. The rule has to tolerate that delay,
    // yet refuse 3600, a time one hour ahead. All other fields keep their stored values, so this
    // one is the only difference from the old document.
    picture.insert(u"lastUsedAt"_s, platform::Timestamp{QDateTime::currentSecsSinceEpoch() + offsetSeconds, 0});
    return picture;
}

// Gives the rows a base for withField(), so that an update to the account differs from the stored
// one in a single field. The reference points into the static table and stays valid; like the
// picture above, the entry must exist because the iterator is used unchecked.
const ValueMap& storedAccount() { return storedDocuments().find(u"accounts/fam"_s).value(); }

// One condition of a List query. All conditions of a row are added to the same query, so together
// they narrow it: a heartbeat query on avatarId "av1" alone is refused, while the same condition
// joined with the caller's own accountId is accepted.
struct Where {
    // May be a dotted path into a map. "accountsMap.fam" addresses the entry "fam" within
    // accountsMap, which is how a row asks for the users of one family.
    const char16_t* field;
    Operator op;
    // Compared under the operator. With GreaterThanOrEqual, the empty string is the lowest string,
    // so "accountsMap.fam" from there upward matches users with any string under that key, an
    // empty family name included, and leaves out users who have no such entry.
    Value value;
};

// One line of a table, filled in by position: name, who, op, path, where, newData, allowed.
// Trailing members can be left out, so a refused row may end early, while an allowed row must
// spell out where and newData, if need be as {}, to reach the final true. Changing the order of
// the members would shift the meaning of the rows.
struct RuleCase {
    // Also becomes the last part of the test's name through the lambda that closes each table.
    // GoogleTest requires these names to be unique within one table and to consist of letters,
    // digits and underscores, so a space or a hyphen here would stop the run.
    const char* name;
    Who who;
    // Decides which other members count: where is read for List only, and the stored document is
    // passed along for Get, Update and Delete. newData is passed whenever it is set, whatever the
    // operation.
    Op op;
    // The text is a string literal, so the bare pointer remains valid when GoogleTest copies the
    // row.
    const char16_t* path;  // a document, or for List a collection ("**/id" for a group)
    // Left empty on a List row, this means an unfiltered query over the whole collection. That is
    // itself a case under test: the parent may list "devices" filtered by their family but not
    // without a filter.
    std::vector<Where> where = {};
    // {} and ValueMap{} mean different things here. {} leaves the optional empty, and the request
    // carries no new data; ValueMap{} is a document that exists but has no fields, which a write
    // row needs when the field contents do not matter.
    std::optional<ValueMap> newData = std::nullopt;  // Create, Update
    // Refusal is the default, so a row that forgets its last value expects the stricter answer and
    // fails if the rules allow the request.
    bool allowed = false;
};

// GoogleTest finds this function through the namespace of RuleCase and uses it to show the
// parameter. Without it, a failing row would be printed as the raw bytes of the struct, pointers
// included, which tells the reader nothing and may differ from run to run.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

// A command to another device, as it is written (open) and once carried out.
const ValueMap kOpenCommand{
    {u"action"_s, u"Avatar logout"_s}, {u"targetDeviceId"_s, u"dev1"_s}, {u"doneAt"_s, Value()}};
// Differs from kOpenCommand only in doneAt, which holds a time instead of null. That one field
// decides whether a child may create the entry: with the time it counts as a log entry, with null
// it is a command and is refused. Another row sets doneAt to false, which is not null but no time
// either, and expects a refusal as well.
const ValueMap kDoneCommand{{u"action"_s, u"Avatar logout"_s},
                            {u"targetDeviceId"_s, u"dev1"_s},
                            {u"doneAt"_s, Value(platform::Timestamp{100, 0})}};
// Has no doneAt at all; failedAt takes its place. The child's update of "c1" is expected to pass
// with either one, so a rule that looked for doneAt alone would break the reporting of failures.
// The action and the target equal those stored in "c1", which leaves the outcome as the only
// change.
const ValueMap kFailedCommand{{u"action"_s, u"Avatar logout"_s},
                              {u"targetDeviceId"_s, u"dev1"_s},
                              {u"failedAt"_s, Value(platform::Timestamp{100, 0})},
                              {u"failureReason"_s, u"Exception: no"_s}};

// Matches the family of the parent. Creating "devices/new" with it is accepted, but writing it
// over "dev2" is refused, because the stored "dev2" belongs to "other". The pair of rows shows
// that an update has to be judged by the old document as well as the new one.
const ValueMap kFamDevice{{u"accountIds"_s, ValueList{Value(u"fam"_s)}}};
// The opposite case: the parent is not a member of "other", so creating a device with this data is
// refused although no stored document stands in the way.
const ValueMap kOtherDevice{{u"accountIds"_s, ValueList{Value(u"other"_s)}}};

// Holds no state of its own; it exists to give both tables, EveryCollection and FieldTable, the
// same test body. A row can go into either table, and the table's name only sets the prefix under
// which it is reported and filtered.
class AccessRulesTable : public ::testing::TestWithParam<RuleCase> {};

// Turns the row into a request in the form the rules expect, step by step: caller, lookup, path,
// query for a List, then old and new data. Fields that do not apply to the operation keep their
// defaults, so a rule sees the absence of data and not an empty document.
TEST_P(AccessRulesTable, DecidesAsTheTableSays) {
    const RuleCase& c = GetParam();
    // The rules take a function that yields the caller, not the caller itself. The lambda keeps
    // its own copy of who, so it does not depend on the reference c.
    server::AccessRules rules([who = c.who] { return callerOf(who); });
    // Stands in for reading other documents from the database, such as the account that lists the
    // managers or the device a heartbeat belongs to. The return type is spelled out because the
    // two return statements have different types and could not be deduced. The object has a name
    // since the request stores its address, and it must live until allows() returns.
    const platform::firestore::DocumentLookup lookup = [](const QString& path) -> std::optional<ValueMap> {
        const auto it = storedDocuments().constFind(path);
        // A path without an entry gives nullopt, not an empty map, so that the rules can tell a
        // missing document from one without fields.
        if (it == storedDocuments().constEnd()) return std::nullopt;
        return it.value();
    };
    const QString path = QString::fromUtf16(c.path);
    AccessRequest request{c.op, path};
    request.lookup = &lookup;
    // Declared outside the if block because the request keeps a pointer to it. Inside the block it
    // would be destroyed before allows() is called.
    CoreQuery query;
    if (c.op == Op::List) {
        if (path.startsWith(u"**/")) query.collectionGroup = path.mid(3);
        else query.collectionPath = path;
        for (const Where& w : c.where) {
            // The collection path is passed along too, so it must be set on the query before its
            // filters are made, as the lines above do.
            auto filter = platform::firestore::makeFilter(QString::fromUtf16(w.field), w.op, w.value, query.collectionPath);
            // Ends this row at once if the filter cannot be built. Going on would dereference a
            // result without a value, and the message shows that the row is at fault and not the
            // rule.
            ASSERT_TRUE(filter) << filter.error().message.toStdString();
            query.filters.push_back(*filter);
        }
        // Set for List only. The other operations address a single document and leave the query at
        // its default.
        request.query = &query;
    }
    // For a List the path names a collection, which has no entry in the table, so the search ends
    // without a result and old becomes null.
    const auto stored = storedDocuments().constFind(path);
    // Takes the address of the document inside the static table and not of the local iterator, so
    // the pointer outlasts this function.
    const ValueMap* old = stored == storedDocuments().constEnd() ? nullptr : &stored.value();
    // Create is left out although the path may exist: rows create "image_gallery/p1" and
    // "pending_logins/u3", both of which are stored, and the rules are still told of no old
    // document. For the other three, old may be null as well. A Get of the unknown "devices/new"
    // thus arrives without data and is allowed, while "devices/dev2" arrives with its family and
    // is refused.
    if (c.op == Op::Get || c.op == Op::Update || c.op == Op::Delete) request.oldData = old;
    // Points into the row itself, which GoogleTest keeps alive during the test. An empty ValueMap
    // still gives a valid pointer here; only a row with no new data leaves the field at its
    // default.
    if (c.newData) request.newData = &*c.newData;
    // Compares both ways, so a request that should pass but is refused fails the test just like
    // one that is wrongly allowed.
    EXPECT_EQ(rules.allows(request), c.allowed);
}

// Allowed and refused cases for every collection the App uses.
INSTANTIATE_TEST_SUITE_P(
    EveryCollection, AccessRulesTable,
    ::testing::Values(
        // The family account and what lies under it.
        RuleCase{"ParentReadsTheirAccount", Who::Parent, Op::Get, u"accounts/fam", {}, {}, true},
        // The action log: every member writes entries; only a manager gives commands.
        RuleCase{"ManagerGivesACommand", Who::Parent, Op::Create, u"accounts/fam/actions/c2", {}, kOpenCommand, true},
        RuleCase{"ChildCannotGiveACommand", Who::Child, Op::Create, u"accounts/fam/actions/c2", {}, kOpenCommand},
        RuleCase{"ChildWritesAnEntryAlreadyHandled",
                 Who::Child,
                 Op::Create,
                 u"accounts/fam/actions/c2",
                 {},
                 kDoneCommand,
                 true},
        RuleCase{"ChildsComputerMarksACommandDone",
                 Who::Child,
                 Op::Update,
                 u"accounts/fam/actions/c1",
                 {},
                 kDoneCommand,
                 true},
        RuleCase{"ChildsComputerMarksACommandFailed",
                 Who::Child,
                 Op::Update,
                 u"accounts/fam/actions/c1",
                 {},
                 kFailedCommand,
                 true},
        RuleCase{"ChildCannotReopenACommand", Who::Child, Op::Update, u"accounts/fam/actions/c1", {}, kOpenCommand},
        RuleCase{"StrangerCannotWriteTheLog", Who::Stranger, Op::Create, u"accounts/fam/actions/c2", {}, kDoneCommand},
        RuleCase{"ChildReadsTheLog", Who::Child, Op::List, u"accounts/fam/actions", {}, {}, true},
        RuleCase{"StrangerCannotReadTheAccount", Who::Stranger, Op::Get, u"accounts/fam"},
        RuleCase{"SignedOutCannotReadTheAccount", Who::SignedOut, Op::Get, u"accounts/fam"},
        RuleCase{"StaffReadsAnyAccount", Who::Staff, Op::Get, u"accounts/fam", {}, {}, true},
        RuleCase{"ParentUpdatesTheirAccount", Who::Parent, Op::Update, u"accounts/fam", {}, ValueMap{}, true},
        RuleCase{"StaffUpdatesAnAccount", Who::Staff, Op::Update, u"accounts/fam", {}, ValueMap{}, true},
        RuleCase{"ParentCannotListEveryAccount", Who::Parent, Op::List, u"accounts"},
        RuleCase{"StaffListsEveryAccount", Who::Staff, Op::List, u"accounts", {}, {}, true},
        RuleCase{"ParentQueriesTheirSessions",
                 Who::Parent,
                 Op::List,
                 u"accounts/fam/sessions",
                 {{u"paid", Operator::Equal, false}},
                 {},
                 true},
        RuleCase{"StrangerCannotQueryTheSessions", Who::Stranger, Op::List, u"accounts/fam/sessions"},
        RuleCase{"ParentWritesAPendingMovement",
                 Who::Parent,
                 Op::Create,
                 u"accounts/fam/transactions/t1",
                 {},
                 ValueMap{{u"action"_s, u"tokens-add"_s}},
                 true},
        RuleCase{
            "StrangerCannotWriteAMovement", Who::Stranger, Op::Create, u"accounts/fam/transactions/t1", {}, ValueMap{}},
        RuleCase{"StaffOnlyReadsFamilyData", Who::Staff, Op::Create, u"accounts/fam/avatars/av2", {}, ValueMap{}},
        RuleCase{"ParentDeletesAnActivity", Who::Parent, Op::Delete, u"accounts/fam/activities/a1", {}, {}, true},
        RuleCase{"ParentReadsDailySummaries", Who::Parent, Op::List, u"accounts/fam/dailysummary", {}, {}, true},
        RuleCase{"DailySummariesAreTheBackEndsToWrite",
                 Who::Parent,
                 Op::Create,
                 u"accounts/fam/dailysummary/d1",
                 {},
                 ValueMap{}},
        RuleCase{"StandingOrderBookmarksAreTheBackEndsToWrite",
                 Who::Parent,
                 Op::Update,
                 u"accounts/fam/standing_order_runs/t1",
                 {},
                 ValueMap{}},
        RuleCase{"ActivityPaymentsAreTheBackEndsToWrite",
                 Who::Parent,
                 Op::Create,
                 u"accounts/fam/activity_payments/job",
                 {},
                 ValueMap{}},
        RuleCase{"ParentReadsAStandingOrderBookmark",
                 Who::Parent,
                 Op::Get,
                 u"accounts/fam/standing_order_runs/t1",
                 {},
                 {},
                 true},
        RuleCase{"ParentCannotQueryEveryFamilysSessions", Who::Parent, Op::List, u"**/sessions"},
        RuleCase{"StaffQueriesEveryFamilysSessions", Who::Staff, Op::List, u"**/sessions", {}, {}, true},
        // Users.
        RuleCase{"UserReadsThemself", Who::Parent, Op::Get, u"users/u1", {}, {}, true},
        RuleCase{"ParentReadsAFamilyMember", Who::Parent, Op::Get, u"users/u3", {}, {}, true},
        RuleCase{"ParentCannotReadAnotherFamilysUser", Who::Parent, Op::Get, u"users/u4"},
        RuleCase{"ParentListsTheFamilysUsers",
                 Who::Parent,
                 Op::List,
                 u"users",
                 {{u"accountsMap.fam", Operator::GreaterThanOrEqual, u""_s}},
                 {},
                 true},
        RuleCase{"StrangerCannotListTheFamilysUsers",
                 Who::Stranger,
                 Op::List,
                 u"users",
                 {{u"accountsMap.fam", Operator::GreaterThanOrEqual, u""_s}}},
        RuleCase{"ParentCannotListEveryUser", Who::Parent, Op::List, u"users"},
        RuleCase{"StaffListsEveryUser", Who::Staff, Op::List, u"users", {}, {}, true},
        RuleCase{"ParentUpdatesAFamilyMember",
                 Who::Parent,
                 Op::Update,
                 u"users/u3",
                 {},
                 ValueMap{{u"accountsMap"_s, ValueMap{{u"fam"_s, u"Family"_s}}}, {u"name"_s, u"Bo"_s}},
                 true},
        RuleCase{"ParentCannotMoveAMemberToAnotherFamily",
                 Who::Parent,
                 Op::Update,
                 u"users/u3",
                 {},
                 ValueMap{{u"accountsMap"_s, ValueMap{{u"other"_s, u"Others"_s}}}}},
        RuleCase{"ParentCannotAddAUserToAnotherFamily",
                 Who::Parent,
                 Op::Create,
                 u"users/u9",
                 {},
                 ValueMap{{u"accountsMap"_s, ValueMap{{u"other"_s, u""_s}}}}},
        RuleCase{"ParentCannotLinkAMemberToAnotherFamilyToo",
                 Who::Parent,
                 Op::Update,
                 u"users/u3",
                 {},
                 ValueMap{{u"accountsMap"_s, ValueMap{{u"fam"_s, u"Family"_s}, {u"other"_s, u""_s}}}}},
        RuleCase{"UserCannotJoinAnotherFamilyThemself",
                 Who::Parent,
                 Op::Create,
                 u"users/u1",
                 {},
                 ValueMap{{u"accountsMap"_s, ValueMap{{u"other"_s, u""_s}}}}},
        RuleCase{"UserWritesThemself",
                 Who::Parent,
                 Op::Create,
                 u"users/u1",
                 {},
                 ValueMap{{u"accountsMap"_s, ValueMap{{u"fam"_s, u""_s}}}, {u"name"_s, u"Al"_s}},
                 true},
        // Devices and their applications.
        RuleCase{"ParentReadsTheirDevice", Who::Parent, Op::Get, u"devices/dev1", {}, {}, true},
        RuleCase{"ParentCannotReadAnotherFamilysDevice", Who::Parent, Op::Get, u"devices/dev2"},
        RuleCase{"AMissingDeviceMayBeAskedFor", Who::Parent, Op::Get, u"devices/new", {}, {}, true},
        RuleCase{"ParentListsTheFamilysDevices",
                 Who::Parent,
                 Op::List,
                 u"devices",
                 {{u"accountIds", Operator::ArrayContains, u"fam"_s}},
                 {},
                 true},
        RuleCase{"ParentCannotListAnotherFamilysDevices",
                 Who::Parent,
                 Op::List,
                 u"devices",
                 {{u"accountIds", Operator::ArrayContains, u"other"_s}}},
        RuleCase{"ParentCannotListEveryDevice", Who::Parent, Op::List, u"devices"},
        RuleCase{"ADeviceJoinsTheFamily", Who::Parent, Op::Create, u"devices/new", {}, kFamDevice, true},
        RuleCase{"ADeviceCannotBeCreatedForAnotherFamily", Who::Parent, Op::Create, u"devices/new", {}, kOtherDevice},
        RuleCase{"AnotherFamilysDeviceCannotBeTakenOver", Who::Parent, Op::Update, u"devices/dev2", {}, kFamDevice},
        RuleCase{"ADeviceCannotBeSharedIntoAnotherFamily",
                 Who::Parent,
                 Op::Update,
                 u"devices/dev1",
                 {},
                 ValueMap{{u"accountIds"_s, ValueList{Value(u"fam"_s), Value(u"other"_s)}}}},
        RuleCase{"TheFamilyRenamesItsDevice",
                 Who::Parent,
                 Op::Update,
                 u"devices/dev1",
                 {},
                 ValueMap{{u"accountIds"_s, ValueList{Value(u"fam"_s)}}, {u"name"_s, u"Mac"_s}},
                 true},
        RuleCase{
            "ParentReadsTheDevicesApplications", Who::Parent, Op::List, u"devices/dev1/applications", {}, {}, true},
        RuleCase{"ParentCannotReadAnotherDevicesApplications", Who::Parent, Op::List, u"devices/dev2/applications"},
        RuleCase{"TheDeviceUploadsItsApplications",
                 Who::Parent,
                 Op::Create,
                 u"devices/dev1/applications/a1",
                 {},
                 ValueMap{{u"accountIds"_s, ValueList{Value(u"fam"_s)}}},
                 true},
        RuleCase{"ParentCannotWriteAnotherDevicesApps",
                 Who::Parent,
                 Op::Create,
                 u"devices/dev2/mobile_applications/a1",
                 {},
                 ValueMap{}},
        // Heartbeats.
        RuleCase{"ParentFollowsTheirDevicesHeartbeats",
                 Who::Parent,
                 Op::List,
                 u"device_healthcheck",
                 {{u"deviceId", Operator::Equal, u"dev1"_s}},
                 {},
                 true},
        RuleCase{"ParentCannotFollowAnotherFamilysDevice",
                 Who::Parent,
                 Op::List,
                 u"device_healthcheck",
                 {{u"deviceId", Operator::Equal, u"dev2"_s}}},
        RuleCase{"ParentFollowsTheirAvatarsHeartbeat",
                 Who::Parent,
                 Op::List,
                 u"device_healthcheck",
                 {{u"accountId", Operator::Equal, u"fam"_s}, {u"avatarId", Operator::Equal, u"av1"_s}},
                 {},
                 true},
        // The other family gave an avatar of its own the id "av1": that proves nothing.
        RuleCase{"AnAvatarIdAloneNamesNoFamily",
                 Who::Stranger,
                 Op::List,
                 u"device_healthcheck",
                 {{u"avatarId", Operator::Equal, u"av1"_s}}},
        RuleCase{"ACopiedAvatarIdReadsNoOtherFamilysHeartbeats",
                 Who::Stranger,
                 Op::List,
                 u"device_healthcheck",
                 {{u"accountId", Operator::Equal, u"fam"_s}, {u"avatarId", Operator::Equal, u"av1"_s}}},
        RuleCase{"ACopiedAvatarIdReadsNoOtherFamilysHeartbeat", Who::Stranger, Op::Get, u"device_healthcheck/h4"},
        RuleCase{"AStrangerFollowsTheirOwnAvatarOfThatId",
                 Who::Stranger,
                 Op::List,
                 u"device_healthcheck",
                 {{u"accountId", Operator::Equal, u"other"_s}, {u"avatarId", Operator::Equal, u"av1"_s}},
                 {},
                 true},
        RuleCase{"ParentCannotFollowAnotherAvatar",
                 Who::Parent,
                 Op::List,
                 u"device_healthcheck",
                 {{u"avatarId", Operator::Equal, u"av9"_s}}},
        RuleCase{"ParentCannotListEveryHeartbeat", Who::Parent, Op::List, u"device_healthcheck"},
        RuleCase{"ParentReadsTheirHeartbeat", Who::Parent, Op::Get, u"device_healthcheck/h1", {}, {}, true},
        RuleCase{"ParentCannotReadAnotherFamilysHeartbeat", Who::Parent, Op::Get, u"device_healthcheck/h2"},
        RuleCase{"HeartbeatsAreTheFunctionsToWrite",
                 Who::Parent,
                 Op::Create,
                 u"device_healthcheck/h3",
                 {},
                 ValueMap{{u"deviceId"_s, u"dev1"_s}, {u"accountId"_s, u"fam"_s}}},
        // The sign-in hand-off.
        RuleCase{"WhoeverKnowsTheKeyReadsIt", Who::SignedOut, Op::Get, u"authentication/key1", {}, {}, true},
        RuleCase{"TheHandOffsCannotBeListed", Who::SignedOut, Op::List, u"authentication"},
        RuleCase{"NorListedBySignedInUsers", Who::Parent, Op::List, u"authentication"},
        RuleCase{"WhoeverKnowsTheKeyWritesTheToken",
                 Who::SignedOut,
                 Op::Create,
                 u"authentication/key2",
                 {},
                 ValueMap{{u"customToken"_s, u"t"_s}, {u"ttl"_s, platform::Timestamp{1, 0}}},
                 true},
        RuleCase{"TheHandOffHoldsOnlyItsFields",
                 Who::SignedOut,
                 Op::Create,
                 u"authentication/key2",
                 {},
                 ValueMap{{u"customToken"_s, u"t"_s}, {u"payload"_s, u"x"_s}}},
        RuleCase{"TheSignedInDeviceDeletesIt", Who::Parent, Op::Delete, u"authentication/key1", {}, {}, true},
        RuleCase{"StaffListsTheHandOffs", Who::Staff, Op::List, u"authentication", {}, {}, true},
        // Logins waiting for their owner hold password hashes: no client reads or makes one,
        // whichever family or role it has.
        RuleCase{"TheFamilyCannotReadItsPendingLogin", Who::Parent, Op::Get, u"pending_logins/u3"},
        RuleCase{"AStrangerCannotReadAPendingLogin", Who::Stranger, Op::Get, u"pending_logins/u3"},
        RuleCase{"StaffCannotListPendingLogins", Who::Staff, Op::List, u"pending_logins"},
        RuleCase{"AStrangerCannotMakeAPendingLogin",
                 Who::Stranger,
                 Op::Create,
                 u"pending_logins/u3",
                 {},
                 ValueMap{{u"accountId"_s, u"other"_s}, {u"email"_s, u"mine@example.com"_s}}},
        RuleCase{"TheFamilyCannotMakeAPendingLogin",
                 Who::Parent,
                 Op::Update,
                 u"pending_logins/u3",
                 {},
                 ValueMap{{u"accountId"_s, u"fam"_s}, {u"email"_s, u"kid@example.com"_s}}},
        RuleCase{"TheFamilyCannotDropAPendingLogin", Who::Parent, Op::Delete, u"pending_logins/u3"},
        // Push requests.
        RuleCase{"ParentFilesAPushForTheirDevice",
                 Who::Parent,
                 Op::Create,
                 u"notifications/n1",
                 {},
                 ValueMap{{u"deviceId"_s, u"dev1"_s}},
                 true},
        RuleCase{"ParentCannotPushToAnotherDevice",
                 Who::Parent,
                 Op::Create,
                 u"notifications/n1",
                 {},
                 ValueMap{{u"deviceId"_s, u"dev2"_s}}},
        RuleCase{"PushRequestsAreNotListed", Who::Parent, Op::List, u"notifications"},
        // Votes, reports and places.
        RuleCase{"ParentVotes",
                 Who::Parent,
                 Op::Create,
                 u"survey_votes/s1_av1",
                 {},
                 ValueMap{{u"surveyId"_s, u"s1"_s}, {u"avatarId"_s, u"av1"_s}, {u"accountId"_s, u"fam"_s}},
                 true},
        RuleCase{"ParentCannotVoteForAnotherFamily",
                 Who::Parent,
                 Op::Create,
                 u"survey_votes/s1_av1",
                 {},
                 ValueMap{{u"accountId"_s, u"other"_s}}},
        RuleCase{"ParentReadsTheirVote", Who::Parent, Op::Get, u"survey_votes/v1", {}, {}, true},
        RuleCase{"StrangerCannotReadTheVote", Who::Stranger, Op::Get, u"survey_votes/v1"},
        RuleCase{"ParentListsAMembersVotesWithinTheFamily",
                 Who::Parent,
                 Op::List,
                 u"survey_votes",
                 {{u"avatarId", Operator::Equal, u"av1"_s}, {u"accountId", Operator::Equal, u"fam"_s}},
                 {},
                 true},
        RuleCase{"ParentCannotListAMembersVotesAcrossFamilies",
                 Who::Parent,
                 Op::List,
                 u"survey_votes",
                 {{u"avatarId", Operator::Equal, u"av1"_s}}},
        RuleCase{"ParentCannotListAnotherFamilysVotes",
                 Who::Parent,
                 Op::List,
                 u"survey_votes",
                 {{u"avatarId", Operator::Equal, u"av1"_s}, {u"accountId", Operator::Equal, u"other"_s}}},
        RuleCase{"ParentListsTheirReportVotes",
                 Who::Parent,
                 Op::List,
                 u"report_votes",
                 {{u"accountId", Operator::Equal, u"fam"_s}},
                 {},
                 true},
        RuleCase{"ParentCannotListEveryReportVote",
                 Who::Parent,
                 Op::List,
                 u"report_votes",
                 {{u"issueId", Operator::Equal, u"i1"_s}}},
        RuleCase{"StaffReleasesTheVotesOfAnIssue",
                 Who::Staff,
                 Op::Update,
                 u"report_votes/i1_fam",
                 {},
                 ValueMap{{u"released"_s, true}},
                 true},
        RuleCase{"UsersCannotListEveryFamilysIssues", Who::Parent, Op::List, u"report_issue"},
        RuleCase{"ParentListsTheirFamilysIssues",
                 Who::Parent,
                 Op::List,
                 u"report_issue",
                 {{u"accountId", Operator::Equal, u"fam"_s}},
                 {},
                 true},
        RuleCase{"SignedOutCannotReadTheIssues", Who::SignedOut, Op::List, u"report_issue"},
        RuleCase{"ParentReportsAnIssue",
                 Who::Parent,
                 Op::Create,
                 u"report_issue/r1",
                 {},
                 ValueMap{{u"accountId"_s, u"fam"_s}},
                 true},
        RuleCase{"AMovementNamesOnlyTheFamily",
                 Who::Parent,
                 Op::Create,
                 u"accounts/fam/transactions/t2",
                 {},
                 ValueMap{{u"accountId"_s, u"other"_s}}},
        RuleCase{"TheHandOffCarriesOnlyTheWritersFamily",
                 Who::Stranger,
                 Op::Update,
                 u"authentication/key1",
                 {},
                 ValueMap{{u"customToken"_s, u"t"_s}, {u"accountId"_s, u"fam"_s}}},
        RuleCase{"PlacesAreSharedBySignedInUsers",
                 Who::Parent,
                 Op::Create,
                 u"geocoded_locations/p1",
                 {},
                 ValueMap{{u"formattedAddress"_s, u"Main St 1"_s}},
                 true},
        RuleCase{"SignedOutCannotReadPlaces", Who::SignedOut, Op::Get, u"geocoded_locations/p1"},
        // Published content.
        RuleCase{"UsersReadReleaseNotes", Who::Parent, Op::List, u"release_notes", {}, {}, true},
        RuleCase{"SignedOutCannotReadReleaseNotes", Who::SignedOut, Op::List, u"release_notes"},
        RuleCase{"ParentCannotWriteReleaseNotes", Who::Parent, Op::Create, u"release_notes/n1", {}, ValueMap{}},
        RuleCase{"StaffWritesReleaseNotes", Who::Staff, Op::Create, u"release_notes/n1", {}, ValueMap{}, true},
        RuleCase{"UsersReadReleaseNotifications", Who::Parent, Op::Get, u"release_notification/n1", {}, {}, true},
        RuleCase{"UsersReadSurveys", Who::Parent, Op::List, u"surveys", {}, {}, true},
        RuleCase{"ParentCannotWriteSurveys", Who::Parent, Op::Update, u"surveys/s1", {}, ValueMap{}},
        RuleCase{"ChildrenReadTheQuizBank", Who::Parent, Op::List, u"quizzes_questions", {}, {}, true},
        RuleCase{"StaffCuratesTheQuizBank", Who::Staff, Op::Update, u"quizzes_questions/q1", {}, ValueMap{}, true},
        RuleCase{"UsersReadThePublicGallery", Who::Parent, Op::List, u"image_gallery", {}, {}, true},
        RuleCase{"ParentCannotWriteThePublicGallery", Who::Parent, Op::Create, u"image_gallery/p1", {}, ValueMap{}},
        RuleCase{"ChildMarksAPublishedPictureUsed", Who::Child, Op::Update, u"image_gallery/p1", {},
                 galleryPictureUsed(0), true},
        RuleCase{"NobodyMarksAPictureUsedFarFromNow", Who::Parent, Op::Update, u"image_gallery/p1", {},
                 galleryPictureUsed(3600)},
        RuleCase{"MarkingAPictureUsedChangesNothingElse", Who::Parent, Op::Update, u"image_gallery/p1", {},
                 [] {
                     // The lambda is called on the spot to build the row's data in several steps.
                     // It starts from offset 0, which another row expects to be accepted, so the
                     // time cannot be the reason for the refusal.
                     ValueMap used = galleryPictureUsed(0);
                     // Overwrites the stored address of the picture, the single change besides
                     // lastUsedAt. Using a picture may update its time but must not redirect it
                     // elsewhere.
                     used.insert(u"url"_s, u"https://elsewhere.test/x.png"_s);
                     return used;
                 }()},
        RuleCase{"SignedOutCannotMarkAPictureUsed", Who::SignedOut, Op::Update, u"image_gallery/p1", {},
                 galleryPictureUsed(0)},
        RuleCase{"ParentCannotDeleteAPublishedPicture", Who::Parent, Op::Delete, u"image_gallery/p1"},
        RuleCase{"UsersReadTheAndroidCatalogue", Who::Parent, Op::List, u"android_apps", {}, {}, true},
        // The back office's own.
        RuleCase{"ParentCannotReadTheTranslationTable", Who::Parent, Op::List, u"localisations_de"},
        RuleCase{"StaffEditsTheTranslationTable",
                 Who::Staff,
                 Op::Update,
                 u"localisations_de/global_ok",
                 {},
                 ValueMap{},
                 true},
        RuleCase{"StaffReadsTheAccountReports", Who::Staff, Op::List, u"account_reports", {}, {}, true},
        RuleCase{"AccountReportsAreTheBackEndsToWrite", Who::Staff, Op::Create, u"account_reports/r1", {}, ValueMap{}},
        RuleCase{"ParentCannotReadTheUiTests", Who::Parent, Op::List, u"web_automation"},
        RuleCase{"ParentCannotReadTheMobileUiTests", Who::Parent, Op::List, u"mobile_automation"},
        RuleCase{"ParentCannotWriteTheUiTests", Who::Parent, Op::Create, u"web_automation/t1", {}, ValueMap{}},
        RuleCase{"ParentCannotWriteTheMobileUiTests", Who::Parent, Op::Update, u"mobile_automation/t1", {}, ValueMap{}},
        RuleCase{"StaffReadsTheUiTests", Who::Staff, Op::List, u"web_automation", {}, {}, true},
        RuleCase{"StaffEditsTheUiTests", Who::Staff, Op::Update, u"web_automation/t1", {}, ValueMap{}, true},
        RuleCase{"StaffWritesTheUiTests", Who::Staff, Op::Create, u"mobile_automation/t1", {}, ValueMap{}, true},
        // Everything else.
        RuleCase{"AnUnknownCollectionIsRefused", Who::Parent, Op::Get, u"secrets/s1"},
        RuleCase{"StaffReadsEverything", Who::Staff, Op::Get, u"secrets/s1", {}, {}, true},
        RuleCase{"StaffCannotWriteAnUnknownCollection", Who::Staff, Op::Create, u"secrets/s1", {}, ValueMap{}}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

// Who may set which field: members, managers (the parent "u1"), and the back end alone.
INSTANTIATE_TEST_SUITE_P(
    FieldTable, AccessRulesTable,
    ::testing::Values(
        RuleCase{"ChildCannotRaiseTheirBalance",
                 Who::Child,
                 Op::Update,
                 u"accounts/fam/avatars/av1",
                 {},
                 withField(kAnn, u"pointsObj"_s, withField(kAnnBalance, u"tokens"_s, 400))},
        RuleCase{"ManagerCannotRaiseABalanceEither",
                 Who::Parent,
                 Op::Update,
                 u"accounts/fam/avatars/av1",
                 {},
                 withField(kAnn, u"pointsObj"_s, withField(kAnnBalance, u"tokens"_s, 400))},
        RuleCase{
            "ChildRenamesThemselfKeepingTheBalance",
            Who::Child,
            Op::Update,
            u"accounts/fam/avatars/av1",
            {},
            withField(withField(kAnn, u"name"_s, u"Annie"_s), u"pointsObj"_s, withField(kAnnBalance, u"tokens"_s, 4.0)),
            true},
        RuleCase{"ANewChildStartsAtZero",
                 Who::Parent,
                 Op::Create,
                 u"accounts/fam/avatars/av2",
                 {},
                 withField(kAnn, u"pointsObj"_s, withField(kAnnBalance, u"tokens"_s, 0)),
                 true},
        RuleCase{"ANewChildCannotStartRich", Who::Parent, Op::Create, u"accounts/fam/avatars/av2", {}, kAnn},
        RuleCase{"ChildCannotLengthenTheirAllowance",
                 Who::Child,
                 Op::Update,
                 u"accounts/fam/avatars/av1",
                 {},
                 withField(kAnn, u"allowances"_s, ValueMap{{u"mon"_s, 86400}})},
        RuleCase{"ManagerSetsTheAllowance",
                 Who::Parent,
                 Op::Update,
                 u"accounts/fam/avatars/av1",
                 {},
                 withField(kAnn, u"allowances"_s, ValueMap{{u"mon"_s, 7200}}),
                 true},
        RuleCase{"ChildCannotBecomeAManager",
                 Who::Child,
                 Op::Update,
                 u"accounts/fam",
                 {},
                 ValueMap{{u"accountManagers"_s, ValueList{Value(u"u1"_s), Value(u"u5"_s)}}}},
        RuleCase{"ManagerAddsAManager",
                 Who::Parent,
                 Op::Update,
                 u"accounts/fam",
                 {},
                 ValueMap{{u"accountManagers"_s, ValueList{Value(u"u1"_s), Value(u"u5"_s)}}},
                 true},
        RuleCase{"ManagerCannotTurnOnFeatures",
                 Who::Parent,
                 Op::Update,
                 u"accounts/fam",
                 {},
                 withField(storedAccount(), u"featuresEnabled"_s, ValueList{Value(u"quizzes"_s)})},
        RuleCase{"ManagerCannotVerifyTheFamily",
                 Who::Parent,
                 Op::Update,
                 u"accounts/fam",
                 {},
                 withField(storedAccount(), u"verified"_s, true)},
        RuleCase{"ManagerCannotLiftASuspension",
                 Who::Parent,
                 Op::Update,
                 u"accounts/fam",
                 {},
                 withField(storedAccount(), u"softDeletedAt"_s, Value(platform::Timestamp{5, 0}))},
        RuleCase{"StaffLiftASuspension",
                 Who::Staff,
                 Op::Update,
                 u"accounts/fam",
                 {},
                 withField(storedAccount(), u"suspendedAt"_s, Value()),
                 true},
        RuleCase{"MemberCannotMarkASessionPaid",
                 Who::Child,
                 Op::Update,
                 u"accounts/fam/sessions/s0",
                 {},
                 ValueMap{{u"paid"_s, true}, {u"finished"_s, true}}},
        RuleCase{"MemberMarksASessionToBeChargedAgain",
                 Who::Child,
                 Op::Update,
                 u"accounts/fam/sessions/s1",
                 {},
                 ValueMap{{u"paid"_s, false}, {u"finished"_s, true}},
                 true},
        RuleCase{"MemberCannotReopenASettledMovement",
                 Who::Parent,
                 Op::Update,
                 u"accounts/fam/transactions/t9",
                 {},
                 withField(kSettledMovement, u"doneAt"_s, Value())},
        RuleCase{"MemberCannotChangeASettledMovement",
                 Who::Parent,
                 Op::Update,
                 u"accounts/fam/transactions/t9",
                 {},
                 withField(kSettledMovement, u"description"_s, u"more"_s)},
        RuleCase{"MemberCannotWriteAMovementAsSettled",
                 Who::Parent,
                 Op::Create,
                 u"accounts/fam/transactions/t2",
                 {},
                 kSettledMovement},
        RuleCase{"NobodyDeletesASettledMovement", Who::Parent, Op::Delete, u"accounts/fam/transactions/t9"},
        RuleCase{"ChildCannotWriteAModeRule",
                 Who::Child,
                 Op::Create,
                 u"accounts/fam/mode_rule/r2",
                 {},
                 ValueMap{{u"name"_s, u"Free"_s}}},
        RuleCase{"ChildCannotDeleteAModeRule", Who::Child, Op::Delete, u"accounts/fam/mode_rule/r1"},
        RuleCase{"ManagerWritesAModeRule",
                 Who::Parent,
                 Op::Create,
                 u"accounts/fam/mode_rule/r2",
                 {},
                 ValueMap{{u"name"_s, u"Free"_s}},
                 true},
        RuleCase{"AnApprovalExemptsAChildFromAConsequence",
                 Who::Child,
                 Op::Update,
                 u"accounts/fam/mode_rule/r1",
                 {},
                 ValueMap{{u"name"_s, u"School"_s},
                          {u"excludeCalendars"_s, ValueList{Value(ValueMap{{u"avatarId"_s, u"av1"_s}})}}},
                 true},
        RuleCase{"ChildCannotGiveACommandMarkedDoneWithoutATime",
                 Who::Child,
                 Op::Create,
                 u"accounts/fam/actions/c3",
                 {},
                 withField(kOpenCommand, u"doneAt"_s, false)},
        // A new mode copied from a built-in one keeps its name's key; no one renames the key later.
        RuleCase{"AChildMakesNoMode",
                 Who::Child,
                 Op::Create,
                 u"accounts/fam/profiles/m2",
                 {},
                 ValueMap{{u"localizedName"_s, u"page::key"_s}}},
        RuleCase{"AModeCopiedFromABuiltInOneKeepsItsKey",
                 Who::Parent,
                 Op::Create,
                 u"accounts/fam/profiles/m2",
                 {},
                 ValueMap{{u"localizedName"_s, u"page::key"_s}},
                 true},
        RuleCase{"NoMemberChangesABuiltInModesKey",
                 Who::Parent,
                 Op::Update,
                 u"accounts/fam/profiles/m1",
                 {},
                 ValueMap{{u"name"_s, u""_s}, {u"localizedName"_s, u"page::other"_s}}},
        RuleCase{"AManagerEditsABuiltInMode",
                 Who::Parent,
                 Op::Update,
                 u"accounts/fam/profiles/m1",
                 {},
                 ValueMap{{u"name"_s, u"School"_s}, {u"localizedName"_s, u"page::key"_s}},
                 true},
        RuleCase{"AMissingPlaceIsFilledIn",
                 Who::Stranger,
                 Op::Create,
                 u"geocoded_locations/p9",
                 {},
                 ValueMap{{u"formattedAddress"_s, u"Elm St 2"_s}},
                 true},
        RuleCase{"AKnownPlaceIsNotOverwritten",
                 Who::Stranger,
                 Op::Update,
                 u"geocoded_locations/g1",
                 {},
                 ValueMap{{u"formattedAddress"_s, u"Elsewhere"_s}}},
        RuleCase{"AKnownPlaceIsNotDeleted", Who::Stranger, Op::Delete, u"geocoded_locations/g1"},
        RuleCase{"APlaceHoldsOnlyItsAddress",
                 Who::Stranger,
                 Op::Create,
                 u"geocoded_locations/p9",
                 {},
                 ValueMap{{u"formattedAddress"_s, u"Elm St 2"_s}, {u"accountId"_s, u"fam"_s}}}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

// A refused write names its caller and its rule; the path may hold a key that is a secret.
TEST(AccessRules, ARefusedWriteIsLoggedWithTheCallerAndNeverItsKey) {
    // Static so that the handler below can reach it without a capture: Qt takes a plain function
    // pointer as message handler, and only a lambda that captures nothing converts to one.
    static QStringList logged;
    // The list outlives the test, so if the test is repeated in the same process, the message of
    // the first run would still be there and the count below would be 2.
    logged.clear();
    // Installing a handler returns the one in use before, which is kept for putting back. The new
    // one records messages of any type, so another Qt message sent while it is installed would
    // also change the count.
    const auto previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { logged.append(message); });
    server::AccessRules rules([] { return callerOf(Who::Stranger); });
    // The field "secret" is not among those that the accepted hand-off in the table carries, and a
    // hand-off with a foreign field is expected to be refused. The refusal is what makes the rules
    // write a message.
    const ValueMap data{{u"secret"_s, u"x"_s}};
    // The answer is stored instead of checked right here, so that the old handler can be restored
    // before the first check. The id "key-zz-9" is distinctive, so it can be searched for in the
    // message without matching by chance.
    const bool allowed = rules.allows(AccessRequest{Op::Create, u"authentication/key-zz-9"_s, &data});
    // Has to come before the checks: the ASSERT below leaves the function on failure, and the
    // recording handler would otherwise stay in place and swallow the messages of later tests.
    qInstallMessageHandler(previous);
    EXPECT_FALSE(allowed);
    // Pins down one message for one refusal, and guards logged[0] in the lines that follow, which
    // need at least one entry. That is why this is an ASSERT while the others are EXPECTs.
    ASSERT_EQ(logged.size(), 1);
    // "u2" is the id that callerOf() gives the stranger, so the message has to name the real
    // caller and not just the fact of a refusal.
    EXPECT_TRUE(logged[0].contains(u"user u2"_s)) << logged[0].toStdString();
    // The message is to show the pattern of the matching rule, with {key} as a literal
    // placeholder, in place of the requested path.
    EXPECT_TRUE(logged[0].contains(u"authentication/{key}"_s)) << logged[0].toStdString();
    // In this collection, knowing the id is enough to read the document, so the id must not end up
    // in a log that others may read.
    EXPECT_FALSE(logged[0].contains(u"key-zz-9"_s));
}

// Uses the parent, who belongs to "fam", and paths whose segments do not line up with a document.
// A path that names a document has an even number of segments and none of them is empty; the same
// demand applies to an id that arrives as the value of a filter.
TEST(AccessRules, PathsThatTryToEscapeTheirSegmentAreRefused) {
    server::AccessRules rules([] { return callerOf(Who::Parent); });
    // The first path has an empty segment where the family id belongs. The second has three
    // segments and so names a collection, which a Get cannot read. The third ends in a slash and
    // has an empty last segment; without that slash it is the account that the table lets this
    // caller read.
    for (const QString& path : {u"accounts//sessions/s1"_s, u"devices/dev1/applications"_s, u"accounts/fam/"_s})
        EXPECT_FALSE(rules.allows(AccessRequest{Op::Get, path})) << path.toStdString();
    // A device id that is not one segment names no device.
    CoreQuery query;
    // Set first because the path is handed to makeFilter() and used again for the request below.
    query.collectionPath = u"device_healthcheck"_s;
    // Put after "devices/", the value "dev1/x" would give "devices/dev1/x", three segments that
    // begin with a device of the caller's family. The table accepts the same query for plain
    // "dev1", so the id must be taken as one whole segment and not matched by its beginning.
    query.filters.push_back(
        *platform::firestore::makeFilter(u"deviceId"_s, Operator::Equal, u"dev1/x"_s, query.collectionPath));
    // A List has neither old nor new data, so both pointers are null and the query is what the
    // rules have to judge.
    EXPECT_FALSE(rules.allows(AccessRequest{Op::List, query.collectionPath, nullptr, nullptr, &query}));
}

}  // namespace
