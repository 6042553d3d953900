/*
 * Checks who may read and write the release and translation collections by asking AccessRules
 * directly, with no back end or stored documents. Each row of a table names a caller, an operation
 * and a path; the one test body turns the row into an AccessRequest, fills in the data that
 * operation carries, and compares the verdict with the row's. The document is the same throughout,
 * so verdicts differ only by caller, operation and path.
 */
#include "platform/firestore/core_query.h"
#include "server/rules/access_rules.h"

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;
using platform::firestore::AccessRequest;
using platform::firestore::CoreQuery;
using Op = AccessRequest::Operation;

namespace {

// Release notes and notifications are published to every signed-in family and written
// by staff alone: a parent who could write one could tell every family to fetch a build
// from anywhere.
enum class ReleaseCaller { SignedOut, Parent, Staff };

// Signed out is the absence of a caller, not a caller with empty fields. The parent belongs to one
// family and has the staff flag off; the staff member belongs to none, so what staff may do here
// cannot come from a family.
std::optional<server::Caller> releaseCallerOf(ReleaseCaller who) {
    switch (who) {
    case ReleaseCaller::SignedOut: return std::nullopt;
    case ReleaseCaller::Parent: return server::Caller{u"u1"_s, {u"fam"_s}, false};
    case ReleaseCaller::Staff: return server::Caller{u"s1"_s, {}, true};
    }
    // The switch returns for each enumerator; a value outside them ends up signed out instead of
    // running off the end of the function.
    return std::nullopt;
}

// One row of the table. It holds plain pointers, which stay valid because the rows are built from
// string literals.
struct ReleaseRuleCase {
    const char* name;
    ReleaseCaller who;
    Op op;
    const char16_t* path;  // a document, or for List a collection
    bool allowed;
};

// GoogleTest finds this by argument-dependent lookup and shows the row's name when a case fails,
// instead of the raw bytes of the struct.
void PrintTo(const ReleaseRuleCase& c, std::ostream* os) { *os << c.name; }

// Serves as the old data, the new data and the lookup result alike. It lives at namespace scope,
// so the pointers a request takes to it hold for the whole test.
const ValueMap kStoredRelease{{u"platformId"_s, 1},
                              {u"version"_s, u"1.2.3"_s},
                              {u"build"_s, 7},
                              {u"items"_s, platform::ValueList{Value(u"Faster"_s)}},
                              {u"buildUrl"_s, u"https://builds.test/a"_s}};

class ReleaseRules : public ::testing::TestWithParam<ReleaseRuleCase> {};

TEST_P(ReleaseRules, StaffWriteFamiliesOnlyRead) {
    const ReleaseRuleCase& c = GetParam();
    // The rules get a function to ask for the caller, not a fixed caller; this one gives the row's
    // caller at each call.
    server::AccessRules rules([who = c.who] { return releaseCallerOf(who); });
    // Kept in a named variable because the request stores its address, which must hold until
    // allows returns. It answers any path with the same release, so a refusal cannot be put down
    // to a document that was not found.
    const platform::firestore::DocumentLookup lookup = [](const QString&) -> std::optional<ValueMap> {
        return kStoredRelease;
    };
    const QString path = QString::fromUtf16(c.path);
    AccessRequest request{c.op, path};
    request.lookup = &lookup;
    CoreQuery query;
    // A list is judged with its query, so the collection path goes into both the request and the
    // query; the other operations leave the query unset.
    if (c.op == Op::List) {
        query.collectionPath = path;
        request.query = &query;
    }
    // Old data goes with operations on an existing document, new data with those that write one.
    // An update has both, and here they are equal: it changes no field, so a parent's refusal does
    // not hang on what was changed.
    if (c.op == Op::Get || c.op == Op::Update || c.op == Op::Delete) request.oldData = &kStoredRelease;
    if (c.op == Op::Create || c.op == Op::Update) request.newData = &kStoredRelease;
    EXPECT_EQ(rules.allows(request), c.allowed);
}

// Rows come in pairs where it matters: ParentUpdatesNote and StaffUpdatesNote send the same update
// of release_notes/n1, and only the caller turns false into true. The translation rows vary the
// language suffix, so a rule that named a single language's collection would fail some of them.
INSTANTIATE_TEST_SUITE_P(
    Collections, ReleaseRules,
    ::testing::Values(
        ReleaseRuleCase{"ParentCreatesNote", ReleaseCaller::Parent, Op::Create, u"release_notes/n1", false},
        ReleaseRuleCase{"ParentUpdatesNote", ReleaseCaller::Parent, Op::Update, u"release_notes/n1", false},
        ReleaseRuleCase{"ParentDeletesNote", ReleaseCaller::Parent, Op::Delete, u"release_notes/n1", false},
        ReleaseRuleCase{"ParentCreatesNotification", ReleaseCaller::Parent, Op::Create,
                        u"release_notification/r1", false},
        ReleaseRuleCase{"ParentUpdatesNotification", ReleaseCaller::Parent, Op::Update,
                        u"release_notification/r1", false},
        ReleaseRuleCase{"ParentDeletesNotification", ReleaseCaller::Parent, Op::Delete,
                        u"release_notification/r1", false},
        ReleaseRuleCase{"SignedOutCreatesNote", ReleaseCaller::SignedOut, Op::Create, u"release_notes/n1", false},
        ReleaseRuleCase{"SignedOutListsNotifications", ReleaseCaller::SignedOut, Op::List, u"release_notification",
                        false},
        ReleaseRuleCase{"ParentListsNotes", ReleaseCaller::Parent, Op::List, u"release_notes", true},
        ReleaseRuleCase{"ParentReadsNotification", ReleaseCaller::Parent, Op::Get, u"release_notification/r1", true},
        ReleaseRuleCase{"StaffCreatesNote", ReleaseCaller::Staff, Op::Create, u"release_notes/n1", true},
        ReleaseRuleCase{"StaffUpdatesNote", ReleaseCaller::Staff, Op::Update, u"release_notes/n1", true},
        ReleaseRuleCase{"StaffDeletesNote", ReleaseCaller::Staff, Op::Delete, u"release_notes/n1", true},
        ReleaseRuleCase{"StaffCreatesNotification", ReleaseCaller::Staff, Op::Create, u"release_notification/r1",
                        true},
        ReleaseRuleCase{"StaffUpdatesNotification", ReleaseCaller::Staff, Op::Update, u"release_notification/r1",
                        true},
        ReleaseRuleCase{"StaffDeletesNotification", ReleaseCaller::Staff, Op::Delete, u"release_notification/r1",
                        true},
        // The translation table: what every family reads is worded by staff alone; the
        // families get it through the published exports, never from the collections.
        ReleaseRuleCase{"ParentReadsText", ReleaseCaller::Parent, Op::Get, u"localisations_de/global_status", false},
        ReleaseRuleCase{"ParentListsTexts", ReleaseCaller::Parent, Op::List, u"localisations_en", false},
        ReleaseRuleCase{"ParentCreatesText", ReleaseCaller::Parent, Op::Create, u"localisations_de/global_status",
                        false},
        ReleaseRuleCase{"ParentUpdatesText", ReleaseCaller::Parent, Op::Update, u"localisations_ja/global_status",
                        false},
        ReleaseRuleCase{"ParentDeletesText", ReleaseCaller::Parent, Op::Delete, u"localisations_en/global_status",
                        false},
        ReleaseRuleCase{"SignedOutListsTexts", ReleaseCaller::SignedOut, Op::List, u"localisations_fi", false},
        ReleaseRuleCase{"StaffListsTexts", ReleaseCaller::Staff, Op::List, u"localisations_uk", true},
        ReleaseRuleCase{"StaffReadsText", ReleaseCaller::Staff, Op::Get, u"localisations_de/global_status", true},
        ReleaseRuleCase{"StaffCreatesText", ReleaseCaller::Staff, Op::Create, u"localisations_de/global_status",
                        true},
        ReleaseRuleCase{"StaffUpdatesText", ReleaseCaller::Staff, Op::Update, u"localisations_pt/global_status",
                        true},
        ReleaseRuleCase{"StaffDeletesText", ReleaseCaller::Staff, Op::Delete, u"localisations_en/global_status",
                        true}));

}  // namespace
