/*
 * Tests the overlay that lists one device's sessions by day, against a server and session store
 * set up for each test. A test writes session documents with store(), then open() builds the
 * overlay from the route's own dependencies, with the fixture's streams put in for profiles,
 * devices and manager rights. The expectations read the overlay's groups, title and list model,
 * and a small table of cases clicks a card to see whether its detail opens. Sessions are stored
 * before open(), so the groups it waits for can already hold them.
 */
#include "app/ui/mobile_device/mobile_device_sessions_overlay.h"

#include "app/main/globals_provider.h"
#include "app/root/device_health_routes.h"
#include "app/routing/openers.h"
#include "app/services/global_data_holder.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/table/grouped_list_view.h"
#include "platform/firestore/firestore.h"
#include "server/server.h"
#include "tests/app/support/scoped_texts.h"
#include "tests/support/account_sign_in.h"
#include "tests/support/cheap_auth_options.h"
#include "tests/support/screen_test.h"
#include "tests/support/test_support.h"

#include <QListView>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Timestamp;

namespace {

// The fixture's clock starts at 2024-03-01 12:00 UTC; the app zone is UTC.
QDateTime deviceSessionsAt(int month, int day, int hour, int minute = 0) {
    return QDateTime(QDate(2024, month, day), QTime(hour, minute), QTimeZone::utc());
}

// The end is derived from the length: updatedAt is the start plus online and offline seconds, cut
// to whole seconds. With the defaults a session started at 11:30 ends at 11:40, still before the
// fixture's noon; with 59.9 and 0.5 seconds it ends 60 seconds after its start.
Session deviceSession(const QString& id, const QString& deviceId, const QString& avatarId, const QDateTime& at,
                      double online = 600, double onPoints = 120, double offline = 0) {
    Session s;
    s.id = id;
    s.avatarId = avatarId;
    s.deviceId = deviceId;
    s.profileId = u"school"_s;
    s.userId = u"u1"_s;
    s.createdAt = Timestamp::fromDateTime(at);
    s.updatedAt = Timestamp::fromDateTime(at.addSecs(qint64(online + offline)));
    s.finished = true;
    s.secondsOnline = online;
    s.secondsOffline = offline;
    s.secondsOnPoints = onPoints;
    return s;
}

// The overlay over the real session store of a signed-in family, through the route's
// query by device.
class DeviceSessionsOverlayTest : public testing_support::ScreenTest {
protected:
    // The window has to go first: the overlay listens to the streams declared below, and a
    // destructor's body runs before the members are destroyed.
    ~DeviceSessionsOverlayTest() override { closeWindow(); }

    void SetUp() override {
        // The options are in place before the server is built and the account signs in.
        backend().setAuthOptions(testing_support::cheapAuthOptions());
        ScreenTest::SetUp();
        server_ = std::make_unique<server::Server>(backend());
        const auto uid = testing_support::signInToAccount(backend(), u"ann@family.test"_s, u"fam"_s);
        ASSERT_TRUE(uid);
        ASSERT_TRUE(testing_support::run(
            backend()
                .serverFirestore()
                ->doc(u"accounts/fam"_s)
                .set({{u"accountManagers"_s, platform::Value(platform::ValueList{platform::Value(*uid)})}})));
        container().globalDataHolder().accountId.add(u"fam"_s);
        Profile school;
        school.id = u"school"_s;
        school.name = u"School"_s;
        modes.add(std::vector<Profile>{school});
        Device mac;
        mac.id = u"mac1"_s;
        mac.name = u"Laptop"_s;
        devices.add(std::vector<Device>{mac});
    }

    // Writes all sessions in one batch, so they arrive together. The document id is the session's
    // own id, so two sessions with the same id in one call would leave a single document.
    void store(const std::vector<Session>& sessions) {
        auto firestore = backend().serverFirestore();
        auto batch = firestore->batch();
        for (const Session& s : sessions)
            batch.set(firestore->doc(u"accounts/fam/sessions/"_s + s.id), *s.forRequest());
        ASSERT_TRUE(testing_support::run(batch.commit()));
    }

    // Only modes, devices and the manager flag are replaced; the session query stays the route's
    // own, which is what these tests are after. Returns once the groups have a value and the
    // overlay is initialized, so callers may dereference groups() at once.
    MobileDeviceSessionsOverlay* open(bool manager = true) {
        auto dependencies = DeviceHealthRoutes::deviceSessions(container());
        dependencies.modes = liveSourceOf(modes);
        dependencies.devices = liveSourceOf(devices);
        isManager.add(manager);
        dependencies.facts.isManager = liveSourceOf(isManager);
        auto* overlay = show(new MobileDeviceSessionsOverlay(std::move(dependencies), u"mac1"_s));
        checkModel(overlay->list().list());
        EXPECT_TRUE(waitUntil([overlay] { return overlay->groups().has_value() && overlay->initialized(); }));
        return overlay;
    }

    // Flattens the groups in the order shown, so one comparison covers the order of the days and
    // the order within a day. Needs groups() to have a value, which open() waits for.
    static QStringList shownIds(const MobileDeviceSessionsOverlay& overlay) {
        QStringList ids;
        for (const auto& group : *overlay.groups())
            for (const Session& s : group.sessions) ids.append(s.id);
        return ids;
    }
    // Day headers are rows of the same model, so the first row is not necessarily a session.
    // Returns an invalid index when there is no card, which the caller has to check.
    static QModelIndex firstCard(MobileDeviceSessionsOverlay& overlay) {
        QAbstractItemModel* model = overlay.list().list().model();
        for (int row = 0; row < model->rowCount(); ++row)
            if (!model->index(row, 0).data(GroupedListView::IsHeaderRole).toBool()) return model->index(row, 0);
        return {};
    }

    ValueStreamController<std::vector<Profile>> modes;
    ValueStreamController<std::vector<Device>> devices;
    ValueStreamController<bool> isManager;
    std::unique_ptr<server::Server> server_;
};

TEST_F(DeviceSessionsOverlayTest, TheDevicesSessionsOfEveryMemberByDayNewestFirst) {
    testing_support::ScopedTexts title(u"child_style_sessions"_s, {{u"someone_sessions"_s, u"Sessions of {}"_s}});
    // The last two sessions must be left out: one belongs to another device, the other is a minute
    // older than the start of 23 February, seven days before 1 March in the leap year 2024. The
    // two avatars show that the list is not limited to one member.
    store({deviceSession(u"morning"_s, u"mac1"_s, u"kid"_s, deviceSessionsAt(3, 1, 9)),
           deviceSession(u"noon"_s, u"mac1"_s, u"kid2"_s, deviceSessionsAt(3, 1, 11, 30)),
           deviceSession(u"earlier"_s, u"mac1"_s, u"kid"_s, deviceSessionsAt(2, 27, 18)),
           deviceSession(u"other_device"_s, u"ipad"_s, u"kid"_s, deviceSessionsAt(3, 1, 10)),
           deviceSession(u"too_old"_s, u"mac1"_s, u"kid"_s, deviceSessionsAt(2, 22, 23, 59))});
    auto* overlay = open();
    EXPECT_EQ(shownIds(*overlay), (QStringList{u"noon"_s, u"morning"_s, u"earlier"_s}));
    // Two days remain: 1 March with two sessions in front, then 27 February with one.
    ASSERT_EQ(overlay->groups()->size(), 2u);
    EXPECT_EQ(overlay->groups()->front().sessions.size(), 2u);
    EXPECT_EQ(overlay->title(), u"Sessions of Laptop"_s);
    grab(*overlay, u"device_sessions_overlay_days"_s);
}

// Fractions are cut per session: 30.7 s of tokens count 30, 59.9 + 0.5 s count 60.
TEST_F(DeviceSessionsOverlayTest, DayTotalsCutFractionsPerSession) {
    store({deviceSession(u"s"_s, u"mac1"_s, u"kid"_s, deviceSessionsAt(3, 1, 9), 59.9, 30.7, 0.5)});
    auto* overlay = open();
    ASSERT_EQ(overlay->groups()->size(), 1u);
    // Free time is the cut total less the cut tokens: 59.9 + 0.5 = 60.4 gives 60, and 60 - 30 =
    // 30. Cutting only the difference, 60.4 - 30.7 = 29.7, would give 29.
    EXPECT_EQ(overlay->groups()->front().tokenSeconds, 30);
    EXPECT_EQ(overlay->groups()->front().freeSeconds, 30);
}

TEST_F(DeviceSessionsOverlayTest, ADeviceWithoutSessionsShowsTheEmptyList) {
    // The store is not empty, so an empty list proves that the query filters by device.
    store({deviceSession(u"other_device"_s, u"ipad"_s, u"kid"_s, deviceSessionsAt(3, 1, 10))});
    auto* overlay = open();
    EXPECT_TRUE(overlay->groups()->empty());
}

struct DeviceSessionTapCase {
    const char* name;
    bool manager;
    QStringList opened;
};
void PrintTo(const DeviceSessionTapCase& c, std::ostream* os) { *os << c.name; }
class DeviceSessionTapTable : public DeviceSessionsOverlayTest,
                              public testing::WithParamInterface<DeviceSessionTapCase> {};

TEST_P(DeviceSessionTapTable, OnlyManagersOpenASessionsDetail) {
    const DeviceSessionTapCase& c = GetParam();
    QStringList opened;
    // The opener is shared state, so the test puts a recorder in its place and empties it at the
    // end: the recorder refers to a list that lives only as long as the test body.
    Openers::current().sessionDetail = [&opened](QWidget*, const QString& id) { opened.append(id); };
    store({deviceSession(u"morning"_s, u"mac1"_s, u"kid"_s, deviceSessionsAt(3, 1, 9))});
    auto* overlay = open(c.manager);
    QListView& view = overlay->list().list();
    const QModelIndex card = firstCard(*overlay);
    ASSERT_TRUE(card.isValid());
    // The click goes to the viewport because visualRect() is in viewport coordinates.
    click(*view.viewport(), view.visualRect(card).center());
    EXPECT_EQ(opened, c.opened);
    Openers::current().sessionDetail = {};
}

INSTANTIATE_TEST_SUITE_P(Cases, DeviceSessionTapTable,
                         testing::Values(DeviceSessionTapCase{"manager", true, {u"morning"_s}},
                                         DeviceSessionTapCase{"not_manager", false, {}}),
                         [](const testing::TestParamInfo<DeviceSessionTapCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
