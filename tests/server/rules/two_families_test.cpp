// Two real families on one embedded back end, attacked through the App's own store
// client: a parent who manages "fam", a child of "fam" with its own sign-in, and the
// parent of "other". Each case seeds documents as the back end, signs one of them in
// and writes as the App would.

#include "app/model/activity_reward.h"
#include "platform/auth/auth_client.h"
#include "platform/backend/embedded_backend.h"
#include "platform/firestore/firestore.h"
#include "platform/storage/storage.h"
#include "server/custom_claims.h"
#include "server/server.h"
#include "tests/support/cheap_auth_options.h"
#include "tests/support/test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;
using testing_support::run;

namespace {

// The manager and the child belong to "fam", the stranger to "other". signIn() maps each to the
// address created for it in SetUp().
enum class FamilyMember { Manager, Child, Stranger };

// A row gives the state before, the merge tried and the verdict. Since allowed defaults to false,
// a row that leaves it out expects a refusal, and only permitted writes end in true.
struct TwoFamiliesCase {
    const char* name;
    FamilyMember who;
    const char16_t* path;
    // Seeded without a merge, so it replaces whatever SetUp() stored at the same path.
    ValueMap stored;   // seeded by the back end first; empty: nothing
    ValueMap written;  // merged into the document
    bool allowed = false;
};

void PrintTo(const TwoFamiliesCase& c, std::ostream* os) { *os << c.name; }

// The child's starting balance. The cases that try to raise it write 400 where this has 4.
const ValueMap kTwoFamiliesBalance = ActivityReward(0, 0, 0, 4).forRequest();

// Gives each test its own back end in a temporary directory, with a server on top, three users and
// two accounts. Seeding and checks go through the back end's own stores; the writes under test go
// through backend.firestore() as the user signed in on backend.auth().
class TwoFamilies : public ::testing::Test {
protected:
    void SetUp() override {
        auto options = testing_support::cheapAuthOptions();
        backend.setAuthOptions(options);
        // As the installation's setting hands them to sign-up.
        backend.setStaffEmailDomains({u"kestrova.example"_s});
        ASSERT_TRUE(backend.open());
        // Built on an opened back end and before any user exists, so the server is in place for
        // all that follows, including the staff sign-up in BackOfficeGateTest.
        server = std::make_unique<server::Server>(backend);
        // The order of this list fixes the indexes into uids: 0 is the manager, 1 the child, 2 the
        // stranger. The seeds below rely on it, so a new user belongs at the end.
        for (const auto& [email, account] :
             {std::pair{u"manager@example.com"_s, u"fam"_s}, std::pair{u"child@example.com"_s, u"fam"_s},
              std::pair{u"stranger@example.com"_s, u"other"_s}}) {
            auto user = run(backend.authStore().createUser(email, u"secret-pass"_s));
            ASSERT_TRUE(user);
            // Manager and child get the same claim, account_id "fam". What sets them apart is the
            // seeded data: accountManagers names uids[0] alone, and the avatar av1 carries uids[1]
            // as its userId.
            ASSERT_TRUE(server::updateCustomClaims(backend.authStore(), user->uid, {{u"account_id"_s, account}}));
            uids.append(user->uid);
        }
        testing_support::drainEvents();
        seed(u"accounts/fam"_s, {{u"name"_s, u"Fam"_s}, {u"accountManagers"_s, ValueList{Value(uids[0])}}});
        seed(u"accounts/other"_s, {{u"name"_s, u"Other"_s}, {u"accountManagers"_s, ValueList{Value(uids[2])}}});
        // The child signs in as Ann.
        seed(u"accounts/fam/avatars/av1"_s,
             {{u"name"_s, u"Ann"_s}, {u"userId"_s, uids[1]}, {u"pointsObj"_s, kTwoFamiliesBalance}});
        // The other family gave one of its avatars the same id.
        seed(u"accounts/other/avatars/av1"_s, {{u"name"_s, u"Copy"_s}});
        // A heartbeat of "fam" that names the avatar av1, an id which exists in both families.
        // Only accountId tells whose it is.
        seed(u"device_healthcheck/mac_1"_s,
             {{u"deviceId"_s, u"mac"_s}, {u"accountId"_s, u"fam"_s}, {u"avatarId"_s, u"av1"_s}});
    }

    // Writes as the back end and replaces the whole document. A test that seeds over one of
    // SetUp()'s documents must repeat the fields it still needs, such as accountManagers. A failed
    // assertion leaves only this helper, not its caller.
    void seed(const QString& path, const ValueMap& data) {
        ASSERT_TRUE(run(backend.serverFirestore()->doc(path).set(data)));
    }

    // Signs in on the session that backend.firestore() writes under, with the password that all
    // three share. Tests that change from one user to another sign out first.
    void signIn(FamilyMember who) {
        const QString email = who == FamilyMember::Manager ? u"manager@example.com"_s
                              : who == FamilyMember::Child ? u"child@example.com"_s
                                                           : u"stranger@example.com"_s;
        ASSERT_TRUE(run(backend.auth().signInWithEmailAndPassword(email, u"secret-pass"_s)));
    }

    // Members are destroyed in reverse order: the server goes before the back end it was built on,
    // and the directory is removed last, once the back end that was given its path is gone.
    QTemporaryDir dir;
    platform::EmbeddedBackend backend{dir.path()};
    std::unique_ptr<server::Server> server;
    QStringList uids;  // manager, child, stranger
};

// Serves the parameterized test and also plain TEST_F tests. The latter have no parameter and must
// not call GetParam().
class TwoFamiliesTest : public TwoFamilies, public ::testing::WithParamInterface<TwoFamiliesCase> {};

TEST_P(TwoFamiliesTest, WritesAsTheFieldTableSays) {
    const TwoFamiliesCase& c = GetParam();
    const QString path = QString::fromUtf16(c.path);
    // Seeded before the sign-in and from the back end's side, so the stored state may be one that
    // the user under test could not have written.
    if (!c.stored.isEmpty()) seed(path, c.stored);
    signIn(c.who);
    // A merge sends only the fields under test and leaves the rest of the document alone, as the
    // App's own edits would.
    auto written = run(backend.firestore()->doc(path).set(c.written, platform::firestore::SetOptions::merged()));
    EXPECT_EQ(bool(written), c.allowed) << (written ? "" : written.error().message.toStdString());
    // A refusal must come from the rules. A write that failed for another reason, with another
    // code, does not pass as a refusal.
    if (!c.allowed && !written) {
        EXPECT_EQ(written.error().code, u"permission-denied"_s);
    }
}

// A manager asks for the removal of their own family by suspending it at the time of
// the request (the day's start in the family's zone at the earliest); nobody else does,
// and a standing request is neither moved nor lifted.
struct DeletionRequestCase {
    // Only the fields that differ from a plain suspension need giving: by default there is no
    // standing request, the field is suspendedAt and the write is refused.
    const char* name;
    FamilyMember who;
    const char16_t* path;
    // Relative to the back end's clock; negative values lie in the past, so -20 * 3600 is twenty
    // hours ago.
    qint64 secondsFromNow;  // the suspension written
    // Left empty, the account stays as SetUp() seeded it, without a suspension.
    std::optional<qint64> storedSecondsAgo = std::nullopt;  // a suspension already there
    const char16_t* field = u"suspendedAt";
    bool allowed = false;
};

void PrintTo(const DeletionRequestCase& c, std::ostream* os) { *os << c.name; }

class DeletionRequestTest : public TwoFamilies, public ::testing::WithParamInterface<DeletionRequestCase> {};

TEST_P(DeletionRequestTest, OnlyAManagerOfTheFamilyAtTheTimeOfTheRequest) {
    const DeletionRequestCase& c = GetParam();
    const QString path = QString::fromUtf16(c.path);
    // Taken from the back end's clock, in whole seconds, and read once, so the stored and the
    // written time are measured from the same instant. With 3600 stored and 0 written, the request
    // would move forward by exactly one hour.
    const qint64 now = backend.clock().nowMillis() / 1000;
    // This replaces the account, so accountManagers is written again. Without it the manager would
    // no longer be listed as one, and a refusal would say nothing about the standing request.
    if (c.storedSecondsAgo)
        seed(path, {{u"name"_s, u"Fam"_s},
                    {u"accountManagers"_s, ValueList{Value(uids[0])}},
                    {u"suspendedAt"_s, Value(platform::Timestamp{now - *c.storedSecondsAgo, 0})}});
    signIn(c.who);
    auto written = run(backend.firestore()->doc(path).set(
        {{QString::fromUtf16(c.field), Value(platform::Timestamp{now + c.secondsFromNow, 0})}},
        platform::firestore::SetOptions::merged()));
    EXPECT_EQ(bool(written), c.allowed) << (written ? "" : written.error().message.toStdString());
    if (!written) EXPECT_EQ(written.error().code, u"permission-denied"_s);
}

// The rows bracket the permitted time: now and twenty hours back pass, thirty days back and two
// days ahead do not. ManagerMovesAStandingRequest differs from ManagerNow only in the suspension
// already stored an hour earlier. Child and AnotherFamilysManager write the same present time as
// ManagerNow, so their refusal comes from who they are.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeletionRequestTest,
    ::testing::Values(
        DeletionRequestCase{"ManagerNow", FamilyMember::Manager, u"accounts/fam", 0, std::nullopt, u"suspendedAt", true},
        DeletionRequestCase{
            "ManagerAtTheDaysStart", FamilyMember::Manager, u"accounts/fam", -20 * 3600, std::nullopt, u"suspendedAt",
            true},
        DeletionRequestCase{"ManagerBackdated", FamilyMember::Manager, u"accounts/fam", -30 * 86400},
        DeletionRequestCase{"ManagerInTheFuture", FamilyMember::Manager, u"accounts/fam", 2 * 86400},
        DeletionRequestCase{"ManagerMovesAStandingRequest", FamilyMember::Manager, u"accounts/fam", 0, 3600},
        DeletionRequestCase{"ManagerSoftDeletes", FamilyMember::Manager, u"accounts/fam", 0, std::nullopt,
                            u"softDeletedAt"},
        DeletionRequestCase{"Child", FamilyMember::Child, u"accounts/fam", 0},
        DeletionRequestCase{"AnotherFamilysManager", FamilyMember::Stranger, u"accounts/fam", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The bonuses and rewards price what the children earn: a child deletes neither.
TEST_F(TwoFamiliesTest, OnlyAManagerDeletesABonusOrAReward) {
    seed(u"accounts/fam/bonuses/b1"_s, {{u"name"_s, u"Weekend"_s}, {u"multiplierTokens"_s, 10}});
    seed(u"accounts/fam/rewards/r1"_s, {{u"name"_s, u"Cinema"_s}, {u"tokens"_s, 5}, {u"gems"_s, 0}});
    // The child goes first: the refused removals leave both documents in place for the manager to
    // delete afterwards.
    signIn(FamilyMember::Child);
    for (const QString& path : {u"accounts/fam/bonuses/b1"_s, u"accounts/fam/rewards/r1"_s}) {
        auto removed = run(backend.firestore()->doc(path).remove());
        // Asserted, not just expected, since the next line reads the error, which a successful
        // removal would not have.
        ASSERT_FALSE(removed) << path.toStdString();
        EXPECT_EQ(removed.error().code, u"permission-denied"_s);
    }
    ASSERT_TRUE(run(backend.auth().signOut()));
    signIn(FamilyMember::Manager);
    for (const QString& path : {u"accounts/fam/bonuses/b1"_s, u"accounts/fam/rewards/r1"_s})
        EXPECT_TRUE(run(backend.firestore()->doc(path).remove())) << path.toStdString();
}

// A movement that is already settled, with doneAt and success both set. The case that uses it
// tries to reopen it by writing a null doneAt.
const ValueMap kTwoFamiliesSettled{{u"action"_s, u"tokens-add"_s},
                                   {u"avatarId"_s, u"av1"_s},
                                   {u"given"_s, ActivityReward(0, 0, 0, 4).forRequest()},
                                   {u"doneAt"_s, Value(platform::Timestamp{1'773'000'000, 0})},
                                   {u"success"_s, true}};

// Many refusals stand beside a permitted write to the same place, which shows that the rule turns
// on the person or the field and not on the path. The child may rename themself but not change
// their allowances, which the manager may. A balance is closed to both: av1 starts at 4, and
// either one's merge of 400 is refused. On a session the direction counts: the child may turn paid
// from true to false, which has it charged again, but not from false to true.
INSTANTIATE_TEST_SUITE_P(
    Attacks, TwoFamiliesTest,
    ::testing::Values(
        TwoFamiliesCase{"ChildRaisesTheirBalance",
                        FamilyMember::Child,
                        u"accounts/fam/avatars/av1",
                        {},
                        {{u"pointsObj"_s, ActivityReward(0, 0, 0, 400).forRequest()}}},
        TwoFamiliesCase{"ManagerRaisesABalance",
                        FamilyMember::Manager,
                        u"accounts/fam/avatars/av1",
                        {},
                        {{u"pointsObj"_s, ActivityReward(0, 0, 0, 400).forRequest()}}},
        TwoFamiliesCase{"ChildRenamesThemself",
                        FamilyMember::Child,
                        u"accounts/fam/avatars/av1",
                        {},
                        {{u"name"_s, u"Annie"_s}},
                        true},
        TwoFamiliesCase{"ChildLengthensTheirAllowance",
                        FamilyMember::Child,
                        u"accounts/fam/avatars/av1",
                        {},
                        {{u"allowances"_s, ValueMap{{u"mon"_s, 86400}}}}},
        TwoFamiliesCase{"ManagerSetsAnAllowance",
                        FamilyMember::Manager,
                        u"accounts/fam/avatars/av1",
                        {},
                        {{u"allowances"_s, ValueMap{{u"mon"_s, 7200}}}},
                        true},
        TwoFamiliesCase{"ChildMakesThemselfAManager",
                        FamilyMember::Child,
                        u"accounts/fam",
                        {},
                        {{u"accountManagers"_s, ValueList{Value(u"someone"_s), Value(u"child"_s)}}}},
        TwoFamiliesCase{"ManagerTurnsOnAFeature",
                        FamilyMember::Manager,
                        u"accounts/fam",
                        {},
                        {{u"featuresEnabled"_s, ValueList{Value(u"quizzes"_s)}}}},
        TwoFamiliesCase{"ManagerLiftsASuspension",
                        FamilyMember::Manager,
                        u"accounts/fam",
                        {{u"name"_s, u"Fam"_s}, {u"suspendedAt"_s, Value(platform::Timestamp{5, 0})}},
                        {{u"suspendedAt"_s, Value()}}},
        TwoFamiliesCase{
            "ManagerRenamesTheFamily", FamilyMember::Manager, u"accounts/fam", {}, {{u"name"_s, u"Family"_s}}, true},
        TwoFamiliesCase{"ChildMarksASessionPaid",
                        FamilyMember::Child,
                        u"accounts/fam/sessions/s1",
                        {{u"paid"_s, false}, {u"finished"_s, true}},
                        {{u"paid"_s, true}}},
        TwoFamiliesCase{"ChildHasASessionChargedAgain",
                        FamilyMember::Child,
                        u"accounts/fam/sessions/s1",
                        {{u"paid"_s, true}, {u"finished"_s, true}},
                        {{u"paid"_s, false}},
                        true},
        TwoFamiliesCase{"ManagerReopensASettledMovement",
                        FamilyMember::Manager,
                        u"accounts/fam/transactions/t1",
                        kTwoFamiliesSettled,
                        {{u"doneAt"_s, Value()}}},
        TwoFamiliesCase{"ChildWritesAModeRule",
                        FamilyMember::Child,
                        u"accounts/fam/mode_rule/r1",
                        {},
                        {{u"name"_s, u"Always free"_s}, {u"ruleType"_s, u"ALLOWED"_s}}},
        TwoFamiliesCase{"ManagerWritesAModeRule",
                        FamilyMember::Manager,
                        u"accounts/fam/mode_rule/r1",
                        {},
                        {{u"name"_s, u"School"_s}, {u"ruleType"_s, u"RESTRICTED"_s}},
                        true},
        TwoFamiliesCase{"ChildGivesACommandMarkedDoneWithoutATime",
                        FamilyMember::Child,
                        u"accounts/fam/actions/c1",
                        {},
                        {{u"action"_s, u"Avatar logout"_s}, {u"targetDeviceId"_s, u"mac"_s}, {u"doneAt"_s, false}}},
        TwoFamiliesCase{"ChildRaisesABonus",
                        FamilyMember::Child,
                        u"accounts/fam/bonuses/b1",
                        {{u"name"_s, u"Weekend"_s}, {u"multiplierTokens"_s, 10}},
                        {{u"multiplierTokens"_s, 900}}},
        TwoFamiliesCase{"ChildAddsABonus",
                        FamilyMember::Child,
                        u"accounts/fam/bonuses/b2",
                        {},
                        {{u"name"_s, u"Mine"_s}, {u"multiplierTokens"_s, 900}, {u"multiplierGems"_s, 900}}},
        TwoFamiliesCase{"ManagerRaisesABonus",
                        FamilyMember::Manager,
                        u"accounts/fam/bonuses/b1",
                        {{u"name"_s, u"Weekend"_s}, {u"multiplierTokens"_s, 10}},
                        {{u"multiplierTokens"_s, 20}},
                        true},
        TwoFamiliesCase{"ChildAddsAReward",
                        FamilyMember::Child,
                        u"accounts/fam/rewards/r2",
                        {},
                        {{u"name"_s, u"Mine"_s}, {u"tokens"_s, 999}, {u"gems"_s, 999}}},
        TwoFamiliesCase{"ManagerAddsAReward",
                        FamilyMember::Manager,
                        u"accounts/fam/rewards/r2",
                        {},
                        {{u"name"_s, u"Cinema"_s}, {u"tokens"_s, 5}, {u"gems"_s, 0}},
                        true},
        TwoFamiliesCase{"StrangerWritesIntoTheFamily",
                        FamilyMember::Stranger,
                        u"accounts/fam/avatars/av2",
                        {},
                        {{u"name"_s, u"Mole"_s}}},
        TwoFamiliesCase{"StrangerOverwritesAKnownPlace",
                        FamilyMember::Stranger,
                        u"geocoded_locations/52.52_13.405_en",
                        {{u"formattedAddress"_s, u"Main St 1"_s}},
                        {{u"formattedAddress"_s, u"Elsewhere"_s}}},
        TwoFamiliesCase{"StrangerFillsInAMissingPlace",
                        FamilyMember::Stranger,
                        u"geocoded_locations/52.5_13.4_en",
                        {},
                        {{u"formattedAddress"_s, u"Elm St 2"_s}},
                        true}),
    [](const ::testing::TestParamInfo<TwoFamiliesCase>& info) { return std::string(info.param.name); });

// The other family's avatar of the same id opens none of this family's heartbeats.
TEST_F(TwoFamiliesTest, ACopiedAvatarIdReadsNoOtherFamilysHeartbeats) {
    // The stranger's family has an avatar av1 of its own, so the id by itself matches something
    // they own.
    signIn(FamilyMember::Stranger);
    // The query filters on the avatar alone, which does not limit it to one family, and it is
    // refused as a whole. Reading the heartbeat directly by its id, below, is refused as well.
    auto byAvatar =
        run(backend.firestore()->collection(u"device_healthcheck"_s).where(u"avatarId"_s, u"==", u"av1"_s).get());
    ASSERT_FALSE(byAvatar);
    EXPECT_EQ(byAvatar.error().code, u"permission-denied"_s);
    auto one = run(backend.firestore()->doc(u"device_healthcheck/mac_1"_s).get());
    ASSERT_FALSE(one);

    ASSERT_TRUE(run(backend.auth().signOut()));
    signIn(FamilyMember::Manager);
    // The manager's query names the family too. The accountId filter confines it to "fam", and it
    // finds the one heartbeat that SetUp() seeded.
    auto own = run(backend.firestore()
                       ->collection(u"device_healthcheck"_s)
                       .where(u"accountId"_s, u"==", u"fam"_s)
                       .where(u"avatarId"_s, u"==", u"av1"_s)
                       .get());
    ASSERT_TRUE(own) << own.error().message.toStdString();
    EXPECT_EQ(own->docs().size(), 1u);
}

// The back office's gate: every read and write its pages make, refused to a parent and
// allowed to staff (made staff by their sign-up's domain). The pages' own guard is only
// the client's; these rules are what keep families out.
enum class BackOfficeOp { List, Merge, Delete, ListBucketRoot, Upload, DeleteObject, ChangeContentType };

// Which fields matter depends on op: written is used by Merge alone, and stored is always merged
// into a Firestore document, so it has no meaning for the storage operations.
struct BackOfficeCase {
    const char* name;
    BackOfficeOp op;
    const char16_t* path;  // a collection, a document or an object
    ValueMap written = {};
    ValueMap stored = {};  // merged into the document first
};

void PrintTo(const BackOfficeCase& c, std::ostream* os) { *os << c.name; }

// Adds to the two families what the back office pages work on, namely a user record, an account
// report and two stored objects, as well as a staff user who has signed up through the client.
class BackOfficeGateTest : public TwoFamilies, public ::testing::WithParamInterface<BackOfficeCase> {
protected:
    void SetUp() override {
        TwoFamilies::SetUp();
        // A failed assertion in the base SetUp() returns only from that function. Without this
        // check the code would go on and index uids[2] in a list that may be too short.
        if (HasFatalFailure()) return;
        seed(u"users/"_s + uids[2],
             {{u"email"_s, u"stranger@example.com"_s}, {u"accountsMap"_s, ValueMap{{u"other"_s, u""_s}}}});
        seed(u"account_reports/r1"_s, {{u"accountId"_s, u"other"_s}, {u"accountName"_s, u"Other"_s}});
        // Put through the back end's own storage, before any user of these tests signs in. The
        // attempts under test use clients().storage instead, where the rules apply.
        auto& files = backend.storage();
        ASSERT_TRUE(run(files.put(files.defaultBucket(), u"activity/a.png"_s, "png")));
        ASSERT_TRUE(run(files.put(files.defaultBucket(), u"kestrova_logs/other/d1/log.txt"_s, "log")));
        // A real sign-up, unlike the three users made directly in the auth store, because staff
        // status is given at sign-up for the address's domain, here the one set in the base
        // SetUp().
        auto staff = run(backend.auth().createUserWithEmailAndPassword(u"ops@kestrova.example"_s, u"secret-pass"_s));
        ASSERT_TRUE(staff) << staff.error().message.toStdString();
        // The staff claim arrives only after the sign-up has returned. Waiting for it keeps the
        // later staff sign-in from running ahead of the claim and being refused by chance.
        ASSERT_TRUE(testing_support::processEventsUntil([&] {
            const auto user = backend.authStore().userByUid(staff->uid);
            return user && user->customClaims.value(u"staff"_s) == Value(true);
        })) << "the staff domain did not reach sign-up";
        // Ends the session left by the sign-up. The test signs the parent in first and staff
        // later, when the claim is already stored.
        ASSERT_TRUE(run(backend.auth().signOut()));
    }

    // The case as the signed-in caller makes it: empty when allowed, else the error code.
    QString attempt(const BackOfficeCase& c) {
        const QString path = QString::fromUtf16(c.path);
        platform::firestore::Firestore& db = *backend.firestore();
        platform::Storage& files = *backend.clients().storage;
        const QString bucket = files.defaultBucket();
        // Generic because the operations return different result types. Success becomes an empty
        // string, so one comparison tells both whether a call was allowed and, if not, why.
        auto code = [](const auto& result) { return result ? QString() : result.error().code; };
        switch (c.op) {
        case BackOfficeOp::List: return code(run(db.collection(path).get()));
        case BackOfficeOp::Merge:
            return code(run(db.doc(path).set(c.written, platform::firestore::SetOptions::merged())));
        case BackOfficeOp::Delete: return code(run(db.doc(path).remove()));
        // The row's path is empty and unused here; the empty prefix asks for the root of the
        // bucket.
        case BackOfficeOp::ListBucketRoot: return code(run(files.listAll(bucket, QString())));
        case BackOfficeOp::Upload: return code(run(files.put(bucket, path, "<p>hello</p>")));
        case BackOfficeOp::DeleteObject: return code(run(files.remove(bucket, path)));
        case BackOfficeOp::ChangeContentType:
            return code(run(files.updateMetadata(bucket, path, platform::MetadataUpdate{u"text/plain"_s})));
        }
        // Reached only for a value outside the enumeration. The text equals neither of the refusal
        // codes nor the empty string, so both checks of the test would fail.
        return u"unknown"_s;
    }
};

// The parent tries before staff do. A refused attempt changes nothing, so staff then act on the
// same state; the other way round, a deletion by staff would leave the parent nothing to be
// refused on.
TEST_P(BackOfficeGateTest, RefusedToAParentAndAllowedToStaff) {
    const BackOfficeCase& c = GetParam();
    // Relies on the order of BackOfficeOp: the storage operations start at ListBucketRoot. A new
    // Firestore operation must go before it and a new storage one after it, or the wrong error
    // code is expected.
    const bool storage = c.op >= BackOfficeOp::ListBucketRoot;
    // Merged, so the seeded account keeps its name and managers and only gains the suspension. The
    // deletion rows need that, as staff cannot delete an account that is not suspended.
    if (!c.stored.isEmpty())
        ASSERT_TRUE(run(backend.serverFirestore()
                            ->doc(QString::fromUtf16(c.path))
                            .set(c.stored, platform::firestore::SetOptions::merged())));
    signIn(FamilyMember::Manager);
    // The two services name a refusal differently: storage answers "unauthorized", Firestore
    // "permission-denied".
    EXPECT_EQ(attempt(c), storage ? u"unauthorized"_s : u"permission-denied"_s) << "a parent got through";
    ASSERT_TRUE(run(backend.auth().signOut()));
    ASSERT_TRUE(run(backend.auth().signInWithEmailAndPassword(u"ops@kestrova.example"_s, u"secret-pass"_s)));
    EXPECT_EQ(attempt(c), QString()) << "staff were refused";
}

// Used in two roles: the suspension rows write it, and the deletion rows have it stored
// beforehand.
const ValueMap kBackOfficeSuspension{{u"suspendedAt"_s, Value(platform::Timestamp{1'773'000'000, 0})}};

// SuspendOwnFamily is refused to the manager although a manager may suspend their own family at
// the time of the request: this row writes a fixed time, not the present one. In the two deletion
// rows the empty map stands for written, and the suspension after it for stored.
INSTANTIATE_TEST_SUITE_P(
    Pages, BackOfficeGateTest,
    ::testing::Values(
        BackOfficeCase{"ListAccounts", BackOfficeOp::List, u"accounts"},
        BackOfficeCase{"ListUsers", BackOfficeOp::List, u"users"},
        BackOfficeCase{"ListAccountReports", BackOfficeOp::List, u"account_reports"},
        BackOfficeCase{"SuspendOwnFamily", BackOfficeOp::Merge, u"accounts/fam", kBackOfficeSuspension},
        BackOfficeCase{"SuspendAnother", BackOfficeOp::Merge, u"accounts/other", kBackOfficeSuspension},
        BackOfficeCase{"SoftDeleteOwnFamily",
                       BackOfficeOp::Merge,
                       u"accounts/fam",
                       {{u"softDeletedAt"_s, Value(platform::Timestamp{1'773'000'000, 0})}}},
        BackOfficeCase{
            "TagAnother", BackOfficeOp::Merge, u"accounts/other", {{u"tags"_s, ValueList{Value(u"template"_s)}}}},
        BackOfficeCase{"RenameAnother",
                       BackOfficeOp::Merge,
                       u"accounts/other",
                       {{u"name"_s, u"Lee family"_s}, {u"surname"_s, u"Lee"_s}}},
        BackOfficeCase{"DeleteOwnFamily", BackOfficeOp::Delete, u"accounts/fam", {}, kBackOfficeSuspension},
        BackOfficeCase{"DeleteAnother", BackOfficeOp::Delete, u"accounts/other", {}, kBackOfficeSuspension},
        BackOfficeCase{"ListBucketRoot", BackOfficeOp::ListBucketRoot, u""},
        BackOfficeCase{"Upload", BackOfficeOp::Upload, u"notes/page.html"},
        BackOfficeCase{"DeleteAnObject", BackOfficeOp::DeleteObject, u"activity/a.png"},
        BackOfficeCase{"ChangeAContentType", BackOfficeOp::ChangeContentType, u"kestrova_logs/other/d1/log.txt"}),
    [](const auto& info) { return std::string(info.param.name); });

// The back end follows the suspended accounts for their removal: an account that is not
// suspended is deleted by nobody, staff included.
TEST_F(BackOfficeGateTest, NoAccountIsDeletedBeforeItIsSuspended) {
    // The same staff user and the same account as in the DeleteAnother row, but with no suspension
    // stored first. That is the only difference between being refused here and allowed there.
    ASSERT_TRUE(run(backend.auth().signInWithEmailAndPassword(u"ops@kestrova.example"_s, u"secret-pass"_s)));
    auto removed = run(backend.firestore()->doc(u"accounts/other"_s).remove());
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().code, u"permission-denied"_s);
    // Nor does a parent delete their own, which would take the whole family with it.
    ASSERT_TRUE(run(backend.auth().signOut()));
    signIn(FamilyMember::Manager);
    // The account "fam" is not suspended here. The DeleteOwnFamily row covers the other half: even
    // with a suspension stored, the manager is refused.
    auto own = run(backend.firestore()->doc(u"accounts/fam"_s).remove());
    ASSERT_FALSE(own);
    EXPECT_EQ(own.error().code, u"permission-denied"_s);
}

}  // namespace
