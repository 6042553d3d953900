/*
 * Runs the sessions panel against a real session store: a family account is signed in on a test
 * server, sessions are written to its Firestore collection, and the panel is opened over them. The
 * mode, device and avatar lists, the signed-in member and the manager flag come from streams the
 * test feeds, so they can be set without touching the store. Each test writes its sessions first
 * and opens the panel next, which waits until loading is done. Results are then read from the day
 * groups, from the rows of the list model or from the widgets themselves.
 */
#include "app/ui/mobile_main/dashboard_screen/mobile_avatar_sessions_overlay.h"

#include "app/extensions/int_extensions.h"
#include "app/extensions/string_extensions.h"
#include "app/main/globals_provider.h"
#include "app/root/sessions_overlay_routes.h"
#include "app/routing/openers.h"
#include "app/services/global_data_holder.h"
#include "app/utils/loc_key.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/table/grouped_list_view.h"
#include "app/widget/theme/kit_colors.h"
#include "platform/firestore/firestore.h"
#include "server/server.h"
#include "tests/support/account_sign_in.h"
#include "tests/support/cheap_auth_options.h"
#include "tests/support/screen_test.h"
#include "tests/support/test_support.h"

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Timestamp;

namespace {

// 2024-03-01 (a Friday) 12:00 UTC, the fixture's start; the app zone is UTC.
QDateTime sessionsOverlayAt(int month, int day, int hour, int minute = 0, int second = 0) {
    // The zone is given explicitly, so the machine's local zone has no influence: (3, 1, 9) is 1
    // March 2024, 09:00 UTC.
    return QDateTime(QDate(2024, month, day), QTime(hour, minute, second), QTimeZone::utc());
}

// Goes through milliseconds since the epoch, so the stamp marks the same instant whatever zone the
// QDateTime carries.
Timestamp sessionsOverlayStamp(const QDateTime& at) {
    return Timestamp::fromMillisecondsSinceEpoch(at.toMSecsSinceEpoch());
}

// Builds a finished session whose last update lies `online` seconds after its start. With the
// defaults that is 600 s online, 120 of them on points, which leaves 480 s free. The avatar,
// device and mode ids are the ones SetUp puts into the lists; a test that wants an unknown one
// overrides it with copyWith.
Session overlaySession(const QString& id, const QDateTime& createdAt, double online = 600, double onPoints = 120) {
    Session s;
    s.id = id;
    s.avatarId = u"kid"_s;
    s.deviceId = u"mac1"_s;
    s.profileId = u"school"_s;
    s.userId = u"u1"_s;
    s.createdAt = sessionsOverlayStamp(createdAt);
    s.updatedAt = sessionsOverlayStamp(createdAt.addSecs(qint64(online)));
    s.finished = true;
    s.secondsOnline = online;
    s.secondsOnPoints = onPoints;
    return s;
}

// The panel over the real session store of a signed-in family, with the family's lists
// and the signed-in member given by the test.
class SessionsOverlayTest : public testing_support::ScreenTest {
protected:
    // The panel goes before the feeds it follows and the server.
    ~SessionsOverlayTest() override { closeWindow(); }

    // The order matters: the server exists before the sign-in, and the sign-in yields the uid that
    // the account document needs. A failed ASSERT here makes gtest skip the test body, so no test
    // runs on a half-built account.
    void SetUp() override {
        backend().setAuthOptions(testing_support::cheapAuthOptions());
        ScreenTest::SetUp();
        server_ = std::make_unique<server::Server>(backend());
        const auto uid = testing_support::signInToAccount(backend(), u"ann@family.test"_s, u"fam"_s);
        ASSERT_TRUE(uid);
        // Makes the signed-in user a manager of the account "fam", the same account under which
        // store() writes the sessions.
        ASSERT_TRUE(testing_support::run(
            backend()
                .serverFirestore()
                ->doc(u"accounts/fam"_s)
                .set({{u"accountManagers"_s, platform::Value(platform::ValueList{platform::Value(*uid)})}})));
        // open() builds the panel's dependencies from this container, so the account has to be
        // named here beforehand.
        container().globalDataHolder().accountId.add(u"fam"_s);
        Profile school;
        school.id = u"school"_s;
        school.name = u"School"_s;
        // The only known mode and the only known device. A session with other ids gets
        // placeholders instead of "School" and "Laptop".
        modes.add(std::vector<Profile>{school});
        Device mac;
        mac.id = u"mac1"_s;
        mac.name = u"Laptop"_s;
        devices.add(std::vector<Device>{mac});
        Avatar kid;
        kid.id = u"kid"_s;
        kid.name = u"Tim"_s;
        Avatar mom;
        mom.id = u"mom"_s;
        mom.name = u"Ann"_s;
        // Both the watched child and the parent are in the list, because the title takes the
        // child's name from it.
        avatars.add(std::vector<Avatar>{kid, mom});
    }

    // Writes the sessions in batches of at most 400 and waits for each commit before the next:
    // 1003 sessions go out as 400, 400 and 203. An empty list commits nothing. The ASSERT leaves
    // only this helper, so after a failed commit the calling test is marked as failed but still
    // goes on.
    void store(const std::vector<Session>& sessions) {
        auto firestore = backend().serverFirestore();
        for (std::size_t from = 0; from < sessions.size(); from += 400) {
            auto batch = firestore->batch();
            // The upper bound is the smaller of the list's end and the batch's end, which keeps
            // the last, shorter batch inside the vector.
            for (std::size_t i = from; i < std::min(sessions.size(), from + 400); ++i)
                batch.set(firestore->doc(u"accounts/fam/sessions/"_s + sessions[i].id), *sessions[i].forRequest());
            ASSERT_TRUE(testing_support::run(batch.commit()));
        }
    }

    // Opens the panel on the sessions of `avatarId` as seen by `viewer`. The returned panel has
    // its groups loaded, which shownIds() relies on.
    MobileAvatarSessionsOverlay* open(const QString& avatarId = u"kid"_s, const QString& viewer = u"mom"_s,
                                      bool manager = true) {
        // The route's own dependencies are kept as the base, so the sessions still come from the
        // store; only the fields set below are swapped for the test's streams.
        auto dependencies = SessionsOverlayRoutes::sessionsOverlay(container());
        dependencies.modes = liveSourceOf(modes);
        dependencies.devices = liveSourceOf(devices);
        dependencies.avatars = liveSourceOf(avatars);
        Avatar logged;
        logged.id = viewer;
        // The member and the manager flag are added before the panel is constructed, so it has
        // them from the start.
        loggedAvatar.add(logged);
        dependencies.loggedAvatar = liveSourceOf(loggedAvatar);
        isManager.add(manager);
        dependencies.facts.isManager = liveSourceOf(isManager);
        auto* overlay = show(new MobileAvatarSessionsOverlay(std::move(dependencies), avatarId));
        checkModel(overlay->list().list());
        // The sessions arrive asynchronously, so both conditions are polled. EXPECT is used
        // because an ASSERT cannot return from a function that has a result.
        EXPECT_TRUE(waitUntil([overlay] { return overlay->groups().has_value() && overlay->initialized(); }));
        return overlay;
    }

    // Flattens the day groups in their order, so one comparison checks the order of the days and
    // of the sessions within each day. The groups must have been loaded, as the optional is
    // dereferenced unchecked.
    static QStringList shownIds(const MobileAvatarSessionsOverlay& overlay) {
        QStringList ids;
        for (const auto& group : *overlay.groups())
            for (const Session& s : group.sessions) ids.append(s.id);
        return ids;
    }

    // Reads what the list really offers to its delegate, not the groups behind it. Day headers are
    // rows of the same model and are left out, so position 0 is the first card and not row 0.
    static std::vector<SessionCardData> cards(MobileAvatarSessionsOverlay& overlay) {
        std::vector<SessionCardData> shown;
        QAbstractItemModel* model = overlay.list().list().model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            if (!index.data(GroupedListView::IsHeaderRole).toBool())
                shown.push_back(index.data(GroupedListView::ItemRole).value<SessionCardData>());
        }
        return shown;
    }

    // Skips the day header that comes before the first card. Without any card the result is an
    // invalid index.
    static QModelIndex firstCardIndex(MobileAvatarSessionsOverlay& overlay) {
        QAbstractItemModel* model = overlay.list().list().model();
        for (int row = 0; row < model->rowCount(); ++row)
            if (!model->index(row, 0).data(GroupedListView::IsHeaderRole).toBool()) return model->index(row, 0);
        return {};
    }

    ValueStreamController<std::vector<Profile>> modes;
    ValueStreamController<std::vector<Device>> devices;
    ValueStreamController<std::vector<Avatar>> avatars;
    ValueStreamController<Avatar> loggedAvatar;
    ValueStreamController<bool> isManager;
    // Filled by the replaced openers, in the order in which they are called.
    QStringList opened;
    // Declared last, so it is destroyed before the streams and before the base fixture, whose
    // backend it was built on.
    std::unique_ptr<server::Server> server_;
};

// With the clock at 1 March noon and February 2024 having 29 days, the range starts on 23 February
// at 00:00. The session of 22 February 23:59 misses it by a minute, the one at midnight sharp is
// in, and the one of "kid2" is left out for its avatar. Days without sessions get no group, hence
// two groups.
TEST_F(SessionsOverlayTest, ShowsTodayAndTheSevenDaysBeforeNewestFirstWithDayTotals) {
    store({overlaySession(u"too_old"_s, sessionsOverlayAt(2, 22, 23, 59)),
           overlaySession(u"first_day"_s, sessionsOverlayAt(2, 23, 0, 0)),
           overlaySession(u"morning"_s, sessionsOverlayAt(3, 1, 9), 600, 120),
           overlaySession(u"noon"_s, sessionsOverlayAt(3, 1, 11, 30), 300, 300),
           overlaySession(u"other_child"_s, sessionsOverlayAt(3, 1, 10)).copyWith({.avatarId = u"kid2"_s})});
    auto* overlay = open();
    EXPECT_EQ(shownIds(*overlay), (QStringList{u"noon"_s, u"morning"_s, u"first_day"_s}));
    ASSERT_EQ(overlay->groups()->size(), 2u);
    const auto& today = overlay->groups()->front();
    // Noon brings 300 s on points and morning 120, together 420. Both were online for 900 s, so
    // 480 remain as free time.
    EXPECT_EQ(today.tokenSeconds, 420);
    EXPECT_EQ(today.freeSeconds, 480);
    // The range stays that of the opening, even when the day turns.
    const Timestamp start = *overlay->rangeStart();
    // Moves the clock to 2 March noon, where a newly computed start would be 24 February.
    advanceClock(std::chrono::hours(24));
    EXPECT_EQ(*overlay->rangeStart(), start);
    EXPECT_EQ(start, sessionsOverlayStamp(sessionsOverlayAt(2, 23, 0)));
    grab(*overlay, u"sessions_overlay_days"_s);
}

// More sessions than the panel asks for: the newest are the ones shown, and the day
// totals cover what is shown.
TEST_F(SessionsOverlayTest, ManySessionsShowTheNewestThousand) {
    // The sessions start a minute apart from 24 February 00:00, so the last one begins at 16:42
    // that day. All lie inside the range, and only the limit of 1000 can drop any.
    std::vector<Session> many;
    const QDateTime first = sessionsOverlayAt(2, 24, 0);
    // The ids are padded to four digits, from s0000 to s1002, so the three oldest, s0000 to s0002,
    // are the ones that must be missing.
    for (int i = 0; i < 1003; ++i)
        many.push_back(overlaySession(u"s%1"_s.arg(i, 4, 10, QChar(u'0')), first.addSecs(i * 60), 60, 60));
    store(many);
    auto* overlay = open();
    const QStringList ids = shownIds(*overlay);
    ASSERT_EQ(ids.size(), 1000);
    EXPECT_EQ(ids.front(), u"s1002"_s);
    EXPECT_EQ(ids.back(), u"s0003"_s);
    // Every session has 60 s on points. Counting the three dropped ones as well would give 60180
    // instead of 60000.
    qint64 tokens = 0;
    for (const auto& group : *overlay->groups()) tokens += group.tokenSeconds;
    EXPECT_EQ(tokens, 1000 * 60);
}

// The start times 11:00, 10:00, 08:00 and 07:00 fix the order of the cards: live, quiet, free,
// free_illegal.
TEST_F(SessionsOverlayTest, CardsShowFreeIllegalLiveAndOfflineSessions) {
    Session free = overlaySession(u"free"_s, sessionsOverlayAt(3, 1, 8), 0, 0);
    // A single entry with multiplier 0, valid from the session's start, so no part of it runs
    // under another multiplier.
    HistoricalMultiplier none;
    none.multiplier = 0;
    none.createdAt = free.createdAt;
    free.historicalMultipliers = {none};
    // The copy keeps the zero multiplier and differs in id, start and the illegal flag. Its card
    // still counts as free but shows a dash in place of the free label.
    Session freeIllegal = free.copyWith(
        {.id = u"free_illegal"_s, .createdAt = sessionsOverlayStamp(sessionsOverlayAt(3, 1, 7)), .illegally = true});
    // Last updated at 11:59:30, which is 30 s before the fixture's noon and so still live. The
    // helper makes finished sessions, so the flag has to be taken back.
    Session live =
        overlaySession(u"live"_s, sessionsOverlayAt(3, 1, 11))
            .copyWith({.finished = false, .updatedAt = sessionsOverlayStamp(sessionsOverlayAt(3, 1, 11, 59, 30))});
    // Last updated at 11:58:59, 61 s before noon and thus just past the limit.
    Session quiet =
        overlaySession(u"quiet"_s, sessionsOverlayAt(3, 1, 10))
            .copyWith({.finished = false, .updatedAt = sessionsOverlayStamp(sessionsOverlayAt(3, 1, 11, 58, 59))});
    store({free, freeIllegal, live, quiet});
    auto* overlay = open();
    const auto shown = cards(*overlay);
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].sessionId, u"live"_s);
    EXPECT_EQ(shown[0].status, SessionStatusEnum::LIVE);
    EXPECT_TRUE(shown[0].timeLine.endsWith(SessionStatus::LIVE()));
    EXPECT_EQ(shown[0].timeColour, KitColors::kSessionLive);
    EXPECT_EQ(shown[0].modeText,
              u"School "_s + StringExtensions::inject(locText(u"global"_s, u"on_device"_s), u"Laptop"_s));
    // Not updated for more than 60 s: offline, in orange.
    EXPECT_EQ(shown[1].sessionId, u"quiet"_s);
    EXPECT_EQ(shown[1].status, SessionStatusEnum::LIVE_OFFLINE);
    EXPECT_TRUE(shown[1].timeLine.endsWith(SessionStatus::OFFLINE()));
    EXPECT_EQ(shown[1].timeColour, KitColors::kSessionOffline);
    EXPECT_TRUE(shown[2].free);
    EXPECT_EQ(shown[2].figures, locText(u"child_style_sessions"_s, u"free_session_label"_s));
    EXPECT_TRUE(shown[3].free);
    EXPECT_EQ(shown[3].figures, u"\u2014"_s);
    // A day of free sessions only would total "—"; here the live ones count.
    EXPECT_EQ(IntExtensions::formatSecondsToHm(0), u"\u2014"_s);
    grab(*overlay, u"sessions_overlay_states"_s);
}

// Neither id is in the lists. The mode becomes question marks in the default colour, and the
// device part stays empty, which is why the text ends in a space.
TEST_F(SessionsOverlayTest, UnknownModeAndDeviceShowPlaceholders) {
    store(
        {overlaySession(u"gone"_s, sessionsOverlayAt(3, 1, 9)).copyWith({.deviceId = u"old"_s, .profileId = u"x"_s})});
    auto* overlay = open();
    const auto shown = cards(*overlay);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].modeText, u"????? "_s);
    EXPECT_EQ(shown[0].modeColour, KitColors::kModeDefault);
}

struct SessionsTitleCase {
    const char* name;
    QString avatarId;
    QString viewer;
    QString expected;  // "mine", or the injected name
};
// gtest finds this overload through the type's namespace and prints the case name in failure
// messages instead of raw bytes.
void PrintTo(const SessionsTitleCase& c, std::ostream* os) { *os << c.name; }

class SessionsOverlayTitle : public SessionsOverlayTest, public ::testing::WithParamInterface<SessionsTitleCase> {};

// Compares the panel's own title and the label on screen with the same expected text, so the two
// cannot drift apart.
TEST_P(SessionsOverlayTitle, NamesWhoseSessionsTheyAre) {
    const auto& c = GetParam();
    auto* overlay = open(c.avatarId, c.viewer);
    const QString expected =
        c.expected == u"mine"_s
            ? locText(u"child_style_sessions"_s, u"my_sessions"_s)
            : StringExtensions::inject(locText(u"child_style_sessions"_s, u"someone_sessions"_s), c.expected);
    EXPECT_EQ(overlay->title(), expected);
    EXPECT_EQ(static_cast<QLabel&>(get(u"tid_sessions_overlay_title"_s)).text(), expected);
}

// A viewer looking at their own sessions gets the "my sessions" text, another viewer gets the name
// from the avatar list, and an id missing from that list gives the question marks.
INSTANTIATE_TEST_SUITE_P(Viewers, SessionsOverlayTitle,
                         ::testing::Values(SessionsTitleCase{"own", u"kid"_s, u"kid"_s, u"mine"_s},
                                           SessionsTitleCase{"parent", u"kid"_s, u"mom"_s, u"Tim"_s},
                                           SessionsTitleCase{"unknown", u"nobody"_s, u"mom"_s, u"?????"_s}),
                         [](const auto& info) { return std::string(info.param.name); });

// Takes one card by mouse and by keyboard, then the button for a manual session; the three
// recorded entries show that each input opened exactly one thing.
TEST_F(SessionsOverlayTest, ManagersOpenTheDetailByClickOrEnterAndEscCloses) {
    // The openers are replaced by recorders before the panel opens. The "manual:" prefix tells the
    // two kinds of call apart in the one list.
    Openers::current().sessionDetail = [this](QWidget*, const QString& id) { opened.append(id); };
    Openers::current().addManualSession = [this](QWidget*, const std::optional<QString>& id) {
        opened.append(u"manual:"_s + id.value_or(QString()));
    };
    store({overlaySession(u"one"_s, sessionsOverlayAt(3, 1, 9))});
    auto* overlay = open();
    QListView& view = overlay->list().list();
    const QModelIndex card = firstCardIndex(*overlay);
    ASSERT_TRUE(card.isValid());
    // visualRect() is in viewport coordinates, so the click goes to the viewport and not to the
    // view.
    click(*view.viewport(), view.visualRect(card).center());
    // Return acts on the current row of the view, so the row is set explicitly and does not depend
    // on what the click left behind.
    view.setCurrentIndex(card);
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Return);
    click(get(u"tid_add_manual_session"_s));
    EXPECT_EQ(opened, (QStringList{u"one"_s, u"one"_s, u"manual:kid"_s}));
    // The panel only asks to be closed. The key goes to the list, and keyClick delivers it at
    // once, so the signal must have come by the time the flag is read.
    bool closed = false;
    QObject::connect(overlay, &MobileAvatarSessionsOverlay::closeRequested, [&closed] { closed = true; });
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_TRUE(closed);
}

// The child sees their own card, but without the manager flag neither the click nor Return may
// reach the opener.
TEST_F(SessionsOverlayTest, AChildsTapOpensNothing) {
    Openers::current().sessionDetail = [this](QWidget*, const QString& id) { opened.append(id); };
    store({overlaySession(u"one"_s, sessionsOverlayAt(3, 1, 9))});
    auto* overlay = open(u"kid"_s, u"kid"_s, false);
    QListView& view = overlay->list().list();
    const QModelIndex card = firstCardIndex(*overlay);
    click(*view.viewport(), view.visualRect(card).center());
    view.setCurrentIndex(card);
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_TRUE(opened.isEmpty());
}

// Nothing is stored. open() waits until the groups have a value, so an empty list here means
// loaded without sessions and not still loading.
TEST_F(SessionsOverlayTest, EmptyRangeShowsTheEmptyText) {
    auto* overlay = open();
    EXPECT_TRUE(overlay->groups()->empty());
    EXPECT_TRUE(get(u"tid_no_records_message"_s).isVisible());
}

}  // namespace
