/*
 * Shows the family map, the child's card and the history popup over a real back end and checks
 * their states, markers, texts and openers. Stored breadcrumbs reach the history and the card
 * through the route's own live queries, while avatars and devices are pushed through stream
 * controllers; the family map tests hand over each member's last position themselves. Ages are set
 * relative to the test clock, so advancing it carries a position past the 120-second limit without
 * a new query. Web edition tests look at rendered pictures where the others look at desktop
 * markers.
 */
#include "app/root/location_routes.h"
#include "app/main/globals_provider.h"
#include "app/root/child_page_routes.h"
#include "app/root/home_routes.h"
#include "app/routing/openers.h"
#include "app/services/global_data_holder.h"
#include "app/ui/mobile_main/dashboard_screen/avatar_history_map_view.h"
#include "app/ui/mobile_main/dashboard_screen/avatar_map_view.h"
#include "app/ui/mobile_main/dashboard_screen/avatar_marker_widget.h"
#include "app/ui/mobile_main/dashboard_screen/family_map_view.h"
#include "app/ui/mobile_main/dashboard_screen/location_stays_model.h"
#include "app/ui/mobile_main/dashboard_screen/map_current_marker_widget.h"
#include "app/ui/mobile_main/dashboard_screen/location_tooltip.h"
#include "app/utils/loc_key.h"
#include "app/utils/secure_platform.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/fields/input_dropdown_field.h"
#include "app/widget/overlay/blurred_popup.h"
#include "platform/firestore/firestore.h"
#include "server/server.h"
#include "tests/support/account_sign_in.h"
#include "tests/support/cheap_auth_options.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/screen_test.h"
#include "tests/support/test_support.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QImage>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Timestamp;
using platform::Value;
using platform::ValueMap;

namespace {

constexpr double kRouteMetre = 1.0 / 111'194.93;

// The location screens over a real back end: Ann manages family "fam"; the phones'
// breadcrumbs are written with the back end's own client; members and devices come
// from lists the test holds; the geocoder answers from a table.
class LocationScreens : public testing_support::ScreenTest {
protected:
    // Closes the window in the destructor's body, because the members that its views use, such as
    // the two stream controllers and the server, are destroyed only after the body has run.
    ~LocationScreens() override { closeWindow(); }

    void SetUp() override {
        // Set before the base SetUp, the server and the sign-in, so that all of them run with the
        // cheap options.
        backend().setAuthOptions(testing_support::cheapAuthOptions());
        ScreenTest::SetUp();
        window().resize(1000, 900);
        // Gives the window the layer that the popup tests at the end open their maps in.
        addPopupLayer();
        server_ = std::make_unique<server::Server>(backend());
        const auto uid = testing_support::signInToAccount(backend(), u"ann@family.test"_s, u"fam"_s);
        ASSERT_TRUE(uid);
        store(u"accounts/fam"_s, {{u"accountManagers"_s, Value(platform::ValueList{Value(*uid)})},
                                  {u"name"_s, u"Smiths"_s},
                                  {u"featuresEnabled"_s, Value(platform::ValueList{Value(u"location_tracking"_s)})}});
        // Announced after the account document is stored, so code that reacts to the id finds the
        // managers and the enabled feature in place.
        container().globalDataHolder().accountId.add(u"fam"_s);
        mia.id = u"mia"_s;
        mia.name = u"Mia"_s;
        leo.id = u"leo"_s;
        leo.name = u"Leo"_s;
        // The controllers can be given new lists at any time. Tests do so to change a picture,
        // empty the family or let a child leave while a view is open.
        avatars.add(std::vector<Avatar>{mia, leo});
        phone.id = u"phone"_s;
        phone.name = u"Mia's phone"_s;
        phone.childDevice = true;
        tablet.id = u"tablet"_s;
        tablet.name = u"Tablet"_s;
        tablet.childDevice = true;
        devices.add(std::vector<Device>{phone, tablet});
    }

    void store(const QString& path, const ValueMap& fields) {
        ASSERT_TRUE(testing_support::run(backend().serverFirestore()->doc(path).set(fields)));
    }
    // Negative values lie in the past and positive ones ahead. The base is the test clock, so
    // advanceClock() ages a position that is already stored.
    Timestamp at(qint64 secondsFromNow) const {
        return Timestamp::fromMillisecondsSinceEpoch(now().toMSecsSinceEpoch() + secondsFromNow * 1000);
    }
    // A stay as a phone writes it, `north` metres north of the home position.
    void storeCrumb(const QString& id, const QString& avatar, const QString& device, qint64 startSeconds,
                    qint64 lastSeconds, double north = 0, double east = 0) {
        // A degree of longitude is shorter than one of latitude by cos 52.5°, about 0.609. The
        // factor 1.64, roughly 1 / 0.609, keeps `east` in metres: -2000 puts a stay about 2 km to
        // the west.
        store(u"accounts/fam/avatar_location_breadcrumbs/"_s + id, {{u"avatarId"_s, avatar},
                                                                    {u"deviceId"_s, device},
                                                                    {u"lat"_s, 52.5 + north * kRouteMetre},
                                                                    {u"lon"_s, 13.4 + east * kRouteMetre * 1.64},
                                                                    {u"accuracy"_s, 8.0},
                                                                    {u"startAt"_s, at(startSeconds)},
                                                                    {u"lastRecordedAt"_s, at(lastSeconds)}});
    }

    // Starts from what the route really supplies and replaces the lists, the geocoder and the two
    // openers. The breadcrumb queries stay real unless a test swaps them.
    LocationDependencies dependencies(bool webEdition = false) {
        LocationDependencies d = LocationRoutes::dependencies(container(), webEdition);
        d.avatars = liveSourceOf(avatars);
        d.devices = liveSourceOf(devices);
        d.reverseGeocode = [this](double latitude, double longitude) -> QCoro::Task<std::optional<QString>> {
            ++lookups;
            // Only the home position has an address. The tolerance of 1e-7 degrees is about a
            // centimetre, so it absorbs rounding, while a stay moved by even a few metres gets no
            // address and is shown by its coordinates.
            if (std::abs(latitude - 52.5) < 1e-7 && std::abs(longitude - 13.4) < 1e-7)
                co_return u"Unter den Linden 1"_s;
            co_return std::nullopt;
        };
        // Records the call instead of opening a popup. The suffix tells the two ways in apart, for
        // example "mia expanded" and "mia summary".
        d.openHistory = [this](QWidget*, const QString& avatarId, bool expanded) {
            opened << avatarId + (expanded ? u" expanded"_s : u" summary"_s);
        };
        d.openFullFamilyMap = [this](QWidget*) { opened << u"full"_s; };
        return d;
    }

    // A default argument cannot call the member function dependencies(), so an empty set is the
    // default and its unset `avatars` tells the two cases apart.
    AvatarHistoryMapView* showHistory(bool expanded = false, LocationDependencies d = {}) {
        if (!d.avatars) d = dependencies();
        return show(new AvatarHistoryMapView(std::move(d), u"mia"_s, expanded));
    }

    std::unique_ptr<server::Server> server_;
    Avatar mia;
    Avatar leo;
    Device phone;
    Device tablet;
    ValueStreamController<std::vector<Avatar>> avatars;
    ValueStreamController<std::vector<Device>> devices;
    int lookups = 0;
    QStringList opened;
};

// ---- The history popup ----

TEST_F(LocationScreens, HistoryWaitsThenNamesTheRangeWhenThereIsNoLocation) {
    // This stay ended 13 hours ago, one hour outside the 12-hour window but well inside the
    // 24-hour one.
    storeCrumb(u"old"_s, u"mia"_s, u"phone"_s, -20 * 3600, -13 * 3600);  // before the 12 hours
    auto* view = showHistory();
    EXPECT_EQ(view->range(), LocationRange::HOURS_12);
    ASSERT_TRUE(waitUntil([&] { return view->mapState() == AvatarHistoryMapView::MapState::noLocation; }));
    EXPECT_EQ(get(u"tid_location_unavailable_description"_s).property("text").toString(),
              locText(u"family_map_view"_s, u"location_unavailable_map_description_custom"_s)
                  .replace(u"{}"_s, LocationRanges::title(LocationRange::HOURS_12)));
    EXPECT_FALSE(get(u"tid_history_panel_box"_s).isVisible());
    EXPECT_EQ(find(u"track_selector"_s), nullptr);
    // Over the panel, where a click reaches it: the range can still be widened.
    QWidget& rangeField = get(u"time_range_selector"_s);
    // childAt() gives the topmost widget at that point, so anything covering the selector would be
    // returned in its place. The result may also be a child of the selector, which the next check
    // allows for.
    QWidget* atItsMiddle = window().childAt(rangeField.mapTo(&window(), rangeField.rect().center()));
    EXPECT_TRUE(atItsMiddle == &rangeField || rangeField.isAncestorOf(atItsMiddle));
    // A wider window finds the old stay and returns to the map.
    view->selectRange(LocationRange::HOURS_24);
    ASSERT_TRUE(waitUntil([&] { return view->mapState() == AvatarHistoryMapView::MapState::map; }));
    // One query from opening and one from the change of range. Choosing the same range again below
    // must not start a third.
    EXPECT_EQ(view->queriesStarted(), 2);
    view->selectRange(LocationRange::HOURS_24);
    EXPECT_EQ(view->queriesStarted(), 2);
}

TEST_F(LocationScreens, HistoryTracksKeepTheChosenDeviceUntilTheRangeChanges) {
    // The phone travels; the tablet stays home, 2 km away, over the same minutes.
    for (int i = 0; i < 6; ++i) {
        // Each phone stay lasts 400 seconds, starts ten minutes after the one before and lies 300
        // m further north, so the last is 1,500 m from home. The tablet's stays fall inside the
        // same periods but do not move, which leaves movement to decide which track is the main
        // one.
        storeCrumb(u"p%1"_s.arg(i), u"mia"_s, u"phone"_s, -3600 + i * 600, -3600 + i * 600 + 400, i * 300.0);
        storeCrumb(u"t%1"_s.arg(i), u"mia"_s, u"tablet"_s, -3600 + i * 600 + 10, -3600 + i * 600 + 390, 0, -2000);
    }
    auto* view = showHistory();
    ASSERT_TRUE(waitUntil([&] { return view->deviceGroups() && view->deviceGroups()->size() == 2; }));
    EXPECT_EQ(view->trackLabel(0), u"Main track (Mia's phone)"_s);
    EXPECT_EQ(view->trackLabel(1), u"Track: Tablet"_s);
    auto* combo = find<QComboBox>(u"track_selector"_s);
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->accessibleName(), locText(u"family_map_view"_s, u"track_selector_name"_s));
    EXPECT_EQ(combo->count(), 2);

    view->selectTrack(1);
    EXPECT_EQ(view->selectedGroup()->deviceId, u"tablet"_s);
    // A live update keeps the tablet's track.
    storeCrumb(u"p9"_s, u"mia"_s, u"phone"_s, -60, -30, 2000);
    // Waits for the new crumb p9 at the front of the first group: the groups start with the main
    // track, and crumbs within a group run newest first. Only then has the live update been taken
    // in and the kept selection means something.
    ASSERT_TRUE(waitUntil(
        [&] { return view->selectedGroup() && view->deviceGroups()->front().breadcrumbs.front().id == u"p9"_s; }));
    EXPECT_EQ(view->selectedGroup()->deviceId, u"tablet"_s);
    // A new window opens on the main track.
    view->selectRange(LocationRange::HOURS_6);
    ASSERT_TRUE(waitUntil([&] { return view->selectedGroup().has_value(); }));
    EXPECT_EQ(view->selectedGroup()->deviceId, u"phone"_s);
}

// Rows run from newest to oldest, but the marks count from the oldest: the current place is 0 and
// the oldest stay is 1. With four stays, row 0 is s3 with mark 0, row 1 is s2 with mark 3, and row
// 3 is s0 with mark 1.
TEST_F(LocationScreens, HistoryListsStaysNewestFirstNumberedAsTheMarkers) {
    // Four stays of over two minutes, 500 m apart.
    for (int i = 0; i < 4; ++i)
        storeCrumb(u"s%1"_s.arg(i), u"mia"_s, u"phone"_s, -4000 + i * 1000, -4000 + i * 1000 + 600, i * 500.0);
    auto* view = showHistory(true);
    ASSERT_TRUE(waitUntil([&] { return view->staysModel()->rowCount() == 4; }));
    checkModel(*view->staysList());
    EXPECT_TRUE(view->staysList()->isVisible());
    QStringList marks;
    for (int row = 0; row < 4; ++row)
        marks << view->staysModel()->index(row).data(LocationStaysModel::MarkRole).toString();
    EXPECT_EQ(marks, (QStringList{u"0"_s, u"3"_s, u"2"_s, u"1"_s}));
    // Row 3 is s0 at the home position, the only one with an address. Addresses are looked up
    // asynchronously, hence the wait.
    ASSERT_TRUE(waitUntil([&] {
        return view->staysModel()
            ->index(3)
            .data(Qt::AccessibleTextRole)
            .toString()
            .startsWith(u"stay 1, Unter den Linden 1, Mia's phone, "_s);
    }));
    // The position with four decimals where the geocoder knows nothing.
    EXPECT_TRUE(view->staysModel()->index(2).data().toString().contains(u"52.5045, 13.4000"_s));
    // Markers: the current place under the child's id, the stays under fixed keys.
    QStringList keys;
    for (const auto& [id, marker] : view->desktopMarkers()) keys << id;
    EXPECT_EQ(keys, (QStringList{u"mia"_s, u"stay_1"_s, u"stay_2"_s, u"stay_3"_s}));
    // Each stay ends 400 seconds before the next one starts, so no line joins them.
    EXPECT_EQ(view->desktopPolylines().size(), 0u);  // gaps of over two minutes between the stays
    // With the window 900 high this is 630 - 430 = 200. In a window lower than about 786 the floor
    // of 120 takes over.
    EXPECT_EQ(view->listMaxHeight(), std::max(120, int(window().height() * 0.7) - 430));
    grab(*view, u"location_history_list"_s);
}

TEST_F(LocationScreens, HistoryOfOneStayShowsTheSummaryWithoutHeader) {
    // The stay ended 30 seconds ago, so it counts as current and the address carries the "now"
    // label.
    storeCrumb(u"only"_s, u"mia"_s, u"phone"_s, -600, -30);
    auto* view = showHistory(true);
    ASSERT_TRUE(waitUntil([&] { return view->mapState() == AvatarHistoryMapView::MapState::map; }));
    EXPECT_TRUE(get(u"tid_history_panel_box"_s).isVisible());
    // Asking for the expanded form makes no difference here: with a single stay the expandable
    // header is not built.
    EXPECT_EQ(find(u"tid_history_expandable"_s), nullptr);
    ASSERT_TRUE(waitUntil([&] {
        auto* address = find<QLabel>(u"tid_location_address"_s);
        return address && address->text() == locText(u"family_map_view"_s, u"now_label"_s) + u" Unter den Linden 1"_s;
    }));
}

TEST_F(LocationScreens, HistoryRedrawTurnsTheCurrentPlaceStaleWithoutQueryingAgain) {
    // The older stay is 800 m away and gets a marker of its own. The newer one, last recorded 119
    // seconds ago, is the current place and is one second short of going stale.
    storeCrumb(u"a"_s, u"mia"_s, u"phone"_s, -3000, -2000, 800);
    storeCrumb(u"b"_s, u"mia"_s, u"phone"_s, -600, -119);
    auto* view = showHistory();
    ASSERT_TRUE(waitUntil([&] { return view->desktopMarkers().size() == 2; }));
    EXPECT_EQ(view->desktopMarkers().at(u"mia"_s).width, MapCurrentMarkerWidget::kPinWidth);
    auto* map = view->map();
    ASSERT_TRUE(waitUntil([&] { return map->isReady(); }));
    // The parent's pan stays across redraws: the keys and positions are the same.
    map->moveCamera({52.6, 13.5}, 12);
    // The age goes from 119 to 121 seconds, past the limit of 120, while the stored data stays as
    // it was.
    advanceClock(std::chrono::seconds(2));
    view->refreshMarkers();
    EXPECT_EQ(view->desktopMarkers().at(u"mia"_s).width, MapCurrentMarkerWidget::kStaleWidth);
    EXPECT_EQ(view->desktopMarkers().at(u"mia"_s).height, MapCurrentMarkerWidget::kStaleHeight);
    // A refit or a rebuilt map would have moved the centre away from the point chosen above. The
    // same map object and a query count of 1 show that only the marker was redrawn.
    EXPECT_EQ(map->centre(), (MapLatLng{52.6, 13.5}));
    EXPECT_EQ(view->map(), map);
    EXPECT_EQ(view->queriesStarted(), 1);
    auto* last = find<QWidget>(u"tid_location_last_update"_s);
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(last->property("stale").toBool());
}

TEST_F(LocationScreens, HistoryEndsItsWaitWhenTheLiveQueryFails) {
    LocationDependencies d = dependencies();
    d.breadcrumbs = [](const QString&, Timestamp, LocationDependencies::OnBreadcrumbs onBreadcrumbs) {
        // The error is delivered before the subscription is even returned, so the view must cope
        // with an answer that arrives while it is still subscribing.
        onBreadcrumbs(platform::Error{u"permission-denied"_s, u"refused"_s});
        return std::optional<platform::Subscription>(platform::Subscription());
    };
    auto* view = showHistory(false, std::move(d));
    EXPECT_EQ(view->mapState(), AvatarHistoryMapView::MapState::noLocation);
}

TEST_F(LocationScreens, HistoryOfAChildWhoLeftShowsTheSpinner) {
    storeCrumb(u"only"_s, u"mia"_s, u"phone"_s, -600, -30);
    auto* view = showHistory();
    ASSERT_TRUE(waitUntil([&] { return view->mapState() == AvatarHistoryMapView::MapState::map; }));
    // The new list no longer holds Mia. The view reacts within this call, so her markers are
    // checked without waiting, although her breadcrumb is still stored.
    avatars.add(std::vector<Avatar>{leo});
    EXPECT_EQ(view->mapState(), AvatarHistoryMapView::MapState::spinner);
    EXPECT_TRUE(view->desktopMarkers().empty());
}

// ---- The family map ----

// A family map whose answers the test gives by hand.
class FamilyMapAnswers : public LocationScreens {
protected:
    // Stores each member's callback under the member's id instead of querying. The view then waits
    // until the test calls it, and a test may call the same one again to act as a later live
    // answer.
    FamilyMapView* showFamily(FamilyMapViewType type, bool webEdition = false) {
        LocationDependencies d = dependencies(webEdition);
        d.lastBreadcrumb = [this](const QString& avatarId, LocationDependencies::OnLastBreadcrumb onBreadcrumb) {
            answer[avatarId] = std::move(onBreadcrumb);
            return std::optional<platform::Subscription>(platform::Subscription());
        };
        return show(new FamilyMapView(std::move(d), type));
    }
    // Builds a breadcrumb in memory only, for handing straight to a stored callback. The stay
    // started 300 seconds before its last record.
    AvatarBreadcrumb crumb(const QString& avatar, qint64 lastSeconds, double north = 0) {
        AvatarBreadcrumb b;
        b.id = avatar + u"_b"_s;
        b.avatarId = avatar;
        b.deviceId = u"phone"_s;
        b.lat = 52.5 + north * kRouteMetre;
        b.lon = 13.4;
        b.startAt = at(lastSeconds - 300);
        b.lastRecordedAt = at(lastSeconds);
        return b;
    }
    std::map<QString, LocationDependencies::OnLastBreadcrumb> answer;
};

TEST_F(FamilyMapAnswers, SpinnerUntilEveryMemberAnsweredThenFreshAndStaleMarkers) {
    Avatar ava;
    ava.id = u"ava"_s;
    ava.name = u"Ava"_s;
    // The list must be in place before the map is shown, because the map asks for a position for
    // each member it holds.
    avatars.add(std::vector<Avatar>{mia, leo, ava});
    auto* view = showFamily(FamilyMapViewType::FULL);
    answer[u"mia"_s](std::optional<AvatarBreadcrumb>(crumb(u"mia"_s, -119)));
    answer[u"leo"_s](std::optional<AvatarBreadcrumb>(crumb(u"leo"_s, -600)));
    // Two of the three members have answered, both with positions, and the map still waits for the
    // third.
    EXPECT_EQ(view->mapState(), FamilyMapView::MapState::spinner);
    // An empty optional is a full answer, meaning that there is no location. It ends the wait and
    // puts Ava among the members without one.
    answer[u"ava"_s](std::optional<AvatarBreadcrumb>());
    EXPECT_EQ(view->mapState(), FamilyMapView::MapState::map);
    // Mia's position is 119 seconds old and gets the small fresh marker; Leo's is 600 seconds old
    // and gets the larger stale one.
    EXPECT_EQ(view->desktopMarkers().at(u"mia"_s).width, 44);
    EXPECT_EQ(view->desktopMarkers().at(u"leo"_s).width, 96);
    EXPECT_EQ(view->desktopMarkers().at(u"leo"_s).height, 80);
    EXPECT_EQ(view->avatarsWithoutLocation().size(), 1u);
    // One picture is 32 wide; with more members each further picture adds 18, as the test with
    // twenty pictures shows.
    EXPECT_EQ(get(u"tid_family_map_missing_pictures"_s).width(), 32);

    // 119 s old turns stale at the tick past 120 s; nothing is asked again.
    const int queries = view->queriesStarted();
    advanceClock(std::chrono::seconds(2));
    view->refreshMarkers();
    EXPECT_EQ(view->desktopMarkers().at(u"mia"_s).width, 96);
    EXPECT_EQ(view->queriesStarted(), queries);
    ASSERT_TRUE(waitUntil([&] { return view->map()->isReady(); }));
    auto* marker = view->map()->findChild<QAbstractButton*>(u"tid_map_marker_mia"_s);
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->accessibleName(), u"Mia"_s);
    EXPECT_EQ(marker->focusPolicy(), Qt::StrongFocus);
    // The button on the map wraps the drawn marker, so the freshness and the time text are read
    // from the widget inside it.
    auto* content = marker->findChild<AvatarMarkerWidget*>();
    ASSERT_NE(content, nullptr);
    EXPECT_FALSE(content->isRecent());
    EXPECT_FALSE(content->timeText().isEmpty());
    // Opens the history by keyboard alone, so the button needs the focus before the key is sent.
    marker->setFocus();
    QTest::keyClick(marker, Qt::Key_Return);
    EXPECT_EQ(opened, (QStringList{u"mia summary"_s}));
    grab(*view, u"family_map_full_route"_s);

    // A failed answer after a marker keeps it; a picture change under the same ids is
    // not taken; a member who left goes with the next list.
    answer[u"mia"_s](platform::Error{u"unavailable"_s, u"the query failed"_s});
    EXPECT_TRUE(view->desktopMarkers().contains(u"mia"_s));
    Avatar newLook = mia;
    newLook.img = u"avatar_3.png"_s;
    avatars.add(std::vector<Avatar>{newLook, leo, ava});
    EXPECT_EQ(view->queriesStarted(), queries);
    // Now the set of ids has changed, unlike in the list before, so the view takes the new list
    // and drops Leo's marker.
    avatars.add(std::vector<Avatar>{mia, ava});
    EXPECT_FALSE(view->desktopMarkers().contains(u"leo"_s));
}

TEST_F(FamilyMapAnswers, TwentyPicturesOfMembersWithoutALocationAndTheCountOfAll) {
    std::vector<Avatar> many;
    for (int i = 0; i < 25; ++i) {
        Avatar a;
        a.id = u"m%1"_s.arg(i);
        a.name = u"M%1"_s.arg(i);
        many.push_back(a);
    }
    avatars.add(many);
    auto* view = showFamily(FamilyMapViewType::FULL);
    // Every member answers that there is no position, which ends the spinner in the no-location
    // state instead of on an empty map.
    for (const Avatar& a : many) answer[a.id](std::optional<AvatarBreadcrumb>());
    EXPECT_EQ(view->mapState(), FamilyMapView::MapState::noLocation);
    EXPECT_EQ(view->avatarsWithoutLocation().size(), 25u);
    EXPECT_EQ(get(u"tid_family_map_missing_count"_s).property("text").toString(),
              locText(u"page_user_dialog"_s, u"select_mode_users"_s).replace(u"{}"_s, u"25"_s));
    // Only twenty of the 25 are drawn, overlapping with a step of 18: nineteen steps and one full
    // picture make 19 * 18 + 32 = 374.
    EXPECT_EQ(get(u"tid_family_map_missing_pictures"_s).width(), 19 * 18 + 32);
}

TEST_F(FamilyMapAnswers, AnEmptyFamilyShowsTheNoLocationPanelAndNoRow) {
    // With no members there is no answer to wait for, so the view must reach the no-location state
    // at once and not stay on the spinner.
    avatars.add(std::vector<Avatar>{});
    auto* view = showFamily(FamilyMapViewType::FULL);
    EXPECT_EQ(view->mapState(), FamilyMapView::MapState::noLocation);
    EXPECT_EQ(find(u"tid_family_map_missing"_s), nullptr);
}

// ---- The web edition: markers drawn as pictures ----

QByteArray webMapRedPicture() {
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

QColor webMapPictureCentre(const GoogleMapMarker& marker) {
    // Takes the middle from the decoded image's own pixel size and not from the icon's logical
    // size, so the result does not depend on the scale at which the marker was drawn.
    const QImage image = QImage::fromData(marker.icon.png, "PNG");
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

TEST_F(FamilyMapAnswers, WebEditionDrawsEachMemberAfterTheirPictureAndRefitsWhenOneMoved) {
    FakeHttpServer pictures;
    pictures.answer(u"/mia.png"_s, {200, webMapRedPicture()});
    // Set before the list is sent out, because the controller is given copies of the avatars and a
    // later change to `mia` would not reach the view.
    mia.img = pictures.base() + u"/mia.png"_s;
    avatars.add(std::vector<Avatar>{mia, leo});
    auto* view = showFamily(FamilyMapViewType::FULL, true);
    ASSERT_NE(view->markerBuilder(), nullptr);
    answer[u"mia"_s](std::optional<AvatarBreadcrumb>(crumb(u"mia"_s, -30)));
    // Mia's picture is on its way: her next answer, 50 m on, is dropped for now.
    ASSERT_TRUE(view->markerBuilder()->isBuilding(u"mia"_s));
    // While a marker is being built, a further answer for the same member is counted as dropped
    // and starts no second build. Its position must still show up once the build is done, which is
    // checked further down.
    answer[u"mia"_s](std::optional<AvatarBreadcrumb>(crumb(u"mia"_s, -20, 50)));
    EXPECT_EQ(view->markerBuilder()->buildsDropped(), 1);
    // Leo has no picture to download. His age of 600 seconds calls for the stale form, 96 by 80.
    answer[u"leo"_s](std::optional<AvatarBreadcrumb>(crumb(u"leo"_s, -600, 500)));
    ASSERT_TRUE(waitUntil([&] { return view->webMarkers().size() == 2; }));
    EXPECT_EQ(view->mapState(), FamilyMapView::MapState::map);
    ASSERT_NE(view->webMap(), nullptr);
    EXPECT_TRUE(view->desktopMarkers().empty());
    const GoogleMapMarker& leoMarker = view->webMarkers().at(u"leo"_s);
    EXPECT_EQ(leoMarker.icon.logicalSize, QSizeF(96, 80));
    // Anchors are fractions of the picture: (0.5, 1.0) puts the middle of the bottom edge on the
    // position, as a pin needs.
    EXPECT_EQ(leoMarker.anchor, QPointF(0.5, 1.0));
    // Once her picture is in, Mia's marker shows it, at the answer dropped while it came.
    ASSERT_TRUE(waitUntil([&] {
        const auto found = view->webMarkers().find(u"mia"_s);
        return found != view->webMarkers().end() && found->second.position.latitude > 52.5 + 40 * kRouteMetre;
    }));
    const GoogleMapMarker& miaMarker = view->webMarkers().at(u"mia"_s);
    EXPECT_EQ(miaMarker.icon.logicalSize, QSizeF(44, 44));
    EXPECT_EQ(webMapPictureCentre(miaMarker), QColor(Qt::red));
    // Her marker was needed for two positions, yet the picture was fetched only once.
    EXPECT_EQ(pictures.hits(u"/mia.png"_s), 1);
    EXPECT_TRUE(view->avatarsWithoutLocation().empty());

    DesktopGoogleMapView& surface = view->webMap()->surface();
    ASSERT_TRUE(waitUntil([&] { return surface.isReady(); }));
    // A marker opens the member's history; it has no bubble of its own.
    auto* box = surface.findChild<QAbstractButton*>(u"tid_map_marker_mia"_s);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->accessibleName(), u"Mia"_s);
    box->click();
    EXPECT_EQ(opened, (QStringList{u"mia summary"_s}));
    EXPECT_FALSE(view->webMap()->selectedMarker());
    grab(*view, u"family_map_web"_s);

    // The tick draws nothing that looks the same; a position that moved refits.
    surface.moveCamera({10, 10}, 12);
    const int drawn = view->markerBuilder()->picturesDrawn();
    view->refreshMarkers();
    EXPECT_EQ(view->markerBuilder()->picturesDrawn(), drawn);
    EXPECT_EQ(surface.centre(), (MapLatLng{10, 10}));
    // Leo moves from 500 m to 900 m north. His age is the same, so the changed position alone
    // causes the refit.
    answer[u"leo"_s](std::optional<AvatarBreadcrumb>(crumb(u"leo"_s, -600, 900)));
    ASSERT_TRUE(waitUntil([&] { return !(surface.centre() == MapLatLng{10, 10}); }));
    // Mia is 50 m and Leo 900 m north of 52.5, so a view fitted to both has its centre above that
    // latitude.
    EXPECT_GT(surface.centre().latitude, 52.5);

    // A member who leaves while their marker is drawn is not put back.
    answer[u"mia"_s](std::optional<AvatarBreadcrumb>(crumb(u"mia"_s, -10, 80)));
    avatars.add(std::vector<Avatar>{leo});
    ASSERT_TRUE(waitUntil([&] { return !view->markerBuilder()->isBuilding(u"mia"_s); }));
    // Lets events still queued after the build run, so that a late insertion would show up in the
    // next check.
    testing_support::drainEvents();
    EXPECT_FALSE(view->webMarkers().contains(u"mia"_s));
}

TEST_F(LocationScreens, WebEditionHistoryShowsAStaysVisitsInTheBubble) {
    // The stays end 3,400, 2,400 and 1,400 seconds ago. Even the newest is long past 120 seconds,
    // so the current place is expected in its stale size.
    for (int i = 0; i < 3; ++i)
        storeCrumb(u"s%1"_s.arg(i), u"mia"_s, u"phone"_s, -4000 + i * 1000, -4000 + i * 1000 + 600, i * 500.0);
    auto* view = showHistory(false, dependencies(true));
    ASSERT_TRUE(waitUntil([&] { return view->webMarkers().size() == 3; }));
    const GoogleMapMarker& current = view->webMarkers().at(u"mia"_s);
    EXPECT_EQ(current.icon.logicalSize, QSizeF(MapCurrentMarkerWidget::kStaleWidth, MapCurrentMarkerWidget::kStaleHeight));
    EXPECT_EQ(current.anchor, QPointF(0.5, 1.0));
    const GoogleMapMarker& stay = view->webMarkers().at(u"stay_2"_s);
    EXPECT_EQ(stay.icon.logicalSize, QSizeF(22, 22));
    // A numbered stay is a round mark centred on its position, unlike the pin of the current
    // place, which stands on it.
    EXPECT_EQ(stay.anchor, QPointF(0.5, 0.5));
    ASSERT_NE(view->webMap(), nullptr);
    DesktopGoogleMapView& surface = view->webMap()->surface();
    ASSERT_TRUE(waitUntil([&] { return surface.isReady(); }));

    // stay_2 is the second oldest stay, 500 m north. The geocoder has no address there, so the
    // tooltip's lookup ends without one, and the wait below is for its end and not for a text.
    surface.findChild<QAbstractButton*>(u"tid_map_marker_stay_2"_s)->click();
    ASSERT_EQ(view->webMap()->selectedMarker(), u"stay_2"_s);
    QWidget* bubble = view->webMap()->bubble();
    ASSERT_NE(bubble, nullptr);
    EXPECT_EQ(bubble->width(), GoogleMapView::kBubbleWidth);
    auto* tooltip = bubble->findChild<LocationTooltip*>();
    ASSERT_NE(tooltip, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !tooltip->address()->isPending(); }));
    grab(*view, u"location_history_web_bubble"_s);

    // The tick redraws nothing that looks the same and keeps the parent's pan.
    surface.moveCamera({52.6, 13.5}, 12);
    const int drawn = view->markerBuilder()->picturesDrawn();
    view->refreshMarkers();
    ASSERT_TRUE(waitUntil([&] { return !view->markerBuilder()->isBuilding(QString()); }));
    // An unchanged count means that the refresh reused the pictures it already had.
    EXPECT_EQ(view->markerBuilder()->picturesDrawn(), drawn);
    EXPECT_EQ(surface.centre(), (MapLatLng{52.6, 13.5}));

    // A wider window while nothing is drawn starts a fresh set; the old one is not shown.
    view->selectRange(LocationRange::HOURS_24);
    ASSERT_TRUE(waitUntil([&] { return view->webMarkers().size() == 3; }));
}

TEST_F(LocationScreens, WebEditionRoutesGiveTheMapsTheAppsOneRenderer) {
    // Outside the web edition the route supplies no renderer, and the maps use desktop markers.
    EXPECT_EQ(LocationRoutes::dependencies(container()).markerRenderer, nullptr);
    {
        // Restores the edition in its destructor, so the process-wide setting is put back even
        // when an ASSERT leaves the block early.
        struct WebEditionScope {
            WebEditionScope() { SecurePlatform::setEdition(u"web"_s); }
            ~WebEditionScope() { SecurePlatform::setEdition(u"desktop"_s); }
        } web;
        WidgetMarkerRenderer* renderer = LocationRoutes::dependencies(container()).markerRenderer;
        EXPECT_NE(renderer, nullptr);
        // The same pointer twice: the renderer is shared, not created for each set of
        // dependencies.
        EXPECT_EQ(LocationRoutes::dependencies(container()).markerRenderer, renderer);
        // The home page's card in the web edition draws its markers as pictures.
        std::unique_ptr<QWidget> card(HomeRoutes::parentHome(container()).makeFamilyMap(nullptr));
        auto* family = qobject_cast<FamilyMapView*>(card.get());
        ASSERT_NE(family, nullptr);
        EXPECT_NE(family->markerBuilder(), nullptr);
    }
    // Thirty seconds old, so the card's marker has its small fresh size of 32 by 32.
    storeCrumb(u"b"_s, u"mia"_s, u"phone"_s, -600, -30);
    auto* view = show(new AvatarMapView(dependencies(true), u"mia"_s));
    ASSERT_TRUE(waitUntil([&] { return view->webMarkers().size() == 1; }));
    const GoogleMapMarker& marker = view->webMarkers().at(u"mia"_s);
    EXPECT_EQ(marker.icon.logicalSize, QSizeF(32, 32));
    EXPECT_EQ(marker.anchor, QPointF(0.5, 1.0));
    ASSERT_NE(view->webMap(), nullptr);
    EXPECT_EQ(view->mapState(), AvatarMapView::MapState::map);
    // A child who leaves while the marker is drawn: back to the spinner, nothing drawn kept.
    view->refreshMarker();
    avatars.add(std::vector<Avatar>{leo});
    testing_support::drainEvents();
    EXPECT_EQ(view->mapState(), AvatarMapView::MapState::spinner);
    EXPECT_TRUE(view->webMarkers().empty());
}

// ---- The child's card ----

struct CardCase {
    const char* name;
    qint64 lastSeconds;
    // Unset is a case of its own: the device then counts as tracked only if it is a child's
    // device. A set value decides by itself, whichever kind of device it is.
    std::optional<bool> enableTimeTracking;
    bool childDevice;
    bool stale;
    bool untracked;
};
// GoogleTest finds this overload by the argument's type and prints the case's name in failures
// instead of its raw bytes.
void PrintTo(const CardCase& c, std::ostream* os) { *os << c.name; }

class ChildCard : public LocationScreens, public testing::WithParamInterface<CardCase> {};

TEST_P(ChildCard, FreshnessAndTheDeviceRow) {
    const CardCase& c = GetParam();
    phone.enableTimeTracking = c.enableTimeTracking;
    phone.childDevice = c.childDevice;
    // Sends the changed phone again before the card is built, because the list from SetUp holds a
    // copy with the old settings.
    devices.add(std::vector<Device>{phone});
    // The stay is 100 m north, where the geocoder has no address, so the card falls back to the
    // coordinates: 52.5 + 0.0009 gives 52.5009.
    storeCrumb(u"b"_s, u"mia"_s, u"phone"_s, c.lastSeconds - 600, c.lastSeconds, 100);
    auto* card = show(new AvatarMapView(dependencies(), u"mia"_s));
    ASSERT_TRUE(waitUntil([&] { return card->mapState() == AvatarMapView::MapState::map; }));
    EXPECT_EQ(card->isRecent(), !c.stale);
    // The card's stale marker is 68 wide and its fresh one 32, smaller than the 96 and 44 of the
    // family map.
    EXPECT_EQ(card->desktopMarkers().at(u"mia"_s).width, c.stale ? 68 : 32);
    EXPECT_EQ(get(u"tid_location_last_update"_s).property("stale").toBool(), c.stale);
    EXPECT_EQ(find(u"tid_location_device_untracked"_s) != nullptr, c.untracked);
    // No address: the position with four decimals, after the label of a recent position or not.
    ASSERT_TRUE(waitUntil([&] {
        auto* address = find<QLabel>(u"tid_location_address"_s);
        return address && address->text().endsWith(u"52.5009, 13.4000"_s);
    }));
    EXPECT_TRUE(
        find<QLabel>(u"tid_location_address"_s)
            ->text()
            .startsWith(locText(u"family_map_view"_s, c.stale ? u"last_known_label"_s : u"now_label"_s) + u' '));
}

// The limit itself is stale: 119 seconds is recent and 120 is not. A position stamped 60 seconds
// ahead of the clock also counts as recent.
INSTANTIATE_TEST_SUITE_P(Cases, ChildCard,
                         testing::Values(CardCase{"Before119s", -119, std::nullopt, true, false, false},
                                         CardCase{"Before120s", -120, true, true, true, false},
                                         CardCase{"Ahead60s", 60, false, true, false, true},
                                         CardCase{"UnsetOnAParentsDevice", -30, std::nullopt, false, false, true},
                                         CardCase{"TrackedOnAParentsDevice", -30, true, false, false, false}),
                         [](const testing::TestParamInfo<CardCase>& info) { return std::string(info.param.name); });

TEST_F(LocationScreens, ChildCardTurnsStaleOnTheTickOpensTheHistoryAndReturnsToTheSpinner) {
    auto* card = show(new AvatarMapView(dependencies(), u"mia"_s));
    // No breadcrumb is stored yet, so the live query's first answer is empty and the card reports
    // no location.
    ASSERT_TRUE(waitUntil([&] { return card->mapState() == AvatarMapView::MapState::noLocation; }));
    EXPECT_FALSE(get(u"tid_avatar_map_info"_s).isVisible());
    // Stored while the card is open: its live query has to bring the position in and switch the
    // card to the map.
    storeCrumb(u"b"_s, u"mia"_s, u"phone"_s, -600, -119);
    ASSERT_TRUE(waitUntil([&] { return card->mapState() == AvatarMapView::MapState::map; }));
    EXPECT_TRUE(card->isRecent());
    // 119 seconds become 121. The change shows only once the marker is refreshed, which the test
    // triggers itself.
    advanceClock(std::chrono::seconds(2));
    card->refreshMarker();
    EXPECT_FALSE(card->isRecent());
    EXPECT_TRUE(get(u"tid_location_last_update"_s).property("stale").toBool());
    EXPECT_EQ(card->desktopMarkers().at(u"mia"_s).width, 68);

    // The button asks for the expanded history, while Return on the map asks for the summary.
    click(get(u"view_history"_s));
    card->map()->setFocus();
    QTest::keyClick(card->map(), Qt::Key_Return);
    EXPECT_EQ(opened, (QStringList{u"mia expanded"_s, u"mia summary"_s}));

    avatars.add(std::vector<Avatar>{leo});
    EXPECT_EQ(card->mapState(), AvatarMapView::MapState::spinner);
    EXPECT_FALSE(get(u"tid_avatar_map_info"_s).isVisible());
}

// ---- In the program ----

TEST_F(LocationScreens, TheRoutesFillTheFactoriesTheOpenerAndTheSheet) {
    EXPECT_TRUE(bool(HomeRoutes::parentHome(container()).makeFamilyMap));
    EXPECT_TRUE(bool(ChildPageRoutes::summary(container()).makeMap));
    // Cleared first, so that the check after fillOpeners() proves it was this call that set the
    // opener.
    Openers::current().locationHistory = nullptr;
    LocationRoutes::fillOpeners(Openers::current(), container());
    ASSERT_TRUE(bool(Openers::current().locationHistory));

    auto* from = show(new QPushButton(u"open"_s));
    // The popup has to give the focus back to this button when it closes, so the button must hold
    // it before the popup opens.
    from->setFocus();
    Openers::current().locationHistory(from, u"mia"_s);
    auto* history = window().findChild<AvatarHistoryMapView*>();
    ASSERT_NE(history, nullptr);
    // The key goes to the popup layer around the history, since it is the layer that closes on
    // Escape.
    BlurredPopup* layer = BlurredPopup::containing(history);
    ASSERT_NE(layer, nullptr);
    QTest::keyClick(layer, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return window().findChild<AvatarHistoryMapView*>() == nullptr; }));
    EXPECT_TRUE(from->hasFocus());

    // The full map also opens over the window but is closed with its own button here. Its type is
    // checked because the home page's card uses the same class.
    LocationRoutes::openFullFamilyMap(container(), from);
    auto* full = window().findChild<FamilyMapView*>();
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->type(), FamilyMapViewType::FULL);
    click(get(u"family_map_full_view_close"_s));
    ASSERT_TRUE(waitUntil([&] { return window().findChild<FamilyMapView*>() == nullptr; }));
    // The openers are shared beyond this test, while this one was filled with the test's own
    // container, so it must not stay behind.
    Openers::current().locationHistory = nullptr;
}

}  // namespace
