/*
 * Keeps the current family's data live in memory and publishes it as streams. The holder's ids
 * drive it: a new account id ends the old queries, clears the values and opens the rows of the
 * query table, whose callbacks publish the lists. A selected item is looked up both when its id
 * changes and when its list arrives, so either may come first. Work suspended across an account
 * change is stopped through a replaced token. The read-only queries at the end answer from the
 * last published values and fetch nothing.
 */
#include "app/services/selected_dependencies_service.h"

#include "app/services/selected_dependencies/agenda_counts.h"
#include "app/services/account_service.h"
#include "app/services/action_service.h"
#include "app/services/activity_service.h"
#include "app/services/activity_template_service.h"
#include "app/services/app_category_service.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/avatar_balance_calculator.h"
#include "app/services/avatar_service.h"
#include "app/services/bonus_service.h"
#include "app/services/device_commands/device_command_processor.h"
#include "app/services/device_commands/functions_app_time_source.h"
#include "app/services/device_commands/public_address_lookup.h"
#include "app/services/device_service.h"
#include "app/services/firestore_provider.h"
#include "app/services/global_data_holder.h"
#include "app/services/goal_service.h"
#include "app/services/localisation_service_new.h"
#include "app/services/log_service.h"
#include "app/services/mode_rule_service.h"
#include "app/services/profile_service.h"
#include "app/services/record_query.h"
#include "app/services/reward_service.h"
#include "app/services/selected_dependencies/hub_subscriptions.h"
#include "app/services/selected_dependencies/service_bindings.h"
#include "app/services/session_service.h"
#include "app/services/sign_out_shell.h"
#include "app/services/start_logged.h"
#include "app/services/time_service.h"
#include "app/services/transaction_service.h"
#include "app/services/unlocked_goal_service.h"
#include "app/services/user_service.h"
#include "app/utils/secure_platform.h"
#include "platform/core/error_codes.h"
#include "platform/firestore/firestore.h"

#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;
using platform::Expected;
using platform::ValueMap;
using record_query::OnFailure;
using record_query::Records;

namespace {

// A record that came back as its placeholder is left out of the live lists (and
// logged): the stored document stays as it is for a reader that can read it.
template <typename Record>
Expected<Record> refusePlaceholder(Record record, const QString& failure) {
    if (!record.isPlaceholder()) return record;
    return platform::Error{QString(platform::errc::kInvalidArgument), failure};
}

// A record that came back as its placeholder is left out of the live lists (its
// service has logged it): the stored document stays for a reader that can read it.
template <typename Record>
std::vector<Record> withoutPlaceholders(const std::vector<Record>& records) {
    // The stored order is kept, so a list without placeholders comes out equal to the one
    // received.
    std::vector<Record> kept;
    kept.reserve(records.size());
    for (const Record& record : records)
        if (!record.isPlaceholder()) kept.push_back(record);
    return kept;
}

// The pointer leads into the list passed in and is valid only while that list is unchanged, so
// callers copy the record before they publish anything. A list that has not arrived and an id that
// is not in it both give null.
template <typename T>
const T* findById(const std::optional<std::vector<T>>& list, const QString& id) {
    if (!list) return nullptr;
    for (const T& item : *list)
        if (item.id == id) return &item;
    return nullptr;
}

}  // namespace

// The services are held by reference and must outlive the hub. The hub owns its default address
// and time sources, so the command processor has something to work with before others are set. The
// deferred init is tied to timerContext_, so it does not run if the hub is destroyed first.
SelectedDependenciesService::SelectedDependenciesService(
    GlobalDataHolder& holder, FirestoreProvider& firestore, AccountService& accounts, AvatarService& avatars,
    ProfileService& profiles, DeviceService& devices, UserService& users, ActionService& actions,
    AppCategoryService& appCategories, ActivityService& activities, TransactionService& transactions,
    BonusService& bonuses, RewardService& rewards, GoalService& goals, UnlockedGoalService& unlockedGoals,
    ActivityTemplateService& activityTemplates, SessionService& sessions, ModeRuleService& modeRules, TimeService& time,
    CalendarService& calendar, LogService& log, FirebaseStorageProvider& storage, CloudFunctionsClient& functions)
    : holder_(holder),
      firestore_(firestore),
      accounts_(accounts),
      avatars_(avatars),
      profiles_(profiles),
      devices_(devices),
      users_(users),
      actions_(actions),
      appCategories_(appCategories),
      activities_(activities),
      transactions_(transactions),
      bonuses_(bonuses),
      rewards_(rewards),
      goals_(goals),
      unlockedGoals_(unlockedGoals),
      activityTemplates_(activityTemplates),
      sessions_(sessions),
      modeRules_(modeRules),
      time_(time),
      clock_(time.clock()),
      calendar_(calendar),
      log_(log),
      storage_(storage),
      ownAddresses_(std::make_unique<NetworkInterfaceAddressLookup>()),
      ownAppTime_(std::make_unique<FunctionsAppTimeSource>(functions)),
      addresses_(ownAddresses_.get()),
      appTime_(ownAppTime_.get()),
      subscriptions_(std::make_unique<Subscriptions>()),
      timerContext_(std::make_unique<QObject>()) {
    // Two nulls select the hub's own sources and create the command processor, so commands_ exists
    // before a query callback can call startRunner.
    setTimeCorrectionSources(nullptr, nullptr);
    startUpdateDay();
    // After the container has finished making services, so theirs follow the account
    // id before the hub's.
    QTimer::singleShot(0, timerContext_.get(), [this] { init(); });
}

SelectedDependenciesService::~SelectedDependenciesService() {
    // The holder's listeners go first, so that no id change can open a query while the hub is
    // being taken down. The query callbacks capture the hub by reference, so they must end before
    // its members do.
    holderListeners_.clear();
    subscriptions_->cancelAll();
}

// The pointer is borrowed: the caller keeps the object alive for as long as it is set here, unlike
// the adapters bindServices makes and owns.
void SelectedDependenciesService::setDesktopHeartbeat(DesktopHeartbeat* heartbeat) { heartbeat_ = heartbeat; }

void SelectedDependenciesService::bindServices(HeartbeatDesktopService& heartbeat,
                                               LocalNotificationService& notifications) {
    // The adapters are owned by the hub, and the working pointers then refer to them, replacing
    // whatever the setters had put there.
    boundHeartbeat_ = std::make_unique<HeartbeatServiceBinding>(heartbeat);
    boundNotifications_ = std::make_unique<LocalNotificationBinding>(notifications);
    heartbeat_ = boundHeartbeat_.get();
    notifications_ = boundNotifications_.get();
}

// Null turns reminders off: each reminder coroutine checks the pointer before using it and ends
// without planning or cancelling.
void SelectedDependenciesService::setReminderNotifications(ReminderNotifications* notifications) {
    notifications_ = notifications;
}

// Null for either argument goes back to the hub's own source. An existing processor is kept and
// only given the new sources, so a run in progress is not destroyed under its coroutine.
void SelectedDependenciesService::setTimeCorrectionSources(PublicAddressLookup* addresses, AppTimeSource* appTime) {
    addresses_ = addresses ? addresses : ownAddresses_.get();
    appTime_ = appTime ? appTime : ownAppTime_.get();
    // A pass under way takes the new sources from its next command on.
    if (commands_) commands_->setTimeSources(*addresses_, *appTime_);
    else
        commands_ =
            std::make_unique<DeviceCommandProcessor>(*this, actionsProcessorLock, holder_, actions_, devices_, log_,
                                                     AppSharedPreferences::instance(), clock_, *addresses_, *appTime_);
}

std::optional<QString> SelectedDependenciesService::accountId() const { return holder_.accountId.currentValue(); }

void SelectedDependenciesService::init() {
    // A second call would register each listener twice, and each account change would then open
    // the queries twice.
    if (initialised_) return;
    initialised_ = true;
    setupHeartbeatData();
    holderListeners_.push_back(holder_.accountId.subscribe([this](const std::optional<QString>& id) {
        if (id) return switchAccount();
        // Published before dispose(), which drops the listeners of these two streams; in the other
        // order they would not hear that the account is gone.
        currentAccount_.add(std::nullopt);
        currentAccountError_.add(std::nullopt);
        account_.reset();
        dispose();
        setupHeartbeatData();
    }));
    holderListeners_.push_back(holder_.avatarId.subscribe([this](const std::optional<QString>& id) {
        if (id) {
            setAvatar(id);
            if (SecurePlatform::isMacOS()) startUpdateTimezoneTimer();
            return;
        }
        selectedAvatar_.add(std::nullopt);
        setupHeartbeatData();
        // The cached copy has to go with the selection. If it stayed, choosing the same avatar
        // again would look like no change in setAvatar, and selectedAvatar would remain empty. The
        // cached mode and user are reset for the same reason.
        avatar_.reset();
    }));
    holderListeners_.push_back(holder_.profileId.subscribe([this](const std::optional<QString>& id) {
        if (id) return setProfile(id);
        selectedMode_.add(std::nullopt);
        mode_.reset();
    }));
    holderListeners_.push_back(holder_.deviceId.subscribe([this](const std::optional<QString>& id) {
        if (id) return setDevice(id);
        selectedDevice_.add(std::nullopt);
    }));
    holderListeners_.push_back(holder_.userId.subscribe([this](const std::optional<QString>& id) {
        if (id) return setUser(id);
        selectedUser_.add(std::nullopt);
        user_.reset();
    }));
    // The sign-in id may be the last of the inputs that the role lookup waits for, so its arrival
    // queues another attempt.
    holderListeners_.push_back(holder_.authUid.subscribe([this](const std::optional<QString>&) { queueRoles(); }));
}

// Runs on each account id that arrives, including the first, when there is nothing to end or
// clear.
void SelectedDependenciesService::switchAccount() {
    // The old account's queries end, and what they showed goes, before the new
    // account's start.
    endAccountSubscriptions();
    clearAccountValues();
    // With the agenda handle inactive, the first avatar list of the new account opens the agenda
    // query again in setListOfAvatars.
    subscriptions_->agenda.cancel();
    // Opens the rows in table order. The unhandled actions are left out because their callback
    // starts the command runner, which has to wait until the rest is set up.
    for (const QueryRow& row : kQueryTable)
        if (row.query != Query::unhandledActions) startQuery(row.query);
    setupHeartbeatData();
    // The open commands last, once the heartbeat follows the new account.
    getListOfUnhandledActions(true);
}

void SelectedDependenciesService::endAccountSubscriptions() {
    subscriptions_->cancelAll();
    // Cancelling stops further callbacks, but not the coroutines that earlier ones started.
    // Replacing the token makes the weak pointers they hold expire, so they end at their next
    // check, while work begun from here on watches the new token.
    accountAlive_ = std::make_shared<bool>(true);
}

void SelectedDependenciesService::clearAccountValues() {
    // Listeners stay: they hear that the values are gone and then the new account's.
    account_.reset();
    // The setters compare against these copies to skip unchanged records, so an old copy left here
    // could suppress the first selection under the new account.
    avatar_.reset();
    mode_.reset();
    user_.reset();
    // Both must be absent again, because the balances row computes only when the two lists are
    // present. One left over would be combined with the other family's data.
    unpaidSessions_.reset();
    unprocessedTransactions_.reset();
    currentAccount_.add(std::nullopt);
    currentAccountError_.add(std::nullopt);
    liveAvatars_.add(std::nullopt);
    liveUsers_.add(std::nullopt);
    liveUsersError_.add(std::nullopt);
    liveModes_.add(std::nullopt);
    liveBonuses_.add(std::nullopt);
    liveRewards_.add(std::nullopt);
    liveGoals_.add(std::nullopt);
    liveUnlockedGoals_.add(std::nullopt);
    liveModeRules_.add(std::nullopt);
    liveAppCategories_.add(std::nullopt);
    liveDevices_.add(std::nullopt);
    liveActivityTemplates_.add(std::nullopt);
    todaysSessions_.add(std::nullopt);
    // These two are emptied rather than set to null: their type has no "not loaded" state, so
    // readers find no entry for a pair.
    lastSessionByAvatarDevice_.add(std::map<AvatarDeviceKey, std::optional<platform::Timestamp>>{});
    lastSessionByAvatarMode_.add(std::map<AvatarDeviceKey, platform::Timestamp>{});
    selectedDevice_.add(std::nullopt);
    selectedMode_.add(std::nullopt);
    selectedAvatar_.add(std::nullopt);
    selectedUser_.add(std::nullopt);
    unhandledActions_.add(std::nullopt);
    todaysAgendas_.add(std::nullopt);
    todaysActivities_.add(std::nullopt);
    avatarBalances_.add(std::nullopt);
}

// The sign-out path. It ends the queries as switchAccount does, but also drops the listeners of
// the streams that screens read and clears the planned reminders, and it opens nothing new.
void SelectedDependenciesService::dispose() {
    // Comes before the reminders are cancelled: passes still waiting for the lock now find their
    // token expired, so none of them plans again after the clearing.
    endAccountSubscriptions();
    stopUpdateAvatarTimezone();
    // The family that left is not reminded of its activities on this computer, nor is
    // the next user shown them.
    auto cancelling = cancelPlannedReminders();
    (void)cancelling;  // runs on by itself, after any pass under way
    blockedSignedOut_.reset();
    // Readers of these registered for the account that is gone; the screens that
    // show the next one register again.
    liveUsers_.cancel();
    liveModes_.cancel();
    liveBonuses_.cancel();
    liveRewards_.cancel();
    liveModeRules_.cancel();
    liveDevices_.cancel();
    liveAvatars_.cancel();
    liveActivityTemplates_.cancel();
    selectedDevice_.cancel();
    selectedMode_.cancel();
    selectedUser_.cancel();
    selectedAvatar_.cancel();
    currentAccount_.cancel();
    currentAccountError_.cancel();
    todaysAgendas_.cancel();
    todaysActivities_.cancel();
    lastSessionByAvatarDevice_.cancel();
    lastSessionByAvatarMode_.cancel();
    // Emptied after the listeners are dropped, so the next reader to register starts from empty
    // maps and not from the last family's times.
    lastSessionByAvatarDevice_.add(std::map<AvatarDeviceKey, std::optional<platform::Timestamp>>{});
    lastSessionByAvatarMode_.add(std::map<AvatarDeviceKey, platform::Timestamp>{});
    // These are read by services that live on (tracking, the command runner): they
    // keep listening and are told the signed-out account's values are gone.
    liveGoals_.add(std::nullopt);
    liveUnlockedGoals_.add(std::nullopt);
    liveAppCategories_.add(std::nullopt);
    todaysSessions_.add(std::nullopt);
    unhandledActions_.add(std::nullopt);
    avatarBalances_.add(std::nullopt);
    account_.reset();
    avatar_.reset();
    mode_.reset();
    user_.reset();
    unpaidSessions_.reset();
    unprocessedTransactions_.reset();
}

// --- live queries ---------------------------------------------------------------

namespace {

// A service's live list, published as it comes; no stream while its service has no account.
platform::Subscription heldHubStream(std::optional<platform::Subscription> stream) {
    // A default subscription holds no registration, so the table row can store and cancel it like
    // any other.
    return stream ? std::move(*stream) : platform::Subscription();
}

// Two registrations held, and ended, as one.
platform::Subscription heldAsOneHubQuery(platform::Subscription first, platform::Subscription second) {
    // The cancel function keeps the pair alive, so the row's one handle owns both registrations,
    // and replacing or cancelling it ends the two together.
    auto held = std::make_shared<std::pair<platform::Subscription, platform::Subscription>>(std::move(first),
                                                                                            std::move(second));
    return platform::Subscription([held] {
        held->first.cancel();
        held->second.cancel();
    });
}

}  // namespace

// The hub's query table: one row per kind of family data, in the order of `Query`.
const SelectedDependenciesService::QueryRow SelectedDependenciesService::kQueryTable[kQueryCount] = {
    {Query::account,
     [](SelectedDependenciesService& hub, const QString& accountId) {
         return hub.accounts_.accountStream(
             accountId,
             [&hub](const std::optional<Account>& account) {
                 if (account && account->isPlaceholder()) {
                     // The last good account stays; without one, a document that does not
                     // read as an account is told as such, not left as "missing".
                     if (!hub.account_) hub.currentAccountError_.add(u"unreadable"_s);
                     return;
                 }
                 // The error is settled before the account is published, so a listener of the
                 // account already sees the matching error state. A readable document clears an
                 // earlier error; an absent one is published as null together with "missing".
                 hub.currentAccountError_.add(account ? std::nullopt : std::optional<QString>(u"missing"_s));
                 hub.setAccount(account);
             },
             [&hub](const QString& error) { hub.currentAccountError_.add(error); });
     }},
    {Query::avatars,
     [](SelectedDependenciesService& hub, const QString&) {
         return hub.avatars_.avatarsStream(
             [&hub](const std::vector<Avatar>& avatars) { hub.setListOfAvatars(withoutPlaceholders(avatars)); });
     }},
    {Query::balances,
     [](SelectedDependenciesService& hub, const QString&) {
         // The balances wait for both lists, then follow either.
         auto unpaid = hub.sessions_.unpaidSessions([&hub](const std::vector<Session>& sessions) {
             // Whichever list comes first is only stored. If sessions arrive while the
             // transactions are absent, nothing is computed; the first transactions then trigger
             // the calculation, and after that each update does. An empty list counts as arrived.
             hub.unpaidSessions_ = sessions;
             if (hub.unprocessedTransactions_) hub.calculateRealBalance();
         });
         auto transactions =
             heldHubStream(hub.transactions_.unprocessedTransactions([&hub](const Records<Transaction>& records) {
                 // A result without records is skipped, so the last list, and the balances
                 // computed from it, stay in place.
                 if (!records) return;
                 hub.unprocessedTransactions_ = *records;
                 if (hub.unpaidSessions_) hub.calculateRealBalance();
             }));
         return heldAsOneHubQuery(std::move(unpaid), std::move(transactions));
     }},
    {Query::users,
     [](SelectedDependenciesService& hub, const QString& accountId) {
         return hub.users_.usersStream(
             accountId, [&hub](const std::vector<User>& users) { hub.setListOfUsers(users); },
             [&hub](const QString& error) { hub.liveUsersError_.add(error); });
     }},
    {Query::modes,
     [](SelectedDependenciesService& hub, const QString&) {
         return hub.profiles_.profilesStream(
             [&hub](const std::vector<Profile>& modes) { hub.setListOfProfiles(withoutPlaceholders(modes)); });
     }},
    {Query::bonuses,
     [](SelectedDependenciesService& hub, const QString&) {
         return heldHubStream(
             hub.bonuses_.bonusesStream([&hub](const std::vector<Bonus>& list) { hub.liveBonuses_.add(list); }));
     }},
    {Query::rewards,
     [](SelectedDependenciesService& hub, const QString&) {
         return heldHubStream(
             hub.rewards_.rewardsStream([&hub](const std::vector<Reward>& list) { hub.liveRewards_.add(list); }));
     }},
    {Query::goals,
     [](SelectedDependenciesService& hub, const QString&) {
         return heldHubStream(
             hub.goals_.goalsStream([&hub](const std::vector<Goal>& list) { hub.liveGoals_.add(list); }));
     }},
    {Query::unlockedGoals,
     [](SelectedDependenciesService& hub, const QString&) {
         return heldHubStream(hub.unlockedGoals_.unlockedGoalsStream(
             [&hub](const std::vector<UnlockedGoal>& list) { hub.liveUnlockedGoals_.add(list); }));
     }},
    {Query::todaysSessions,
     [](SelectedDependenciesService& hub, const QString&) {
         // The day is taken on the calendar: a clock-change day is 23 or 25 hours long.
         return hub.sessions_.todaysAccountSessionsStream([&hub](const std::vector<Session>& sessions) {
             auto handling = hub.setTodaysSessions(sessions);
             (void)handling;  // runs on by itself
         });
     }},
    {Query::activityTemplates,
     [](SelectedDependenciesService& hub, const QString&) {
         return heldHubStream(
             hub.activityTemplates_.activityTemplatesStream([&hub](const Records<ActivityTemplate>& records) {
                 // As with the transactions, a result without records leaves the last published
                 // templates standing.
                 if (records) hub.liveActivityTemplates_.add(*records);
             }));
     }},
    {Query::devices,
     [](SelectedDependenciesService& hub, const QString& accountId) {
         return hub.devices_.devicesByAccountIdStream(accountId, [&hub](const std::vector<Device>& devices) {
             hub.setListOfDevices(withoutPlaceholders(devices));
         });
     }},
    {Query::modeRules,
     [](SelectedDependenciesService& hub, const QString&) {
         return hub.modeRules_.modeRuleStream(
             [&hub](const std::vector<ModeRule>& rules) { hub.liveModeRules_.add(rules); });
     }},
    {Query::appCategories,
     [](SelectedDependenciesService& hub, const QString&) {
         return hub.appCategories_.stream(
             [&hub](const std::vector<AppCategory>& categories) { hub.liveAppCategories_.add(categories); });
     }},
    {Query::unhandledActions,
     [](SelectedDependenciesService& hub, const QString&) {
         hub.log_.info(u"Reset unhandled actions stream"_s);
         auto stream = hub.actions_.unhandledActionsStream([&hub](const std::vector<Action>& actions) {
             // Published before the runner is started, so the pass it asks for already finds the
             // new list.
             hub.unhandledActions_.add(actions);
             hub.startRunner();
         });
         return stream ? std::move(*stream) : platform::Subscription();
     }},
};

void SelectedDependenciesService::startQuery(Query query) {
    // The enum value is the index, so a new query needs its row at the same position in the table.
    // The assertion catches a mismatch in debug builds only.
    const QueryRow& row = kQueryTable[std::size_t(query)];
    Q_ASSERT(row.query == query);
    platform::Subscription& handle = subscriptions_->of(query);
    // The old registration ends before the new one opens, so two callbacks never feed the same
    // list. Without an account the handle stays cancelled.
    handle.cancel();
    if (const auto id = accountId()) handle = row.open(*this, *id);
}

// With reset the query is opened again, and its callback starts the runner once the list arrives.
// Without it, the runner is started at once and the query stays as it is.
void SelectedDependenciesService::getListOfUnhandledActions(bool reset) {
    if (!reset) return startRunner();
    startQuery(Query::unhandledActions);
}

void SelectedDependenciesService::startRunner() {
    auto running = commands_->run();
    (void)running;  // one runner at a time; a second call asks it for another pass
}

// --- selection and lists ----------------------------------------------------------

void SelectedDependenciesService::setAccount(const std::optional<Account>& account) {
    account_ = account;
    currentAccount_.add(account);
    updateManagerPermission();
    if (account && !account->autoGenerated) updateLocalisation(account->lang);
}

void SelectedDependenciesService::setListOfAvatars(std::vector<Avatar> avatars) {
    // Copied before the new list is published, because the balance comparison further down still
    // needs the old one.
    const std::vector<Avatar> before = liveAvatars.currentValue().value_or(std::vector<Avatar>{});
    // The agenda's queries do not name the avatars: a new list only counts it again.
    const bool sameMembers = std::equal(before.begin(), before.end(), avatars.begin(), avatars.end(),
                                        [](const Avatar& a, const Avatar& b) { return a.id == b.id; });
    // Stored before the recount that reads it. The member check compares ids in order: going from
    // a, b to a, b with new points causes no recount, while a, b, c or b, a does.
    agendaAvatars_ = avatars;
    if (!subscriptions_->agenda.isActive())
        getAvatarsTodaysAgenda();
    else if (const auto& activities = todaysActivities.currentValue(); activities && !sameMembers)
        todaysAgendas_.add(agendaCounts(*activities, agendaAvatars_, clock_.dateTimeNow().date()));
    liveAvatars_.add(avatars);
    // Must follow the publishing of the list, since calculateRealBalance reads the avatars from
    // the stream and would otherwise use the old points.
    if (balanceChanged(before, avatars)) calculateRealBalance();
    if (SecurePlatform::isMacOS()) {
        // A selected avatar that is not in the new list is signed out on macOS. Nothing happens
        // while no avatar is selected.
        if (const auto current = holder_.avatarId.currentValue();
            current && std::none_of(avatars.begin(), avatars.end(), [&](const Avatar& a) { return a.id == *current; }))
            signAvatarOut(u"The avatar '"_s + *current + u"' was removed from the account."_s);
    }
    queueRoles();
    // Looks the selected avatar up again, so that changes to its record reach selectedAvatar, and
    // an id that was set before the list arrived is resolved now.
    setAvatar(holder_.avatarId.currentValue());
}

void SelectedDependenciesService::setListOfUsers(std::vector<User> users) {
    // A list that arrives ends an earlier error. The check spares the listeners a notification
    // when there was no error to clear.
    if (liveUsersError_.currentValue()) liveUsersError_.add(std::nullopt);
    liveUsers_.add(std::move(users));
    queueRoles();
    setUser(holder_.userId.currentValue());
}

void SelectedDependenciesService::setListOfProfiles(std::vector<Profile> modes) {
    // Handles a removed mode as setListOfAvatars handles a removed avatar. setProfile then finds
    // nothing and changes nothing; the selection is cleared by the listener when the profile id
    // goes.
    if (SecurePlatform::isMacOS()) {
        if (const auto current = holder_.profileId.currentValue();
            current && std::none_of(modes.begin(), modes.end(), [&](const Profile& m) { return m.id == *current; }))
            signAvatarOut(u"The  mode '"_s + *current + u"' was removed from the account."_s);
    }
    liveModes_.add(std::move(modes));
    setProfile(holder_.profileId.currentValue());
}

void SelectedDependenciesService::setListOfDevices(std::vector<Device> devices) {
    liveDevices_.add(std::move(devices));
    setDevice(holder_.deviceId.currentValue());
}

void SelectedDependenciesService::signAvatarOut(const QString& reason) {
    // Runs on by itself; the hub does not wait for the session to stop.
    auto running = holder_.avatarSignOut(reason);
    (void)running;
}

// Called with the holder's id when either the id or the avatar list changes. It does nothing until
// both are known.
void SelectedDependenciesService::setAvatar(const std::optional<QString>& id) {
    if (!id) return;
    const Avatar* found = findById(liveAvatars.currentValue(), *id);
    // An id that is not in the list leaves the previous selection standing, and an unchanged
    // record is not published again, which matters because each new list from the server leads
    // here.
    if (!found || (avatar_ && *avatar_ == *found && avatar_->id == found->id)) return;
    // This test and heartbeatChanged compare with the previous avatar, so both must come before
    // avatar_ is overwritten. A new balance on the same avatar therefore does not reopen the
    // reminder feed.
    if (SecurePlatform::isMacOS() && (!avatar_ || avatar_->id != found->id)) getListOfScheduledActivities(found->id);
    // The heartbeat names only the avatar and its user: a balance charged every tick must
    // not look the address up again and restart the heartbeat each time.
    const bool heartbeatChanged = !avatar_ || avatar_->id != found->id || avatar_->userId != found->userId;
    avatar_ = *found;
    selectedAvatar_.add(*found);
    if (heartbeatChanged) setupHeartbeatData();
    // Reads the avatar from the selection stream, so it has to follow the publishing above.
    updateManagerPermission();
}

void SelectedDependenciesService::setProfile(const std::optional<QString>& id) {
    if (!id) return;
    const auto& modes = liveModes.currentValue();
    if (!modes) return;
    const auto found = std::find_if(modes->begin(), modes->end(), [&](const Profile& m) { return m.id == *id; });
    // Both an unknown id and a mode equal to the cached one end here, so listeners of selectedMode
    // hear real changes only.
    if (found == modes->end() || (mode_ && *mode_ == *found)) return;
    mode_ = *found;
    selectedMode_.add(*found);
}

void SelectedDependenciesService::setUser(const std::optional<QString>& id) {
    if (!id) return;
    const User* found = findById(liveUsers.currentValue(), *id);
    if (!found || (user_ && *user_ == *found && user_->id == found->id)) return;
    user_ = *found;
    selectedUser_.add(*found);
    updateManagerPermission();
}

void SelectedDependenciesService::updateManagerPermission() {
    const auto& avatar = selectedAvatar.currentValue();
    // Without a selected avatar the result is false. The flag follows the selected avatar, not the
    // signed-in user.
    holder_.isManager.add(avatar && avatar->userType == UserType::ACCOUNT_MANAGER);
}

// Takes a snapshot of the four inputs at the time of the call. Each input that changes queues its
// own run, so the run queued by the last one to arrive has them all.
void SelectedDependenciesService::queueRoles() {
    // Queued behind any run in progress; nobody waits for it.
    auto running =
        runRoles(liveUsers.currentValue(), liveAvatars.currentValue(), accountId(), holder_.authUid.currentValue());
    (void)running;
}

// The arguments are taken by value because the coroutine may wait for the lock long after the
// streams have moved on to other values.
QCoro::Task<void> SelectedDependenciesService::runRoles(std::optional<std::vector<User>> users,
                                                        std::optional<std::vector<Avatar>> avatars,
                                                        std::optional<QString> accountId, std::optional<QString> uid) {
    auto acquiring = rolesLock.acquire();
    AsyncLock::Guard guard = co_await std::move(acquiring);
    setLoggedUserAndRoles(users, avatars, accountId, uid);
}

void SelectedDependenciesService::setLoggedUserAndRoles(const std::optional<std::vector<User>>& users,
                                                        const std::optional<std::vector<Avatar>>& avatars,
                                                        const std::optional<QString>& accountId,
                                                        const std::optional<QString>& uid) {
    // Roles are settled once: after a logged user is set, later runs end here. They also end while
    // one of the four inputs is missing, and the arrival of that input queues the next attempt.
    if (holder_.loggedUser.currentValue() || !users || !avatars || !accountId || !uid) return;
    const User* user = signedInUserOf(*users, *uid);
    if (!user) return;
    std::optional<QString> avatarId = holder_.avatarId.currentValue();
    // With no avatar selected, the first entry of the user's avatar map stands in, its key being
    // the avatar id.
    if (!avatarId && !user->avatarsMap.isEmpty()) avatarId = user->avatarsMap.begin()->first;
    std::optional<Avatar> avatar;
    if (avatarId) {
        const auto found =
            std::find_if(avatars->begin(), avatars->end(), [&](const Avatar& a) { return a.id == *avatarId; });
        if (found != avatars->end()) avatar = *found;
    }
    // The manager flag is set before the user is published, so a listener of loggedUser finds the
    // matching permission. If the avatar is not in the list, the user is still signed in, without
    // an avatar and not as a manager.
    holder_.isManager.add(avatar && avatar->userType == UserType::ACCOUNT_MANAGER);
    holder_.loggedUser.add(*user);
    holder_.loggedAvatar.add(avatar);
}

// The result points into the vector passed in and must not be kept beyond it. Users without a
// Google id are passed over, and null means that no user has this sign-in id.
const User* SelectedDependenciesService::signedInUserOf(const std::vector<User>& users, const QString& uid) {
    const auto user =
        std::find_if(users.begin(), users.end(), [&](const User& u) { return u.googleId && *u.googleId == uid; });
    return user == users.end() ? nullptr : &*user;
}

// Matches avatars by id, so order does not count. With points of 10 for a and 5 for b, receiving
// b, a with the same points gives false; 12 for a, an added avatar or one exchanged for another
// gives true.
bool SelectedDependenciesService::balanceChanged(const std::vector<Avatar>& before, const std::vector<Avatar>& after) {
    if (before.size() != after.size()) return true;
    for (const Avatar& avatar : after) {
        const auto old = std::find_if(before.begin(), before.end(), [&](const Avatar& a) { return a.id == avatar.id; });
        if (old == before.end() || !(old->pointsObj == avatar.pointsObj)) return true;
    }
    return false;
}

void SelectedDependenciesService::calculateRealBalance() {
    const auto& account = currentAccount.currentValue();
    // A list that has not arrived counts as empty and a missing account is passed as null. This
    // matters because a change in the avatars can lead here before sessions and transactions are
    // in; the balances row computes again once they are.
    avatarBalances_.add(AvatarBalanceCalculator::calculateAvatarsBalances(
        account ? &*account : nullptr, liveAvatars.currentValue().value_or(std::vector<Avatar>{}),
        unpaidSessions_.value_or(std::vector<Session>{}),
        unprocessedTransactions_.value_or(std::vector<Transaction>{})));
}

void SelectedDependenciesService::updateLocalisation(LangEnum language) {
    // Each update of the account document leads here, so without this return an unrelated change
    // to the account would send the user back to the splash screen.
    if (language == LocalisationServiceNew::selectedAppLocale()) return;
    LocalisationServiceNew::setSelectedLanguage(language);
    startLogged(AppSharedPreferences::instance().setSelectedLanguage(language), log_,
                u"SelectedDependenciesService.updateLocalisation"_s);
    // The pending page request is dropped before the splash screen opens, so it does not carry
    // over the restart of the navigation.
    holder_.pageRequest.replaceQuietly(std::nullopt);
    holder_.signOutShell().navigateToSplash();
}

// --- read-only queries ----------------------------------------------------------

PinSet SelectedDependenciesService::adminPins() const {
    // A PIN counts only if its user is linked, through userId, to at least one avatar of the
    // account manager type. A user whose only avatar is of another type adds nothing, and until
    // both lists have arrived the set is empty.
    const auto& users = liveUsers.currentValue();
    const auto& avatars = liveAvatars.currentValue();
    if (!users || !avatars) return {};
    std::vector<QString> pins;
    for (const User& user : *users) {
        if (!user.pin) continue;
        const bool manager = std::any_of(avatars->begin(), avatars->end(), [&](const Avatar& a) {
            return a.userType == UserType::ACCOUNT_MANAGER && a.userId == user.id;
        });
        if (manager) pins.push_back(*user.pin);
    }
    return PinSet(pins);
}

std::vector<Activity> SelectedDependenciesService::currentActivities(const std::optional<QString>& avatarId) const {
    const auto& activities = todaysActivities.currentValue();
    if (!avatarId || !activities) return {};
    std::vector<Activity> result;
    // Activities name their avatars by smart id, so the plain id has to be converted before it is
    // compared.
    const QString smartId = Avatar::getSmartId(*avatarId);
    for (const Activity& activity : *activities)
        if (activity.belongSmartIds.contains(smartId)) result.push_back(activity);
    return result;
}

std::vector<ModeRule> SelectedDependenciesService::currentModeRules(const QString& avatarId) const {
    const auto& rules = liveModeRules.currentValue();
    if (!rules) return {};
    std::vector<ModeRule> result;
    // A rule applies if it is enabled and names either this avatar or the literal "ALL". A
    // disabled rule is left out even when it names "ALL".
    for (const ModeRule& rule : *rules)
        if (rule.enabled && (rule.avatars.contains(avatarId) || rule.avatars.contains(u"ALL"_s)))
            result.push_back(rule);
    return result;
}

std::optional<AppCategory> SelectedDependenciesService::alwaysAllowedAppCategory() const {
    const auto& categories = liveAppCategories.currentValue();
    if (!categories) return std::nullopt;
    // The first match in list order is returned, as a copy that stays valid when the live list is
    // replaced.
    for (const AppCategory& category : *categories)
        if (category.isAlwaysAllowedCategory()) return category;
    return std::nullopt;
}

bool SelectedDependenciesService::isWebBlockingEnabled() const {
    const auto& account = currentAccount.currentValue();
    // False as long as no account has been published, so the feature counts as off during loading
    // and after sign-out.
    return account && account->featuresEnabled.contains(u"web_blocking"_s);
}

bool SelectedDependenciesService::isLocationTrackingEnabled() const {
    const auto& account = currentAccount.currentValue();
    return account && account->featuresEnabled.contains(u"location_tracking"_s);
}

bool SelectedDependenciesService::hasKestrovaBox() const {
    const auto& devices = liveDevices.currentValue();
    // A device list that has not arrived gives false, the same answer as a list without such a
    // device.
    return devices && std::any_of(devices->begin(), devices->end(), [](const Device& d) { return d.isKestrovaBox(); });
}

std::optional<Avatar> SelectedDependenciesService::getCurrentAvatar() const {
    // The selected avatar takes precedence. Otherwise the first entry of the logged user's avatar
    // map is used, the same fallback as in setLoggedUserAndRoles, and it gives a result only if
    // that avatar is in the live list.
    if (const auto& selected = selectedAvatar.currentValue()) return selected;
    const auto& user = holder_.loggedUser.currentValue();
    if (!user || user->avatarsMap.isEmpty()) return std::nullopt;
    if (const Avatar* found = findById(liveAvatars.currentValue(), user->avatarsMap.begin()->first)) return *found;
    return std::nullopt;
}
