/*
 * Pins two kinds of release record and the services that store them. The first half needs no
 * backend: it reads maps into records, writes them back and checks defaults, refused types and
 * platform names. The second half signs in a staff user or a parent and starts a server over the
 * fixture's backend, so a write is judged by its caller. signIn has to come first in those tests,
 * since it creates the user and the server. Staff writes then show up in reads and live streams,
 * while a parent's writes come back as failures and log entries.
 */
#include "app/model/release_note.h"
#include "app/model/release_notification.h"
#include "app/services/release_note_service.h"
#include "app/services/release_notification_service.h"

#include "platform/auth/auth_client.h"
#include "platform/auth/auth_types.h"
#include "server/server.h"
#include "tests/app/services/family_services_fixture.h"

#include <limits>

using namespace Qt::StringLiterals;
using family_testing::FamilyServicesTest;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;
using testing_support::processEventsUntil;
using testing_support::run;

namespace {

// ---- The records -------------------------------------------------------------------------

struct ReleaseNoteReadCase {
    const char* name;
    ValueMap stored;
    bool valid;
    // These defaults equal what a note takes for fields missing from its map, so the "only items"
    // row can leave them out.
    qint64 platformId = 1;
    QString version = {};
    qint64 build = 0;
};

// GoogleTest finds PrintTo by argument-dependent lookup when it prints a parameter. The suite has
// no name generator, so its tests are numbered and the row's name appears through this function.
void PrintTo(const ReleaseNoteReadCase& c, std::ostream* os) { *os << c.name; }

class ReleaseNoteRead : public ::testing::TestWithParam<ReleaseNoteReadCase> {};

TEST_P(ReleaseNoteRead, TakesDefaultsAndRefusesWrongShapes) {
    const ReleaseNoteReadCase& c = GetParam();
    const auto note = ReleaseNote::read(u"n1"_s, c.stored);
    ASSERT_EQ(bool(note), c.valid);
    if (!note) return;
    EXPECT_EQ(note->id, u"n1"_s);
    EXPECT_EQ(note->platformId, c.platformId);
    EXPECT_EQ(note->version, c.version);
    EXPECT_EQ(note->build, c.build);
    EXPECT_EQ(note->preamble, QString());
    EXPECT_EQ(note->postscript, QString());
}

// The empty text in the middle is a legal item and does not make the read fail.
const ValueList kReleaseItems{Value(u"First"_s), Value(u""_s), Value(u"Second"_s)};

// A note cannot do without items. platformId, version and build may be missing, but a platformId
// or build of the wrong type refuses the whole note: the text "2" is not turned into 2, and 1.5 is
// not cut to 1.
INSTANTIATE_TEST_SUITE_P(
    Notes, ReleaseNoteRead,
    ::testing::Values(
        ReleaseNoteReadCase{"only items", {{u"items"_s, kReleaseItems}}, true},
        ReleaseNoteReadCase{"stored",
                            {{u"items"_s, kReleaseItems},
                             {u"platformId"_s, 4},
                             {u"version"_s, u"1.39.1"_s},
                             {u"build"_s, 386}},
                            true, 4, u"1.39.1"_s, 386},
        ReleaseNoteReadCase{"no items", {{u"platformId"_s, 2}}, false},
        ReleaseNoteReadCase{"items not a list", {{u"items"_s, u"First"_s}}, false},
        ReleaseNoteReadCase{"platform as text", {{u"items"_s, kReleaseItems}, {u"platformId"_s, u"2"_s}}, false},
        ReleaseNoteReadCase{"build as a fraction", {{u"items"_s, kReleaseItems}, {u"build"_s, 1.5}}, false}));

// A new note, as the page makes one to add, and the map it writes: the id never goes in.
TEST(ReleaseNoteRecord, NewNoteWritesItsSixFieldsAndReadsBack) {
    ReleaseNote note;
    // A note has no id until it is tied to a document; read gets the id as an argument, apart from
    // the map.
    EXPECT_FALSE(note.id);
    EXPECT_EQ(note.platformId, 1);
    EXPECT_EQ(note.build, 0);
    EXPECT_TRUE(note.items.isEmpty());
    note.id = u"n9"_s;
    note.version = u"2.0.1"_s;
    note.build = 7;
    note.items = {u"First"_s, u""_s, u"Second"_s};
    note.preamble = u"Hello"_s;
    const ValueMap data = note.forRequest();
    EXPECT_EQ(data.keys().size(), 6);
    EXPECT_FALSE(data.contains(u"id"_s));
    EXPECT_EQ(data.value(u"platformId"_s), Value(1));
    const auto back = ReleaseNote::read(u"n9"_s, data);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->items, note.items);
    EXPECT_EQ(back->preamble, u"Hello"_s);
    EXPECT_EQ(note.versionWithBuild(), u"2.0.1 (7)"_s);
}

struct ReleasePlatformNameCase {
    qint64 id;
    QString name;
};

void PrintTo(const ReleasePlatformNameCase& c, std::ostream* os) { *os << c.id; }

class ReleasePlatformName : public ::testing::TestWithParam<ReleasePlatformNameCase> {};

// Both records name the platform from the same table; an id past int never wraps onto a row.
TEST_P(ReleasePlatformName, NamesTheIdOrUnknown) {
    const ReleasePlatformNameCase& c = GetParam();
    ReleaseNote note;
    note.platformId = c.id;
    EXPECT_EQ(note.getPlatformName(), c.name);
    const auto notification = ReleaseNotification::read(u"r1"_s, {{u"platformId"_s, c.id}});
    ASSERT_TRUE(notification);
    EXPECT_EQ(notification->platformName, c.name);
    EXPECT_EQ(notification->getPlatformName(), c.name);
}

// The last row is 2^32 + 2. Cut to 32 bits it would become 2 and be named iOS, so the lookup must
// use the full value. 6 and -1 sit just outside the named ids 0 to 5.
INSTANTIATE_TEST_SUITE_P(
    Ids, ReleasePlatformName,
    ::testing::Values(ReleasePlatformNameCase{0, u"All platforms"_s}, ReleasePlatformNameCase{1, u"Android"_s},
                      ReleasePlatformNameCase{2, u"iOS"_s}, ReleasePlatformNameCase{3, u"Darwin"_s},
                      ReleasePlatformNameCase{4, u"Win32"_s}, ReleasePlatformNameCase{5, u"Kestrova Box"_s},
                      ReleasePlatformNameCase{6, u"Unknown"_s}, ReleasePlatformNameCase{-1, u"Unknown"_s},
                      ReleasePlatformNameCase{(qint64(1) << 32) + 2, u"Unknown"_s}));

// The stored name is not trusted: it follows the id. The groups come back sorted.
TEST(ReleaseNotificationRecord, ReadsNameFromTheIdAndSortsGroups) {
    const auto read = ReleaseNotification::read(
        u"r1"_s, {{u"platformId"_s, 2},
                  {u"platformName"_s, u"Android"_s},
                  {u"releaseGroup"_s, ValueList{Value(u"beta"_s), Value(u"alpha"_s)}},
                  {u"forceUpdateVersion"_s, u"1.0.0"_s}});
    ASSERT_TRUE(read);
    EXPECT_EQ(read->platformName, u"iOS"_s);
    EXPECT_EQ(read->releaseGroup, (QStringList{u"alpha"_s, u"beta"_s}));
    EXPECT_EQ(read->forceUpdateVersion, u"1.0.0"_s);
    EXPECT_EQ(read->build, 0);
    EXPECT_FALSE(read->forceUpdate);
    // A missing forceUpdate falls back to false, but one that holds text refuses the record
    // instead of taking the default.
    EXPECT_FALSE(ReleaseNotification::read(u"r2"_s, {{u"forceUpdate"_s, u"yes"_s}}));
}

TEST(ReleaseNotificationRecord, CopyWithKeepsTheIdAndWritesTenFields) {
    ReleaseNotification original;
    original.id = u"r1"_s;
    original.buildVersion = u"1.2.3"_s;
    // Designated initializers have to follow the member order of the type copyWith takes. Members
    // left out keep the original's values, so buildVersion carries over and copyWith({}) gives an
    // equal record.
    const ReleaseNotification changed =
        original.copyWith({.build = 42, .forceUpdate = true, .releaseGroup = QStringList{u"beta"_s}});
    EXPECT_EQ(changed.id, u"r1"_s);
    EXPECT_EQ(changed.build, 42);
    EXPECT_TRUE(changed.forceUpdate);
    EXPECT_EQ(changed.buildVersion, u"1.2.3"_s);
    EXPECT_EQ(original.build, 0);
    EXPECT_NE(changed, original);
    EXPECT_EQ(original.copyWith({}), original);
    EXPECT_EQ(changed.versionWithBuild(), u"1.2.3 (42)"_s);
    const ValueMap data = changed.forRequest();
    EXPECT_EQ(data.keys().size(), 10);
    EXPECT_FALSE(data.contains(u"id"_s));
    EXPECT_EQ(data.value(u"releaseGroup"_s), Value(ValueList{Value(u"beta"_s)}));
    // A stored text is shown as it is, never taken for a format place.
    EXPECT_TRUE(original.copyWith({.releaseNotes = u"%1 and %2"_s}).toString().endsWith(u"releaseNotes: %1 and %2}"_s));
}

// ---- The services ------------------------------------------------------------------------

// A signed-in caller over the back end's access rules: staff, or a parent of "fam".
class ReleaseServicesTest : public FamilyServicesTest {
protected:
    // Creates the user, ties the claims to its uid and then starts the server over the same
    // backend. Staff get the staff claim and no account; a parent gets account_id "fam" and no
    // staff claim. A failed assertion leaves just this helper, and the calling test runs on.
    void signIn(bool staff) {
        auto user = run(backend.auth().createUserWithEmailAndPassword(
            staff ? u"staff@service.test"_s : u"parent@family.test"_s, u"secret-pass-1"_s));
        ASSERT_TRUE(user);
        if (staff)
            ASSERT_TRUE(
                backend.authStore().setCustomClaims(user->uid, {{QString::fromUtf16(platform::kStaffClaim), true}}));
        else
            ASSERT_TRUE(backend.authStore().setCustomClaims(user->uid, {{u"account_id"_s, u"fam"_s}}));
        server = std::make_unique<server::Server>(backend);
    }
    void TearDown() override {
        // The server was built over the fixture's backend, so it goes before the base class tears
        // down. If signIn did not get as far as creating it, reset does nothing.
        server.reset();
        FamilyServicesTest::TearDown();
    }
    ReleaseNoteService& notes() { return provider->releaseNoteService(); }
    ReleaseNotificationService& notifications() { return provider->releaseNotificationService(); }
    // Builds the map through ReleaseNote and forRequest, so the tests add the same shape the
    // record itself writes.
    static ValueMap note(qint64 platformId, const QString& version, qint64 build, const QString& item) {
        ReleaseNote n;
        n.platformId = platformId;
        n.version = version;
        n.build = build;
        n.items = {item};
        return n.forRequest();
    }
    // Gives texts such as "2 1.10.0 (9)", so one comparison covers both the order and the content
    // of a list.
    static QStringList versionsOf(const std::vector<ReleaseNote>& list) {
        QStringList seen;
        for (const ReleaseNote& n : list) seen.append(QString::number(n.platformId) + u' ' + n.versionWithBuild());
        return seen;
    }

    std::unique_ptr<server::Server> server;
};

// Versions order as text; builds as numbers; the platform's stream holds only its own.
TEST_F(ReleaseServicesTest, StreamsOrderByPlatformVersionTextThenBuild) {
    signIn(true);
    // Added out of order, so a stream that kept the order of adding would fail. As text "1.10.0"
    // comes before "1.2.0" and "1.9.0", because 1 < 2 < 9 at the third character. Builds 9 and 10
    // would swap if they were compared as text.
    for (const ValueMap& n : {note(2, u"1.9.0"_s, 3, u"a"_s), note(2, u"1.10.0"_s, 10, u"b"_s),
                              note(2, u"1.10.0"_s, 9, u"c"_s), note(2, u"1.2.0"_s, 1, u"d"_s),
                              note(1, u"2.0.0"_s, 1, u"e"_s)})
        ASSERT_TRUE(run(notes().add(n)));
    QStringList all;
    QStringList ios;
    // The handles are declared after the lists they fill, so they are destroyed first and the
    // callbacks do not outlive the lists. An ASSERT inside the lambda ends that one call, not the
    // test.
    auto liveAll = notes().releaseNotesStream([&](const record_query::Records<ReleaseNote>& list) {
        ASSERT_TRUE(list);
        all = versionsOf(*list);
    });
    auto liveIos = notes().releaseNotesByPlatformIdStream(2, [&](const record_query::Records<ReleaseNote>& list) {
        ASSERT_TRUE(list);
        ios = versionsOf(*list);
    });
    // The two listeners report separately, so wait until both have their full set: 5 notes in all,
    // 4 of them for platform 2.
    ASSERT_TRUE(processEventsUntil([&] { return all.size() == 5 && ios.size() == 4; }));
    EXPECT_EQ(all, (QStringList{u"1 2.0.0 (1)"_s, u"2 1.10.0 (9)"_s, u"2 1.10.0 (10)"_s, u"2 1.2.0 (1)"_s,
                                u"2 1.9.0 (3)"_s}));
    EXPECT_EQ(ios, (QStringList{u"2 1.10.0 (9)"_s, u"2 1.10.0 (10)"_s, u"2 1.2.0 (1)"_s, u"2 1.9.0 (3)"_s}));
}

// `get` finds one note by its three fields, gives none for no match, and of two the first.
TEST_F(ReleaseServicesTest, GetFindsTheNoteOfPlatformVersionAndBuild) {
    signIn(true);
    ASSERT_TRUE(run(notes().add(note(3, u"1.2.3"_s, 7, u"Faster"_s))));
    ASSERT_TRUE(run(notes().add(note(3, u"1.2.3"_s, 8, u"Later"_s))));
    const auto found = run(notes().get(3, u"1.2.3"_s, 7));
    ASSERT_TRUE(found);
    ASSERT_TRUE(found->has_value());
    EXPECT_EQ((*found)->items, QStringList{u"Faster"_s});
    // The added map carried no id, so this one was filled in on reading.
    EXPECT_TRUE((*found)->id);
    // No match is a success with an empty optional; an error would make none itself false.
    const auto none = run(notes().get(4, u"1.2.3"_s, 7));
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->has_value());
    // A second note with the same three fields is accepted, so get has to cope with duplicates and
    // still answer with one note.
    ASSERT_TRUE(run(notes().add(note(3, u"1.2.3"_s, 7, u"Twice"_s))));
    const auto twice = run(notes().get(3, u"1.2.3"_s, 7));
    ASSERT_TRUE(twice && twice->has_value());
    // Staff may change and delete what they wrote, and hear that it happened.
    EXPECT_TRUE(run(notes().update(*(*found)->id, {{u"preamble"_s, u"Hi"_s}})));
    EXPECT_EQ(read(u"release_notes/"_s + *(*found)->id)->value(u"preamble"_s), Value(u"Hi"_s));
    EXPECT_TRUE(run(notes().remove(*(*found)->id)));
    EXPECT_FALSE(read(u"release_notes/"_s + *(*found)->id));
}

// A notification reads back with its platform's name and sorted groups, in platform order.
TEST_F(ReleaseServicesTest, NotificationsAreAddedAndListedByPlatform) {
    signIn(true);
    // The higher platform is added first, so the expected order can't come from the order of
    // adding.
    ReleaseNotification later;
    later.platformId = 4;
    later.releaseGroup = {u"beta"_s};
    ReleaseNotification first;
    first.platformId = 2;
    first.buildVersion = u"1.0.0"_s;
    ASSERT_TRUE(run(notifications().add(later)));
    ASSERT_TRUE(run(notifications().add(first)));
    std::vector<ReleaseNotification> seen;
    auto live = notifications().releaseNotificationsStream(
        [&](const std::vector<ReleaseNotification>& list) { seen = list; });
    ASSERT_TRUE(processEventsUntil([&] { return seen.size() == 2; }));
    // Neither record set a platformName; the names follow from the ids 2 and 4.
    EXPECT_EQ(seen[0].platformName, u"iOS"_s);
    EXPECT_EQ(seen[1].platformName, u"Win32"_s);
    EXPECT_EQ(seen[1].releaseGroup, QStringList{u"beta"_s});
    EXPECT_TRUE(run(notifications().update(*seen[0].id, {{u"forceUpdate"_s, true}})));
    // The stream may have replaced seen since the update. Index 1 still holds platform 4, because
    // forceUpdate plays no part in the order.
    EXPECT_TRUE(run(notifications().remove(*seen[1].id)));
    ASSERT_TRUE(processEventsUntil([&] { return seen.size() == 1 && seen[0].forceUpdate; }));
}

// A parent's writes are refused by the back end: the services say so and log it with
// their class and method, and never throw.
TEST_F(ReleaseServicesTest, RefusedWritesAreReportedAndLogged) {
    signIn(false);
    // Staff add maps from this same helper with success, so the caller's claims make the
    // difference here.
    EXPECT_FALSE(run(notes().add(note(1, u"1.0.0"_s, 1, u"x"_s))));
    EXPECT_TRUE(loggedFrom(u"ReleaseNoteService"_s, u"add"_s));
    EXPECT_FALSE(run(notes().update(u"n1"_s, {{u"version"_s, u"9.9.9"_s}})));
    EXPECT_TRUE(loggedFrom(u"ReleaseNoteService"_s, u"update"_s));
    // An id with a slash in it is reported as a failure like the others. The log entry names the
    // method "delete", although it is called remove.
    EXPECT_FALSE(run(notes().remove(u"../accounts"_s)));
    EXPECT_TRUE(loggedFrom(u"ReleaseNoteService"_s, u"delete"_s));
    EXPECT_FALSE(run(notifications().add(ReleaseNotification{})));
    EXPECT_TRUE(loggedFrom(u"ReleaseNotificationService"_s, u"add"_s));
    EXPECT_FALSE(run(notifications().remove(u"r1"_s)));
    EXPECT_TRUE(loggedFrom(u"ReleaseNotificationService"_s, u"delete"_s));
}

}  // namespace
