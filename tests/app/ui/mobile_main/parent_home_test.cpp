/*
 * Feeds avatars, last sessions and devices into streams by hand and checks what the parent home
 * page and the device warning cards do with them. The page tests share one fixture whose stream
 * controllers and plain members stand behind the page's dependencies, so a test sets the plain
 * members before building the page and pushes lists through the streams. The sorting is the real
 * one, while navigation and member cards are recorded or replaced by labels. The warning tests
 * turn short device descriptions into devices, then follow a key press on the card to the
 * navigation arguments, whose exact JSON is pinned at the end.
 */
#include "app/root/home_routes.h"
#include "app/ui/mobile_main/dashboard_screen/activities_for_approval_widget.h"
#include "app/ui/mobile_main/dashboard_screen/device_warning_card.h"
#include "app/ui/mobile_main/dashboard_screen/goals_for_approval_widget.h"
#include "app/ui/mobile_main/dashboard_screen/mobile_parent_home.h"
#include "app/ui/mobile_main/dashboard_screen/parent_pin_warning.h"
#include "app/ui/mobile_main/dashboard_screen/side_column_card.h"
#include "app/utils/loc_key.h"
#include "app/utils/value_stream_controller.h"
#include "platform/value/value_json.h"
#include "app/widget/buttons/progress_button.h"
#include "tests/support/screen_test.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Timestamp;

namespace {

// The name is derived from the id, so "ann" becomes "Name ann", the text the accessible name check
// expects.
Avatar parentHomeAvatar(const QString& id, UserType type) {
    Avatar avatar;
    avatar.id = id;
    avatar.name = u"Name "_s + id;
    avatar.userType = type;
    return avatar;
}

// All times fall on one fixed UTC day, so the hour alone decides which session is later. The hour
// must be 0 to 23, as QTime is invalid outside that range.
Timestamp parentHomeAt(int hour) {
    return Timestamp::fromDateTime(QDateTime(QDate(2026, 3, 2), QTime(hour, 0), QTimeZone::utc()));
}

// The home page over hand-fed streams, with the real ordering of the avatar list.
class ParentHomeTest : public testing_support::ScreenTest {
protected:
    // The callbacks capture the fixture and read its members when they are called, not when the
    // page is built. The fixture must therefore outlive the page.
    MobileParentHome::Dependencies dependencies() {
        MobileParentHome::Dependencies d;
        d.avatars = liveSourceOf(avatars);
        // The new session map is dropped here and only the fact of a change is passed on. The page
        // then gets its order through sortByLastSession, which reads the stream's current value.
        d.lastSessionsChanged = [this](std::function<void()> changed) {
            return lastSessions.subscribe([changed](const auto&) { changed(); });
        };
        d.sortByLastSession = [this](const std::vector<Avatar>& list) {
            // Before any sessions have been added an empty map takes their place. The sort
            // receives a pointer to this local copy, which lives until the call has returned.
            const AvatarListExtension::LastSessions last = lastSessions.currentValue().value_or(
                AvatarListExtension::LastSessions());
            return AvatarListExtension::sortByLastSession(list, &last, thisDevice);
        };
        d.account = [this] { return account; };
        d.navigateToAvatarDetails = [this](const QString& id) { opened.append(id); };
        // A plain label stands in for the member card, and the counter shows how many cards a
        // repaint has built.
        d.makeMemberCard = [this](const QString& id, QWidget* parent) -> QWidget* {
            ++cardsMade;
            return new QLabel(u"card "_s + id, parent);
        };
        return d;
    }

    // The id passed here is the one left out of the list. Passing nullopt leaves nobody out.
    MobileParentHome* showHome(std::optional<QString> logged = u"mom"_s) {
        return show(new MobileParentHome(dependencies(), std::move(logged)));
    }

    ValueStreamController<std::vector<Avatar>> avatars;
    ValueStreamController<AvatarListExtension::LastSessions> lastSessions;
    // Sessions on this device take precedence when sorting; nullopt means that no device is known.
    std::optional<QString> thisDevice = u"mac"_s;
    std::optional<Account> account;
    QStringList opened;
    int cardsMade = 0;
};

struct ParentHomeOrderCase {
    const char* name;
    std::optional<QString> device;
    std::vector<std::tuple<QString, QString, int>> sessions;  // avatar, device, hour
    // The signed-in "mom" is not part of a case, because the test body puts her in front of this
    // list.
    std::vector<std::pair<QString, UserType>> family;
    QStringList expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Failures then show the case name and not a dump of bytes.
void PrintTo(const ParentHomeOrderCase& c, std::ostream* os) { *os << c.name; }

class ParentHomeOrder : public ParentHomeTest, public ::testing::WithParamInterface<ParentHomeOrderCase> {};

// Sessions go into their stream before the page exists and the family goes in after it, so the
// very first list already has to be sorted by them.
TEST_P(ParentHomeOrder, ListsEveryoneButTheSignedInAdultMostRecentFirst) {
    const ParentHomeOrderCase& c = GetParam();
    thisDevice = c.device;
    AvatarListExtension::LastSessions last;
    for (const auto& [avatar, device, hour] : c.sessions) last.insert({avatar, device}, parentHomeAt(hour));
    lastSessions.add(last);
    std::vector<Avatar> family{parentHomeAvatar(u"mom"_s, UserType::ACCOUNT_MANAGER)};
    for (const auto& [id, type] : c.family) family.push_back(parentHomeAvatar(id, type));
    MobileParentHome* home = showHome();
    EXPECT_FALSE(home->shownIds()) << "nothing is listed before the first avatar list";
    avatars.add(family);
    // The assertion stops the test here if the optional is empty, so the next line never
    // dereferences nothing.
    ASSERT_TRUE(home->shownIds());
    EXPECT_EQ(*home->shownIds(), c.expected);
}

// Without a device bob's 10:00 session has no effect and ann stays first. Without sessions the
// user type decides: the input kid, teen, dad comes out as dad, teen, kid. With nobody but mom the
// result is an empty list, which differs from no list at all. The case names become part of the
// test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParentHomeOrder,
    ::testing::Values(
        // 9:00 here beats 11:00 elsewhere, so 10:00 elsewhere comes first.
        ParentHomeOrderCase{"ThisComputerFirst",
                            u"mac"_s,
                            {{u"ann"_s, u"mac"_s, 9}, {u"ann"_s, u"phone"_s, 11}, {u"bob"_s, u"tablet"_s, 10}},
                            {{u"ann"_s, UserType::CHILD}, {u"bob"_s, UserType::CHILD}},
                            {u"bob"_s, u"ann"_s}},
        ParentHomeOrderCase{"NoDeviceKeepsTheListOrder",
                            std::nullopt,
                            {{u"bob"_s, u"tablet"_s, 10}},
                            {{u"ann"_s, UserType::CHILD}, {u"bob"_s, UserType::CHILD}},
                            {u"ann"_s, u"bob"_s}},
        ParentHomeOrderCase{"NoSessionsByUserType",
                            u"mac"_s,
                            {},
                            {{u"kid"_s, UserType::CHILD},
                             {u"teen"_s, UserType::TRUSTED_CHILD},
                             {u"dad"_s, UserType::ACCOUNT_MANAGER}},
                            {u"dad"_s, u"teen"_s, u"kid"_s}},
        ParentHomeOrderCase{"OnlySelf", u"mac"_s, {}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Counts list builds over four deliveries: the first avatar list builds once, a renamed ann builds
// nothing, a session that moves bob up builds again, and the same sessions sent twice leave the
// count at two.
TEST_F(ParentHomeTest, RepaintsOnlyWhenTheIdsOrTheirOrderChange) {
    std::vector<Avatar> family{parentHomeAvatar(u"mom"_s, UserType::ACCOUNT_MANAGER),
                               parentHomeAvatar(u"ann"_s, UserType::CHILD),
                               parentHomeAvatar(u"bob"_s, UserType::CHILD)};
    MobileParentHome* home = showHome();
    avatars.add(family);
    EXPECT_EQ(home->listBuilds(), 1);
    // Three avatars give two cards, since mom is signed in.
    EXPECT_EQ(cardsMade, 2);
    family[1].name = u"Anna"_s;
    avatars.add(family);
    EXPECT_EQ(home->listBuilds(), 1) << "a change of content alone is the cards' own";
    AvatarListExtension::LastSessions last;
    // Bob now has a session at 8:00 on this device and ann has none, so the order turns from ann,
    // bob to bob, ann.
    last.insert({u"bob"_s, u"mac"_s}, parentHomeAt(8));
    lastSessions.add(last);
    EXPECT_EQ(*home->shownIds(), (QStringList{u"bob"_s, u"ann"_s}));
    EXPECT_EQ(home->listBuilds(), 2);
    // The change callback fires again here, but the sorted ids are equal to those shown, so the
    // list is kept.
    lastSessions.add(last);
    EXPECT_EQ(home->listBuilds(), 2);
}

TEST_F(ParentHomeTest, HeaderCountsMembersAndCardsOpenTheirPageByKey) {
    // The account is a plain member and not a stream, so it has to be filled before the page is
    // shown for the header to find the name.
    account = Account();
    account->name = u"The Smiths"_s;
    MobileParentHome* home = showHome();
    EXPECT_EQ(qobject_cast<QLabel*>(find(u"tid_family_name_dashboard"_s))->text(), u"The Smiths"_s);
    EXPECT_FALSE(find(u"tid_parent_home_count"_s)) << "no count before the list";
    avatars.add(std::vector<Avatar>{parentHomeAvatar(u"mom"_s, UserType::ACCOUNT_MANAGER), parentHomeAvatar(u"ann"_s, UserType::CHILD)});
    ASSERT_TRUE(find(u"tid_parent_home_count"_s));
    auto* tap = qobject_cast<QAbstractButton*>(find(u"tid_parent_home_member_ann"_s));
    ASSERT_TRUE(tap);
    EXPECT_EQ(tap->accessibleName(), u"Name ann"_s);
    // A mouse click, Return and Space must each open the page once, which gives three equal
    // entries below. The id is passed on, not the name shown.
    click(*tap);
    tap->setFocus();
    QTest::keyClick(tap, Qt::Key_Return);
    QTest::keyClick(tap, Qt::Key_Space);
    EXPECT_EQ(opened, (QStringList{u"ann"_s, u"ann"_s, u"ann"_s}));
    (void)home;
}

// With no signed-in id no avatar is filtered out, so mom appears as well.
TEST_F(ParentHomeTest, TheWebEditionListsEveryone) {
    MobileParentHome* home = showHome(std::nullopt);
    avatars.add(std::vector<Avatar>{parentHomeAvatar(u"mom"_s, UserType::ACCOUNT_MANAGER), parentHomeAvatar(u"ann"_s, UserType::CHILD)});
    EXPECT_EQ(*home->shownIds(), (QStringList{u"mom"_s, u"ann"_s}));
}

// Here the dependencies come from the container and not from the fixture's streams. Finding the
// header and the side column shows that the route put a whole page together.
TEST_F(ParentHomeTest, TheRouteBuildsThePageOverTheContainer) {
    QWidget* home = show(HomeRoutes::makeParentHome(container(), u"mom"_s, nullptr));
    ASSERT_TRUE(home);
    EXPECT_TRUE(find(u"tid_family_name_dashboard"_s));
    EXPECT_TRUE(find(u"tid_parent_home_side_column"_s));
}

// --- device warnings -------------------------------------------------------------------

struct DeviceWarningDevice {
    // The defaults describe an online, signed-in, tracked device with no zones, so a case names
    // only what it changes. Designated initializers must follow the order of declaration, so
    // moving a field breaks the cases that name it.
    QString id;
    bool online = true;
    bool signedIn = true;
    bool tracked = true;
    std::optional<QString> zone;
    std::optional<QString> systemZone;
    // Holds the system zone for which a mismatch was accepted, not a yes or no. A later move to a
    // third zone therefore counts as a new mismatch.
    std::optional<QString> accepted;
    bool customZone = false;
    QString platform = u"darwin"_s;
};

// Translates the short description into a real device. The name is "Dev " plus the id, which the
// title check below relies on.
Device deviceWarningDevice(const DeviceWarningDevice& spec, const Timestamp& now) {
    Device device;
    device.id = spec.id;
    device.name = u"Dev "_s + spec.id;
    device.platform = spec.platform;
    device.enableTimeTracking = spec.tracked;
    DesktopData desktop;
    // An online device last ran at exactly the given time, an offline one 3,600,000 ms or one hour
    // earlier.
    desktop.lastRunningAt = spec.online ? now : Timestamp::fromMillisecondsSinceEpoch(now.millisecondsSinceEpoch() -
                                                                                      3'600'000);
    device.desktopData = desktop;
    // A device counts as signed out here because the account id is left unset; no separate flag
    // exists.
    if (spec.signedIn) device.lastSignedAccountId = u"fam"_s;
    device.timezone = spec.zone;
    device.systemTimezone = spec.systemZone;
    device.acceptedSystemTimezone = spec.accepted;
    device.customTimeZone = spec.customZone;
    return device;
}

struct DeviceWarningCase {
    const char* name;
    std::vector<DeviceWarningDevice> devices;
    // The same devices can give different results per kind: a device both offline and signed out
    // is listed by the Offline card but not by the Unhealthy one.
    DeviceWarningCard::Kind kind;
    QStringList shown;
    QString titleKey;  // empty: no card
};

void PrintTo(const DeviceWarningCase& c, std::ostream* os) { *os << c.name; }

class DeviceWarningCards : public testing_support::ScreenTest,
                           public ::testing::WithParamInterface<DeviceWarningCase> {
protected:
    ValueStreamController<std::vector<Device>> devices;
    QList<platform::Value> navigated;
};

// Two differing zones make a mismatch. The plural case swaps them between its devices, so both
// mismatch in opposite directions.
const QString kDeviceWarningPrague = u"Europe/Prague"_s;
const QString kDeviceWarningNewYork = u"America/New_York"_s;

// Builds the devices, shows one card for them, then checks in turn the ids it picked, its title
// and what a key press sends to navigation.
TEST_P(DeviceWarningCards, QualifyNameOrCountAndOpenTheDevicesPage) {
    const DeviceWarningCase& c = GetParam();
    // One frozen time serves both the devices and the card's clock, so an online device is exactly
    // zero old and slow runs change nothing. The local name hides the fixture's method already in
    // its own initializer, hence this->.
    const Timestamp now = Timestamp::fromDateTime(this->now());
    std::vector<Device> list;
    for (const DeviceWarningDevice& spec : c.devices) list.push_back(deviceWarningDevice(spec, now));
    devices.add(list);
    auto* card = show(new DeviceWarningCard(c.kind,
                                            {.devices = liveSourceOf(devices),
                                             .now = [now] { return now; },
                                             .thisDeviceId = [] { return std::optional<QString>(u"mac"_s); },
                                             .navigateToDevices =
                                                 [this](const platform::Value& arguments) {
                                                     navigated.append(arguments);
                                                 }}));
    QStringList ids;
    for (const Device& device : card->shown()) ids.append(device.id);
    EXPECT_EQ(ids, c.shown);
    // Cases without a title expect the whole widget to be hidden, not just the inner card to be
    // missing. There is nothing left to press, so the test ends here.
    if (c.titleKey.isEmpty()) {
        EXPECT_FALSE(card->card());
        EXPECT_FALSE(card->isVisible());
        return;
    }
    ASSERT_TRUE(card->card());
    // The expected title is built from the same text table as the card's. One device fills the
    // placeholder with its name, such as "Dev pc", and two fill it with "2". A text without a
    // placeholder stays as it is.
    QString title = locText(u"page_devices"_s, c.titleKey);
    title.replace(u"{}"_s, ids.size() == 1 ? u"Dev "_s + ids.front() : QString::number(ids.size()));
    EXPECT_EQ(card->card()->accessibleName(), title);
    card->card()->setFocus();
    QTest::keyClick(card->card(), Qt::Key_Space);
    // The press must navigate exactly once, and the assertion also protects the front() call that
    // follows.
    ASSERT_EQ(navigated.size(), 1);
    EXPECT_TRUE(navigated.front().identicalTo(DeviceWarningCard::argumentsFor(c.kind, card->shown())));
}

using DWKind = DeviceWarningCard::Kind;

// Each kind is tried with devices that qualify and with ones that must not. An untracked device
// raises neither an Unhealthy nor an Offline card. For zones, Prague against New York is a
// mismatch until New York is accepted; once the system reports Tokyo with New York still accepted,
// the card returns. A custom zone or a missing one gives no card.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceWarningCards,
    ::testing::Values(
        DeviceWarningCase{"ThisComputerWithoutName",
                          {{.id = u"mac"_s, .signedIn = false}},
                          DWKind::Unhealthy,
                          {u"mac"_s},
                          u"x_this_device_isnot_configured"_s},
        DeviceWarningCase{"OtherDeviceNamed",
                          {{.id = u"pc"_s, .signedIn = false}, {.id = u"ok"_s}},
                          DWKind::Unhealthy,
                          {u"pc"_s},
                          u"x_device_isnot_configured_new"_s},
        DeviceWarningCase{"SeveralCounted",
                          {{.id = u"a"_s, .signedIn = false}, {.id = u"b"_s, .signedIn = false}},
                          DWKind::Unhealthy,
                          {u"a"_s, u"b"_s},
                          u"x_devices_arenot_configured_new"_s},
        DeviceWarningCase{"OfflineBeatsMisconfigured",
                          {{.id = u"a"_s, .online = false, .signedIn = false}},
                          DWKind::Unhealthy,
                          {},
                          {}},
        DeviceWarningCase{"OfflineCard",
                          {{.id = u"a"_s, .online = false, .signedIn = false}},
                          DWKind::Offline,
                          {u"a"_s},
                          u"x_device_is_offline_new"_s},
        DeviceWarningCase{"OfflinePlural",
                          {{.id = u"a"_s, .online = false}, {.id = u"b"_s, .online = false}},
                          DWKind::Offline,
                          {u"a"_s, u"b"_s},
                          u"x_devices_are_offline_new"_s},
        DeviceWarningCase{"UntrackedIsNotUnhealthy",
                          {{.id = u"a"_s, .signedIn = false, .tracked = false}},
                          DWKind::Unhealthy,
                          {},
                          {}},
        DeviceWarningCase{"UntrackedIsNotOffline",
                          {{.id = u"a"_s, .online = false, .tracked = false}},
                          DWKind::Offline,
                          {},
                          {}},
        DeviceWarningCase{"ZoneMismatch",
                          {{.id = u"a"_s, .zone = kDeviceWarningPrague, .systemZone = kDeviceWarningNewYork}},
                          DWKind::Timezone,
                          {u"a"_s},
                          u"x_device_timezone_mismatch"_s},
        DeviceWarningCase{"ZoneMismatchPlural",
                          {{.id = u"a"_s, .zone = kDeviceWarningPrague, .systemZone = kDeviceWarningNewYork},
                           {.id = u"b"_s, .zone = kDeviceWarningNewYork, .systemZone = kDeviceWarningPrague}},
                          DWKind::Timezone,
                          {u"a"_s, u"b"_s},
                          u"x_devices_timezone_mismatch"_s},
        DeviceWarningCase{"AcceptedMismatch",
                          {{.id = u"a"_s,
                            .zone = kDeviceWarningPrague,
                            .systemZone = kDeviceWarningNewYork,
                            .accepted = kDeviceWarningNewYork}},
                          DWKind::Timezone,
                          {},
                          {}},
        DeviceWarningCase{"AcceptedThenSystemMovedAgain",
                          {{.id = u"a"_s,
                            .zone = kDeviceWarningPrague,
                            .systemZone = u"Asia/Tokyo"_s,
                            .accepted = kDeviceWarningNewYork}},
                          DWKind::Timezone,
                          {u"a"_s},
                          u"x_device_timezone_mismatch"_s},
        DeviceWarningCase{"CustomZone",
                          {{.id = u"a"_s,
                            .zone = kDeviceWarningPrague,
                            .systemZone = kDeviceWarningNewYork,
                            .customZone = true}},
                          DWKind::Timezone,
                          {},
                          {}},
        DeviceWarningCase{"MissingZone",
                          {{.id = u"a"_s, .zone = std::nullopt, .systemZone = kDeviceWarningNewYork}},
                          DWKind::Timezone,
                          {},
                          {}}),
    [](const auto& info) { return std::string(info.param.name); });

// One device leads to its own id, several lead to a filter or flag. Since JSON text is compared,
// the order of the keys counts too.
TEST(DeviceWarningArguments, FollowTheCountAndTheKind) {
    Device one;
    one.id = u"d1"_s;
    Device two;
    two.id = u"d2"_s;
    const auto text = [](DWKind kind, std::vector<Device> shown) {
        return platform::toJsonText(DeviceWarningCard::argumentsFor(kind, shown));
    };
    EXPECT_EQ(text(DWKind::Unhealthy, {one}),
              u"{\"redirectDeviceId\":\"d1\",\"scrollToBottom\":false,\"timezoneMismatch\":false}"_s);
    // For a single device a zone mismatch differs from the other kinds only in scrolling to the
    // bottom; timezoneMismatch stays false.
    EXPECT_EQ(text(DWKind::Timezone, {one}),
              u"{\"redirectDeviceId\":\"d1\",\"scrollToBottom\":true,\"timezoneMismatch\":false}"_s);
    // With two devices no single id can be the target, so the page gets the health states to
    // filter by. The Unhealthy kind needs two states, the Offline kind one.
    EXPECT_EQ(text(DWKind::Unhealthy, {one, two}),
              u"{\"healthFilter\":[\"NEED_FIXING\",\"NOT_LOGGED_IN\"],\"scrollToBottom\":false,\"timezoneMismatch\":false}"_s);
    EXPECT_EQ(text(DWKind::Offline, {one, two}),
              u"{\"healthFilter\":[\"OFFLINE\"],\"scrollToBottom\":false,\"timezoneMismatch\":false}"_s);
    // Several zone mismatches are the one combination here that sets timezoneMismatch, and it
    // carries no health filter.
    EXPECT_EQ(text(DWKind::Timezone, {one, two}), u"{\"timezoneMismatch\":true,\"scrollToBottom\":false}"_s);
}

}  // namespace
