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
#include "app/utils/read_only_stream.h"
#include "app/utils/result.h"
#include "app/utils/value_stream_controller.h"
#include "platform/core/subscription.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <cstddef>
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
class ActivityTemplateService;
class BonusService;
class GoalService;
class RewardService;
class TransactionService;
class UnlockedGoalService;
class AppCategoryService;
class AppTimeSource;
class AvatarService;
class CalendarService;
class CloudFunctionsClient;
class CorrectedClock;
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
    using Stream = ReadOnlyStream<T>;
    using AvatarDeviceKey = std::pair<QString, QString>;
    using LastSessionByDevice = std::map<AvatarDeviceKey, std::optional<platform::Timestamp>>;
    using LastSessionByMode = std::map<AvatarDeviceKey, platform::Timestamp>;
    // Each avatar's live balance, in the order of the avatars.
    using Balances = AvatarBalances;

    // The live queries the hub keeps for the selected account, in the order an account
    // switch opens them (one row each of the hub's query table).
    enum class Query {
        account,
        avatars,
        balances,
        users,
        modes,
        bonuses,
        rewards,
        goals,
        unlockedGoals,
        todaysSessions,
        activityTemplates,
        devices,
        modeRules,
        appCategories,
        unhandledActions,
    };
    static constexpr std::size_t kQueryCount = std::size_t(Query::unhandledActions) + 1;

    static constexpr int kDayTickSeconds = 60;
    static constexpr int kTimezoneTickSeconds = 900;

private:
    template <typename T>
    using Live = ValueStreamController<T>;

    // The live values. Only the hub's own methods write them; they are declared before
    // the read-only faces below, which refer to them.
    Live<Account> currentAccount_;
    Live<QString> currentAccountError_;
    Live<std::vector<Avatar>> liveAvatars_;
    Live<std::vector<User>> liveUsers_;
    Live<QString> liveUsersError_;
    Live<std::vector<Profile>> liveModes_;
    Live<std::vector<Bonus>> liveBonuses_;
    Live<std::vector<Reward>> liveRewards_;
    Live<std::vector<Goal>> liveGoals_;
    Live<std::vector<UnlockedGoal>> liveUnlockedGoals_;
    Live<std::vector<ModeRule>> liveModeRules_;
    Live<std::vector<AppCategory>> liveAppCategories_;
    Live<std::vector<Device>> liveDevices_;
    Live<std::vector<ActivityTemplate>> liveActivityTemplates_;
    Live<std::vector<Session>> todaysSessions_;
    Live<LastSessionByDevice> lastSessionByAvatarDevice_{LastSessionByDevice{}};
    Live<LastSessionByMode> lastSessionByAvatarMode_{LastSessionByMode{}};
    Live<Device> selectedDevice_;
    Live<Profile> selectedMode_;
    Live<Avatar> selectedAvatar_;
    Live<User> selectedUser_;
    Live<std::vector<Action>> unhandledActions_;
    Live<std::vector<ActivitiesAgenda>> todaysAgendas_;
    Live<std::vector<Activity>> todaysActivities_;
    Live<Balances> avatarBalances_;

public:
    SelectedDependenciesService(GlobalDataHolder& holder, FirestoreProvider& firestore, AccountService& accounts,
                                AvatarService& avatars, ProfileService& profiles, DeviceService& devices,
                                UserService& users, ActionService& actions, AppCategoryService& appCategories,
                                ActivityService& activities, TransactionService& transactions, BonusService& bonuses,
                                RewardService& rewards, GoalService& goals, UnlockedGoalService& unlockedGoals,
                                ActivityTemplateService& activityTemplates, SessionService& sessions,
                                ModeRuleService& modeRules, TimeService& time, CalendarService& calendar,
                                LogService& log, FirebaseStorageProvider& storage, CloudFunctionsClient& functions);
    ~SelectedDependenciesService();
    SelectedDependenciesService(const SelectedDependenciesService&) = delete;
    SelectedDependenciesService& operator=(const SelectedDependenciesService&) = delete;

    // Follows the holder's values (scheduled by the constructor once the container has
    // finished; a test may call it directly). Runs once.
    void init();

    // The family's live data, read-only: `currentValue()` reads the value of the
    // moment, `subscribe` hears it at once and then every change.
    const Stream<Account> currentAccount{currentAccount_};
    // Why the account cannot be had: its read failed, the document is no account, or
    // there is none ("missing"); none while it delivers.
    const Stream<QString> currentAccountError{currentAccountError_};
    const Stream<std::vector<Avatar>> liveAvatars{liveAvatars_};
    const Stream<std::vector<User>> liveUsers{liveUsers_};
    // Why the users query failed, in the back end's words; none while it delivers.
    const Stream<QString> liveUsersError{liveUsersError_};
    const Stream<std::vector<Profile>> liveModes{liveModes_};
    const Stream<std::vector<Bonus>> liveBonuses{liveBonuses_};
    const Stream<std::vector<Reward>> liveRewards{liveRewards_};
    const Stream<std::vector<Goal>> liveGoals{liveGoals_};
    const Stream<std::vector<UnlockedGoal>> liveUnlockedGoals{liveUnlockedGoals_};
    const Stream<std::vector<ModeRule>> liveModeRules{liveModeRules_};
    const Stream<std::vector<AppCategory>> liveAppCategories{liveAppCategories_};
    const Stream<std::vector<Device>> liveDevices{liveDevices_};
    const Stream<std::vector<ActivityTemplate>> liveActivityTemplates{liveActivityTemplates_};
    const Stream<std::vector<Session>> todaysSessions{todaysSessions_};
    const Stream<LastSessionByDevice> lastSessionByAvatarDevice{lastSessionByAvatarDevice_};
    const Stream<LastSessionByMode> lastSessionByAvatarMode{lastSessionByAvatarMode_};
    const Stream<Device> selectedDevice{selectedDevice_};
    const Stream<Profile> selectedMode{selectedMode_};
    const Stream<Avatar> selectedAvatar{selectedAvatar_};
    const Stream<User> selectedUser{selectedUser_};
    const Stream<std::vector<Action>> unhandledActions{unhandledActions_};
    const Stream<std::vector<ActivitiesAgenda>> todaysAgendas{todaysAgendas_};
    const Stream<std::vector<Activity>> todaysActivities{todaysActivities_};
    const Stream<Balances> avatarBalances{avatarBalances_};

    // The member of `users` that the sign-in `uid` belongs to, none when the family has
    // none for it (the signed-in user is then never known).
    static const User* signedInUserOf(const std::vector<User>& users, const QString& uid);

    // Serialise sequences that span waits.
    AsyncLock remindersLock;
    AsyncLock rolesLock;
    AsyncLock actionsProcessorLock;

    // Opens one live query of the selected account, ending its own previous one first;
    // without a selected account none is held and the value keeps what it had.
    void startQuery(Query query);
    // Today's sessions anew (a new day moves the query's bounds).
    void getListOfTodaysAccountSessions() { startQuery(Query::todaysSessions); }
    // With `reset` the open commands' query anew; without, another pass of the runner.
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
    double getTimezoneOffset() const;
    // Configures and starts the heartbeat for the selection of the moment.
    void setupHeartbeatData();
    QCoro::Task<void> setDesktopHeartbeatConfigure(std::optional<QString> accountId, std::optional<QString> userId,
                                                   std::optional<QString> avatarId);
    // Who the support chat shows support: the account, the member, this computer.
    void updateSupportChatUser(const std::optional<QString>& ip);
    // Today's sessions: publishes them and keeps the last-session maps.
    QCoro::Task<void> setTodaysSessions(std::vector<Session> sessions);
    // Today's agenda of the account: its queries name the account and the day only, so
    // they start once for each (a change of the avatars only counts the agenda again).
    void getAvatarsTodaysAgenda();
    void setTodaysAvatarsAgenda(const std::vector<Activity>& activities);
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
    // How one live query opens for the given account.
    struct QueryRow {
        Query query;
        platform::Subscription (*open)(SelectedDependenciesService& hub, const QString& accountId);
    };
    static const QueryRow kQueryTable[kQueryCount];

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
    TransactionService& transactions_;
    BonusService& bonuses_;
    RewardService& rewards_;
    GoalService& goals_;
    UnlockedGoalService& unlockedGoals_;
    ActivityTemplateService& activityTemplates_;
    SessionService& sessions_;
    ModeRuleService& modeRules_;
    TimeService& time_;
    const CorrectedClock& clock_;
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
    // The avatars today's agenda is counted for (the last list heard).
    std::vector<Avatar> agendaAvatars_;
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
