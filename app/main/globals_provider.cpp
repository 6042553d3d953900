/*
 * Makes the App's services on demand and keeps them for the widgets below it. An accessor calls
 * provide with its fixed row number; the first call runs the factory, later ones return the same
 * object. While a row is being made it may look up only lower rows, which rules out cycles and
 * lets the destructor take the services down in the reverse order of made_, users before what they
 * use. The container is also the widget that stacks the child, the popups and the toasts. Child
 * widgets go first, then the services, and the members such as the process state last.
 */
#include "app/main/globals_provider.h"

#include "app/desktop/app_lifecycle_state_service.h"
#include "app/desktop/desktop_service.h"
#include "app/desktop/screen_lock_service.h"
#include "app/main/app_link_service.h"
#include "app/main/guide_data_holder.h"
#include "app/main/navigation_service.h"
#include "app/services/account_report_service.h"
#include "app/services/account_service.h"
#include "app/services/action_service.h"
#include "app/services/activity_service.h"
#include "app/services/activity_template_service.h"
#include "app/services/app_category_service.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/application_service.h"
#include "app/services/auth_service.h"
#include "app/services/avatar_breadcrumb_service.h"
#include "app/services/avatar_location_service.h"
#include "app/services/avatar_service.h"
#include "app/services/bonus_service.h"
#include "app/services/calendar_service.h"
#include "app/services/cloud_functions_client.h"
#include "app/services/daily_summary_service.h"
#include "app/services/device_id_service.h"
#include "app/services/device_service.h"
#include "app/services/file_picker.h"
#include "app/services/firebase_analytics_service.h"
#include "app/services/firebase_auth_provider.h"
#include "app/services/firebase_storage_provider.h"
#include "app/services/firestore_provider.h"
#include "app/services/global_data_holder.h"
#include "app/services/goal_service.h"
#include "app/services/google_geocoding_service.h"
#include "app/services/google_map_tile_service.h"
#include "app/services/group_service.h"
#include "app/services/heartbeat_desktop_service.h"
#include "app/services/heartbeat_metrics_service.h"
#include "app/services/html_utils.h"
#include "app/services/image_gallery_service.h"
#include "app/services/image_upload_utils.h"
#include "app/services/learning_cards_service.h"
#include "app/services/local_notification_service.h"
#include "app/services/localisation_service_new.h"
#include "app/services/log_service.h"
#include "app/services/mac_os_apps_blocker_service.h"
#include "app/services/mobile_app_rating_service.h"
#include "app/services/mobile_notifications_service.h"
#include "app/services/mode_rule_service.h"
#include "app/services/network_interfaces_monitor.h"
#include "app/services/notification_service.h"
#include "app/services/online_status_service.h"
#include "app/services/pairing_code_service.h"
#include "app/services/profile_service.h"
#include "app/services/quit_shortcut_service.h"
#include "app/services/quiz_service.h"
#include "app/services/reward_service.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/session_service.h"
#include "app/services/snack_bar_service.h"
#include "app/services/release_note_service.h"
#include "app/services/release_notification_service.h"
#include "app/services/report_issue_service.h"
#include "app/services/survey_service.h"
#include "app/services/time_bar_service.h"
#include "app/services/time_service.h"
#include "app/services/tracking/device_tracking_signals.h"
#include "app/services/tracking/local_tracking_notifications.h"
#include "app/services/tracking/supervisor_enforcement.h"
#include "app/services/tracking/tracking_service.h"
#include "app/services/transaction_service.h"
#include "app/services/translate_service.h"
#include "app/services/unlock_pin_code_service.h"
#include "app/services/unlocked_goal_service.h"
#include "app/services/user_service.h"
#include "app/services/uuid_service.h"
#include "app/services/web_history_service.h"
#include "app/utils/process_state.h"
#include "app/utils/secure_platform.h"
#include "platform/core/clock.h"
#include "platform/embedding/device_preferences.h"
#include "platform/sinks/analytics_sink.h"
#include "platform/value/value_json.h"

#include <QPointer>
#include <QStackedLayout>
#include <QSysInfo>

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>

using namespace Qt::StringLiterals;

// The state and the cache directory go through own first, because the next constructor needs a
// finished localisation service to refer to.
GlobalsProvider::GlobalsProvider(std::unique_ptr<ScopedProcessState> state, const platform::BackendClients& clients,
                                 const QString& cacheDirectory, QWidget* child, QWidget* parent)
    : GlobalsProvider(own(std::move(state), cacheDirectory), clients, child, parent) {}

GlobalsProvider::Owned GlobalsProvider::own(std::unique_ptr<ScopedProcessState> state, const QString& cacheDirectory) {
    // A null state is refused before the localisation service is made, as its preferences come
    // from the current state.
    if (!state) throw std::logic_error("The program's container needs the process state");
    // Made while that state is current, so over its preferences.
    auto localisation = std::make_unique<LocalisationServiceNew>(AppSharedPreferences::instance(), cacheDirectory);
    // Both objects travel behind unique_ptrs, so their addresses stay the same however often Owned
    // is moved.
    return Owned{std::move(state), std::move(localisation)};
}

// The log is asked for in the delegation, after own has returned, so the state and the
// localisation service already exist by then.
GlobalsProvider::GlobalsProvider(Owned owned, const platform::BackendClients& clients, QWidget* child, QWidget* parent)
    : GlobalsProvider(*owned.localisation, LogService::instance(), clients, child, parent) {
    // Kept only now, because the delegation above still reads owned.localisation. The move hands
    // over pointers, not objects, so localisation_ goes on referring to the same service.
    owned_ = std::move(owned);
}

// The other constructors end in this one. The localisation service and the log are held by
// reference, so a caller who comes here directly keeps both alive for longer than the container.
GlobalsProvider::GlobalsProvider(LocalisationServiceNew& localisation, LogService& log,
                                 const platform::BackendClients& clients, QWidget* child, QWidget* parent)
    : QWidget(parent), localisation_(localisation), log_(log), clients_(clients) {
    setObjectName(u"globalsProvider"_s);
    // Child widgets inherit the direction and the locale unless they set their own, so the layout
    // does not follow the language of the computer.
    setLayoutDirection(Qt::LeftToRight);
    setLocale(QLocale(QLocale::English));
    // The child, above it the popup layers and above those the toasts share the whole
    // area. Both overlays stay hidden while empty, so they take no input then; the toast
    // layer takes clicks only where a toast is.
    auto* layout = new QStackedLayout(this);
    layout->setStackingMode(QStackedLayout::StackAll);
    toastOverlay_ = new QWidget(this);
    toastOverlay_->setObjectName(u"appToastOverlayKey"_s);
    // The first widget added becomes the layout's current one, which StackAll keeps in front, so
    // the toast layer is added before the rest. The raise calls below then set the final order:
    // toasts, popups, child.
    layout->addWidget(toastOverlay_);
    popupOverlay_ = new QWidget(this);
    popupOverlay_->setObjectName(u"appPopupOverlayKey"_s);
    layout->addWidget(popupOverlay_);
    // The layout makes the container the child's parent, so the destructor below deletes it too.
    // Without a child only the two overlays are there.
    if (child) layout->addWidget(child);
    popupOverlay_->raise();
    toastOverlay_->raise();
    popupOverlay_->hide();
    toastOverlay_->hide();
}

GlobalsProvider::~GlobalsProvider() {
    // Screens and the application object below use the services: they go first.
    std::vector<QPointer<QObject>> below;
    // Copied into a list first, since deleting a child changes children() during the walk. The
    // layout is left out; the base class takes it down later.
    for (QObject* child : children())
        if (child != layout()) below.emplace_back(child);
    // Deleting one child may delete another in the list; its QPointer is then null, and deleting
    // null does nothing.
    for (const QPointer<QObject>& child : below) delete child.data();
    // The notices' action stream and the lock stream end before any service goes, so
    // whoever still listens hears the end rather than a destroyed stream.
    if (slots_[kLocalNotificationRow].object)
        static_cast<LocalNotificationService*>(slots_[kLocalNotificationRow].object)->dispose();
    // The row constants must be the numbers the two accessors pass to provide, 12 and 14, as the
    // casts rely on them. After dispose both objects still exist, so services that hold them can
    // be destroyed in their turn.
    if (slots_[kScreenLockRow].object) static_cast<ScreenLockService*>(slots_[kScreenLockRow].object)->dispose();
    // Later made goes first: if making row 11 made row 1 on the way, made_ holds 1, 11 and row 11
    // is destroyed before row 1. The functions client, the localisation service and the process
    // state are members and go only after this body, when no row uses them any more.
    for (auto row = made_.rbegin(); row != made_.rend(); ++row) {
        Slot& slot = slots_[*row];
        // Borrowed rows have no destroy function and are only forgotten here; their objects belong
        // to someone else.
        if (slot.destroy) slot.destroy(slot.object);
        slot = {};
    }
}

const platform::Clock& GlobalsProvider::clock() const {
    return clients_.clock ? *clients_.clock : platform::Clock::system();
}

GlobalsProvider& GlobalsProvider::of(const QWidget* context) {
    // The walk starts at the widget itself, so the container finds itself too. A null context
    // skips the loop and ends in the exception below.
    for (const QWidget* widget = context; widget; widget = widget->parentWidget())
        if (auto* provider = qobject_cast<GlobalsProvider*>(const_cast<QWidget*>(widget))) return *provider;
    throw std::logic_error("No service container above this widget");
}

namespace {
// Each row's service, as a failure to make it is reported.
constexpr std::array<const char*, 70> kGlobalsProviderRowNames = {
    "",
    "AppSharedPreferences",
    "AppLinkService",
    "MobileNotificationsService",
    "LocalisationServiceNew",
    "FirestoreProvider",
    "OnlineStatusService",
    "FirebaseAuthProvider",
    "FirebaseStorageProvider",
    "DesktopService",
    "LogService",
    "TimeService",
    "LocalNotificationService",
    "AppLifecycleStateService",
    "ScreenLockService",
    "TimeBarService",
    "UUIDService",
    "DeviceIdService",
    "GlobalDataHolder",
    "TranslateService",
    "GuideDataHolder",
    "NavigationService",
    "HtmlUtils",
    "DeviceService",
    "AccountService",
    "LearningCardsService",
    "UserService",
    "AvatarService",
    "ProfileService",
    "SessionService",
    "WebHistoryService",
    "ReleaseNotificationService",
    "HeartbeatMetricsService",
    "AvatarLocationService",
    "GoogleMapTileService",
    "GoogleGeocodingService",
    "ReportIssueService",
    "SurveyService",
    "CalendarService",
    "ModeRuleService",
    "ActionService",
    "HeartbeatDesktopService",
    "ActivityService",
    "AppCategoryService",
    "TransactionService",
    "BonusService",
    "RewardService",
    "GoalService",
    "UnlockedGoalService",
    "ActivityTemplateService",
    "SelectedDependenciesService",
    "AvatarBreadcrumbService",
    "MobileAppRatingService",
    "FirebaseAnalyticsService",
    "NotificationService",
    "AuthService",
    "GroupService",
    "DailySummaryService",
    "ApplicationService",
    "ReleaseNoteService",
    "AccountReportService",
    "UnlockPinCodeService",
    "QuitShortcutService",
    "SnackBarService",
    "ImageUploadUtils",
    "ImageGalleryService",
    "MacOsAppsBlockerService",
    "TrackingService",
    "QuizService",
    "PairingCodeService",
};

constexpr std::string_view kGlobalsProviderFailurePrefix = "Cannot make the service ";

// Tells a failure that already names its row from a fresh one by the prefix alone. The text in
// namedRowFailure must therefore keep starting with that same constant.
bool isNamedRowFailure(const std::exception& failure) {
    return std::string_view(failure.what()).starts_with(kGlobalsProviderFailurePrefix);
}

// Example: row 5 without a document store gives "Cannot make the service FirestoreProvider (row
// 5): the back end gave no document store".
std::string namedRowFailure(std::size_t row, const std::exception& failure) {
    return std::string(kGlobalsProviderFailurePrefix) + GlobalsProvider::rowName(row).toStdString() + ": " +
           failure.what();
}

// A back-end client the rows are made over; a missing one is a start that cannot go on.
template <typename Client>
Client& requireBackendClient(Client* client, const char* what) {
    // Thrown inside a factory, so provide catches it and puts the row's name in front.
    if (!client) throw std::runtime_error(std::string("the back end gave no ") + what);
    return *client;
}
}  // namespace

QString GlobalsProvider::rowName(std::size_t row) {
    // The table and the numbers in the accessors must keep step: entry 12 is
    // LocalNotificationService, as in provide(12). Rows count from 1, so entry 0 is blank, and a
    // number past the end gets a blank name instead of reading beyond the table.
    const char* name = row < kGlobalsProviderRowNames.size() ? kGlobalsProviderRowNames[row] : "";
    return u"%1 (row %2)"_s.arg(QString::fromLatin1(name)).arg(row);
}

void GlobalsProvider::checkOrder(std::size_t row) const {
    // Only the innermost row being made counts. While row 50 is made, row 42 may be looked up, but
    // 50 itself or 54 may not; if row 42 is then made on the way, the limit is 42 until it is
    // done. With no row being made, lookups are free.
    if (!creating_.empty() && row >= creating_.back())
        throw std::logic_error("A service may only look up services made before it (row " + std::to_string(row) +
                               " looked up while making row " + std::to_string(creating_.back()) + ")");
}

// Returns the row's service and makes it on the first call. No lock guards slots_ or creating_, so
// the accessors belong on one thread, the one of the widgets.
template <typename Service, typename Make>
Service& GlobalsProvider::provide(std::size_t row, Make make) {
    // Noted before the check, so a lookup that is then refused is on record as well.
    if (!creating_.empty()) lookups_.emplace_back(creating_.back(), row);
    // Checked even when the row is already made. A wrong order thus fails on each run, not only
    // when the services happen to be asked for in an unlucky sequence.
    checkOrder(row);
    Slot& slot = slots_[row];
    if (!slot.object) {
        // From here until the factory returns, this row is the limit for the lookups its factory
        // makes.
        creating_.push_back(row);
        // The destructor also runs when the factory throws. Without it the failed row would stay
        // in creating_ and later lookups of higher rows would be refused.
        struct Pop {
            std::vector<std::size_t>& rows;
            ~Pop() { rows.pop_back(); }
        } pop{creating_};
        // A constructor that throws leaves the row empty; the failure names the row that
        // failed first, so the start can say which service it could not make.
        auto made = [&] {
            try {
                return make();
            } catch (const std::logic_error& failure) {
                // A failure in row 5 met while making row 24 already carries the name of row 5 and
                // passes through unchanged, so the text names the cause and not the service that
                // was asked for.
                if (isNamedRowFailure(failure)) throw;
                // The kind of exception is kept: a logic_error stays one, and other standard
                // exceptions become a runtime_error. Something not derived from std::exception
                // passes through without a name.
                throw std::logic_error(namedRowFailure(row, failure));
            } catch (const std::exception& failure) {
                if (isNamedRowFailure(failure)) throw;
                throw std::runtime_error(namedRowFailure(row, failure));
            }
        }();
        // The factory's return type decides the ownership: a plain pointer is borrowed, a
        // unique_ptr is taken over and destroyed with the container. A new row must pick the form
        // that fits its object.
        if constexpr (std::is_pointer_v<decltype(made)>) {
            slot = {made, nullptr};  // not owned: a process-wide instance or the container's own
        } else {
            // The slot knows only a void pointer, so the lambda carries the type for the delete.
            // The factory has to return exactly Service, since the way back from void casts to
            // that type.
            slot = {made.release(), [](void* object) { delete static_cast<Service*>(object); }};
        }
        // Entered only once the object exists. The rows looked up by its factory are already
        // listed before it, and this is what makes the reverse order in the destructor right; a
        // failed row is not listed and can be tried again.
        made_.push_back(row);
    }
    return *static_cast<Service*>(slot.object);
}

AppSharedPreferences& GlobalsProvider::appSharedPreferences() {
    // A plain pointer, so the row borrows the instance; other rows may look it up freely because
    // only the blank row 0 stands before it.
    return provide<AppSharedPreferences>(1, [] { return &AppSharedPreferences::instance(); });
}

AppLinkService& GlobalsProvider::appLinkService() {
    return provide<AppLinkService>(2, [] { return &AppLinkService::instance(); });
}

MobileNotificationsService& GlobalsProvider::mobileNotificationsService() {
    // The container's own log service: row 10 stands after this one.
    return provide<MobileNotificationsService>(
        3, [this] { return &MobileNotificationsService::instance(appSharedPreferences(), log_); });
}

LocalisationServiceNew& GlobalsProvider::localisationServiceNew() {
    // The service given to the constructor, handed out through a row so that lookups of it obey
    // the same order rule.
    return provide<LocalisationServiceNew>(4, [this] { return &localisation_; });
}

FirestoreProvider& GlobalsProvider::firestoreProvider() {
    return provide<FirestoreProvider>(5, [this] {
        // The client is checked when the row is made, not in the constructor, so a container
        // without a document store can exist until something needs this row.
        return std::make_unique<FirestoreProvider>(requireBackendClient(clients_.documents, "document store"));
    });
}

OnlineStatusService& GlobalsProvider::onlineStatusService() {
    return provide<OnlineStatusService>(6, [this] {
        // The monitor is made here and handed over with its ownership; only the document store
        // comes from another row.
        return std::make_unique<OnlineStatusService>(firestoreProvider().instance(),
                                                     std::make_unique<NetworkInterfacesMonitor>());
    });
}

FirebaseAuthProvider& GlobalsProvider::firebaseAuthProvider() {
    return provide<FirebaseAuthProvider>(7, [this] {
        return std::make_unique<FirebaseAuthProvider>(requireBackendClient(clients_.auth, "sign-in client"));
    });
}

FirebaseStorageProvider& GlobalsProvider::firebaseStorageProvider() {
    return provide<FirebaseStorageProvider>(8, [this] {
        return std::make_unique<FirebaseStorageProvider>(requireBackendClient(clients_.storage, "file storage"));
    });
}

DesktopService& GlobalsProvider::desktopService() {
    // Checked before provide is entered, so the failure is not named after row 9. Asked for while
    // row 66 is being made, it is reported under row 66; asked for directly, it has no row name at
    // all. Callers that can do without a host use desktopServiceIfProvided.
    if (!hostChannels_) throw std::logic_error("The desktop service needs the host's channels");
    return provide<DesktopService>(9, [this] {
        auto desktop = std::make_unique<DesktopService>(*hostChannels_);
        // The callback takes log_ itself: logService() is row 10, and looking it up while making
        // row 9 would be refused. The reference holds because the log must outlive the container
        // anyway.
        desktop->desktopNativeBridge().setFailureLog(
            [&log = log_](const QString& message, const platform::ValueMap& extraInfo) {
                log.warnN(message, extraInfo);
            });
        return desktop;
    });
}

// Not a mere query: with host channels the first call makes the service, and a failure to make it
// is thrown rather than turned into null.
DesktopService* GlobalsProvider::desktopServiceIfProvided() { return hostChannels_ ? &desktopService() : nullptr; }

LogService& GlobalsProvider::logService() {
    // Lends the log that was given to the constructor. Rows below 10 cannot come through here and
    // use log_ directly.
    return provide<LogService>(10, [this] { return &log_; });
}

TimeService& GlobalsProvider::timeService() {
    return provide<TimeService>(11, [this] { return std::make_unique<TimeService>(appSharedPreferences()); });
}

LocalNotificationService& GlobalsProvider::localNotificationService() {
    return provide<LocalNotificationService>(12, [this] {
        // The result is not needed; the call has row 3 made before this one. The same pattern, a
        // lookup whose result is dropped, stands in several rows below and fixes the order of
        // making and of destruction.
        mobileNotificationsService();
        // The host's channels go in as a pointer that is null without a host, so this row, unlike
        // row 9, can be made either way.
        return std::make_unique<LocalNotificationService>(logService(), timeService().clock(), hostChannels_);
    });
}

AppLifecycleStateService& GlobalsProvider::appLifecycleStateService() {
    return provide<AppLifecycleStateService>(
        13, [this] { return std::make_unique<AppLifecycleStateService>(logService()); });
}

ScreenLockService& GlobalsProvider::screenLockService() {
    return provide<ScreenLockService>(14, [this] {
        logService();
        return std::make_unique<ScreenLockService>(appSharedPreferences());
    });
}

TimeBarService& GlobalsProvider::timeBarService() {
    return provide<TimeBarService>(15, [this] { return std::make_unique<TimeBarService>(timeService()); });
}

UUIDService& GlobalsProvider::uuidService() {
    return provide<UUIDService>(16, [] { return &UUIDService::instance(); });
}

DeviceIdService& GlobalsProvider::deviceIdService() {
    return provide<DeviceIdService>(17, [] { return std::make_unique<DeviceIdService>(); });
}

GlobalDataHolder& GlobalsProvider::globalDataHolder() {
    return provide<GlobalDataHolder>(18, [this] {
        auto holder = std::make_unique<GlobalDataHolder>(timeService(), appSharedPreferences());
        // Bound before the factory returns, so no caller gets a holder without its back end. Rows
        // 5 and 7 are made by this point at the latest.
        holder->bindBackEnd(firestoreProvider(), firebaseAuthProvider());
        return holder;
    });
}

TranslateService& GlobalsProvider::translateService() {
    return provide<TranslateService>(19, [] { return std::make_unique<TranslateService>(); });
}

GuideDataHolder& GlobalsProvider::guideDataHolder() {
    return provide<GuideDataHolder>(20, [] { return std::make_unique<GuideDataHolder>(); });
}

NavigationService& GlobalsProvider::navigationService() {
    // Borrowed from the process like the log, so the navigator is not destroyed together with the
    // container's own services.
    return provide<NavigationService>(21, [] { return &NavigationService::instance(); });
}

HtmlUtils& GlobalsProvider::htmlUtils() {
    return provide<HtmlUtils>(22, [] { return std::make_unique<HtmlUtils>(); });
}

DeviceService& GlobalsProvider::deviceService() {
    return provide<DeviceService>(23, [this] {
        // Has the UUID row in place first; the device service itself does not receive it.
        uuidService();
        return std::make_unique<DeviceService>(firestoreProvider(), globalDataHolder(), logService(), timeService(),
                                               appSharedPreferences(), deviceIdService(), cloudFunctionsClient());
    });
}

AccountService& GlobalsProvider::accountService() {
    return provide<AccountService>(
        24, [this] { return std::make_unique<AccountService>(firestoreProvider(), logService()); });
}

LearningCardsService& GlobalsProvider::learningCardsService() {
    return provide<LearningCardsService>(
        25, [this] { return std::make_unique<LearningCardsService>(accountService(), appSharedPreferences()); });
}

UserService& GlobalsProvider::userService() {
    return provide<UserService>(26, [this] {
        return std::make_unique<UserService>(firestoreProvider(), logService(), cloudFunctionsClient());
    });
}

AvatarService& GlobalsProvider::avatarService() {
    return provide<AvatarService>(
        27, [this] { return std::make_unique<AvatarService>(firestoreProvider(), globalDataHolder(), logService()); });
}

ProfileService& GlobalsProvider::profileService() {
    return provide<ProfileService>(28, [this] {
        // Its updates are stamped with the corrected clock.
        return std::make_unique<ProfileService>(firestoreProvider(), globalDataHolder(), logService(), timeService());
    });
}

SessionService& GlobalsProvider::sessionService() {
    return provide<SessionService>(29, [this] {
        return std::make_unique<SessionService>(firestoreProvider(), globalDataHolder(), logService(), timeService());
    });
}

WebHistoryService& GlobalsProvider::webHistoryService() {
    return provide<WebHistoryService>(30, [this] {
        return std::make_unique<WebHistoryService>(firebaseStorageProvider(), globalDataHolder(), logService(),
                                                   timeService());
    });
}

ReleaseNotificationService& GlobalsProvider::releaseNotificationService() {
    return provide<ReleaseNotificationService>(
        31, [this] { return std::make_unique<ReleaseNotificationService>(firestoreProvider(), logService()); });
}

HeartbeatMetricsService& GlobalsProvider::heartbeatMetricsService() {
    return provide<HeartbeatMetricsService>(
        32, [this] { return std::make_unique<HeartbeatMetricsService>(firestoreProvider(), logService()); });
}

AvatarLocationService& GlobalsProvider::avatarLocationService() {
    return provide<AvatarLocationService>(33, [this] {
        return std::make_unique<AvatarLocationService>(firestoreProvider(), globalDataHolder(), logService());
    });
}

GoogleMapTileService& GlobalsProvider::googleMapTileService() {
    return provide<GoogleMapTileService>(34, [this] {
        return std::make_unique<GoogleMapTileService>(appSharedPreferences(), logService(), timeService());
    });
}

GoogleGeocodingService& GlobalsProvider::googleGeocodingService() {
    // No platform geocoder on this system: the cache, then the web API.
    return provide<GoogleGeocodingService>(35, [this] {
        return std::make_unique<GoogleGeocodingService>(appSharedPreferences(), firestoreProvider(), logService(),
                                                        timeService());
    });
}

ReportIssueService& GlobalsProvider::reportIssueService() {
    return provide<ReportIssueService>(
        36, [this] { return std::make_unique<ReportIssueService>(firestoreProvider(), logService()); });
}

SurveyService& GlobalsProvider::surveyService() {
    return provide<SurveyService>(
        37, [this] { return std::make_unique<SurveyService>(firestoreProvider(), logService()); });
}

CalendarService& GlobalsProvider::calendarService() {
    return provide<CalendarService>(38, [] { return std::make_unique<CalendarService>(); });
}

ModeRuleService& GlobalsProvider::modeRuleService() {
    return provide<ModeRuleService>(39, [this] {
        // Needs the calendar of row 38, the highest of its lookups, so the two cannot change
        // places.
        return std::make_unique<ModeRuleService>(timeService(), calendarService(), firestoreProvider(),
                                                 globalDataHolder(), logService());
    });
}

ActionService& GlobalsProvider::actionService() {
    return provide<ActionService>(40, [this] {
        return std::make_unique<ActionService>(firestoreProvider(), globalDataHolder(), logService(), timeService());
    });
}

HeartbeatDesktopService& GlobalsProvider::heartbeatDesktopService() {
    return provide<HeartbeatDesktopService>(41, [this] {
        // The functions client is no row and passes no order check; the other arguments are rows
        // 6, 1 and 11.
        return std::make_unique<HeartbeatDesktopService>(cloudFunctionsClient(), onlineStatusService(),
                                                         appSharedPreferences(), timeService());
    });
}

ActivityService& GlobalsProvider::activityService() {
    return provide<ActivityService>(42, [this] {
        // Takes the actions of row 40 and the mode rules of row 39, so it has to keep a number
        // above both. Moving it ahead of them would make the first lookup throw.
        return std::make_unique<ActivityService>(firestoreProvider(), globalDataHolder(), logService(), timeService(),
                                                 calendarService(), actionService(), modeRuleService());
    });
}

AppCategoryService& GlobalsProvider::appCategoryService() {
    return provide<AppCategoryService>(43, [this] {
        return std::make_unique<AppCategoryService>(firestoreProvider(), globalDataHolder(), logService());
    });
}

TransactionService& GlobalsProvider::transactionService() {
    return provide<TransactionService>(44, [this] {
        return std::make_unique<TransactionService>(firestoreProvider(), globalDataHolder(), logService());
    });
}

BonusService& GlobalsProvider::bonusService() {
    return provide<BonusService>(
        45, [this] { return std::make_unique<BonusService>(firestoreProvider(), globalDataHolder(), logService()); });
}

RewardService& GlobalsProvider::rewardService() {
    return provide<RewardService>(
        46, [this] { return std::make_unique<RewardService>(firestoreProvider(), globalDataHolder(), logService()); });
}

GoalService& GlobalsProvider::goalService() {
    return provide<GoalService>(
        47, [this] { return std::make_unique<GoalService>(firestoreProvider(), globalDataHolder(), logService()); });
}

UnlockedGoalService& GlobalsProvider::unlockedGoalService() {
    return provide<UnlockedGoalService>(48, [this] {
        // Uses the transactions of row 44 and the goals of row 47; the latter is why it stands
        // directly after the goals.
        return std::make_unique<UnlockedGoalService>(firestoreProvider(), globalDataHolder(), uuidService(),
                                                     transactionService(), timeService(), logService(), goalService());
    });
}

ActivityTemplateService& GlobalsProvider::activityTemplateService() {
    return provide<ActivityTemplateService>(49, [this] {
        return std::make_unique<ActivityTemplateService>(firestoreProvider(), globalDataHolder(), logService());
    });
}

SelectedDependenciesService& GlobalsProvider::selectedDependenciesService() {
    return provide<SelectedDependenciesService>(50, [this] {
        // C++ leaves open in which order these arguments are evaluated, so the rows may be made in
        // different sequences. That does no harm: the check compares only row numbers, the highest
        // here is 49, and made_ records the sequence that really took place.
        auto hub = std::make_unique<SelectedDependenciesService>(
            globalDataHolder(), firestoreProvider(), accountService(), avatarService(), profileService(),
            deviceService(), userService(), actionService(), appCategoryService(), activityService(),
            transactionService(), bonusService(), rewardService(), goalService(), unlockedGoalService(),
            activityTemplateService(), sessionService(), modeRuleService(), timeService(), calendarService(),
            logService(), firebaseStorageProvider(), cloudFunctionsClient());
        // The heartbeat and the notifications come in a second step, still inside the factory, so
        // callers get the hub only once it is bound. Both rows are finished before the hub is
        // listed in made_, so they are destroyed after it.
        hub->bindServices(heartbeatDesktopService(), localNotificationService());
        return hub;
    });
}

AvatarBreadcrumbService& GlobalsProvider::avatarBreadcrumbService() {
    return provide<AvatarBreadcrumbService>(51, [this] {
        return std::make_unique<AvatarBreadcrumbService>(firestoreProvider(), appSharedPreferences(), timeService());
    });
}

MobileAppRatingService& GlobalsProvider::mobileAppRatingService() {
    return provide<MobileAppRatingService>(
        52, [this] {
            return std::make_unique<MobileAppRatingService>(
                selectedDependenciesService(), userService(), timeService().clock(), reportIssueService(), htmlUtils(),
                [] {
                    // Read when the service calls the function, not when the row is made. An entry
                    // that is missing or not text gives an empty QUrl.
                    const QString* address = AppSharedPreferences::env().value(u"appStoreReviewUrl"_s).asText();
                    return address ? QUrl(*address) : QUrl();
                });
        });
}

FirebaseAnalyticsService& GlobalsProvider::firebaseAnalyticsService() {
    return provide<FirebaseAnalyticsService>(53, [this] {
        // Made ahead of the sender and passed on by reference; as row 50 it is older than this row
        // and is destroyed after it.
        SelectedDependenciesService& hub = selectedDependenciesService();
        globalDataHolder();
        // Events go to the back end's analytics sink; one it refuses is logged, not sent on.
        FirebaseAnalyticsService::Sender sender;
        // Without a sink the sender stays an empty function and the service is still made, so the
        // lack of analytics does not stop the start.
        if (platform::AnalyticsSink* sink = clients_.analytics)
            sender = [sink, &log = log_](const QString& name, const platform::ValueMap& parameters) {
                // The call returns a result instead of throwing; the error's message goes into a
                // warning and the event is not tried again here.
                if (auto logged = sink->logEvent(name, parameters); !logged)
                    log.warnN(u"Analytics event not recorded: "_s + logged.error().message);
            };
        return std::make_unique<FirebaseAnalyticsService>(hub, std::move(sender));
    });
}

NotificationService& GlobalsProvider::notificationService() {
    return provide<NotificationService>(54, [this] {
        // Only has the hub made first; the service works on the rows passed below.
        selectedDependenciesService();
        // The log too: a request whose write fails is logged.
        return std::make_unique<NotificationService>(globalDataHolder(), firestoreProvider(), timeService(),
                                                     logService());
    });
}

AuthService& GlobalsProvider::authService() {
    return provide<AuthService>(55, [this] {
        // The highest row looked up here is 26, and rows up to 26 cannot look up row 50, so making
        // this service does not make the hub.
        return std::make_unique<AuthService>(firestoreProvider(), firebaseAuthProvider(), htmlUtils(),
                                             globalDataHolder(), userService(), logService(), deviceService(),
                                             timeService(), accountService(), appSharedPreferences(), uuidService(),
                                             cloudFunctionsClient());
    });
}

GroupService& GlobalsProvider::groupService() {
    return provide<GroupService>(56, [this] {
        logService();
        return std::make_unique<GroupService>(firestoreProvider(), globalDataHolder());
    });
}

DailySummaryService& GlobalsProvider::dailySummaryService() {
    return provide<DailySummaryService>(57, [this] {
        return std::make_unique<DailySummaryService>(firestoreProvider(), globalDataHolder(), logService());
    });
}

ApplicationService& GlobalsProvider::applicationService() {
    return provide<ApplicationService>(
        58, [this] { return std::make_unique<ApplicationService>(firestoreProvider(), logService()); });
}

ReleaseNoteService& GlobalsProvider::releaseNoteService() {
    return provide<ReleaseNoteService>(
        59, [this] { return std::make_unique<ReleaseNoteService>(firestoreProvider(), logService()); });
}

AccountReportService& GlobalsProvider::accountReportService() {
    return provide<AccountReportService>(
        60, [this] { return std::make_unique<AccountReportService>(firestoreProvider(), logService()); });
}

UnlockPinCodeService& GlobalsProvider::unlockPinCodeService() {
    return provide<UnlockPinCodeService>(61, [this] {
        // Keeps the device service older than this row, so that it is destroyed later; it is not
        // passed on.
        deviceService();
        // Inside the factory, so the text gets the name of row 61 in front and the row stays
        // empty.
        if (!clients_.preferences) throw std::logic_error("The unlock PIN needs the device's preferences");
        // The same choice as clock(): the clock given with the clients, otherwise the system's.
        return std::make_unique<UnlockPinCodeService>(
            timeService(), clients_.clock ? *clients_.clock : platform::Clock::system(), clients_.preferences->async());
    });
}

QuitShortcutService& GlobalsProvider::quitShortcutService() {
    return provide<QuitShortcutService>(62, [this] { return std::make_unique<QuitShortcutService>(timeService()); });
}

SnackBarService& GlobalsProvider::snackBarService() {
    return provide<SnackBarService>(63, [this] {
        // Has the lifecycle service made first; the snack bars take no argument.
        appLifecycleStateService();
        return std::make_unique<SnackBarService>();
    });
}

ImageUploadUtils& GlobalsProvider::imageUploadUtils() {
    return provide<ImageUploadUtils>(64, [this] {
        // The file picker belongs to the new object alone, so no row stands for it.
        return std::make_unique<ImageUploadUtils>(firebaseStorageProvider(), logService(),
                                                  std::make_unique<NativeFilePicker>());
    });
}

ImageGalleryService& GlobalsProvider::imageGalleryService() {
    return provide<ImageGalleryService>(
        65, [this] { return std::make_unique<ImageGalleryService>(firestoreProvider(), logService()); });
}

MacOsAppsBlockerService& GlobalsProvider::macOsAppsBlockerService() {
    return provide<MacOsAppsBlockerService>(66, [this] {
        // Without host channels the lookup of the desktop service throws. Code that also runs
        // without a host asks through macOsAppsBlockerServiceIfProvided instead.
        return std::make_unique<MacOsAppsBlockerService>(desktopService(), logService(), localNotificationService(),
                                                         applicationService(), globalDataHolder(),
                                                         selectedDependenciesService(), deviceService());
    });
}

TrackingService& GlobalsProvider::trackingService() {
    return provide<TrackingService>(67, [this] {
        // Puts the snack bars of row 63 before tracking in made_, so they are destroyed after it.
        snackBarService();
        // Gets two sources of time: the time service, and the plain clock of the clients or the
        // system.
        auto tracking = std::make_unique<TrackingService>(logService(), globalDataHolder(), actionService(),
                                                          sessionService(), selectedDependenciesService(),
                                                          timeService(), modeRuleService(), appSharedPreferences(),
                                                          clients_.clock ? *clients_.clock : platform::Clock::system());
        // The three helpers set here and below pass to the tracking service, while the services
        // they are made over stay with the container. Those are rows below 67, made before
        // tracking is listed, and so they are destroyed only after tracking is gone.
        tracking->setNotifications(std::make_unique<LocalTrackingNotifications>(localNotificationService(),
                                                                                modeRuleService(), timeBarService()));
        tracking->setSignals(std::make_unique<DeviceTrackingSignals>(onlineStatusService(), appLifecycleStateService(),
                                                                     screenLockService()));
        // Null off macOS or without a host; tracking then runs with no enforcement set. The
        // supervisor is row 66, directly below this one, so the lookup is allowed.
        if (MacOsAppsBlockerService* supervisor = macOsAppsBlockerServiceIfProvided())
            tracking->setEnforcement(std::make_unique<SupervisorEnforcement>(*supervisor));
        return tracking;
    });
}

QuizService& GlobalsProvider::quizService() {
    return provide<QuizService>(
        68, [this] { return std::make_unique<QuizService>(firestoreProvider(), logService(), timeService()); });
}

PairingCodeService& GlobalsProvider::pairingCodeService() {
    return provide<PairingCodeService>(69, [this] {
        deviceService();
        // Decides between two ways to describe this computer; a null pointer here is an expected
        // case and not a failure.
        DesktopService* desktop = desktopServiceIfProvided();
        PairingCodeService::DeviceInfoSource deviceInfo;
        if (desktop) {
            // The host's own name and platform of this computer.
            deviceInfo = [bridge = &desktop->desktopNativeBridge()] { return bridge->fetchDeviceInfo(); };
        } else {
            // Without the host (the App alone, as in its tests): this computer's name.
            deviceInfo = []() -> QCoro::Task<platform::Expected<QString>> {
                // The answer is JSON text, as for a computer named "desk" with the name "desk" and
                // the platform "darwin"; the platform is a fixed word and is not read from the
                // system. The lambda captures nothing, so the coroutine does not depend on it
                // staying alive.
                co_return platform::toJsonText(platform::Value(
                    platform::ValueMap{{u"name"_s, QSysInfo::machineHostName()}, {u"platform"_s, u"darwin"_s}}));
            };
        }
        return std::make_unique<PairingCodeService>(authService(), std::move(deviceInfo), cloudFunctionsClient());
    });
}

MacOsAppsBlockerService* GlobalsProvider::macOsAppsBlockerServiceIfProvided() {
    // The order of the conditions matters: off macOS the desktop service is not even asked for, so
    // this call does not make it. On macOS with a host both it and the supervisor are made on the
    // first call.
    return SecurePlatform::isMacOS() && desktopServiceIfProvided() ? &macOsAppsBlockerService() : nullptr;
}

CloudFunctionsClient& GlobalsProvider::cloudFunctionsClient() {
    // Made once on the first call and kept in a member instead of a row. Lookups of it are neither
    // checked nor recorded, so rows of any number may use it; it depends only on the clients and
    // not on a service.
    if (!cloudFunctions_) {
        // Called from a factory, the failure is named after the row being made, for instance row
        // 23; called directly, it goes out as it stands.
        if (!clients_.auth) throw std::logic_error("The functions client needs the back end's sign-in client");
        cloudFunctions_ = std::make_unique<CloudFunctionsClient>(clients_.functionsAddress, *clients_.auth);
    }
    return *cloudFunctions_;
}
