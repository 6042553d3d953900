/*
 * Shows the user selection screen in six states, one page for each. The builder creates the view
 * on live streams, feeds it a device, an account and three members, and then taps through to the
 * wanted state as a user would. Mode allowances are computed with a real rule service over an
 * embedded back end, while sessions, rules and PINs come from stubs. The streams and services
 * belong to the view and go with it.
 */
#include "app/services/app_shared_preferences.h"
#include "app/services/calendar_service.h"
#include "app/services/firestore_provider.h"
#include "app/services/global_data_holder.h"
#include "app/services/log_service.h"
#include "app/services/mode_rule_service.h"
#include "app/services/time_service.h"
#include "app/ui/mobile_pin_verify/mobile_pin_verify_view.h"
#include "app/ui/mobile_select_user/desktop_select_user_view.h"
#include "app/ui/switch_profile/mode_row_figures.h"
#include "app/utils/value_stream_controller.h"
#include "platform/backend/embedded_backend.h"
#include "platform/core/clock.h"
#include "tests/gallery/gallery_registry.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimeZone>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

QDateTime selectUserGalleryNow() { return QDateTime(QDate(2024, 3, 1), QTime(12, 0), QTimeZone::utc()); }

Avatar selectUserGalleryMember(const QString& id, const QString& name, UserType type) {
    AvatarFields fields;
    fields.id = id;
    fields.name = name;
    // The user id is derived from the member id, so member c2 has user u_c2. The PIN lookup and
    // the device's blacklist below rely on this form.
    fields.userId = u"u_"_s + id;
    fields.userType = type;
    return Avatar(fields);
}

// The family's streams and the mode rules' service of one page, gone with it.
struct SelectUserGalleryFeeds : QObject {
    SelectUserGalleryFeeds() {
        // When the back end does not open, the three pointers stay null and the page still works,
        // only without allowed modes.
        if (!backend.open()) return;
        firestore = std::make_unique<FirestoreProvider>(*backend.clients().documents);
        holder = std::make_unique<GlobalDataHolder>(time, AppSharedPreferences::instance());
        modeRules = std::make_unique<ModeRuleService>(time, calendar, *firestore, *holder, LogService::instance());
    }
    ~SelectUserGalleryFeeds() override {
        // The rule service was built on the holder, so it is released first; the holder goes next,
        // while the time service it was given still exists.
        modeRules.reset();
        holder.reset();
    }

    // The order of the members matters: the folder must exist before the back end reads its path,
    // and the services that the pointers are built from outlive them.
    QTemporaryDir folder;
    platform::EmbeddedBackend backend{folder.path()};
    TimeService time{AppSharedPreferences::instance()};
    CalendarService calendar;
    std::unique_ptr<FirestoreProvider> firestore;
    std::unique_ptr<GlobalDataHolder> holder;
    std::unique_ptr<ModeRuleService> modeRules;
    ValueStreamController<Account> account;
    ValueStreamController<Device> device;
    ValueStreamController<std::vector<Avatar>> avatars;
    // Starts with an empty list, so subscribers have a value although nothing is added to this
    // stream later. The other three start without one and are filled by the builder.
    ValueStreamController<std::vector<User>> users{std::vector<User>{}};
};

Profile selectUserGalleryMode(const QString& id, const QString& name, qint64 icon, QRgb colour, const QString& start,
                              const QString& end) {
    return Profile(ProfileFields{.id = id,
                                 .name = name,
                                 .linkedSmartIds = {u"avat_c1"_s, u"avat_c2"_s, u"avat_p"_s},
                                 .timeSlots = {TimeSlot(TimeSlot::weekdayKeys(), start, end, u"w"_s)},
                                 .icon = icon,
                                 .bgColor = QColor::fromRgba(colour)});
}

QWidget* buildSelectUserGalleryPage(SelectUserPageState state) {
    auto* feeds = new SelectUserGalleryFeeds;
    // May be null; the allowed-modes source below checks it before use.
    ModeRuleService* rules = feeds->modeRules.get();
    // A shared slot, because the PIN pad factory fills it later, from inside the view, while this
    // function reads it afterwards. It stays empty if no pad was made.
    auto forgotPinVerified = std::make_shared<std::function<void()>>();
    DesktopSelectUserView::Dependencies d{
        .account = liveSourceOf(feeds->account),
        .selectedDevice = liveSourceOf(feeds->device),
        .avatars = liveSourceOf(feeds->avatars),
        .sortAvatars = {},
        .forceLock = [] {},
        .users = liveSourceOf(feeds->users),
        .usersError = {},
        .pinOfUser =
            [](const QString& userId) {
                // Only Leo, u_c2, has a PIN. Tapping him therefore leads to the PIN pad, while
                // tapping Mia goes straight on to the modes.
                return userId == u"u_c2"_s ? std::optional<QString>(u"2468"_s) : std::nullopt;
            },
        .selectedAvatar = [] { return std::optional<Avatar>(); },
        .todaysSessions = [] { return std::vector<Session>(); },
        .tokensOf = [](const QString&) { return 30.0; },
        .modeRules = [](const QString&) { return std::vector<ModeRule>(); },
        .modes =
            [] {
                return std::vector<Profile>{
                    selectUserGalleryMode(u"m1"_s, u"Homework"_s, 0xe80c, 0xFF3DACF2, u"06:00:00"_s, u"22:00:00"_s),
                    selectUserGalleryMode(u"m2"_s, u"Games"_s, 0xe30f, 0xFFE91C63, u"16:00:00"_s, u"19:00:00"_s)};
            },
        .currentActivities = [](const QString&) { return std::vector<Activity>(); },
        .allowedModes =
            [rules](const QString& avatarId, const std::optional<Device>& device, const std::vector<ModeRule>& r,
                    const std::vector<Profile>& modes, const std::vector<Activity>& activities,
                    const std::vector<Session>& sessions) {
                // Without the rule service the result is an empty list. Otherwise there is one
                // allowance per mode, in the order of the modes.
                std::vector<ModeAllowance> allowed;
                if (rules)
                    for (const Profile& mode : modes)
                        allowed.emplace_back(mode, avatarId, device, *rules, sessions, r, activities);
                return allowed;
            },
        .timeLeftToday =
            [](const Avatar&, const std::vector<Session>&, double) {
                return ModeAllowance::TimeLeft{5400, 7200};
            },
        .modeFigures = [](const ModeAllowance& allowance, const ModeAllowance::TimeLeft& left,
                          const QDateTime& now) { return ModeRowFigures::compute(allowance, std::nullopt, left, now); },
        .now = [] { return selectUserGalleryNow(); },
        .clock = &platform::Clock::system(),
        .makePinPad = [forgotPinVerified](DesktopSelectUserView::PinPad pad, QWidget* parent) -> QWidget* {
            *forgotPinVerified = pad.onForgotPinVerified;
            // No earlier wrong attempts are read and new ones are dropped, so the pad starts fresh
            // and leaves nothing behind for the other pages.
            MobilePinVerifyView::Dependencies pinDependencies{
                .clock = &platform::Clock::system(),
                .wrongAttempts = {.read = [] { return std::optional<platform::ValueMap>(); },
                                  .write = [](const std::optional<platform::ValueMap>&) {}},
                .adminPins = [] { return PinSet({u"9999"_s}); }};
            return new MobilePinVerifyView(
                std::move(pinDependencies),
                {.pins = std::move(pad.pins), .avatar = std::move(pad.avatar), .type = PinViewType::EMBEDDED}, parent);
        },
        .askQuitPin = [](QWidget*) -> QCoro::Task<bool> { co_return true; },
    };
    auto* view = new DesktopSelectUserView(std::move(d));
    // The view now owns the feeds. They are deleted by its base class, after the view's own
    // members, so sources held there do not outlive the streams and rules they point to.
    feeds->setParent(view);
    view->resize(1100, 700);
    view->setFixedSize(1100, 700);
    Device here;
    here.id = u"d1"_s;
    // Blocks Paul's user on this device, so that he is left for the "other" choice that is tapped
    // below. It must be set before the device is added to the stream.
    if (state == SelectUserPageState::SELECT_ADMIN_USERS) here.usersBlackList.push_back(platform::Value(u"u_p"_s));
    feeds->device.add(here);
    feeds->account.add(Account());
    const Avatar parent = selectUserGalleryMember(u"p"_s, u"Paul"_s, UserType::ACCOUNT_MANAGER);
    const Avatar mia = selectUserGalleryMember(u"c1"_s, u"Mia"_s, UserType::CHILD);
    const Avatar leo = selectUserGalleryMember(u"c2"_s, u"Leo"_s, UserType::TRUSTED_CHILD);
    // The members must be in the stream before the taps below, since the view can only act on
    // members it knows.
    feeds->avatars.add(std::vector<Avatar>{parent, mia, leo});
    switch (state) {
    case SelectUserPageState::SELECT_ADMIN_USERS: view->onTapOther(); break;
    case SelectUserPageState::PIN_VALIDATION: view->onTapAvatar(leo); break;
    case SelectUserPageState::SETUP_PIN:
        // The same tap as for PIN_VALIDATION: it makes the pad, and with it the callback that
        // moves the view on to setting a new PIN.
        view->onTapAvatar(leo);
        // The forgotten-PIN check passed.
        if (*forgotPinVerified) (*forgotPinVerified)();
        break;
    case SelectUserPageState::SELECT_MODE: view->onTapAvatar(mia); break;
    case SelectUserPageState::SPINNER: view->logOut(); break;
    // SELECT_USER needs no tap, as it is where the view starts.
    default: break;
    }
    // Delivers what the taps posted to the view itself, so the state is in place before the page
    // is shown; events for its children are not covered.
    QCoreApplication::sendPostedEvents(view);
    return view;
}

}  // namespace

// The builder takes a state, so each registration wraps it in a lambda that takes no arguments and
// fixes one state.
KESTROVA_GALLERY_PAGE(select_user_select_user,
                      [] { return buildSelectUserGalleryPage(SelectUserPageState::SELECT_USER); })
KESTROVA_GALLERY_PAGE(select_user_select_admin_users,
                      [] { return buildSelectUserGalleryPage(SelectUserPageState::SELECT_ADMIN_USERS); })
KESTROVA_GALLERY_PAGE(select_user_pin_validation,
                      [] { return buildSelectUserGalleryPage(SelectUserPageState::PIN_VALIDATION); })
KESTROVA_GALLERY_PAGE(select_user_setup_pin, [] { return buildSelectUserGalleryPage(SelectUserPageState::SETUP_PIN); })
KESTROVA_GALLERY_PAGE(select_user_select_mode,
                      [] { return buildSelectUserGalleryPage(SelectUserPageState::SELECT_MODE); })
KESTROVA_GALLERY_PAGE(select_user_spinner, [] { return buildSelectUserGalleryPage(SelectUserPageState::SPINNER); })
