/*
 * Shows the child card in the states a family's data can put it in: in use, held back, idle,
 * waiting for a mode change, and with device trouble. Each case is a small record of differences
 * from a healthy default. One builder turns that record into feeds, dependencies and sample
 * objects, fills the feeds, and only then creates the card. The header type and time figures are
 * handed to the card as given, so a case shows the state it names, while sessions, devices and
 * actions travel through the live feeds. The clock is fixed, and the ages of the samples are
 * counted back from it.
 */
#include "app/routing/openers.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/user_card/child_style_card.h"
#include "tests/gallery/gallery_registry.h"

#include <QTimeZone>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Every sample time is an offset from this noon in UTC, so a "30 seconds ago" stays 30 seconds ago
// whenever the page is built.
QDateTime childCardGalleryNow() { return QDateTime(QDate(2024, 3, 1), QTime(12, 0), QTimeZone::utc()); }
platform::Timestamp childCardGalleryStamp(const QDateTime& at) {
    return platform::Timestamp::fromMillisecondsSinceEpoch(at.toMSecsSinceEpoch());
}

// One card as the family's data would show it: the state, the mode in use, the device.
struct ChildCardGalleryCase {
    // The defaults describe a healthy Mac with a running session, so a case names just what
    // differs. The cases use designated initializers, which must follow declaration order, so
    // moving a field here breaks the calls that name it out of turn.
    UserCardHeaderType header = UserCardHeaderType::ALL_GOOD;
    bool session = true;
    // Matters when there is a session: false turns it into a finished one that was last updated
    // two hours ago.
    bool running = true;
    // Adds an unhandled mode change to the actions feed. It leaves the header type alone, which is
    // a separate field.
    bool pending = false;
    double multiplier = 1;
    std::function<void(Device&)> device;  // changes to a healthy Mac
    bool phone = false;
    // Two bar figures and their two labels, passed through unchanged. The label "1h 20m" agrees
    // with the 4800 seconds left that the card is given below, so change them together.
    ChildStyleCard::TimeBarFigures bar{40, 20, u"1h 20m"_s, u"40m"_s};
    bool available = true;
    std::optional<QString> reason;
    bool onChildDashboard = false;
};

// The live lists of one card, gone with it.
struct ChildCardGalleryFeeds : QObject {
    // These controllers start without a value; the card builder adds one to each before the card
    // exists. The last two are set here because no case changes them.
    ValueStreamController<std::vector<Profile>> modes;
    ValueStreamController<ChildStyleCard::Balances> balances;
    ValueStreamController<std::vector<Session>> sessions;
    ValueStreamController<std::vector<Avatar>> avatars;
    ValueStreamController<std::vector<Device>> devices;
    ValueStreamController<std::vector<Action>> actions;
    ValueStreamController<std::vector<ModeRule>> rules;
    ValueStreamController<bool> manager{true};
    // The same id as the device's last signed account, so the sample device belongs to the account
    // that is looking at it.
    ValueStreamController<QString> account{u"fam"_s};
};

// Produces the figures of the current mode row straight from the case, with no calculation from
// rules or sessions.
ModeDetailsFigures childCardGalleryRow(const ChildCardGalleryCase& c) {
    ModeDetailsFigures f;
    f.displayName = u"Homework"_s;
    // The sample profile uses the same colour, so the two values need to change together. The
    // leading FF is the alpha part, which makes it opaque.
    f.modeColor = QColor::fromRgba(0xFF6A1B9A);
    f.available = c.available;
    f.label = c.reason;
    f.availabilityName = c.available ? u"ModeAvailabilityType.ALL_GOOD"_s : u"ModeAvailabilityType.TEMP_RESTRICTED"_s;
    f.isCurrentModeRow = true;
    // The slot ends at 22:00 and the clock stands at 12:00, so 10 hours or 36000 seconds remain.
    f.slots = {{.kind = ModeDetailsFigures::SlotKind::current, .text = u"6:00am — 10:00pm"_s, .tillEnd = 36000}};
    // A limit of 7200 less 1800 used gives the 5400 left for the mode. The overall time left is
    // set apart from that, to 4800, or to 600 when the header warns that time is ending soon.
    f.limit = 7200;
    f.used = 1800;
    f.modeLeft = 5400;
    f.left = c.header == UserCardHeaderType::TODAY_TIME_ENDS_SOON_WARNING ? 600 : 4800;
    return f;
}

QWidget* childCardGalleryCard(const ChildCardGalleryCase& c) {
    Openers& openers = Openers::current();
    // The controls as the program has them, each with its screen.
    if (!openers.switchMode) openers.switchMode = [](QWidget*, const Openers::SwitchMode&) {};
    if (!openers.sessionsOverlay) openers.sessionsOverlay = [](QWidget*, const QString&) {};
    if (!openers.sessionDetail) openers.sessionDetail = [](QWidget*, const QString&) {};
    if (!openers.deviceDetail) openers.deviceDetail = [](QWidget*, const QString&) {};

    // Created without a parent because the card needs the sources before it can exist; the card
    // becomes the parent further down.
    auto* feeds = new ChildCardGalleryFeeds;
    // The case is captured by copy because the callers pass temporaries that are gone once this
    // function returns, while the card may call these functions later. The rule filters hand back
    // what they receive, and the header type and bar ignore the facts, so the case alone decides
    // them. This device's id differs from the sample device's, so the card is seen from another
    // machine.
    ChildStyleCard::Dependencies d{
        .modes = liveSourceOf(feeds->modes),
        .balances = liveSourceOf(feeds->balances),
        .todaysSessions = liveSourceOf(feeds->sessions),
        .avatars = liveSourceOf(feeds->avatars),
        .devices = liveSourceOf(feeds->devices),
        .unhandledActions = liveSourceOf(feeds->actions),
        .modeRules = liveSourceOf(feeds->rules),
        .isManager = liveSourceOf(feeds->manager),
        .accountId = liveSourceOf(feeds->account),
        .selectedDeviceId = [] { return std::optional<QString>(); },
        .thisDeviceId = [] { return std::optional<QString>(u"parents_mac"_s); },
        .adminPins = [] { return PinSet(); },
        .lastSession = [](QString) -> QCoro::Task<std::optional<Session>> { co_return std::nullopt; },
        .avatarRules = [](const std::vector<ModeRule>& rules, const QString&) { return rules; },
        .matchedNow = [](const std::vector<ModeRule>& rules) { return rules; },
        .headerType = [c](const ChildStyleCard::Facts&, const std::vector<ModeRule>&) { return c.header; },
        .timeBar = [c](const ChildStyleCard::Facts&) { return c.bar; },
        .timeLeftToday =
            [](const ChildStyleCard::Facts&) {
                return ChildStyleCard::TimeLeft{4800, 7200};
            },
        .modeFigures = [c](const ChildStyleCard::Facts&, const std::vector<ModeRule>&,
                           ChildStyleCard::TimeLeft) { return childCardGalleryRow(c); },
        .now = [] { return childCardGalleryNow(); },
        .writeAction = [](const Action&) {},
    };

    AvatarFields mia;
    // This id ties the samples together: the balances are keyed by it, the session refers to it
    // and the card is created for it. The mode links to the same child with a prefix, as
    // "avat_mia".
    mia.id = u"mia"_s;
    mia.name = u"Mia"_s;
    feeds->avatars.add(std::vector<Avatar>{Avatar(mia)});
    feeds->balances.add(ChildStyleCard::Balances{{u"mia"_s, ActivityReward(0, 0, 0, 8)}});
    feeds->modes.add(std::vector<Profile>{Profile(ProfileFields{.id = u"homework"_s,
                                                                .name = u"Homework"_s,
                                                                .linkedSmartIds = {u"avat_mia"_s},
                                                                .icon = 0xe80c,
                                                                .bgColor = QColor::fromRgba(0xFF6A1B9A)})});
    Device device;
    device.id = u"d1"_s;
    device.name = c.phone ? u"Mia's iPad"_s : u"Mia's Mac"_s;
    device.platform = c.phone ? u"ios"_s : u"darwin"_s;
    device.lastSignedAccountId = u"fam"_s;
    // Just one of the two data blocks is filled. A case's device function must therefore touch the
    // mobile data only with phone set, and the desktop data only without it.
    if (c.phone) {
        MobileData mobile;
        // Half a minute old, as is the desktop's time in the other branch, so the default device
        // counts as recently seen.
        mobile.lastHeartBeatAt = childCardGalleryStamp(childCardGalleryNow().addSecs(-30));
        device.mobileData = mobile;
    } else {
        DesktopData desktop;
        desktop.lastRunningAt = childCardGalleryStamp(childCardGalleryNow().addSecs(-30));
        device.desktopData = desktop;
    }
    // Runs after the healthy values are in place, so it can override them, and before the device
    // is handed to the feed, so the card sees the changed one.
    if (c.device) c.device(device);
    feeds->devices.add(std::vector<Device>{device});
    // The list is added even when it is empty, so the feed has a value either way. The pending
    // action targets d1, the sample device.
    std::vector<Action> open;
    if (c.pending)
        open.push_back(Action(u"Change mode request"_s, childCardGalleryStamp(childCardGalleryNow()), u"parents_mac"_s,
                              u"The Dad changed mode to Games for Mia"_s, u"u_mia"_s, u"u_dad"_s,
                              {.id = u"change"_s, .targetDeviceId = u"d1"_s}));
    feeds->actions.add(open);
    feeds->rules.add(std::vector<ModeRule>{});
    std::vector<Session> today;
    // Without a session the feed gets an empty list, and lastSession above answers with nothing as
    // well, so the card finds no earlier use.
    if (c.session) {
        Session s;
        s.id = u"s1"_s;
        s.avatarId = u"mia"_s;
        s.deviceId = u"d1"_s;
        s.profileId = u"homework"_s;
        s.finished = !c.running;
        // A running session was updated at 11:59 and a finished one at 10:00; both were created at
        // 09:00.
        s.updatedAt = childCardGalleryStamp(childCardGalleryNow().addSecs(c.running ? -60 : -2 * 3600));
        s.createdAt = childCardGalleryStamp(childCardGalleryNow().addSecs(-3 * 3600));
        // The call returns the changed session, so its result has to be assigned back. It starts
        // 600 seconds before the clock, at 11:50. Comparing a double with 1 is exact here because
        // 1 and the default are the same value.
        if (c.multiplier != 1)
            s = s.addNewHistoricalMultiplier(childCardGalleryNow().addSecs(-600), 60, u"gallery"_s, c.multiplier);
        today.push_back(s);
    }
    feeds->sessions.add(today);

    // Comes after the last add, so every feed already holds its value when the card first reads
    // them. The dependencies are moved in and must not be used after this line.
    auto* card = new ChildStyleCard(std::move(d), u"mia"_s, c.onChildDashboard);
    // Ties the life of the feeds to the card. Qt deletes children in the base class destructor,
    // after the card's own members are gone, so sources held there do not outlive their
    // controllers.
    feeds->setParent(card);
    // The width is fixed and the height is left to the content, so cards in different states may
    // differ in height. The backdrop's margins of 10 bring the total width to 400.
    card->setFixedWidth(380);
    // The grey of the pages the cards sit on.
    auto* backdrop = new QWidget;
    backdrop->setAutoFillBackground(true);
    QPalette palette = backdrop->palette();
    palette.setColor(QPalette::Window, KitColors::kSurfaceGrey);
    backdrop->setPalette(palette);
    auto* layout = new QVBoxLayout(backdrop);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(card);
    return backdrop;
}

QWidget* buildChildCardStatesGalleryPage() {
    using T = UserCardHeaderType;
    // The header is set by hand in most cases, together with the session or availability that goes
    // with it. The PENDING case changes the header alone and has no open action; the other page
    // shows the action.
    return gallery::page({
        gallery::section(u"In use"_s, {{u"ALL_GOOD, multiplier 1.5"_s, childCardGalleryCard({.multiplier = 1.5})},
                                       {u"TODAY_TIME_ENDS_SOON_WARNING"_s,
                                        childCardGalleryCard({.header = T::TODAY_TIME_ENDS_SOON_WARNING,
                                                              .bar = {3, 0, u"5m"_s, u"—"_s}})}}),
        gallery::section(
            u"Held back"_s,
            {{u"USER_TEMPORARILY_BLOCKED"_s, childCardGalleryCard({.header = T::USER_TEMPORARILY_BLOCKED,
                                                                   .available = false,
                                                                   .reason = u"User Temporarily Blocked"_s})},
             {u"MODE_DISABLED"_s,
              childCardGalleryCard({.header = T::MODE_DISABLED, .available = false, .reason = u"Disabled"_s})}}),
        gallery::section(
            u"Not in use"_s,
            {{u"NO_PREVIOUS_USAGE"_s, childCardGalleryCard({.header = T::NO_PREVIOUS_USAGE, .session = false})},
             {u"NO_ACTIVE_SESSION"_s, childCardGalleryCard({.header = T::NO_ACTIVE_SESSION, .running = false})},
             {u"PENDING"_s, childCardGalleryCard({.header = T::PENDING})}}),
    });
}

QWidget* buildChildCardPendingGalleryPage() {
    // Both pending samples keep the ALL_GOOD header, so the difference comes from the open action.
    // The second also empties the bar and its labels.
    return gallery::page({
        gallery::section(
            u"A mode change on its way"_s,
            {{u"pending"_s, childCardGalleryCard({.pending = true})},
             {u"pending, no time left"_s, childCardGalleryCard({.pending = true, .bar = {0, 0, u"—"_s, u"—"_s}})}}),
        gallery::section(u"On the child's dashboard"_s,
                         {{u"under the top bar"_s, childCardGalleryCard({.onChildDashboard = true})}}),
    });
}

QWidget* buildChildCardHealthGalleryPage() {
    using T = UserCardHeaderType;
    // The device functions change one field each on top of the healthy defaults. The two phone
    // samples differ in the location permission: the first leaves it as MobileData sets it, and
    // the second grants it.
    return gallery::page({
        gallery::section(
            u"Device health"_s,
            {{u"OFFLINE"_s, childCardGalleryCard({.device =
                                                      [](Device& d) {
                                                          // Moves the last sign of life from 30 seconds to an
                                                          // hour ago, to 11:00, while the session still counts
                                                          // as running.
                                                          d.desktopData->lastRunningAt = childCardGalleryStamp(
                                                              childCardGalleryNow().addSecs(-3600));
                                                      }})},
             {u"UNTRACKED"_s, childCardGalleryCard({.header = T::UNTRACKED,
                                                    .device = [](Device& d) { d.enableTimeTracking = false; }})}}),
        gallery::section(
            u"Phones"_s,
            {{u"NEED_FIXING: location"_s, childCardGalleryCard({.phone = true})},
             {u"NEED_FIXING"_s,
              childCardGalleryCard(
                  {.device = [](Device& d) { d.mobileData->iosLocationPermission = true; }, .phone = true})},
             {u"not active, offline"_s, childCardGalleryCard({.header = T::NO_ACTIVE_SESSION,
                                                              .running = false,
                                                              .device =
                                                                  [](Device& d) {
                                                                      d.desktopData->lastRunningAt =
                                                                          childCardGalleryStamp(
                                                                              childCardGalleryNow().addSecs(-3 * 3600));
                                                                  }})}}),
    });
}

}  // namespace

// The builders are in the unnamed namespace, so they can be registered from this source file and
// not from another.
KESTROVA_GALLERY_PAGE(child_card_states, buildChildCardStatesGalleryPage)
KESTROVA_GALLERY_PAGE(child_card_pending, buildChildCardPendingGalleryPage)
KESTROVA_GALLERY_PAGE(child_card_health, buildChildCardHealthGalleryPage)
