#pragma once

#include "platform/embedding/backend_clients.h"

namespace platform {
class ChannelHub;
class Clock;
}  // namespace platform

#include <QWidget>

#include <array>
#include <memory>
#include <utility>
#include <vector>

class AccountReportService;
class AccountService;
class ActionService;
class ActivityService;
class ActivityTemplateService;
class AppCategoryService;
class ApplicationService;
class AppLifecycleStateService;
class AppLinkService;
class AppSharedPreferences;
class AuthService;
class AvatarBreadcrumbService;
class AvatarLocationService;
class AvatarService;
class BonusService;
class CalendarService;
class CloudFunctionsClient;
class DailySummaryService;
class DesktopService;
class FirebaseAnalyticsService;
class DeviceIdService;
class DeviceService;
class FirebaseAuthProvider;
class FirebaseStorageProvider;
class FirestoreProvider;
class GlobalDataHolder;
class GoogleGeocodingService;
class GoogleMapTileService;
class GoalService;
class GroupService;
class GuideDataHolder;
class HeartbeatDesktopService;
class HeartbeatMetricsService;
class HtmlUtils;
class ImageGalleryService;
class ImageUploadUtils;
class LearningCardsService;
class LocalisationServiceNew;
class LocalNotificationService;
class LogService;
class MacOsAppsBlockerService;
class MobileAppRatingService;
class MobileNotificationsService;
class ModeRuleService;
class NavigationService;
class NotificationService;
class OnlineStatusService;
class PairingCodeService;
class ProfileService;
class QuitShortcutService;
class QuizService;
class RewardService;
class ScopedProcessState;
class ScreenLockService;
class SnackBarService;
class SelectedDependenciesService;
class SessionService;
class ReleaseNoteService;
class ReleaseNotificationService;
class ReportIssueService;
class SurveyService;
class TimeBarService;
class TimeService;
class TrackingService;
class TransactionService;
class TranslateService;
class UnlockedGoalService;
class UnlockPinCodeService;
class UserService;
class UUIDService;
class WebHistoryService;

// The service container: the outermost widget of the application, holding one
// instance of every service. A service is made at its first lookup and lives as long
// as the container; it may look up only services that stand before it in the fixed
// order (the row numbers below), so the order is the dependency order. Services are
// destroyed in the reverse order of their making, after every widget and object
// below the container.
class GlobalsProvider : public QWidget {
    Q_OBJECT
public:
    // Over services made by the caller, with whatever process state is current.
    GlobalsProvider(LocalisationServiceNew& localisation, LogService& log, const platform::BackendClients& clients,
                    QWidget* child = nullptr, QWidget* parent = nullptr);
    // The program's container: it owns the process state that the start made (and that
    // stays current while the container lives) and makes the language service over
    // that state's preferences, with its file cache in `cacheDirectory`.
    GlobalsProvider(std::unique_ptr<ScopedProcessState> state, const platform::BackendClients& clients,
                    const QString& cacheDirectory, QWidget* child = nullptr, QWidget* parent = nullptr);
    ~GlobalsProvider() override;

    // The container above a widget; a programming error when there is none.
    static GlobalsProvider& of(const QWidget* context);

    // The layer above every route and dialog that top-of-window toasts go into.
    QWidget* toastOverlay() const { return toastOverlay_; }
    // The host of the popup layers, between the application's root and the toasts.
    QWidget* popupOverlay() const { return popupOverlay_; }

    AppSharedPreferences& appSharedPreferences();                // 1
    AppLinkService& appLinkService();                            // 2
    MobileNotificationsService& mobileNotificationsService();    // 3
    LocalisationServiceNew& localisationServiceNew();            // 4
    FirestoreProvider& firestoreProvider();                      // 5
    OnlineStatusService& onlineStatusService();                  // 6
    FirebaseAuthProvider& firebaseAuthProvider();                // 7
    FirebaseStorageProvider& firebaseStorageProvider();          // 8
    DesktopService& desktopService();                            // 9
    LogService& logService();                                    // 10
    TimeService& timeService();                                  // 11
    LocalNotificationService& localNotificationService();        // 12
    AppLifecycleStateService& appLifecycleStateService();        // 13
    ScreenLockService& screenLockService();                      // 14
    TimeBarService& timeBarService();                            // 15
    UUIDService& uuidService();                                  // 16
    DeviceIdService& deviceIdService();                          // 17
    GlobalDataHolder& globalDataHolder();                        // 18
    TranslateService& translateService();                        // 19
    GuideDataHolder& guideDataHolder();                          // 20
    NavigationService& navigationService();                      // 21
    HtmlUtils& htmlUtils();                                      // 22
    DeviceService& deviceService();                              // 23
    AccountService& accountService();                            // 24
    LearningCardsService& learningCardsService();                // 25
    UserService& userService();                                  // 26
    AvatarService& avatarService();                              // 27
    ProfileService& profileService();                            // 28
    SessionService& sessionService();                            // 29
    WebHistoryService& webHistoryService();                      // 30
    ReleaseNotificationService& releaseNotificationService();    // 31
    HeartbeatMetricsService& heartbeatMetricsService();          // 32
    AvatarLocationService& avatarLocationService();              // 33
    GoogleMapTileService& googleMapTileService();                // 34
    GoogleGeocodingService& googleGeocodingService();            // 35
    ReportIssueService& reportIssueService();                    // 36
    SurveyService& surveyService();                              // 37
    CalendarService& calendarService();                          // 38
    ModeRuleService& modeRuleService();                          // 39
    ActionService& actionService();                              // 40
    HeartbeatDesktopService& heartbeatDesktopService();          // 41
    ActivityService& activityService();                          // 42
    AppCategoryService& appCategoryService();                    // 43
    TransactionService& transactionService();                    // 44
    BonusService& bonusService();                                // 45
    RewardService& rewardService();                              // 46
    GoalService& goalService();                                  // 47
    UnlockedGoalService& unlockedGoalService();                  // 48
    ActivityTemplateService& activityTemplateService();          // 49
    SelectedDependenciesService& selectedDependenciesService();  // 50
    AvatarBreadcrumbService& avatarBreadcrumbService();          // 51
    MobileAppRatingService& mobileAppRatingService();            // 52
    FirebaseAnalyticsService& firebaseAnalyticsService();        // 53
    NotificationService& notificationService();                  // 54
    AuthService& authService();                                  // 55
    GroupService& groupService();                                // 56
    DailySummaryService& dailySummaryService();                  // 57
    ApplicationService& applicationService();                    // 58
    ReleaseNoteService& releaseNoteService();                    // 59
    AccountReportService& accountReportService();                // 60
    UnlockPinCodeService& unlockPinCodeService();                // 61
    QuitShortcutService& quitShortcutService();                  // 62
    SnackBarService& snackBarService();                          // 63
    ImageUploadUtils& imageUploadUtils();                        // 64
    ImageGalleryService& imageGalleryService();                  // 65
    MacOsAppsBlockerService& macOsAppsBlockerService();          // 66 (desktop only)
    TrackingService& trackingService();                          // 67
    QuizService& quizService();                                  // 68
    PairingCodeService& pairingCodeService();                    // 69

    // The desktop service where the App runs inside the host (set with
    // `useHostChannels`), else none: the optional lookup of row 9.
    DesktopService* desktopServiceIfProvided();
    // The application supervisor in the desktop edition inside the host, else none: the
    // optional lookup of row 66.
    MacOsAppsBlockerService* macOsAppsBlockerServiceIfProvided();
    // The channels to the host that holds the App, given before the first lookup of
    // row 9. Without them no desktop service is provided.
    void useHostChannels(platform::ChannelHub& hub) { hostChannels_ = &hub; }

    // The back end's clock (the system's when it gives none). Not a row: it needs only
    // the back end's clients.
    const platform::Clock& clock() const;

    // The client of the service's functions over the back end's HTTP host. Not a row:
    // it needs only the back end's clients, so any service may be given it.
    CloudFunctionsClient& cloudFunctionsClient();

    // The rows made so far, in the order they were made, and each lookup made while a
    // row was being made (the row being made, the row it looked up).
    const std::vector<std::size_t>& madeRows() const { return made_; }
    const std::vector<std::pair<std::size_t, std::size_t>>& lookupsWhileMaking() const { return lookups_; }
    // The service of a row, as failures name it ("row 5, FirestoreProvider").
    static QString rowName(std::size_t row);

private:
    struct Slot {
        void* object = nullptr;
        void (*destroy)(void*) = nullptr;
    };
    static constexpr std::size_t kRows = 70;
    static constexpr std::size_t kLocalNotificationRow = 12;
    static constexpr std::size_t kScreenLockRow = 14;

    struct Owned {
        std::unique_ptr<ScopedProcessState> state;
        std::unique_ptr<LocalisationServiceNew> localisation;
    };
    GlobalsProvider(Owned owned, const platform::BackendClients& clients, QWidget* child, QWidget* parent);
    static Owned own(std::unique_ptr<ScopedProcessState> state, const QString& cacheDirectory);

    template <typename Service, typename Make>
    Service& provide(std::size_t row, Make make);
    void checkOrder(std::size_t row) const;

    // Declared first: what the container owns goes after the services that use it.
    Owned owned_;
    LocalisationServiceNew& localisation_;
    LogService& log_;
    platform::BackendClients clients_;
    QWidget* toastOverlay_ = nullptr;
    QWidget* popupOverlay_ = nullptr;
    platform::ChannelHub* hostChannels_ = nullptr;
    std::array<Slot, kRows> slots_{};
    std::unique_ptr<CloudFunctionsClient> cloudFunctions_;  // outlives every row
    std::vector<std::size_t> made_;                         // rows in the order they were made
    std::vector<std::size_t> creating_;                     // rows whose making is under way
    std::vector<std::pair<std::size_t, std::size_t>> lookups_;
};
