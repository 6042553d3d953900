#include "app/services/selected_dependencies_service.h"

#include "app/services/action_service.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/avatar_balance_calculator.h"
#include "app/services/firestore_provider.h"
#include "app/services/global_data_holder.h"
#include "app/services/localisation_service_new.h"
#include "app/services/log_service.h"
#include "app/services/record_query.h"
#include "app/services/selected_dependencies/family_queries.h"
#include "app/services/sign_out_shell.h"
#include "app/services/start_logged.h"
#include "app/services/time_service.h"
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

Expected<Account> readAccount(const QString& id, const ValueMap& data) {
    Account account = Account::fromDocumentSnapshot(id, data);
    const QString failure = account.parseFailure().value_or(QString());
    return refusePlaceholder(std::move(account), failure);
}

Expected<Avatar> readAvatar(const QString& id, const ValueMap& data) {
    Avatar avatar = Avatar::fromDocumentSnapshot(id, data);
    const QString failure = avatar.parseFailure().value_or(QString());
    return refusePlaceholder(std::move(avatar), failure);
}

Expected<Profile> readProfile(const QString& id, const ValueMap& data) {
    Profile profile = Profile::fromDocumentSnapshot(id, data);
    const QString failure = profile.parseFailure().value_or(QString());
    return refusePlaceholder(std::move(profile), failure);
}

// Categories with a default kind first, then by display name, code unit by code unit.
void sortCategories(std::vector<AppCategory>& categories) {
    std::stable_sort(categories.begin(), categories.end(), [](const AppCategory& a, const AppCategory& b) {
        const bool aDefault = a.defaultAppCategory.has_value();
        const bool bDefault = b.defaultAppCategory.has_value();
        if (aDefault != bDefault) return aDefault;
        return a.displayName() < b.displayName();
    });
}

template <typename T>
const T* findById(const std::optional<std::vector<T>>& list, const QString& id) {
    if (!list) return nullptr;
    for (const T& item : *list)
        if (item.id == id) return &item;
    return nullptr;
}

}  // namespace

struct SelectedDependenciesService::Subscriptions {
    platform::Subscription account;
    platform::Subscription avatars;
    platform::Subscription unpaidSessions;
    platform::Subscription unprocessedTransactions;
    platform::Subscription users;
    platform::Subscription modes;
    platform::Subscription bonuses;
    platform::Subscription rewards;
    platform::Subscription goals;
    platform::Subscription unlockedGoals;
    platform::Subscription todaysSessions;
    platform::Subscription activityTemplates;
    platform::Subscription devices;
    platform::Subscription modeRules;
    platform::Subscription appCategories;
    platform::Subscription unhandledActions;
    platform::Subscription agenda;
    platform::Subscription reminders;

    void cancelAll() {
        for (platform::Subscription* each :
             {&account, &avatars, &unpaidSessions, &unprocessedTransactions, &users, &modes, &bonuses, &rewards, &goals,
              &unlockedGoals, &todaysSessions, &activityTemplates, &devices, &modeRules, &appCategories,
              &unhandledActions, &agenda, &reminders})
            each->cancel();
    }
};

SelectedDependenciesService::SelectedDependenciesService(GlobalDataHolder& holder, FirestoreProvider& firestore,
                                                         LogService& log, TimeService& time, ActionService& actions)
    : holder_(holder), firestore_(firestore), log_(log), time_(time), actions_(actions),
      subscriptions_(std::make_unique<Subscriptions>()), timerContext_(std::make_unique<QObject>()) {
    // After the container has finished making services, so theirs follow the account
    // id before the hub's.
    QTimer::singleShot(0, timerContext_.get(), [this] { init(); });
}

SelectedDependenciesService::~SelectedDependenciesService() {
    holderListeners_.clear();
    subscriptions_->cancelAll();
}

std::optional<QString> SelectedDependenciesService::accountId() const { return holder_.accountId.currentValue(); }

void SelectedDependenciesService::init() {
    if (initialised_) return;
    initialised_ = true;
    holderListeners_.push_back(holder_.accountId.subscribe([this](const std::optional<QString>& id) {
        if (id) return switchAccount();
        currentAccount.add(std::nullopt);
        account_.reset();
        dispose();
    }));
    holderListeners_.push_back(holder_.avatarId.subscribe([this](const std::optional<QString>& id) {
        if (id) return setAvatar(id);
        selectedAvatar.add(std::nullopt);
        avatar_.reset();
    }));
    holderListeners_.push_back(holder_.profileId.subscribe([this](const std::optional<QString>& id) {
        if (id) return setProfile(id);
        selectedMode.add(std::nullopt);
        mode_.reset();
    }));
    holderListeners_.push_back(holder_.deviceId.subscribe([this](const std::optional<QString>& id) {
        if (id) return setDevice(id);
        selectedDevice.add(std::nullopt);
    }));
    holderListeners_.push_back(holder_.userId.subscribe([this](const std::optional<QString>& id) {
        if (id) return setUser(id);
        selectedUser.add(std::nullopt);
        user_.reset();
    }));
    holderListeners_.push_back(holder_.authUid.subscribe([this](const std::optional<QString>&) { queueRoles(); }));
}

void SelectedDependenciesService::switchAccount() {
    // The old account's queries end, and what they showed goes, before the new
    // account's start.
    endAccountSubscriptions();
    clearAccountValues();
    getAccount();
    getListOfAvatars();
    startBalanceListeners();
    getListOfUsers();
    getListOfProfiles();
    getListOfBonuses();
    getListOfRewards();
    getListOfGoals();
    getListOfUnlockedGoals();
    getListOfTodaysAccountSessions();
    getListOfActivityTemplates();
    if (const auto id = accountId()) getListOfDevices(*id);
    getListOfModeRules();
    getListOfAppCategories();
    getListOfUnhandledActions(true);
}

void SelectedDependenciesService::endAccountSubscriptions() { subscriptions_->cancelAll(); }

void SelectedDependenciesService::clearAccountValues() {
    // Listeners stay: they hear that the values are gone and then the new account's.
    account_.reset();
    avatar_.reset();
    mode_.reset();
    user_.reset();
    unpaidSessions_.reset();
    unprocessedTransactions_.reset();
    currentAccount.add(std::nullopt);
    liveAvatars.add(std::nullopt);
    liveUsers.add(std::nullopt);
    liveModes.add(std::nullopt);
    liveBonuses.add(std::nullopt);
    liveRewards.add(std::nullopt);
    liveGoals.add(std::nullopt);
    liveUnlockedGoals.add(std::nullopt);
    liveModeRules.add(std::nullopt);
    liveAppCategories.add(std::nullopt);
    liveDevices.add(std::nullopt);
    liveActivityTemplates.add(std::nullopt);
    todaysSessions.add(std::nullopt);
    lastSessionByAvatarDevice.add(std::map<AvatarDeviceKey, std::optional<platform::Timestamp>>{});
    lastSessionByAvatarMode.add(std::map<AvatarDeviceKey, platform::Timestamp>{});
    selectedDevice.add(std::nullopt);
    selectedMode.add(std::nullopt);
    selectedAvatar.add(std::nullopt);
    selectedUser.add(std::nullopt);
    unhandledActions.add(std::nullopt);
    todaysAgendas.add(std::nullopt);
    todaysActivities.add(std::nullopt);
    avatarBalances.add(std::nullopt);
}

void SelectedDependenciesService::dispose() {
    endAccountSubscriptions();
    // Readers of these registered for the account that is gone; the screens that
    // show the next one register again.
    liveUsers.cancel();
    liveModes.cancel();
    liveBonuses.cancel();
    liveRewards.cancel();
    liveModeRules.cancel();
    liveDevices.cancel();
    liveAvatars.cancel();
    liveActivityTemplates.cancel();
    selectedDevice.cancel();
    selectedMode.cancel();
    selectedUser.cancel();
    selectedAvatar.cancel();
    currentAccount.cancel();
    todaysAgendas.cancel();
    todaysActivities.cancel();
    lastSessionByAvatarDevice.cancel();
    lastSessionByAvatarMode.cancel();
    lastSessionByAvatarDevice.add(std::map<AvatarDeviceKey, std::optional<platform::Timestamp>>{});
    lastSessionByAvatarMode.add(std::map<AvatarDeviceKey, platform::Timestamp>{});
    // These are read by services that live on (tracking, the command runner): they
    // keep listening and are told the signed-out account's values are gone.
    liveGoals.add(std::nullopt);
    liveUnlockedGoals.add(std::nullopt);
    liveAppCategories.add(std::nullopt);
    todaysSessions.add(std::nullopt);
    unhandledActions.add(std::nullopt);
    avatarBalances.add(std::nullopt);
    account_.reset();
    avatar_.reset();
    mode_.reset();
    user_.reset();
    unpaidSessions_.reset();
    unprocessedTransactions_.reset();
}

// --- live queries ---------------------------------------------------------------

void SelectedDependenciesService::getAccount() {
    subscriptions_->account.cancel();
    const auto id = accountId();
    if (!id) return;
    subscriptions_->account = record_query::listen<Account>(
        family_queries::account(firestore_.instance(), *id), u"AccountService.accountStream"_s, readAccount,
        [this](const record_query::MaybeRecord<Account>& account) {
            if (!account) return log_.error(u"AccountService.accountStream: "_s + account.error().message);
            setAccount(*account);
        });
}

void SelectedDependenciesService::getListOfAvatars() {
    subscriptions_->avatars.cancel();
    const auto id = accountId();
    if (!id) return;
    subscriptions_->avatars = record_query::listen<Avatar>(
        family_queries::accountCollection(firestore_.instance(), *id, u"avatars"_s),
        u"AvatarService.avatarsStream"_s, readAvatar, log_, OnFailure::LogAndSkip,
        [this](const Records<Avatar>& avatars) {
            if (avatars) setListOfAvatars(*avatars);
        });
}

void SelectedDependenciesService::startBalanceListeners() {
    subscriptions_->unpaidSessions.cancel();
    subscriptions_->unprocessedTransactions.cancel();
    const auto id = accountId();
    if (!id) return;
    auto& store = firestore_.instance();
    subscriptions_->unpaidSessions = record_query::listen<Session>(
        family_queries::unpaidSessions(store, *id), u"SessionService.unpaidSessions"_s,
        [this](const QString& sessionId, const ValueMap& data) -> Expected<Session> {
            Session session = Session::fromDocumentSnapshot(sessionId, data, log_);
            const QString failure = session.readFailure.value_or(QString());
            return refusePlaceholder(std::move(session), failure);
        },
        log_, OnFailure::LogAndSkip, [this](const Records<Session>& sessions) {
            if (!sessions) return;
            unpaidSessions_ = *sessions;
            if (unprocessedTransactions_) calculateRealBalance();
        });
    subscriptions_->unprocessedTransactions = record_query::listen<Transaction>(
        family_queries::unprocessedTransactions(store, *id), u"TransactionService.unprocessedTransactions"_s,
        [this](const QString& transactionId, const ValueMap& data) {
            return Transaction::fromDocumentSnapshot(transactionId, data, log_);
        },
        log_, OnFailure::LogAndSkip, [this](const Records<Transaction>& transactions) {
            if (!transactions) return;
            unprocessedTransactions_ = *transactions;
            if (unpaidSessions_) calculateRealBalance();
        });
}

void SelectedDependenciesService::getListOfUsers() {
    subscriptions_->users.cancel();
    const auto id = accountId();
    if (!id) return;
    subscriptions_->users = record_query::listen<User>(
        family_queries::users(firestore_.instance(), *id), u"UserService.usersStream"_s, &User::fromDocumentSnapshot,
        log_, OnFailure::LogAndSkip, [this](const Records<User>& users) {
            if (users) setListOfUsers(*users);
        });
}

void SelectedDependenciesService::getListOfProfiles() {
    subscriptions_->modes.cancel();
    const auto id = accountId();
    if (!id) return;
    subscriptions_->modes = record_query::listen<Profile>(
        family_queries::accountCollection(firestore_.instance(), *id, u"profiles"_s),
        u"ProfileService.profilesStream"_s, readProfile, log_, OnFailure::LogAndSkip,
        [this](const Records<Profile>& modes) {
            if (modes) setListOfProfiles(*modes);
        });
}

namespace {

// A whole collection under the account, published as it comes.
template <typename Record>
platform::Subscription publishCollection(platform::firestore::Firestore& store, const QString& accountId,
                                         const QString& collection, const QString& name,
                                         record_query::Reader<Record> read, LogService& log,
                                         ValueStreamController<std::vector<Record>>& target) {
    return record_query::listen<Record>(family_queries::accountCollection(store, accountId, collection), name,
                                        std::move(read), log, OnFailure::LogAndSkip,
                                        [&target](const Records<Record>& records) {
                                            if (records) target.add(*records);
                                        });
}

}  // namespace

void SelectedDependenciesService::getListOfBonuses() {
    subscriptions_->bonuses.cancel();
    if (const auto id = accountId())
        subscriptions_->bonuses = publishCollection<Bonus>(firestore_.instance(), *id, u"bonuses"_s,
                                                           u"BonusService.bonusesStream"_s,
                                                           &Bonus::fromDocumentSnapshot, log_, liveBonuses);
}

void SelectedDependenciesService::getListOfRewards() {
    subscriptions_->rewards.cancel();
    if (const auto id = accountId())
        subscriptions_->rewards = publishCollection<Reward>(firestore_.instance(), *id, u"rewards"_s,
                                                            u"RewardService.rewardsStream"_s,
                                                            &Reward::fromDocumentSnapshot, log_, liveRewards);
}

void SelectedDependenciesService::getListOfGoals() {
    subscriptions_->goals.cancel();
    if (const auto id = accountId())
        subscriptions_->goals = publishCollection<Goal>(firestore_.instance(), *id, u"goals"_s,
                                                        u"GoalService.goalsStream"_s, &Goal::fromDocumentSnapshot,
                                                        log_, liveGoals);
}

void SelectedDependenciesService::getListOfUnlockedGoals() {
    subscriptions_->unlockedGoals.cancel();
    if (const auto id = accountId())
        subscriptions_->unlockedGoals = publishCollection<UnlockedGoal>(
            firestore_.instance(), *id, u"unlocked_goals"_s, u"UnlockedGoalService.unlockedGoalsStream"_s,
            &UnlockedGoal::fromDocumentSnapshot, log_, liveUnlockedGoals);
}

void SelectedDependenciesService::getListOfActivityTemplates() {
    subscriptions_->activityTemplates.cancel();
    if (const auto id = accountId())
        subscriptions_->activityTemplates = publishCollection<ActivityTemplate>(
            firestore_.instance(), *id, u"activity_templates"_s, u"ActivityTemplateService.activityTemplatesStream"_s,
            [this](const QString& templateId, const ValueMap& data) -> Expected<ActivityTemplate> {
                ActivityTemplate item = ActivityTemplate::fromDocumentSnapshot(templateId, data, log_);
                const QString failure = item.readFailure().value_or(QString());
                return refusePlaceholder(std::move(item), failure);
            },
            log_, liveActivityTemplates);
}

void SelectedDependenciesService::getListOfModeRules() {
    subscriptions_->modeRules.cancel();
    if (const auto id = accountId())
        subscriptions_->modeRules = publishCollection<ModeRule>(
            firestore_.instance(), *id, u"mode_rule"_s, u"ModeRuleService.modeRuleStream"_s,
            [this](const QString& ruleId, const ValueMap& data) -> Expected<ModeRule> {
                // The reader has logged why it could not read the rule.
                if (auto rule = ModeRule::fromDocumentSnapshot(ruleId, data, log_)) return *rule;
                return platform::Error{QString(platform::errc::kInvalidArgument), u"unreadable mode rule"_s};
            },
            log_, liveModeRules);
}

void SelectedDependenciesService::getListOfAppCategories() {
    subscriptions_->appCategories.cancel();
    const auto id = accountId();
    if (!id) return;
    subscriptions_->appCategories = record_query::listen<AppCategory>(
        family_queries::accountCollection(firestore_.instance(), *id, u"app_categories"_s),
        u"AppCategoryService.stream"_s, &AppCategory::fromDocumentSnapshot, log_, OnFailure::LogAndSkip,
        [this](const Records<AppCategory>& categories) {
            if (!categories) return;
            auto sorted = *categories;
            sortCategories(sorted);
            liveAppCategories.add(std::move(sorted));
        });
}

void SelectedDependenciesService::getListOfTodaysAccountSessions() {
    subscriptions_->todaysSessions.cancel();
    const auto id = accountId();
    if (!id) return;
    const auto dayStart = platform::Timestamp::fromDateTime(TimeService::nowAtDayStart());
    subscriptions_->todaysSessions = record_query::listen<Session>(
        family_queries::todaysSessions(firestore_.instance(), *id, dayStart),
        u"SessionService.todaysAccountSessionsStream"_s,
        [this](const QString& sessionId, const ValueMap& data) -> Expected<Session> {
            Session session = Session::fromDocumentSnapshot(sessionId, data, log_);
            const QString failure = session.readFailure.value_or(QString());
            return refusePlaceholder(std::move(session), failure);
        },
        log_, OnFailure::LogAndSkip, [this](const Records<Session>& sessions) {
            if (sessions) todaysSessions.add(*sessions);
        });
}

void SelectedDependenciesService::getListOfDevices(const QString& accountId) {
    subscriptions_->devices.cancel();
    subscriptions_->devices = record_query::listen<Device>(
        family_queries::devices(firestore_.instance(), accountId), u"DeviceService.devicesByAccountIdStream"_s,
        [](const QString& id, const ValueMap& data) -> Expected<Device> {
            Device device = Device::fromDocumentSnapshot(id, data, TimeService::now());
            const QString failure = device.parseFailure().value_or(QString());
            return refusePlaceholder(std::move(device), failure);
        },
        log_, OnFailure::LogAndSkip, [this](const Records<Device>& devices) {
            if (devices) setListOfDevices(*devices);
        });
}

void SelectedDependenciesService::getListOfUnhandledActions(bool reset) {
    if (!reset) return;
    log_.info(u"Reset unhandled actions stream"_s);
    subscriptions_->unhandledActions.cancel();
    auto stream = actions_.unhandledActionsStream(
        [this](const std::vector<Action>& actions) { unhandledActions.add(actions); });
    if (stream) subscriptions_->unhandledActions = std::move(*stream);
}

// --- selection and lists ----------------------------------------------------------

void SelectedDependenciesService::setAccount(const std::optional<Account>& account) {
    account_ = account;
    currentAccount.add(account);
    updateManagerPermission();
    if (account && !account->autoGenerated) updateLocalisation(account->lang);
}

void SelectedDependenciesService::setListOfAvatars(std::vector<Avatar> avatars) {
    const std::vector<Avatar> before = liveAvatars.currentValue().value_or(std::vector<Avatar>{});
    liveAvatars.add(avatars);
    if (balanceChanged(before, avatars)) calculateRealBalance();
    if (SecurePlatform::isMacOS()) {
        if (const auto current = holder_.avatarId.currentValue();
            current && std::none_of(avatars.begin(), avatars.end(), [&](const Avatar& a) { return a.id == *current; }))
            signAvatarOut(u"The avatar '"_s + *current + u"' was removed from the account."_s);
    }
    queueRoles();
    setAvatar(holder_.avatarId.currentValue());
}

void SelectedDependenciesService::setListOfUsers(std::vector<User> users) {
    liveUsers.add(std::move(users));
    queueRoles();
    setUser(holder_.userId.currentValue());
}

void SelectedDependenciesService::setListOfProfiles(std::vector<Profile> modes) {
    if (SecurePlatform::isMacOS()) {
        if (const auto current = holder_.profileId.currentValue();
            current && std::none_of(modes.begin(), modes.end(), [&](const Profile& m) { return m.id == *current; }))
            signAvatarOut(u"The  mode '"_s + *current + u"' was removed from the account."_s);
    }
    liveModes.add(std::move(modes));
    setProfile(holder_.profileId.currentValue());
}

void SelectedDependenciesService::setListOfDevices(std::vector<Device> devices) {
    liveDevices.add(std::move(devices));
    setDevice(holder_.deviceId.currentValue());
}

void SelectedDependenciesService::signAvatarOut(const QString& reason) {
    // Runs on by itself; the hub does not wait for the session to stop.
    auto running = holder_.avatarSignOut(reason);
    (void)running;
}

void SelectedDependenciesService::setAvatar(const std::optional<QString>& id) {
    if (!id) return;
    const Avatar* found = findById(liveAvatars.currentValue(), *id);
    if (!found || (avatar_ && *avatar_ == *found && avatar_->id == found->id)) return;
    avatar_ = *found;
    selectedAvatar.add(*found);
    updateManagerPermission();
}

void SelectedDependenciesService::setProfile(const std::optional<QString>& id) {
    if (!id) return;
    const auto& modes = liveModes.currentValue();
    if (!modes) return;
    const auto found = std::find_if(modes->begin(), modes->end(), [&](const Profile& m) { return m.id == *id; });
    if (found == modes->end() || (mode_ && *mode_ == *found)) return;
    mode_ = *found;
    selectedMode.add(*found);
}

void SelectedDependenciesService::setUser(const std::optional<QString>& id) {
    if (!id) return;
    const User* found = findById(liveUsers.currentValue(), *id);
    if (!found || (user_ && *user_ == *found && user_->id == found->id)) return;
    user_ = *found;
    selectedUser.add(*found);
    updateManagerPermission();
}

void SelectedDependenciesService::setDevice(const std::optional<QString>& id) {
    if (!id) return;
    const Device* found = findById(liveDevices.currentValue(), *id);
    if (!found) return;
    selectedDevice.add(*found);
}

void SelectedDependenciesService::updateManagerPermission() {
    const auto& avatar = selectedAvatar.currentValue();
    holder_.isManager.add(avatar && avatar->userType == UserType::ACCOUNT_MANAGER);
}

void SelectedDependenciesService::queueRoles() {
    // Queued behind any run in progress; nobody waits for it.
    auto running = runRoles(liveUsers.currentValue(), liveAvatars.currentValue(), accountId(),
                            holder_.authUid.currentValue());
    (void)running;
}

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
    if (holder_.loggedUser.currentValue() || !users || !avatars || !accountId || !uid) return;
    const auto user =
        std::find_if(users->begin(), users->end(), [&](const User& u) { return u.googleId && *u.googleId == *uid; });
    if (user == users->end()) return;
    std::optional<QString> avatarId = holder_.avatarId.currentValue();
    if (!avatarId && !user->avatarsMap.isEmpty()) avatarId = user->avatarsMap.begin()->first;
    std::optional<Avatar> avatar;
    if (avatarId) {
        const auto found =
            std::find_if(avatars->begin(), avatars->end(), [&](const Avatar& a) { return a.id == *avatarId; });
        if (found != avatars->end()) avatar = *found;
    }
    holder_.isManager.add(avatar && avatar->userType == UserType::ACCOUNT_MANAGER);
    holder_.loggedUser.add(*user);
    holder_.loggedAvatar.add(avatar);
}

bool SelectedDependenciesService::balanceChanged(const std::vector<Avatar>& before, const std::vector<Avatar>& after) {
    if (before.size() != after.size()) return true;
    for (const Avatar& avatar : after) {
        const auto old =
            std::find_if(before.begin(), before.end(), [&](const Avatar& a) { return a.id == avatar.id; });
        if (old == before.end() || !(old->pointsObj == avatar.pointsObj)) return true;
    }
    return false;
}

void SelectedDependenciesService::calculateRealBalance() {
    const auto& account = currentAccount.currentValue();
    avatarBalances.add(AvatarBalanceCalculator::calculateAvatarsBalances(
        account ? &*account : nullptr, liveAvatars.currentValue().value_or(std::vector<Avatar>{}),
        unpaidSessions_.value_or(std::vector<Session>{}), unprocessedTransactions_.value_or(std::vector<Transaction>{})));
}

void SelectedDependenciesService::updateLocalisation(LangEnum language) {
    if (language == LocalisationServiceNew::selectedAppLocale()) return;
    LocalisationServiceNew::setSelectedLanguage(language);
    startLogged(AppSharedPreferences::instance().setSelectedLanguage(language), log_,
                u"SelectedDependenciesService.updateLocalisation"_s);
    holder_.pageRequest.replaceQuietly(std::nullopt);
    holder_.signOutShell().navigateToSplash();
}

// --- read-only queries ----------------------------------------------------------

PinSet SelectedDependenciesService::adminPins() const {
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
    const QString smartId = Avatar::getSmartId(*avatarId);
    for (const Activity& activity : *activities)
        if (activity.belongSmartIds.contains(smartId)) result.push_back(activity);
    return result;
}

std::vector<ModeRule> SelectedDependenciesService::currentModeRules(const QString& avatarId) const {
    const auto& rules = liveModeRules.currentValue();
    if (!rules) return {};
    std::vector<ModeRule> result;
    for (const ModeRule& rule : *rules)
        if (rule.enabled && (rule.avatars.contains(avatarId) || rule.avatars.contains(u"ALL"_s)))
            result.push_back(rule);
    return result;
}

std::optional<AppCategory> SelectedDependenciesService::alwaysAllowedAppCategory() const {
    const auto& categories = liveAppCategories.currentValue();
    if (!categories) return std::nullopt;
    for (const AppCategory& category : *categories)
        if (category.isAlwaysAllowedCategory()) return category;
    return std::nullopt;
}

bool SelectedDependenciesService::isWebBlockingEnabled() const {
    const auto& account = currentAccount.currentValue();
    return account && account->featuresEnabled.contains(u"web_blocking"_s);
}

bool SelectedDependenciesService::isLocationTrackingEnabled() const {
    const auto& account = currentAccount.currentValue();
    return account && account->featuresEnabled.contains(u"location_tracking"_s);
}

bool SelectedDependenciesService::hasKestrovaBox() const {
    const auto& devices = liveDevices.currentValue();
    return devices && std::any_of(devices->begin(), devices->end(), [](const Device& d) { return d.isKestrovaBox(); });
}

std::optional<Avatar> SelectedDependenciesService::getCurrentAvatar() const {
    if (const auto& selected = selectedAvatar.currentValue()) return selected;
    const auto& user = holder_.loggedUser.currentValue();
    if (!user || user->avatarsMap.isEmpty()) return std::nullopt;
    if (const Avatar* found = findById(liveAvatars.currentValue(), user->avatarsMap.begin()->first)) return *found;
    return std::nullopt;
}
