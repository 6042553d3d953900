// The family hub's reactions to this computer's device record, to the passing of days
// and to the family time zone; today's sessions and agenda.
#include "app/bridge/desktop_crisp_bridge.h"
#include "app/services/activity_service.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/avatar_service.h"
#include "app/services/device_commands/public_address_lookup.h"
#include "app/services/device_service.h"
#include "app/services/firebase_storage_provider.h"
#include "app/services/global_data_holder.h"
#include "app/services/log_service.h"
#include "app/services/selected_dependencies/agenda_counts.h"
#include "app/services/selected_dependencies/desktop_heartbeat.h"
#include "app/services/selected_dependencies/hub_subscriptions.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/session_service.h"
#include "app/services/sign_out_shell.h"
#include "app/services/start_logged.h"
#include "app/services/time_service.h"
#include "app/services/user_service.h"
#include "app/utils/app_time_zone.h"
#include "app/utils/file_helpers.h"
#include "app/utils/secure_platform.h"
#include "platform/storage/storage.h"

#include <QTimer>

#include <cstdlib>

using namespace Qt::StringLiterals;
using platform::Timestamp;
using platform::Value;
using platform::ValueMap;

namespace {

// Whether the computer tracks screen time: its own switch, else whether it is a child's.
std::optional<bool> deviceTracksTime(const std::optional<Device>& device) {
    // No device is a third state beside on and off. It makes the first record differ from what
    // came before even when tracking is off, so setDevice then sets the relaunch agent either way.
    if (!device) return std::nullopt;
    // Only the presence of the switch is tested: a child's computer with the switch stored as
    // false gives false, not the fallback.
    return device->enableTimeTracking ? device->enableTimeTracking : std::optional(device->childDevice);
}

// Entries of the list that are not text are passed over.
bool deviceBlocksUser(const Device& device, const QString& userId) {
    for (const Value& entry : device.usersBlackList)
        if (const QString* text = entry.asText(); text && *text == userId) return true;
    return false;
}

}  // namespace

// --- the device record ------------------------------------------------------------------

void SelectedDependenciesService::setDevice(const std::optional<QString>& id) {
    // Without an id, without a device list, or with an id the list does not hold, the present
    // selection stays as it is.
    if (!id) return;
    const auto& devices = liveDevices.currentValue();
    if (!devices) return;
    const auto found = std::find_if(devices->begin(), devices->end(), [&](const Device& d) { return d.id == *id; });
    if (found == devices->end()) return;
    const Device device = *found;
    // Read before the add below makes the new record current; both the tracking and the id
    // comparison need the old one.
    const std::optional<Device> previous = selectedDevice.currentValue();
    if (deviceTracksTime(device) != deviceTracksTime(previous)) setupRestoringScript(deviceTracksTime(device));
    selectedDevice_.add(device);
    // Only for the first device or a different one. A new delivery of the same record skips this,
    // so a changed field does not reload the actions.
    if (!previous || previous->id != device.id) {
        getListOfUnhandledActions(false);
        // The task is not awaited. A QCoro task starts at once and runs on after its handle is
        // dropped, so the coroutine has to check for itself that the service still exists.
        auto syncing = syncSystemTimezone();
        (void)syncing;
    }
    auto zoning = time_.setTimeZone(device.timezone, device.timeOffset.value_or(0));
    (void)zoning;
    // One upload per request: the record may come again before the flag is set back
    // (the system time zone written just before it), asking for nothing new.
    if (!device.uploadLog) logUploadAsked_ = false;
    if (device.uploadLog && !logUploadAsked_) {
        logUploadAsked_ = true;
        // The flag goes back at once; the local log goes only once the upload is over.
        devices_.update(device.id, ValueMap{{u"uploadLog"_s, Value(false)}});
        const auto bucket = AppSharedPreferences::storageBucketLogs();
        if (bucket) {
            // Everything comes in as a parameter and nothing is captured: parameters live in the
            // coroutine's frame, while captures would go with the temporary lambda at the end of
            // this statement. The log and the storage are references and must outlive the upload.
            auto uploading = [](LogService& log, platform::Storage& storage, std::optional<QString> account,
                                QString deviceId, QString bucket) -> QCoro::Task<void> {
                auto upload = log.uploadLogs(storage, std::move(account), std::move(deviceId), std::move(bucket));
                // There are three outcomes: empty when nothing was sent, a failure inside, or a
                // success inside. Only the last goes on to clear the log.
                const auto uploaded = co_await std::move(upload);
                if (!uploaded) co_return;  // no account: nothing was sent
                // A log that did not arrive stays for the parent's next request.
                if (!*uploaded) {
                    log.error(u"Log upload failed: "_s + uploaded->error().message);
                    co_return;
                }
                auto clearing = log.clearLogs();
                // A log left in place is sent again with the next request.
                if (const auto cleared = co_await std::move(clearing); !cleared)
                    log.error(u"Log clear failed: "_s + cleared.error().message);
            }(log_, storage_.instance(), accountId(), device.id, *bucket);
            (void)uploading;
        } else {
            // The flag in the record has already been set back, so this request is over and a new
            // one is needed.
            log_.error(u"Log upload: "_s + bucket.error().message);
        }
    }
    // Checked with each delivery that gets this far, so a user added to the list later is noticed
    // when the record next comes.
    signBlockedUserOut(device);
}

void SelectedDependenciesService::signBlockedUserOut(const Device& device) {
    const auto userId = holder_.userId.currentValue();
    // An unknown manager state counts as not a manager. When nobody is signed in, the user is a
    // manager or the block is gone, the memory is cleared, so a later block signs out again.
    if (!userId || holder_.isManager.currentValue().value_or(false) || !deviceBlocksUser(device, *userId)) {
        blockedSignedOut_.reset();
        return;
    }
    // Signed out here, once per block: this computer needs no command to itself, and a
    // later delivery of the same record must not sign out again.
    const std::pair<QString, QString> block{device.id, *userId};
    if (blockedSignedOut_ == block) return;
    // Remembered before signing out, so a delivery set off by the sign-out finds the pair and
    // stops.
    blockedSignedOut_ = block;
    log_.info(u"User not allowed on that device"_s);
    signAvatarOut(u"User not allowed on that device"_s);
}

void SelectedDependenciesService::setupRestoringScript(std::optional<bool> enabled) {
    if (!SecurePlatform::isMacOS()) return;
    // An unknown tracking state is treated as off and stops the agent.
    if (enabled.value_or(false))
        holder_.signOutShell().startRelaunchAgent();
    else
        holder_.signOutShell().stopRelaunchAgent();
}

QCoro::Task<void> SelectedDependenciesService::syncSystemTimezone() {
    // Nobody holds this task, so the service may be destroyed during the wait. The weak pointer is
    // a local and can be asked afterwards without touching a member.
    const std::weak_ptr<bool> alive = alive_;
    if (!selectedDevice.currentValue()) co_return;
    auto reading = SystemTimezoneUtils::read();
    const auto name = co_await std::move(reading);
    if (alive.expired() || !name) co_return;
    // Read again after the wait, since another device may have been selected meanwhile. The write
    // happens only when the name differs, so an unchanged zone causes no new delivery of the
    // record.
    const auto& device = selectedDevice.currentValue();
    if (!device || device->systemTimezone == *name) co_return;
    log_.info(u"System timezone changed: "_s + device->systemTimezone.value_or(u"null"_s) + u" -> "_s + *name);
    devices_.update(device->id,
                    ValueMap{{u"systemTimezone"_s, Value(*name)}, {u"systemTimezoneUpdatedAt"_s, Value(clock_.now())}});
}

// --- the day timer ------------------------------------------------------------------------

void SelectedDependenciesService::startUpdateDay() {
    const QDateTime now = clock_.dateTimeNow();
    // The marker outlives a stopped timer. Stopped at 23:50 and started again at 00:10, the dates
    // differ and the day's data is loaded again; a restart within the same day only moves the
    // marker.
    if (!dayMarker_ || dayMarker_->date() == now.date()) {
        dayMarker_ = now;
    } else {
        log_.info(u"startUpdateDay: day changed while timer was stopped ("_s + dayMarker_->toString(Qt::ISODate) +
                  u" -> "_s + now.toString(Qt::ISODate) + u"), refreshing sessions"_s);
        dayMarker_ = now;
        getAvatarsTodaysAgenda();
        getListOfTodaysAccountSessions();
        getListOfUnhandledActions(true);
    }
    if (!dayTimer_) {
        dayTimer_ = std::make_unique<QTimer>();
        // The timer is made once and reused. The context object bounds the connection: once it is
        // destroyed, the lambda with its this is no longer called.
        QObject::connect(dayTimer_.get(), &QTimer::timeout, timerContext_.get(), [this] { dayTick(); });
    }
    dayTimer_->start(kDayTickSeconds * 1000);
}

void SelectedDependenciesService::stopUpdateDay() {
    // The marker is kept, so the next start can tell whether a day went by in between.
    if (dayTimer_) dayTimer_->stop();
}

void SelectedDependenciesService::dayTick() {
    const QDateTime now = clock_.dateTimeNow();
    // Dates are compared for being different, not later, so a clock set back to yesterday also
    // reloads the day.
    if (dayMarker_ && dayMarker_->date() != now.date()) {
        log_.info(u"startUpdateDay timer: new day detected ("_s + dayMarker_->toString(Qt::ISODate) + u" -> "_s +
                  now.toString(Qt::ISODate) + u"), refreshing sessions"_s);
        dayMarker_ = now;
        getAvatarsTodaysAgenda();
        getListOfTodaysAccountSessions();
        getListOfUnhandledActions(true);
    }
    const Timestamp nowInstant = clock_.now();
    // A delivery through setTodaysSessions sets this time too, so listeners that were just served
    // are not served again at once. The absolute value matters when the clock is set back: an hour
    // backwards counts as an hour passed instead of holding the sessions back for that hour.
    if (lastSessionsRepublish_ &&
        std::llabs(nowInstant.millisecondsSinceEpoch() - lastSessionsRepublish_->millisecondsSinceEpoch()) <
            qint64(kDayTickSeconds) * 1000)
        return;
    // A fresh copy, so every listener recomputes what depends on the time.
    if (const auto sessions = todaysSessions.currentValue()) todaysSessions_.add(std::vector<Session>(*sessions));
    // Set even when there were no sessions to send, so the interval runs from this tick.
    lastSessionsRepublish_ = nowInstant;
}

// --- the family time zone -------------------------------------------------------------

void SelectedDependenciesService::startUpdateTimezoneTimer() {
    if (!timezoneTimer_) {
        timezoneTimer_ = std::make_unique<QTimer>();
        QObject::connect(timezoneTimer_.get(), &QTimer::timeout, timerContext_.get(), [this] { updateTimezone(); });
    }
    // Stopped for the immediate update and then started afresh, so the next tick comes a full
    // interval after this call.
    timezoneTimer_->stop();
    updateTimezone();
    timezoneTimer_->start(kTimezoneTickSeconds * 1000);
}

void SelectedDependenciesService::stopUpdateAvatarTimezone() {
    if (timezoneTimer_) timezoneTimer_->stop();
}

double SelectedDependenciesService::getTimezoneOffset() const {
    // The offset is the one in force now, daylight saving included. An offset of 19800 seconds
    // (+05:30) gives 5, and -12600 (-03:30) gives -3, because the integer division comes before
    // the conversion.
    const int seconds = AppTimeZone::zone().offsetFromUtc(clock_.dateTimeNow());
    return double(seconds / 3600);  // whole hours, toward zero
}

void SelectedDependenciesService::updateTimezone() {
    const double offset = getTimezoneOffset();
    const auto avatarId = holder_.avatarId.currentValue();
    // With no avatar record at hand the offset is written without comparison; otherwise only a
    // changed value is written.
    if (avatarId && (!avatar_ || avatar_->timezoneOffsetHours != offset))
        avatars_.update(*avatarId, ValueMap{{u"timezoneOffsetHours"_s, Value(offset)}});
    updateUserTimeZone(user_, offset);
    auto syncing = syncSystemTimezone();
    (void)syncing;
}

// True means the offset was already right or an update was started; it does not say that the store
// took it.
Result<bool> SelectedDependenciesService::updateUserTimeZone(const std::optional<User>& user, double hours) {
    if (!user || user->id.isEmpty()) return {false, u"User/id is/are null"_s};
    if (user->timezoneOffsetHours == hours) return {true, u"User time zone is up to date"_s};
    users_.update(user->id, ValueMap{{u"timezoneOffsetHours"_s, Value(hours)}});
    return {true, u"User time zone is updating"_s};
}

// --- the heartbeat ----------------------------------------------------------------------

void SelectedDependenciesService::setupHeartbeatData() {
    if (!SecurePlatform::isMacOS()) return;
    const auto& avatar = selectedAvatar.currentValue();
    // Without a selected avatar the user and avatar ids go as absent, and the heartbeat is still
    // set up for the computer and the account.
    auto configuring = setDesktopHeartbeatConfigure(accountId(), avatar ? std::optional(avatar->userId) : std::nullopt,
                                                    avatar ? std::optional(avatar->id) : std::nullopt);
    (void)configuring;
}

QCoro::Task<void> SelectedDependenciesService::setDesktopHeartbeatConfigure(std::optional<QString> accountId,
                                                                            std::optional<QString> userId,
                                                                            std::optional<QString> avatarId) {
    const std::weak_ptr<bool> alive = alive_;
    // Taken before the wait, like the ids passed in, so the heartbeat is configured with the ids
    // of one moment even if the selection changes during the lookup.
    const auto deviceId = holder_.deviceId.currentValue();
    auto lookingUp = addresses_->publicAddress();
    const auto address = co_await std::move(lookingUp);
    if (alive.expired()) co_return;
    // Without the address the heartbeat still goes: the back end learns the computer
    // is alive, only not from where.
    std::optional<QString> ip;
    if (address)
        ip = *address;
    else
        log_.info(u"Heartbeat address lookup failed: "_s + address.error().message);
    // Comes before the heartbeat check, so support gets the address even when no heartbeat service
    // is installed.
    updateSupportChatUser(ip);
    if (!heartbeat_) co_return;
    heartbeat_->configure(deviceId, std::move(accountId), std::move(userId), ip, std::move(avatarId));
    heartbeat_->start();
}

void SelectedDependenciesService::updateSupportChatUser(const std::optional<QString>& ip) {
    // Support sees who asks and from which computer; only while an account is chosen.
    const auto& account = currentAccount.currentValue();
    if (!account) return;
    // Details that are not known are left out instead of sent empty; without a selected device
    // only the app version and perhaps the address remain.
    ValueMap extra;
    if (const auto& device = selectedDevice.currentValue()) {
        extra.insert(u"deviceId"_s, Value(device->id));
        extra.insert(u"deviceName"_s, Value(device->name));
        extra.insert(u"platform"_s, Value(device->platform));
        extra.insert(u"platformVersion"_s, Value(device->platformVersion));
        if (device->model) extra.insert(u"model"_s, Value(*device->model));
    }
    if (ip) extra.insert(u"ip"_s, Value(*ip));
    extra.insert(u"appVersion"_s, Value(AppSharedPreferences::appVersion()));
    DesktopCrispBridge::instance().setChatUser(account, selectedAvatar.currentValue(), extra,
                                               user_ ? user_->email : std::nullopt);
}

// --- today's sessions -------------------------------------------------------------------

QCoro::Task<void> SelectedDependenciesService::setTodaysSessions(std::vector<Session> sessions) {
    // Looked at after each wait below. Once it has expired, the sessions found so far are dropped
    // and the map is not touched.
    const std::weak_ptr<bool> alive = accountAlive_;
    // Published ahead of the lookups, so listeners need not wait for the store to answer for each
    // unknown avatar.
    todaysSessions_.add(sessions);
    auto byDevice = lastSessionByAvatarDevice.currentValue();
    if (byDevice) {
        for (const Session& session : sessions) {
            // An entry without a time counts as the start of the epoch.
            auto& entry = (*byDevice)[{session.avatarId, session.deviceId}];
            if (entry.value_or(Timestamp{}) >= session.createdAt) continue;
            entry = session.createdAt;
        }
        // Stored before the search for unknown avatars, which reads this map: an avatar with a
        // session today needs no lookup.
        lastSessionByAvatarDevice_.replaceQuietly(byDevice);
    }
    if (auto byMode = lastSessionByAvatarMode.currentValue()) {
        for (const Session& session : sessions) {
            // The key type of the device map serves here with the profile id in second place.
            const AvatarDeviceKey key{session.avatarId, session.profileId};
            const auto found = byMode->find(key);
            // The newest time wins whatever the order of the list: with sessions at 9:00 and 8:00
            // the entry stays at 9:00.
            if (found != byMode->end() && found->second >= session.createdAt) continue;
            (*byMode)[key] = session.createdAt;
        }
        lastSessionByAvatarMode_.replaceQuietly(byMode);
    }
    lastSessionsRepublish_ = clock_.now();

    // Avatars with no entry yet: their latest session of any day, looked up once.
    std::vector<QString> unknown;
    if (const auto& avatars = liveAvatars.currentValue()) {
        const auto& known = lastSessionByAvatarDevice.currentValue();
        for (const Avatar& avatar : *avatars) {
            const bool has = known && std::any_of(known->begin(), known->end(),
                                                  [&](const auto& entry) { return entry.first.first == avatar.id; });
            if (!has) unknown.push_back(avatar.id);
        }
    }
    // Results are gathered first and applied after the last wait, to a map read again at that
    // point, so changes made during the waits are not overwritten by an old copy.
    std::vector<std::pair<QString, std::optional<Session>>> found;
    for (const QString& avatarId : unknown) {
        auto asking = sessions_.getAvatarLastSession(avatarId);
        auto last = co_await std::move(asking);
        if (alive.expired()) co_return;
        // A failed lookup is kept like an avatar without any session.
        found.emplace_back(avatarId, last ? *last : std::nullopt);
    }
    auto map = lastSessionByAvatarDevice.currentValue().value_or(std::map<AvatarDeviceKey, std::optional<Timestamp>>{});
    if (lastSessionByAvatarDevice.currentValue()) {
        for (const auto& [avatarId, session] : found) {
            // The entry under the placeholder device has no time, but it makes the avatar count as
            // known, so the next delivery does not ask for it again.
            if (!session)
                map[{avatarId, u"unknown_device"_s}] = std::nullopt;
            else
                map[{avatarId, session->deviceId}] = session->createdAt;
        }
    }
    lastSessionByAvatarDevice_.add(std::move(map));
}

// --- today's agenda -------------------------------------------------------------------

void SelectedDependenciesService::getAvatarsTodaysAgenda() {
    // The old listener ends before the new one is opened, so the two never deliver side by side.
    subscriptions_->agenda.cancel();
    subscriptions_->agenda =
        activities_.todayAgenda(std::nullopt, accountId().value_or(QString()), true,
                                [this](const std::vector<Activity>& activities) { setTodaysAvatarsAgenda(activities); });
}

void SelectedDependenciesService::setTodaysAvatarsAgenda(const std::vector<Activity>& activities) {
    // The activities go out before the counts, so a listener to the counts finds the matching
    // activities already current.
    todaysActivities_.add(activities);
    todaysAgendas_.add(agendaCounts(activities, agendaAvatars_, clock_.dateTimeNow().date()));
}

platform::Subscription SelectedDependenciesService::todaysOutstandingActivitiesStream(
    std::function<void(const std::vector<Activity>&)> onActivities) {
    // Nothing is passed on until a first agenda has arrived. Outstanding is wider here than in
    // agendaCounts: rejected activities, those waiting for approval and those excluded for today
    // stay in, as only done and approved are taken out.
    return todaysActivities_.subscribe([onActivities = std::move(onActivities)](const auto& activities) {
        if (!activities) return;
        std::vector<Activity> outstanding;
        for (const Activity& activity : *activities)
            if (activity.status != ActivityStatusEnum::done && activity.status != ActivityStatusEnum::approved)
                outstanding.push_back(activity);
        onActivities(outstanding);
    });
}
