#include "app/ui/mobile_main/dashboard_screen/activities_for_approval_widget.h"
#include "app/ui/mobile_main/dashboard_screen/device_warning_card.h"
#include "app/ui/mobile_main/dashboard_screen/goals_for_approval_widget.h"
#include "app/ui/mobile_main/dashboard_screen/mobile_parent_home.h"
#include "app/ui/mobile_main/dashboard_screen/parent_pin_warning.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/device_status_icon.h"
#include "app/widget/theme/kit_fonts.h"
#include "tests/gallery/gallery_registry.h"

#include <QDateTime>
#include <QLabel>
#include <QTimeZone>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The live values one gallery piece follows, gone with it.
struct ParentHomeGalleryFeeds : QObject {
    // The family list, which the home page waits for: a builder that adds nothing here gets the
    // loading picture. The struct is a QObject so that a widget can own it.
    ValueStreamController<std::vector<Avatar>> avatars;
    ValueStreamController<std::vector<Device>> devices;
    ValueStreamController<Avatar> avatar;
    ValueStreamController<User> user;
    ValueStreamController<std::vector<Activity>> activities;
    ValueStreamController<std::vector<UnlockedGoal>> goals;
};

// Serves both as the present time and as the last running time of devices that are online, so the
// two cannot drift apart.
const platform::Timestamp kParentHomeGalleryNow =
    platform::Timestamp::fromDateTime(QDateTime(QDate(2026, 3, 2), QTime(10, 0), QTimeZone::utc()));

Avatar parentHomeGalleryMember(const QString& id, const QString& name, UserType type) {
    AvatarFields fields;
    fields.id = id;
    fields.name = name;
    fields.userType = type;
    return Avatar(fields);
}

QWidget* parentHomeGalleryCard(const QString& id, QWidget* parent) {
    auto* card = new QWidget(parent);
    auto* column = new QVBoxLayout(card);
    // The id goes into the title, so the picture tells which member each card was made for and in
    // what order.
    auto* title = new QLabel(u"Member "_s + id, card);
    title->setFont(KitFonts::bold(16));
    column->addWidget(title);
    column->addWidget(new QLabel(u"Today 1 h 20 min · Mode: Study"_s, card));
    card->setMinimumHeight(96);
    return card;
}

Device parentHomeGalleryDevice(const QString& id, const QString& name, bool online, bool signedIn,
                               std::optional<QString> zone = std::nullopt) {
    Device device;
    device.id = id;
    device.name = name;
    device.platform = u"darwin"_s;
    device.enableTimeTracking = true;
    DesktopData desktop;
    // An online device last ran at the gallery's present moment, so no time has passed. An offline
    // one last ran at the start of 1970, far beyond any reasonable limit.
    desktop.lastRunningAt = online ? kParentHomeGalleryNow : platform::Timestamp::fromMillisecondsSinceEpoch(0);
    device.desktopData = desktop;
    if (signedIn) device.lastSignedAccountId = u"fam"_s;
    // Without a zone both fields stay unset and there is nothing to compare. With one, the
    // device's own setting is Prague and the system reports the given zone, so New York makes a
    // mismatch.
    if (zone) {
        device.timezone = u"Europe/Prague"_s;
        device.systemTimezone = zone;
    }
    return device;
}

DeviceWarningCard::Dependencies parentHomeGalleryWarnings(ParentHomeGalleryFeeds* feeds) {
    // The present time is the constant from above, which is what makes the online devices count as
    // just seen. This device is "mac", an id used on the home page but not by the single warning
    // cards, whose ids are d0, d1 and d2.
    return {.devices = liveSourceOf(feeds->devices),
            .now = [] { return kParentHomeGalleryNow; },
            .thisDeviceId = [] { return std::optional<QString>(u"mac"_s); },
            .navigateToDevices = [](const platform::Value&) {}};
}

ParentPinWarning::Dependencies parentHomeGalleryPin(ParentHomeGalleryFeeds* feeds) {
    // Choosing a PIN ends with no value, as if the dialog had been closed, and updating the user
    // reports success without storing anything.
    return {.selectedAvatar = liveSourceOf(feeds->avatar),
            .selectedUser = liveSourceOf(feeds->user),
            .chooseNewPin = [](QWidget*) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
            .updateUser = [](QString, platform::ValueMap) -> QCoro::Task<bool> { co_return true; },
            .showToast = {}};
}

Activity parentHomeGalleryActivity(const QString& id, const QString& name) {
    Activity activity;
    activity.id = id;
    activity.instance.name = name;
    activity.status = ActivityStatusEnum::approval_required;
    // The activity refers to its child as avat_ann, while the goal below uses the bare id ann.
    // Both mean the one child in the family lists of the approval widgets.
    activity.belongSmartIds = {u"avat_ann"_s};
    return activity;
}

UnlockedGoal parentHomeGalleryGoal(const QString& id) {
    UnlockedGoal goal;
    goal.id = id;
    goal.name = u"New bike"_s;
    goal.avatarId = u"ann"_s;
    goal.cost = 40;
    return goal;
}

ActivitiesForApprovalWidget* parentHomeGalleryActivities(ParentHomeGalleryFeeds* feeds, QWidget* parent) {
    // The lambda below captures this list by value, because the widget may ask for it long after
    // this function has returned.
    std::vector<Avatar> family{parentHomeGalleryMember(u"ann"_s, u"Anna"_s, UserType::CHILD)};
    return new ActivitiesForApprovalWidget(
        {.todaysActivities = liveSourceOf(feeds->activities),
         .avatars = [family] { return family; },
         .selectedAvatar = [] { return std::optional<Avatar>(); },
         .rejectActivity = [](Activity, std::optional<Avatar>, std::vector<Avatar>)
             -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
         .approveActivity = [](QWidget*, const Activity&) {},
         .navigateToActivities = [](const platform::Value&) {},
         .showToast = {}},
        parent);
}

GoalsForApprovalWidget* parentHomeGalleryGoals(ParentHomeGalleryFeeds* feeds, QWidget* parent) {
    std::vector<Avatar> family{parentHomeGalleryMember(u"ann"_s, u"Anna"_s, UserType::CHILD)};
    return new GoalsForApprovalWidget(
        {.unlockedGoals = liveSourceOf(feeds->goals),
         .avatars = [family] { return family; },
         .selectedAvatarId = [] { return std::optional<QString>(u"mom"_s); },
         .approveGoal = [](QString) -> QCoro::Task<bool> { co_return true; },
         .rejectGoal = [](QString, std::optional<QString>) -> QCoro::Task<bool> { co_return true; },
         .requestPage = [](const QString&, const platform::Value&) {},
         .showToast = {}},
        parent);
}

// The page with `members` children besides the signed-in adult; none: before the list.
QWidget* parentHomeGalleryHome(std::optional<int> members) {
    // Made without a parent because the page that will own it does not exist yet; the dependencies
    // built below need it first.
    auto* feeds = new ParentHomeGalleryFeeds;
    Account account;
    account.name = u"The Bergs"_s;
    // Two devices in different trouble: the Mac is online but not signed in, the PC is signed in
    // but offline. These are the same combinations that parentHomeGalleryWarning uses for its
    // Unhealthy and Offline cards.
    feeds->devices.add(std::vector<Device>{parentHomeGalleryDevice(u"mac"_s, u"Study Mac"_s, true, false),
                                           parentHomeGalleryDevice(u"pc"_s, u"Hall PC"_s, false, true)});
    // The same id is passed to the page below as its member, so the selected avatar and the page
    // agree on who is looking.
    feeds->avatar.add(parentHomeGalleryMember(u"mom"_s, u"Anna"_s, UserType::ACCOUNT_MANAGER));
    feeds->user.add(User(u"u1"_s, {}, {}, {}));
    feeds->activities.add(std::vector<Activity>{parentHomeGalleryActivity(u"a1"_s, u"Tidy your room"_s)});
    feeds->goals.add(std::vector<UnlockedGoal>{parentHomeGalleryGoal(u"g1"_s), parentHomeGalleryGoal(u"g2"_s)});
    MobileParentHome::Dependencies d;
    d.avatars = liveSourceOf(feeds->avatars);
    // Returns the list as it came, so the cards keep the order in which the family is put together
    // below.
    d.sortByLastSession = [](const std::vector<Avatar>& list) { return list; };
    d.account = [account] { return std::optional<Account>(account); };
    d.navigateToAvatarDetails = [](const QString&) {};
    d.makeMemberCard = parentHomeGalleryCard;
    d.deviceWarnings = parentHomeGalleryWarnings(feeds);
    d.pinWarning = parentHomeGalleryPin(feeds);
    // Both factories keep a bare pointer to the feeds, so the feeds must live as long as the page
    // that may call them.
    d.makeActivitiesForApproval = [feeds](QWidget* parent) -> QWidget* {
        return parentHomeGalleryActivities(feeds, parent);
    };
    d.makeGoalsForApproval = [feeds](QWidget* parent) -> QWidget* { return parentHomeGalleryGoals(feeds, parent); };
    auto* home = new MobileParentHome(std::move(d), u"mom"_s);
    // From here on the page owns the feeds and deletes them with itself.
    feeds->setParent(home);
    // No value and 0 are different cases: without a value the family list is never sent and the
    // page stays as it is while loading, whereas 0 would send a list with the adult alone. The
    // other streams are filled either way.
    if (members) {
        std::vector<Avatar> family{parentHomeGalleryMember(u"mom"_s, u"Anna"_s, UserType::ACCOUNT_MANAGER)};
        // There are five names, so members must not exceed 5, or names[i] below would read past
        // the end. Each name doubles as the child's id, so the names must also differ from one
        // another.
        const QStringList names{u"Ben"_s, u"Cleo"_s, u"Dan"_s, u"Eva"_s, u"Finn"_s};
        for (int i = 0; i < *members; ++i)
            family.push_back(parentHomeGalleryMember(names[i], names[i], UserType::CHILD));
        feeds->avatars.add(family);
    }
    // More than one child gets the taller page: 5 gives 760, while 1 and the loading state,
    // counted as 0, give 620.
    home->setFixedSize(1100, members.value_or(0) > 1 ? 760 : 620);
    return home;
}

QWidget* buildParentHomeGalleryPage() {
    return gallery::page({gallery::section(u"Loading"_s, {{u"family name only"_s, parentHomeGalleryHome(std::nullopt)}}),
                          gallery::section(u"One child"_s, {{u"one card"_s, parentHomeGalleryHome(1)}}),
                          gallery::section(u"Five children"_s, {{u"five cards"_s, parentHomeGalleryHome(5)}})});
}

QWidget* parentHomeGalleryWarning(DeviceWarningCard::Kind kind, bool plural) {
    auto* feeds = new ParentHomeGalleryFeeds;
    std::vector<Device> devices;
    // Three devices are enough for the wording about several; one gives the wording for a single
    // device.
    const int count = plural ? 3 : 1;
    for (int i = 0; i < count; ++i) {
        // Ids count from 0 and names from 1, so the first device is d0, "Laptop 1".
        const QString id = u"d"_s + QString::number(i);
        const QString name = u"Laptop "_s + QString::number(i + 1);
        // Each case gives the device one kind of trouble and keeps the rest in order, so the card
        // shown has a single cause.
        switch (kind) {
        case DeviceWarningCard::Kind::Unhealthy:
            // Online, but signed in to no account.
            devices.push_back(parentHomeGalleryDevice(id, name, true, false));
            break;
        case DeviceWarningCard::Kind::Offline:
            // Signed in, but last seen in 1970.
            devices.push_back(parentHomeGalleryDevice(id, name, false, true));
            break;
        case DeviceWarningCard::Kind::Timezone:
            // Online and signed in, so the differing time zone is all that is left to warn about.
            devices.push_back(parentHomeGalleryDevice(id, name, true, true, u"America/New_York"_s));
            break;
        }
    }
    // The devices are put into the stream before the card is made, unlike the family list on the
    // home page, which follows once the page exists.
    feeds->devices.add(devices);
    auto* card = new DeviceWarningCard(kind, parentHomeGalleryWarnings(feeds));
    feeds->setParent(card);
    card->setFixedWidth(331);
    return card;
}

QWidget* buildHomeSideCardsGalleryPage() {
    using Kind = DeviceWarningCard::Kind;
    auto* pinFeeds = new ParentHomeGalleryFeeds;
    // The PIN card follows the selected avatar and the user, so these two streams are filled and
    // the others stay empty.
    pinFeeds->avatar.add(parentHomeGalleryMember(u"mom"_s, u"Anna"_s, UserType::ACCOUNT_MANAGER));
    pinFeeds->user.add(User(u"u1"_s, {}, {}, {}));
    auto* pin = new ParentPinWarning(parentHomeGalleryPin(pinFeeds));
    pinFeeds->setParent(pin);
    pin->setFixedWidth(331);

    // Makes a column with both approval widgets over feeds of its own, so the counts of one
    // picture do not reach the other.
    const auto approvals = [](int activities, int goals) {
        auto* feeds = new ParentHomeGalleryFeeds;
        std::vector<Activity> waiting;
        // The number in the id keeps the entries apart although their names are all alike:
        // approvals(2, 3) makes a0 and a1, then g0, g1 and g2.
        for (int i = 0; i < activities; ++i)
            waiting.push_back(parentHomeGalleryActivity(u"a"_s + QString::number(i), u"Tidy your room"_s));
        feeds->activities.add(waiting);
        std::vector<UnlockedGoal> unlocked;
        for (int i = 0; i < goals; ++i) unlocked.push_back(parentHomeGalleryGoal(u"g"_s + QString::number(i)));
        feeds->goals.add(unlocked);
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(parentHomeGalleryActivities(feeds, column));
        layout->addWidget(parentHomeGalleryGoals(feeds, column));
        // The column owns the feeds, not one of the two widgets, because both listen to them.
        feeds->setParent(column);
        column->setFixedWidth(331);
        return column;
    };
    return gallery::page(
        {gallery::section(u"Not set up"_s, {{u"one"_s, parentHomeGalleryWarning(Kind::Unhealthy, false)},
                                             {u"several"_s, parentHomeGalleryWarning(Kind::Unhealthy, true)}}),
         gallery::section(u"Offline"_s, {{u"one"_s, parentHomeGalleryWarning(Kind::Offline, false)},
                                         {u"several"_s, parentHomeGalleryWarning(Kind::Offline, true)}}),
         gallery::section(u"Time zone"_s, {{u"one"_s, parentHomeGalleryWarning(Kind::Timezone, false)},
                                           {u"several"_s, parentHomeGalleryWarning(Kind::Timezone, true)}}),
         gallery::section(u"PIN"_s, {{u"no PIN yet"_s, pin}}),
         gallery::section(u"Approvals"_s,
                          {{u"one of each"_s, approvals(1, 1)}, {u"several of each"_s, approvals(2, 3)}})});
}

QWidget* buildDeviceStatusIconGalleryPage() {
    std::vector<std::pair<QString, QWidget*>> states;
    // The statuses are listed by hand, so a new one has to be added here to get a picture. The
    // caption is the name of the enum value.
    for (SessionStatusEnum status : {SessionStatusEnum::LIVE, SessionStatusEnum::LIVE_ILLEGAL,
                                     SessionStatusEnum::LIVE_OFFLINE, SessionStatusEnum::FINISHED_ILLEGAL,
                                     SessionStatusEnum::FINISHED_NORMAL})
        states.emplace_back(enumName(status), new DeviceStatusIcon(status));
    return gallery::page({gallery::section(u"Session status"_s, states)});
}

}  // namespace

KESTROVA_GALLERY_PAGE(device_status_icon, buildDeviceStatusIconGalleryPage)
KESTROVA_GALLERY_PAGE(parent_home, buildParentHomeGalleryPage)
KESTROVA_GALLERY_PAGE(home_side_cards, buildHomeSideCardsGalleryPage)
