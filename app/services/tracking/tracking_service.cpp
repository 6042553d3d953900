/*
 * Runs the life of the one open tracking session. toggleSession is the way in that also deals with
 * idle locks; startSession validates, opens the session and starts the timers; each tick sends the
 * restrictions, lets tickRunner_ decide, and then stores the charge, stops or restarts. The open
 * session lives in currentSession_, and chargedToMonotonicMicros_ marks how far its time is
 * charged, so a charge must advance both. Timers can fire while a write is awaited, which is why
 * stopSession halts them first and takes the session out before closing it.
 */
#include "app/services/tracking/tracking_service.h"

#include "app/extensions/string_extensions.h"
#include "app/services/action_service.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/avatar_balance_calculator.h"
#include "app/services/global_data_holder.h"
#include "app/services/log_service.h"
#include "app/services/mode_rule_service.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/session_service.h"
#include "app/services/time_service.h"
#include "app/services/tracking/tracking_restrictions.h"
#include "app/utils/loc_key.h"
#include "app/utils/parsing_utils.h"
#include "platform/core/clock.h"

#include <QUuid>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"service_tracking"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

const QStringList& trackingServiceNotificationKeys() {
    static const QStringList keys{u"ntf_tracking_errors"_s, u"ntf_tracking_warnings"_s, u"ntf_tracking_info"_s};
    return keys;
}

// Defaults like this one keep the collaborator pointers from being null, so the tick calls them
// without a check. A setter given null puts the default back.
TrackingEnforcement& trackingServiceNoEnforcement() {
    static TrackingEnforcement none;
    return none;
}
TrackingNotifications& trackingServiceNoNotifications() {
    static TrackingNotifications none;
    return none;
}
TrackingSignals& trackingServiceNoSignals() {
    static TrackingSignals none;
    return none;
}
TrackingScreens& trackingServiceNoScreens() {
    static TrackingScreens none;
    return none;
}

QString trackingServiceFlag(bool value) { return value ? u"true"_s : u"false"_s; }

// Clears the popup mark however the popup ends.
class TrackingServicePinPopupMark {
public:
    explicit TrackingServicePinPopupMark(bool& shown) : shown_(shown) { shown_ = true; }
    ~TrackingServicePinPopupMark() { shown_ = false; }
    TrackingServicePinPopupMark(const TrackingServicePinPopupMark&) = delete;
    TrackingServicePinPopupMark& operator=(const TrackingServicePinPopupMark&) = delete;

private:
    bool& shown_;
};

}  // namespace

// The sign-outs end the session the way the screens do: through the stop of the toggle,
// which also remembers when the computer was last locked.
class TrackingService::Stopper : public SessionStopper {
public:
    explicit Stopper(TrackingService& tracking) : tracking_(tracking) {}
    QCoro::Task<void> stopSession(std::optional<QString> reason) override {
        auto stop = tracking_.toggleSession(true, std::move(reason));
        co_await std::move(stop);
    }

private:
    TrackingService& tracking_;
};

TrackingService::TrackingService(LogService& log, GlobalDataHolder& holder, ActionService& actions,
                                 SessionService& sessions, SelectedDependenciesService& hub, TimeService& time,
                                 ModeRuleService& modeRules, AppSharedPreferences& preferences,
                                 const platform::Clock& clock)
    : log_(log),
      holder_(holder),
      actions_(actions),
      sessionService_(sessions),
      hub_(hub),
      time_(time),
      modeRules_(modeRules),
      preferences_(preferences),
      clock_(clock),
      tickRunner_(modeRules),
      enforcement_(&trackingServiceNoEnforcement()),
      notifications_(&trackingServiceNoNotifications()),
      signals_(&trackingServiceNoSignals()),
      screens_(&trackingServiceNoScreens()),
      stopper_(std::make_unique<Stopper>(*this)) {
    // The task can be dropped: a QCoro task starts at once and runs on without an owner, and
    // tickLogged logs the failures itself.
    QObject::connect(&tickTimer_, &QTimer::timeout, [this] {
        auto running = tickLogged();
        (void)running;
    });
    // To the millisecond: a coarse timer may fire a twentieth of its interval late.
    timeUpTimer_.setSingleShot(true);
    timeUpTimer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timeUpTimer_, &QTimer::timeout, [this] {
        auto running = tickLogged();
        (void)running;
    });
    // startSession sets pendingRetry_ before it arms this timer, so the count falls by one with
    // each attempt.
    retryTimer_.setSingleShot(true);
    QObject::connect(&retryTimer_, &QTimer::timeout, [this] {
        auto retry = startSession(pendingRetry_);
        (void)retry;
    });
    holder_.setSessionStopper(stopper_.get());
}

// The holder was given a bare pointer to stopper_, which dies with this object, so it has to be
// withdrawn here.
TrackingService::~TrackingService() { holder_.setSessionStopper(nullptr); }

void TrackingService::setEnforcement(TrackingEnforcement* enforcement) {
    enforcement_ = enforcement ? enforcement : &trackingServiceNoEnforcement();
}
void TrackingService::setNotifications(TrackingNotifications* notifications) {
    notifications_ = notifications ? notifications : &trackingServiceNoNotifications();
}
void TrackingService::setSignals(TrackingSignals* signals) {
    signals_ = signals ? signals : &trackingServiceNoSignals();
}
// The pointer in use moves to the new object before the assignment frees the old one; the other
// way round it would dangle in between. The two owning setters below keep the same order.
void TrackingService::setEnforcement(std::unique_ptr<TrackingEnforcement> enforcement) {
    setEnforcement(enforcement.get());
    ownedEnforcement_ = std::move(enforcement);
}
void TrackingService::setNotifications(std::unique_ptr<TrackingNotifications> notifications) {
    setNotifications(notifications.get());
    ownedNotifications_ = std::move(notifications);
}
void TrackingService::setSignals(std::unique_ptr<TrackingSignals> signals) {
    setSignals(signals.get());
    ownedSignals_ = std::move(signals);
}
void TrackingService::setScreens(TrackingScreens* screens) {
    screens_ = screens ? screens : &trackingServiceNoScreens();
}

// ---- reads of the live family state

std::vector<ModeRule> TrackingService::listOfModeRules() const {
    return hub_.liveModeRules.currentValue().value_or(std::vector<ModeRule>{});
}

std::vector<AppCategory> TrackingService::listOfAppCategories() const {
    return hub_.liveAppCategories.currentValue().value_or(std::vector<AppCategory>{});
}

std::vector<Session> TrackingService::sessions() const { return sessionsOfTheDayOf(time_.clock().now()); }

// Keeps the avatar's sessions created in the day that holds `instant`, its start included and its
// end excluded. The instant need not be now: at 00:00:30 the clock's time leaves out a session
// opened at 23:58, while that session's own createdAt keeps it, which the final tick relies on.
std::vector<Session> TrackingService::sessionsOfTheDayOf(const platform::Timestamp& instant) const {
    const auto& avatar = hub_.storedAvatar();
    const auto& today = hub_.todaysSessions.currentValue();
    if (!avatar || !today) return {};
    // The hub renews its list of today's sessions up to a minute after midnight; until
    // then yesterday's would count against the new day's allowance.
    const qint64 dayStart = SessionService::dayStart(instant).millisecondsSinceEpoch();
    const qint64 nextDayStart = SessionService::nextDayStart(instant).millisecondsSinceEpoch();
    std::vector<Session> own;
    for (const Session& session : *today) {
        const qint64 created = session.createdAt.millisecondsSinceEpoch();
        if (session.avatarId == avatar->id && created >= dayStart && created < nextDayStart) own.push_back(session);
    }
    return own;
}

// Only one session of this computer is open at a time, and it is ours. Another one still
// open was left by a run that ended without closing it (a crash, a kill, a power cut):
// nobody charges it any more, yet counted as running it would take a share of every tick
// of the child's real session. It is closed where its last tick left it: only its flag is
// written, so neither its charge nor its updatedAt changes. Open sessions of the child's
// other computers keep sharing the time.
std::vector<Session> TrackingService::closeLeftOpenSessions(std::vector<Session> today, const QString& deviceId) {
    // The list is a copy, and the flag is set in it as well as in the store, so the caller sees
    // the session as finished without waiting for the write to come back.
    for (Session& session : today) {
        if (session.finished || session.deviceId != deviceId) continue;
        if (currentSession_ && session.id == currentSession_->id) continue;
        log_.info(u"Closing session "_s + session.id + u" left open by an earlier run"_s);
        sessionService_.update(session.id, platform::ValueMap{{u"finished"_s, platform::Value(true)}});
        session.finished = true;
    }
    return today;
}

// Balances not yet published and an avatar without a balance both read as 0 tokens.
double TrackingService::avatarTokensLeft(const QString& avatarId) const {
    const auto& balances = hub_.avatarBalances.currentValue();
    if (!balances) return 0;
    const auto balance = balanceOf(*balances, avatarId);
    return balance ? balance->tokens : 0;
}

// ---- toggle, start, stop

QCoro::Task<bool> TrackingService::toggleSession(bool stop, std::optional<QString> stopReason) {
    // Without an account there is nothing to start or stop, and the answer is still true.
    if (!hub_.currentAccount.currentValue()) co_return true;
    const qint64 nowMillis = time_.clock().now().millisecondsSinceEpoch();
    if (stop) {
        // Recorded before the stop is awaited, as the next start measures its idle time from this
        // moment.
        preferences_.setLastLockTimeStamp(nowMillis);
        auto stopping = stopSession(std::move(stopReason));
        co_await std::move(stopping);
        co_return true;
    }

    const auto lastLock = preferences_.getLastLockTimeStamp();
    // Idle time matters only when no session is open and a lock time was stored; otherwise the
    // start goes straight on.
    if (!currentSession_ && lastLock) {
        // Milliseconds become seconds with the fraction kept: 90,500 ms are 90.5 seconds and
        // exceed a timeout of 90, while exactly 90 seconds do not.
        const double idle = double(nowMillis - *lastLock) / 1000.0;
        const auto& device = hub_.selectedDevice.currentValue();
        // A shared computer signs the avatar out without offering the PIN, so this test has to
        // come before the one for the PIN.
        if (device && device->desktopData && device->desktopData->shared &&
            idle > double(device->desktopData->logoutTimeoutSeconds)) {
            auto signOut = holder_.avatarSignOut(loc(u"auto_logout_shared_device"_s));
            co_await std::move(signOut);
            co_return true;
        }
        const auto& avatar = hub_.storedAvatar();
        const auto& user = hub_.storedUser();
        // The PIN is asked for only if the avatar has the lock switched on, the timeout has
        // passed, a PIN is stored and there is a window to ask in. If one of these is lacking, the
        // start goes on unasked.
        if (avatar && avatar->autoLockOnDevice && idle > double(avatar->autoLockTimeoutSeconds) && user && user->pin &&
            screens_->hasNavigator()) {
            // The screens are locked before the popup opens, and an allowed start unlocks them
            // later. A second toggle during the wait finds pinPopupShown_ set and leaves without
            // opening another popup.
            lock(true);
            if (pinPopupShown_) co_return true;
            bool accepted = false;
            {
                // The inner block ends the mark's life as soon as the answer is in, before the
                // sign-out or the start, which may suspend in turn.
                TrackingServicePinPopupMark mark(pinPopupShown_);
                auto verify = screens_->verifyPin(PinSet({*user->pin}), *avatar);
                accepted = co_await std::move(verify);
            }
            if (!accepted) {
                auto signOut = holder_.avatarSignOut(loc(u"auto_lock_settings_for_avatar"_s));
                co_await std::move(signOut);
                co_return true;
            }
        }
    }
    auto start = startSession();
    co_return co_await std::move(start);
}

// True only when a session was opened. Missing family state is tried again later, while a refusal
// by the rules ends the attempt and locks the screens.
QCoro::Task<bool> TrackingService::startSession(int retry) {
    if (currentSession_) {
        log_.info(loc(u"session_already_started"_s));
        co_return false;
    }
    // These are copies because the names are still read after the last write is awaited, when the
    // hub may hold other values.
    const auto avatar = hub_.storedAvatar();
    const auto mode = hub_.storedMode();
    const auto device = hub_.selectedDevice.currentValue();
    if (!avatar || !mode || !device) {
        log_.info(u"Could NOT start session. Retry in 1 sec. avatar==null: "_s + trackingServiceFlag(!avatar) +
                  u", profile==null: "_s + trackingServiceFlag(!mode) + u", device==null: "_s +
                  trackingServiceFlag(!device));
        // A call with retry 2 leads to at most three attempts a second apart, with the counts 2, 1
        // and 0; the last one gives up and signs the avatar out.
        if (retry > 0) {
            pendingRetry_ = retry - 1;
            retryTimer_.start(1000);
        } else {
            const QString text = u"Could NOT start session. Retry count exceeded"_s;
            showStyledToast(text);
            log_.error(text);
            auto signOut = holder_.avatarSignOut(text);
            co_await std::move(signOut);
        }
        co_return false;
    }

    const auto prepared = prepareNewSession(mode->id, avatar->userId, device->id, *avatar);
    if (!prepared.isSucceed) {
        showStyledToast(prepared.message);
        co_return false;
    }
    if (const auto check = nullCheck(prepared.body); !check.isSucceed) {
        const QString text = StringExtensions::inject(loc(u"error_start_session"_s), check.message);
        auto written = makeAndSendAction(prepared.body, ActionType::start, text, false);
        co_await std::move(written);
        showStyledToast(text);
        co_return false;
    }
    const Session session = *prepared.body;

    const auto& account = hub_.currentAccount.currentValue();
    const TrackingValidation::Moment moment{time_.clock().dateTimeNow(),
                                            account ? std::optional<QString>(account->accountId) : std::nullopt,
                                            avatarTokensLeft(avatar->id), hub_.currentActivities(avatar->id)};
    // Left-over sessions are closed ahead of the validation, so that it already sees them as
    // finished.
    const auto today = closeLeftOpenSessions(sessions(), device->id);
    const auto validation =
        tickRunner_.validation().tickValidationNew(*avatar, *mode, *device, listOfModeRules(), today, moment);
    const QString label = u"session for "_s + mode->displayName();

    // A refused start is recorded as a failed action, but its write is not awaited, so the lock
    // and the stopped signal do not depend on the store.
    if (!validation.isAllowed()) {
        const QString text = StringExtensions::inject(loc(u"error_start_desktop_session"_s), validation.text());
        auto written = makeAndSendAction(session, ActionType::start, text, false);
        (void)written;
        showStyledToast(text);
        lock(true);
        sessionStopped.setValue(true);
        co_return false;
    }

    lock(false);
    sessionStopped.setValue(false);
    currentSession_ = session;
    // Both marks must be set before startTimer, whose first tick runs at once and measures from
    // them. The monotonic clock keeps a changed wall clock or server offset out of the charge.
    openedMonotonicMicros_ = clock_.monotonicMicros();
    chargedToMonotonicMicros_ = openedMonotonicMicros_;
    startTimer();
    // The id is chosen here and not left to the action, because later entries of this session need
    // it as their parent.
    const QString startId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto written =
        makeAndSendAction(session, ActionType::start,
                          StringExtensions::inject(loc(u"action_user_started_session"_s), label), true, startId);
    // Kept once the entry is built, before the store has it: a stop while the write is
    // under way names this start as its parent, and its clearing is not undone when the
    // write ends.
    startActionId_ = startId;
    co_await std::move(written);
    log_.info(label + u" started. Avatar: "_s + avatar->name + u", Mode: "_s + mode->displayName());
    co_return true;
}

// Works in a fixed order: halt the timers, charge the remaining time, take the session out, lock,
// then store it as finished. False means there was no session to close, though the screens are
// locked all the same.
QCoro::Task<bool> TrackingService::stopSession(std::optional<QString> reason) {
    tickTimer_.stop();
    timeUpTimer_.stop();
    // A start still waiting to be retried would open a session, and unlock the screens,
    // after this stop.
    retryTimer_.stop();
    log_.info(u"SetupBlockSchedule timer canceled"_s);
    // Charges the time since the last tick, if the session was opened less than kFinalTickSeconds
    // ago. The false argument keeps the tick from calling toggleSession over missing state and
    // from arming timeUpTimer_ again after it was stopped above.
    if (currentSession_ && clock_.monotonicMicros() - openedMonotonicMicros_ < kFinalTickSeconds * 1'000'000) {
        auto finalTick = tick(false);
        co_await std::move(finalTick);
    }
    // Taken only after the final tick, which leaves the last charge in currentSession_. It is
    // emptied before the calls below, so code they run finds no open session.
    std::optional<Session> session = std::exchange(currentSession_, std::nullopt);

    const auto mode = hub_.storedMode();
    const auto device = hub_.selectedDevice.currentValue();
    // No session is passed, so these rules carry no ids and take the place of the ones sent for
    // the session.
    if (mode) sendWebRules(computeWebRules(*mode, nullptr, device ? &*device : nullptr));
    lock(true);
    sessionStopped.setValue(true);

    // With no session of our own, the first unfinished one listed today for this user and computer
    // is closed instead.
    if (!session) {
        const auto& avatar = hub_.storedAvatar();
        for (const Session& candidate : sessions())
            if (avatar && device && candidate.userId == avatar->userId && candidate.deviceId == device->id &&
                !candidate.finished) {
                session = candidate;
                break;
            }
        if (!session) co_return false;
    }

    // The whole record is written, so the last charge reaches the store together with the flag.
    tickUpdateSession(session->copyWith({.finished = true}));
    cancelTrackingNotifications();
    // Only a stop with a reason leaves an entry. It must be built while startActionId_ still holds
    // the id of the start, which becomes its parent, so the reset comes afterwards.
    if (reason) {
        if (auto action = buildAction(*session, ActionType::stop, *reason, true, std::nullopt)) actions_.set(*action);
    }
    startActionId_.reset();
    log_.info(u"Session was stopped due: "_s + reason.value_or(u"null"_s),
              platform::ValueMap{{u"Function"_s, platform::Value(u"stopSession"_s)}});
    co_return true;
}

Result<Session> TrackingService::prepareNewSession(const std::optional<QString>& modeId, const QString& userId,
                                                   const QString& deviceId, const Avatar& avatar) const {
    // This check has to come first, because modeId is dereferenced below.
    if (const auto valid = validateSessionData(modeId); !valid.isSucceed) return {false, valid.message};
    Session session;
    session.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    session.avatarId = avatar.id;
    session.userId = userId;
    session.deviceId = deviceId;
    session.profileId = *modeId;
    session.createdAt = time_.clock().now();
    session.updatedAt = time_.clock().now();
    session.info = session_info::SessionInfo{1, 1, 1, std::nullopt};
    return {true, QString(), std::move(session)};
}

Result<bool> TrackingService::validateSessionData(const std::optional<QString>& modeId) {
    if (!modeId) return {false, u"Can not prepare new session, invalid parameters 0, 1, 1, 1"_s};
    return {true, u"Data is ok"_s, true};
}

Result<bool> TrackingService::nullCheck(const std::optional<Session>& session) const {
    if (session) return {true, u"All parameters are ok"_s, true};
    const QString text = u"Fatal error! Current session is not initialized"_s;
    log_.error(text, platform::ValueMap{{u"Function"_s, platform::Value(u"nullCheck"_s)}});
    return {false, text};
}

// A success carries the text as the action's own text and sets doneAt; a failure carries it as
// failureReason and sets failedAt. Exactly one of the two times is set, and the returned optional
// is filled in both cases.
std::optional<Action> TrackingService::buildAction(const Session& session, ActionType type, const QString& text,
                                                   bool success, std::optional<QString> id) const {
    const platform::Timestamp now = time_.clock().now();
    ActionOptions options;
    options.id = std::move(id);
    options.parentId = startActionId_;
    if (success)
        options.doneAt = now;
    else {
        options.failedAt = now;
        options.failureReason = text;
    }
    return Action(ActionTypeExt::displayText(type), now, session.deviceId,
                  success ? std::optional<QString>(text) : std::nullopt, session.userId, session.userId,
                  std::move(options));
}

// The arguments are taken by value because the coroutine may still be suspended when a caller that
// drops the task, as the refused start does, has already returned.
QCoro::Task<std::optional<Action>> TrackingService::makeAndSendAction(std::optional<Session> session, ActionType type,
                                                                      QString text, bool success,
                                                                      std::optional<QString> id) {
    if (!session) co_return std::nullopt;
    auto action = buildAction(*session, type, text, success, std::move(id));
    auto write = actions_.setAndWait(*action);
    co_await std::move(write);
    co_return action;
}

void TrackingService::showStyledToast(const QString& message) {
    if (screens_->hasNavigator()) screens_->showStyledToast(message);
}

void TrackingService::tickUpdateSession(const Session& session) { sessionService_.set(session.id, session); }

void TrackingService::lock(bool locked) {
    if (lockCallback_) lockCallback_(locked);
}

void TrackingService::cancelTrackingNotifications() {
    for (const QString& key : trackingServiceNotificationKeys()) notifications_->cancelNotification(key);
}

// ---- timer and tick

qint64 TrackingService::tickSecondsFrom(const QString& text) {
    const qint64 seconds = ParsingUtils::parseIntS(text, kDefaultTickSeconds);
    // A number outside the limits gives the default and is not pulled to the nearest limit.
    return seconds < kMinTickSeconds || seconds > kMaxTickSeconds ? kDefaultTickSeconds : seconds;
}

void TrackingService::startTimer() {
    tickTimer_.stop();
    timeUpTimer_.stop();
    // The first tick runs at once, so the restrictions apply from the start and not one interval
    // later. Hardly any time has passed since the marks were set, so it charges about 0 seconds.
    auto first = tickLogged();
    (void)first;
    tickSeconds_ = tickSecondsFrom(loc(u"tick_interval"_s));
    tickTimer_.start(std::chrono::seconds(tickSeconds_));
}

QCoro::Task<void> TrackingService::tickLogged() {
    // The timers drop this task, so an exception that got out would reach nobody. Logging it
    // leaves the repeating timer as it is, and a later tick can try again.
    try {
        auto running = tick();
        co_await std::move(running);
    } catch (const std::exception& failure) {
        log_.error(QString::fromUtf8(failure.what()), platform::ValueMap{{u"Function"_s, platform::Value(u"tick"_s)}});
    }
}

std::optional<qint64> TrackingService::timeUpDueMicros() const {
    // timeUpDueMicros_ keeps its old value after the timer has stopped, so the timer decides
    // whether it still means anything.
    if (!timeUpTimer_.isActive()) return std::nullopt;
    return timeUpDueMicros_;
}

void TrackingService::scheduleTimeUp(std::optional<qint64> seconds) {
    timeUpTimer_.stop();
    if (!seconds) return;
    // Counted from the charged mark and not from now, as the seconds left are those after the last
    // charge. Charged up to 100 s with 30 left, the session is due at 130 s; if the clock reads
    // 100.4 s, the timer runs for 29.6 s.
    timeUpDueMicros_ = chargedToMonotonicMicros_ + *seconds * 1'000'000;
    const qint64 remaining = std::max<qint64>(0, timeUpDueMicros_ - clock_.monotonicMicros());
    // Rounded up to whole milliseconds, so 1,500 microseconds become 2 ms and the timer does not
    // aim ahead of the due moment.
    timeUpTimer_.start(std::chrono::milliseconds((remaining + 999) / 1000));
}

bool TrackingService::dayChanged() const {
    return currentSession_ && TrackingTick::dayChanged(*currentSession_, time_.clock().now());
}

// stopSession passes false for the last tick of a session. A charged tick of that kind stores its
// charge and returns before it plans a next moment or shows notifications.
QCoro::Task<void> TrackingService::tick(bool checkRestartConditions) {
    log_.info(u"Tracking.tick"_s);
    const auto account = hub_.currentAccount.currentValue();
    const auto avatar = hub_.storedAvatar();
    const auto mode = hub_.storedMode();
    const auto device = hub_.selectedDevice.currentValue();
    const auto session = currentSession_;
    if (!account || !avatar || !mode || !device || !session) {
        QString missing;
        if (!session) missing += u"currentSession "_s;
        if (!account) missing += u"account "_s;
        if (!avatar) missing += u"avatar "_s;
        if (!mode) missing += u"mode "_s;
        if (!device) missing += u"device "_s;
        const QString text = u"Some required items are null in tick(), NullableParams: ["_s + missing + u"]"_s;
        log_.error(text);
        // With one of these items missing no charge can be worked out, so the session is stopped.
        // The final tick merely returns, because the stop that called it carries on by itself.
        if (checkRestartConditions) {
            auto stop = toggleSession(true, text);
            co_await std::move(stop);
        }
        co_return;
    }

    const auto rules = listOfModeRules();
    const auto categories = listOfAppCategories();
    // The last tick of a session closed at midnight charges it against its own day.
    const auto today =
        closeLeftOpenSessions(checkRestartConditions ? sessions() : sessionsOfTheDayOf(session->createdAt), device->id);
    // The restrictions go out ahead of the charge, so they are renewed even in a tick that ends in
    // a stop or a restart.
    sendWebRules(computeWebRules(*mode, &*session, &*device));
    restrictDesktopApps(*avatar, *mode, categories);

    const auto activities = hub_.currentActivities(avatar->id);
    const double tokensLeft = avatarTokensLeft(avatar->id);
    // Whole seconds are charged and the mark moves by the same amount, so rounding does not add
    // up. After 10.4 s the charge is 10 and the remaining 0.4 s counts in the next tick; after
    // 10.6 s it is 11 and the mark runs 0.4 s ahead. The floor of 0 covers a tick that comes
    // before the mark is reached.
    const qint64 elapsed =
        std::max<qint64>(0, std::llround(double(clock_.monotonicMicros() - chargedToMonotonicMicros_) / 1e6));
    const TrackingTick::Input input{*account,
                                    *avatar,
                                    *mode,
                                    *device,
                                    *session,
                                    rules,
                                    today,
                                    activities,
                                    time_.clock().now(),
                                    double(elapsed),
                                    tokensLeft,
                                    signals_->isOnline(),
                                    signals_->isForeground(),
                                    checkRestartConditions};
    auto outcome = tickRunner_.run(input);
    switch (outcome.kind) {
    case TrackingTick::Kind::Stop: {
        // Charged up to now; the stop writes it.
        currentSession_ = outcome.session;
        // The mark moves along with the charge; otherwise the final tick inside the stop would
        // charge these seconds a second time.
        chargedToMonotonicMicros_ += elapsed * 1'000'000;
        auto stop = toggleSession(true, outcome.reason());
        co_await std::move(stop);
        co_return;
    }
    case TrackingTick::Kind::Restart: {
        // Neither the session nor the mark is updated here, so the final tick of this stop can
        // charge the elapsed seconds to the old session. Going past toggleSession leaves the last
        // lock time alone and asks for no PIN.
        auto stop = stopSession(outcome.reason());
        co_await std::move(stop);
        // The start validates afresh, so a restart can also end with no session and locked screens
        // when the rules now refuse.
        auto start = startSession();
        co_await std::move(start);
        co_return;
    }
    case TrackingTick::Kind::Charged: break;
    }

    currentSession_ = outcome.session;
    chargedToMonotonicMicros_ += elapsed * 1'000'000;
    tickUpdateSession(outcome.session);

    if (!checkRestartConditions) co_return;
    // The allowance, the tokens or the slot may run out before the next tick: the session
    // stops at that moment, not up to a tick later. So does a tick where the free time
    // ends, so tokens pay from that second on.
    const TrackingTick::Input charged{
        *account,  *avatar, *mode,      *device,      outcome.session,  rules, today, activities,
        input.now, 0,       tokensLeft, input.online, input.appInFront, true};
    // Asked with 0 elapsed seconds and the session as just charged, so the answer counts from the
    // charged mark, as scheduleTimeUp expects.
    const auto due = tickRunner_.nextDue(charged, tickSeconds_);
    // Nothing is left at this very moment, so the session stops now and not through the timer. A
    // due moment without a refusal only leads to an extra tick.
    if (due && due->refusal && due->inSeconds == 0) {
        auto stop = toggleSession(true, due->refusal->text());
        co_await std::move(stop);
        co_return;
    }
    // Passing none also clears a moment planned by the previous tick.
    scheduleTimeUp(due ? std::optional<qint64>(due->inSeconds) : std::nullopt);
    // Behind a locked screen the tracking notifications are withdrawn, but the time has been
    // charged above all the same.
    if (signals_->isScreenLocked()) {
        cancelTrackingNotifications();
        co_return;
    }
    const auto& user = hub_.storedUser();
    notifications_->handleAppTrackingNotifications(TrackingNotificationState{
        account->accountId, *avatar, outcome.session, *device, rules, tokensLeft, today, *mode, user});
}

// ---- restrictions

void TrackingService::restrictDesktopApps(const Avatar& avatar, const Profile& mode,
                                          const std::vector<AppCategory>& categories) {
    const auto lists = TrackingRestrictions::appLists(avatar, mode, categories, TrackingRestrictions::exceptions(),
                                                      TrackingRestrictions::childRestricted());
    // One of the two lists is always empty. Sending both lets a change of mode clear the kind of
    // list used before.
    enforcement_->restrictedApps(lists.allowed(), lists.blocked());
}

WebRules TrackingService::computeWebRules(const Profile& mode, const Session* session, const Device* device) const {
    (void)device;  // only other desktop editions look at the device
    const auto& account = hub_.currentAccount.currentValue();
    return TrackingRestrictions::computeWebRules(mode, session, hub_.isWebBlockingEnabled(),
                                                 account ? std::optional<QString>(account->accountId) : std::nullopt);
}

void TrackingService::sendWebRules(const WebRules& rules) {
    // Each complete tick works the rules out anew, so equal ones are dropped here and only a
    // change is passed on.
    if (lastWebRules_ && *lastWebRules_ == rules) return;
    lastWebRules_ = rules;
    enforcement_->setWebRules(rules);
}
