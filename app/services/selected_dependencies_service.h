#pragma once

#include "app/model/account.h"
#include "app/model/action.h"
#include "app/model/activities_agenda.h"
#include "app/model/activity.h"
#include "app/model/activity_reward.h"
#include "app/model/activity_template.h"
#include "app/model/app_category.h"
#include "app/model/avatar.h"
#include "app/model/bonus.h"
#include "app/model/device.h"
#include "app/model/goal.h"
#include "app/model/profile.h"
#include "app/model/reward.h"
#include "app/model/rule/mode_rule.h"
#include "app/model/session.h"
#include "app/model/transaction.h"
#include "app/model/unlocked_goal.h"
#include "app/model/user.h"
#include "app/services/avatar_balance_calculator.h"
#include "app/utils/async_lock.h"
#include "app/utils/pin_set.h"
#include "app/utils/result.h"
#include "app/utils/value_stream_controller.h"
#include "platform/core/subscription.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

class AccountService;
class ActionService;
class ActivityService;
class AppCategoryService;
class AppTimeSource;
class AvatarService;
class CalendarService;
class CloudFunctionsClient;
class DesktopHeartbeat;
class DeviceCommandProcessor;
class DeviceService;
class FirebaseStorageProvider;
class FirestoreProvider;
class GlobalDataHolder;
class HeartbeatDesktopService;
class LocalNotificationService;
class LogService;
class ModeRuleService;
class ProfileService;
class PublicAddressLookup;
class QTimer;
class ReminderNotifications;
class SessionService;
class TimeService;
class UserService;

// The live state of the signed-in family, kept for the whole application: it follows
// the selection in GlobalDataHolder and, for the selected account, keeps one live
// query open per kind of family data, republishing each result as a live value that
// screens and the tracking engine read synchronously or listen to. It is the only
// writer of these values. Switching or leaving an account ends every query of the old
// account first and clears what it showed, so one family's data never shows under
// another's name.
class SelectedDependenciesService {
public:
    template <typename T>
    using Live = ValueStreamController<T>;
    using AvatarDeviceKey = std::pair<QString, QString>;
    // Each avatar's live balance, in the order of the avatars.
    using Balances = AvatarBalances;

    static constexpr int kDayTickSeconds = 60;
    static constexpr int kTimezoneTickSeconds = 900;

    SelectedDependenciesService(GlobalDataHolder& holder, FirestoreProvider& firestore, AccountService& accounts,
                                AvatarService& avatars, ProfileService& profiles, DeviceService& devices,
                                UserService& users, ActionService& actions, AppCategoryService& appCategories,
                                ActivityService& activities, SessionService& sessions, ModeRuleService& modeRules,
                                TimeService& time, CalendarService& calendar, LogService& log,
                                FirebaseStorageProvider& storage, CloudFunctionsClient& functions);
    ~SelectedDependenciesService();
    SelectedDependenciesService(const SelectedDependenciesService&) = delete;
    SelectedDependenciesService& operator=(const SelectedDependenciesService&) = delete;

    // Follows the holder's values (scheduled by the constructor once the container has
    // finished; a test may call it directly). Runs once.
    void init();

    Live<Account> currentAccount;
    Live<std::vector<Avatar>> liveAvatars;
    Live<std::vector<User>> liveUsers;
    Live<std::vector<Profile>> liveModes;
    Live<std::vector<Bonus>> liveBonuses;
    Live<std::vector<Reward>> liveRewards;
    Live<std::vector<Goal>> liveGoals;
    Live<std::vector<UnlockedGoal>> liveUnlockedGoals;
    Live<std::vector<ModeRule>> liveModeRules;
    Live<std::vector<AppCategory>> liveAppCategories;
    Live<std::vector<Device>> liveDevices;
    Live<std::vector<ActivityTemplate>> liveActivityTemplates;
    Live<std::vector<Session>> todaysSessions;
    Live<std::map<AvatarDeviceKey, std::optional<platform::Timestamp>>> lastSessionByAvatarDevice{
        std::map<AvatarDeviceKey, std::optional<platform::Timestamp>>{}};
    Live<std::map<AvatarDeviceKey, platform::Timestamp>> lastSessionByAvatarMode{
        std::map<AvatarDeviceKey, platform::Timestamp>{}};
    Live<Device> selectedDevice;
    Live<Profile> selectedMode;
    Live<Avatar> selectedAvatar;
    Live<User> selectedUser;
    Live<std::vector<Action>> unhandledActions;
    Live<std::vector<ActivitiesAgenda>> todaysAgendas;
    Live<std::vector<Activity>> todaysActivities;
    Live<Balances> avatarBalances;

    // Serialise sequences that span waits.
    AsyncLock remindersLock;
    AsyncLock rolesLock;
    AsyncLock actionsProcessorLock;

    // Live queries: each ends its own previous subscription first; without a selected
    // account none is held and the value keeps what it had.
    void getAccount();
    void getListOfAvatars();
    void startBalanceListeners();
    void getListOfUsers();
    void getListOfProfiles();
    void getListOfBonuses();
    void getListOfRewards();
    void getListOfGoals();
    void getListOfUnlockedGoals();
    void getListOfTodaysAccountSessions();
    void getListOfActivityTemplates();
    void getListOfDevices(const QString& accountId);
    void getListOfModeRules();
    void getListOfAppCategories();
    void getListOfUnhandledActions(bool reset);

    void setAccount(const std::optional<Account>& account);
    void setListOfAvatars(std::vector<Avatar> avatars);
    void setListOfUsers(std::vector<User> users);
    void setListOfProfiles(std::vector<Profile> modes);
    void setListOfDevices(std::vector<Device> devices);
    void setAvatar(const std::optional<QString>& id);
    void setProfile(const std::optional<QString>& id);
    void setUser(const std::optional<QString>& id);
    void setDevice(const std::optional<QString>& id);
    void setLoggedUserAndRoles(const std::optional<std::vector<User>>& users,
                               const std::optional<std::vector<Avatar>>& avatars,
                               const std::optional<QString>& accountId, const std::optional<QString>& uid);
    void updateManagerPermission();
    void calculateRealBalance();
    void updateLocalisation(LangEnum language);
    // Ends every query and clears every value of the account that was shown.
    void dispose();

    static bool balanceChanged(const std::vector<Avatar>& before, const std::vector<Avatar>& after);

    // Late-bound parts, each installed by its owner once made (none: do nothing).
    void setDesktopHeartbeat(DesktopHeartbeat* heartbeat);
    void setReminderNotifications(ReminderNotifications* notifications);
    // Where the time correction asks for this computer's address and the server's time.
    void setTimeCorrectionSources(PublicAddressLookup* addresses, AppTimeSource* appTime);
    // Binds the heartbeat and the reminders to the services that carry them out.
    void bindServices(HeartbeatDesktopService& heartbeat, LocalNotificationService& notifications);
    DeviceCommandProcessor& commandProcessor() { return *commands_; }

    // This computer's device record and what its fields set off.
    void setupRestoringScript(std::optional<bool> enabled);
    QCoro::Task<void> syncSystemTimezone();
    // The day timer: a new day renews today's agenda, sessions and open commands.
    void startUpdateDay();
    void stopUpdateDay();
    void dayTick();
    // The time-zone timer: the family zone's whole hours go onto the avatar and user.
    void startUpdateTimezoneTimer();
    void stopUpdateAvatarTimezone();
    void updateTimezone();
    Result<bool> updateUserTimeZone(const std::optional<User>& user, double hours);
    static double getTimezoneOffset();
    // Configures and starts the heartbeat for the selection of the moment.
    void setupHeartbeatData();
    QCoro::Task<void> setDesktopHeartbeatConfigure(std::optional<QString> accountId, std::optional<QString> userId,
                                                   std::optional<QString> avatarId);
    // Today's sessions: publishes them and keeps the last-session maps.
    QCoro::Task<void> setTodaysSessions(std::vector<Session> sessions);
    void getAvatarsTodaysAgenda(const std::vector<Avatar>& avatars);
    void setTodaysAvatarsAgenda(const std::vector<Activity>& activities, const std::vector<Avatar>& avatars);
    // Today's activities without the finished ones, now and on every change.
    [[nodiscard]] platform::Subscription todaysOutstandingActivitiesStream(
        std::function<void(const std::vector<Activity>&)> onActivities);

    // Reminders of the selected avatar's schedules, today and tomorrow.
    void getListOfScheduledActivities(const QString& avatarId);
    QCoro::Task<void> scheduleActivityNotification(std::pair<std::vector<Activity>, std::vector<Activity>> feed,
                                                   QString avatarId);
    // Takes back the planned reminders, after any pass under way.
    QCoro::Task<void> cancelPlannedReminders();
    QCoro::Task<void> postponeReminder(platform::ValueMap payload, int minutes);
    // Nothing on success, else why not (not translated).
    QCoro::Task<std::optional<QString>> completeActivityReminder(platform::ValueMap payload);

    // Read-only queries over the current values.
    // The PINs of the account's managers, only to check a typed one against.
    PinSet adminPins() const;
    std::vector<Activity> currentActivities(const std::optional<QString>& avatarId) const;
    std::vector<ModeRule> currentModeRules(const QString& avatarId) const;
    std::optional<AppCategory> alwaysAllowedAppCategory() const;
    bool isWebBlockingEnabled() const;
    bool isLocationTrackingEnabled() const;
    bool hasKestrovaBox() const;
    std::optional<Avatar> getCurrentAvatar() const;
    static bool isMobile() { return false; }

    // The records last published as selected (the tracking engine reads them).
    const std::optional<Account>& storedAccount() const { return account_; }
    const std::optional<Avatar>& storedAvatar() const { return avatar_; }
    const std::optional<Profile>& storedMode() const { return mode_; }
    const std::optional<User>& storedUser() const { return user_; }

private:
    struct Subscriptions;

    void switchAccount();
    void endAccountSubscriptions();
    void clearAccountValues();
    void queueRoles();
    QCoro::Task<void> runRoles(std::optional<std::vector<User>> users, std::optional<std::vector<Avatar>> avatars,
                               std::optional<QString> accountId, std::optional<QString> uid);
    void signAvatarOut(const QString& reason);
    std::optional<QString> accountId() const;

    void startRunner();
    void signBlockedUserOut(const Device& device);

    GlobalDataHolder& holder_;
    FirestoreProvider& firestore_;
    AccountService& accounts_;
    AvatarService& avatars_;
    ProfileService& profiles_;
    DeviceService& devices_;
    UserService& users_;
    ActionService& actions_;
    AppCategoryService& appCategories_;
    ActivityService& activities_;
    SessionService& sessions_;
    ModeRuleService& modeRules_;
    TimeService& time_;
    CalendarService& calendar_;
    LogService& log_;
    FirebaseStorageProvider& storage_;

    std::unique_ptr<PublicAddressLookup> ownAddresses_;
    std::unique_ptr<AppTimeSource> ownAppTime_;
    PublicAddressLookup* addresses_;
    AppTimeSource* appTime_;
    std::unique_ptr<DeviceCommandProcessor> commands_;
    std::unique_ptr<DesktopHeartbeat> boundHeartbeat_;
    std::unique_ptr<ReminderNotifications> boundNotifications_;
    DesktopHeartbeat* heartbeat_ = nullptr;
    ReminderNotifications* notifications_ = nullptr;

    std::unique_ptr<QTimer> dayTimer_;
    std::unique_ptr<QTimer> timezoneTimer_;
    std::optional<QDateTime> dayMarker_;
    std::optional<platform::Timestamp> lastSessionsRepublish_;
    // The (device, user) whose block has signed the avatar out, so one block signs
    // out once, not on every later delivery of the device record.
    std::optional<std::pair<QString, QString>> blockedSignedOut_;
    // The device record asked for the log and the upload has begun.
    bool logUploadAsked_ = false;

    std::optional<Account> account_;
    std::optional<Avatar> avatar_;
    std::optional<Profile> mode_;
    std::optional<User> user_;
    std::optional<std::vector<Session>> unpaidSessions_;
    std::optional<std::vector<Transaction>> unprocessedTransactions_;

    std::unique_ptr<Subscriptions> subscriptions_;
    std::vector<platform::Subscription> holderListeners_;
    std::unique_ptr<QObject> timerContext_;
    // Work that waits checks this is still there when it resumes.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // ends the scheduled start with the hub
    // Replaced when the account is switched or signed out: work that waited for the
    // account that was selected then publishes nothing once this has gone.
    std::shared_ptr<bool> accountAlive_ = std::make_shared<bool>(true);
    bool initialised_ = false;
};
