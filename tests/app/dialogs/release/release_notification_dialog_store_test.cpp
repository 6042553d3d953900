/*
 * Tests the store behind the release notification dialog at three depths. Parameterized cases hand
 * it a list of notes, optionally call one handler, and compare the version and build it ends with.
 * A smaller fixture checks the plain field handlers and counts change signals. The back-end
 * fixture stores notes on a server, lets them reach the store through its subscription and runs
 * the asynchronous save. There the sign-in comes before the store is opened, because reads without
 * a signed-in user are refused.
 */
#include "app/dialogs/release/release_notification_dialog_store.h"

#include "app/services/release_note_service.h"
#include "app/utils/firestore_listener_tracker.h"
#include "platform/auth/auth_client.h"
#include "platform/auth/auth_types.h"
#include "server/server.h"
#include "tests/app/services/family_services_fixture.h"

#include <functional>

using namespace Qt::StringLiterals;
using family_testing::FamilyServicesTest;
using testing_support::processEventsUntil;
using testing_support::run;
using StoreOutcome = ReleaseNotificationDialogStore::SaveOutcome;

namespace {

// Platform 1 is also what a default ReleaseNotification selects: the back-end test below opens
// with one and receives the two notes of platform 1.
ReleaseNote releaseStoreNote(const QString& id, const QString& version, qint64 build) {
    ReleaseNote note;
    note.id = id;
    note.platformId = 1;
    note.version = version;
    note.build = build;
    note.items = {u"Item of "_s + id};
    return note;
}

// Notes as the store delivers them: by version text, then build.
std::vector<ReleaseNote> releaseStoreNotes() {
    // Text order puts 1.10.0 before 1.9.0, because the third characters are compared as '1' and
    // '9'. So the first note, which several cases fall back to, is build 20 of 1.10.0.
    return {releaseStoreNote(u"a"_s, u"1.10.0"_s, 20), releaseStoreNote(u"b"_s, u"1.10.0"_s, 21),
            releaseStoreNote(u"c"_s, u"1.9.0"_s, 9), releaseStoreNote(u"d"_s, u"1.9.0"_s, 11)};
}

struct ReleaseStoreCase {
    const char* name;
    QString version;  // of the notification the dialog opens with
    qint64 build;
    // Runs after the notes are delivered. An empty function means that the row tests the delivery
    // alone; the test checks for it, since calling an empty std::function throws.
    std::function<void(ReleaseNotificationDialogStore&)> act;
    QString expectedVersion;
    qint64 expectedBuild;
};

// googletest finds this by the argument's namespace, so it must stay next to the struct. Without
// it a failing row is printed as raw bytes.
void PrintTo(const ReleaseStoreCase& c, std::ostream* os) { *os << c.name; }

// Uses WithParamInterface and not TestWithParam, because FamilyServicesTest already brings the
// googletest base class and a second one would make it ambiguous.
class ReleaseStoreHandlers : public FamilyServicesTest, public ::testing::WithParamInterface<ReleaseStoreCase> {};

// Each delivery of notes, and each handler, leaves a version and build that a note has.
TEST_P(ReleaseStoreHandlers, KeepAVersionAndBuildThatHaveANote) {
    const ReleaseStoreCase& c = GetParam();
    ReleaseNotification opened;
    opened.buildVersion = c.version;
    opened.build = c.build;
    ReleaseNotificationDialogStore store(provider->releaseNoteService(), opened);
    // The notes are handed over directly, so the selection can be checked without waiting for a
    // subscription.
    store.setListOfReleaseNote(releaseStoreNotes());
    if (c.act) c.act(store);
    EXPECT_EQ(store.releaseNotification().buildVersion, c.expectedVersion);
    EXPECT_EQ(store.releaseNotification().build, c.expectedBuild);
}

// The first four rows call no handler. With 1.8.0 and build 11, a note with build 11 exists, but
// the version is matched first and is not listed, so both values change to 1.10.0 and 20. In the
// last row the old notes no longer apply to the new platform, so the version becomes empty and the
// build 0. The rows are numbered in the test names; their labels, which contain blanks, appear
// only through PrintTo.
INSTANTIATE_TEST_SUITE_P(
    Store, ReleaseStoreHandlers,
    ::testing::Values(
        ReleaseStoreCase{"new notification takes the first note", u""_s, 0, {}, u"1.10.0"_s, 20},
        ReleaseStoreCase{"held version and build stay", u"1.9.0"_s, 11, {}, u"1.9.0"_s, 11},
        ReleaseStoreCase{"gone version takes the first note", u"1.8.0"_s, 11, {}, u"1.10.0"_s, 20},
        // The build 20 has a note, but of 1.10.0: the first build of 1.9.0 is taken.
        ReleaseStoreCase{"build of another version is replaced", u"1.9.0"_s, 20, {}, u"1.9.0"_s, 9},
        ReleaseStoreCase{"changed version takes its first build", u"1.10.0"_s, 21,
                         [](ReleaseNotificationDialogStore& s) { s.onChangedVersion(u"1.9.0"_s); }, u"1.9.0"_s, 9},
        ReleaseStoreCase{"unlisted version is not taken", u"1.10.0"_s, 21,
                         [](ReleaseNotificationDialogStore& s) { s.onChangedVersion(u"7.0.0"_s); }, u"1.10.0"_s, 21},
        ReleaseStoreCase{"changed build", u"1.9.0"_s, 9,
                         [](ReleaseNotificationDialogStore& s) { s.onChangedBuild(u"11"_s); }, u"1.9.0"_s, 11},
        ReleaseStoreCase{"no build leaves it", u"1.9.0"_s, 9,
                         [](ReleaseNotificationDialogStore& s) { s.onChangedBuild(std::nullopt); }, u"1.9.0"_s, 9},
        ReleaseStoreCase{"no platform leaves all", u"1.9.0"_s, 9,
                         [](ReleaseNotificationDialogStore& s) { s.onChangedPlatformId(std::nullopt); }, u"1.9.0"_s,
                         9},
        ReleaseStoreCase{"another platform empties version and build", u"1.9.0"_s, 9,
                         [](ReleaseNotificationDialogStore& s) { s.onChangedPlatformId(u"3"_s); }, u""_s, 0}));

// The box and the two saved fields: force update empties the force version; groups are
// split at commas, untrimmed, and sorted.
class ReleaseStoreFields : public FamilyServicesTest {};

TEST_F(ReleaseStoreFields, SavedFieldsAndForceUpdate) {
    ReleaseNotification opened;
    opened.forceUpdateVersion = u"1.0.0"_s;
    ReleaseNotificationDialogStore store(provider->releaseNoteService(), opened);
    // Four handler calls follow but three signals are expected: the three that change a field use
    // them up, and saving no groups adds none.
    int changes = 0;
    QObject::connect(&store, &ReleaseNotificationDialogStore::releaseNotificationChanged, [&] { ++changes; });
    store.onChangedForceUpdate(false);
    EXPECT_EQ(store.releaseNotification().forceUpdateVersion, QString());
    EXPECT_FALSE(store.releaseNotification().forceUpdate);
    store.onSavedReleaseGroup(u"beta,alpha, gamma"_s);
    // The blank kept in front of gamma sorts before the letters, which is why that group comes
    // first.
    EXPECT_EQ(store.releaseNotification().releaseGroup, (QStringList{u" gamma"_s, u"alpha"_s, u"beta"_s}));
    store.onSavedReleaseGroup(std::nullopt);
    store.onSavedBuildUrl(u"https://builds.test/k.zip"_s);
    EXPECT_EQ(store.releaseNotification().buildUrl, u"https://builds.test/k.zip"_s);
    EXPECT_EQ(changes, 3);
    EXPECT_TRUE(store.toString().contains(u"\nlistOfReleaseNote: []"_s));
}

// The store over the back end and its access rules.
class ReleaseStoreBackend : public FamilyServicesTest {
protected:
    // The claim needs the uid, so the account is created first. A failed ASSERT leaves only this
    // helper, and the test itself goes on.
    void signInStaff() {
        auto user = run(backend.auth().createUserWithEmailAndPassword(u"staff@service.test"_s, u"secret-pass-1"_s));
        ASSERT_TRUE(user);
        ASSERT_TRUE(
            backend.authStore().setCustomClaims(user->uid, {{QString::fromUtf16(platform::kStaffClaim), true}}));
    }
    // Two items are stored so that the test can see how the store joins them into one text. The
    // document id is left to add().
    void storeNote(qint64 platformId, const QString& version, qint64 build, const QString& item) {
        ReleaseNote note;
        note.platformId = platformId;
        note.version = version;
        note.build = build;
        note.items = {item, u"and more"_s};
        ASSERT_TRUE(run(backend.serverFirestore()->collection(u"release_notes"_s).add(note.forRequest())));
    }
    // The server was made over the fixture's back end, so it goes before the base tears down. Left
    // to the destructor, it would outlive that step.
    void TearDown() override {
        server.reset();
        FamilyServicesTest::TearDown();
    }
    std::unique_ptr<server::Server> server;
};

// Opening selects the first note as it arrives; changing platforms keeps one notes
// subscription open; saving links the note of the chosen version and build.
TEST_F(ReleaseStoreBackend, SelectsFollowsOnePlatformAndLinksTheNote) {
    signInStaff();
    server = std::make_unique<server::Server>(backend);
    storeNote(1, u"1.9.0"_s, 9, u"Nine"_s);
    storeNote(1, u"1.10.0"_s, 20, u"Twenty"_s);
    storeNote(2, u"3.0.0"_s, 1, u"Apple"_s);
    // Counted before the store exists, so that listeners opened by the fixture do not disturb the
    // comparisons below.
    const qint64 before = FirestoreListenerTracker::stats().active;
    auto store = std::make_unique<ReleaseNotificationDialogStore>(provider->releaseNoteService(), ReleaseNotification{});
    // Three notes are stored, but only the two of platform 1 may arrive.
    ASSERT_TRUE(processEventsUntil([&] { return store->listOfReleaseNote().size() == 2; }));
    EXPECT_EQ(store->releaseNotification().buildVersion, u"1.10.0"_s);
    EXPECT_EQ(store->releaseNotification().build, 20);
    EXPECT_EQ(store->versions(), (QStringList{u"1.10.0"_s, u"1.9.0"_s}));
    store->onChangedPlatformId(u"2"_s);
    ASSERT_TRUE(processEventsUntil([&] { return store->releaseNotification().buildVersion == u"3.0.0"_s; }));
    // The subscription for platform 1 must have ended when the one for platform 2 began; if it
    // were left open, the count would be two above the start.
    EXPECT_EQ(FirestoreListenerTracker::stats().active, before + 1);
    // The callback stands for the form's own check. Only when it returns true does the save go on
    // to look up the note.
    const StoreOutcome saved = run(store->save([] { return true; }));
    EXPECT_EQ(saved, StoreOutcome::Saved);
    EXPECT_FALSE(store->releaseNotification().releaseNoteId.isEmpty());
    EXPECT_EQ(store->releaseNotification().platformName, u"iOS"_s);
    EXPECT_EQ(store->releaseNotification().releaseNotes, u"Apple\nand more"_s);
    EXPECT_EQ(run(store->save([] { return false; })), StoreOutcome::Invalid);
    // An empty callback counts as a failed check, not as nothing to check.
    EXPECT_EQ(run(store->save({})), StoreOutcome::Invalid);
    store.reset();
    // Destroying the store must end its subscription, which brings the count back to the start.
    EXPECT_EQ(FirestoreListenerTracker::stats().active, before);
}

// A platform without notes: version and build are emptied and saved as they are, and the
// record stays unlinked.
TEST_F(ReleaseStoreBackend, NoNoteLeavesTheRecordUnlinked) {
    signInStaff();
    server = std::make_unique<server::Server>(backend);
    ReleaseNotification opened;
    // No note is stored in this test, so the lookup succeeds and finds nothing. That is a
    // different outcome from a refused lookup and still saves.
    opened.platformId = 5;
    ReleaseNotificationDialogStore store(provider->releaseNoteService(), opened);
    EXPECT_EQ(run(store.save([] { return true; })), StoreOutcome::Saved);
    EXPECT_EQ(store.releaseNotification().releaseNoteId, QString());
    EXPECT_EQ(store.releaseNotification().platformName, QString());
    EXPECT_TRUE(store.listOfReleaseNote().empty());
}

// A lookup the store refuses fails the save, instead of saving the record unlinked.
TEST_F(ReleaseStoreBackend, AFailedLookupFailsTheSave) {
    server = std::make_unique<server::Server>(backend);  // nobody signed in: reads are refused
    ReleaseNotification opened;
    // Set beforehand so that the last checks can tell an untouched record from one whose link was
    // cleared.
    opened.releaseNoteId = u"kept"_s;
    ReleaseNotificationDialogStore store(provider->releaseNoteService(), opened);
    EXPECT_EQ(run(store.save([] { return true; })), StoreOutcome::LookupFailed);
    EXPECT_EQ(store.releaseNotification().releaseNoteId, u"kept"_s);
    // The log entry ties the failure to the service's get, the read that the save depends on.
    EXPECT_TRUE(loggedFrom(u"ReleaseNoteService"_s, u"get"_s));
}

}  // namespace
