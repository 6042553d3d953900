/*
 * Carries out the commands addressed to this computer and writes each outcome back on the command.
 * run() takes the open list from the hub and, under the shared lock, hands it to
 * processDeviceActions(), which picks the step by kind: changeMode(), correctTime() or a sign-out,
 * with mark() recording the result. handled_ keeps the ids already taken up, so a command still in
 * the list is not run twice, and processing_ and rerun_ turn calls made during a pass into one
 * further pass.
 */
#include "app/services/device_commands/device_command_processor.h"

#include "app/enum/action_type.h"
#include "app/services/action_service.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/corrected_clock.h"
#include "app/services/device_commands/public_address_lookup.h"
#include "app/services/device_service.h"
#include "app/services/global_data_holder.h"
#include "app/services/log_service.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/sign_out_shell.h"
#include "app/utils/async_lock.h"
#include "app/utils/device_clock.h"
#include "platform/core/error_codes.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

using namespace Qt::StringLiterals;
using platform::Expected;
using platform::Value;
using platform::ValueMap;

namespace {

// The kinds this computer carries out; letter case of the stored text does not count.
std::optional<ActionType> deviceCommandKind(const QString& text) {
    for (ActionType kind : {ActionType::changeModeRequest, ActionType::timeCorrection, ActionType::deviceLogout,
                            ActionType::avatarLogout})
        if (text.compare(ActionTypeExt::displayText(kind), Qt::CaseInsensitive) == 0) return kind;
    return std::nullopt;
}

QString deviceCommandText(const std::optional<QString>& text) { return text.value_or(u"null"_s); }

std::optional<QString> payloadText(const Action& command, QStringView key) {
    // A missing payload, a missing key and a value that is not text all give none, so callers need
    // a single check.
    const ValueMap* payload = command.payload.asMap();
    const Value* value = payload ? payload->find(key) : nullptr;
    const QString* text = value ? value->asText() : nullptr;
    return text ? std::optional(*text) : std::nullopt;
}

// The status code a failed function call names, when it had an answer.
std::optional<int> deviceCommandStatus(const QString& message) {
    // "Status code: 503" anywhere in the message gives 503; a message without such a part gives
    // none.
    static const QRegularExpression pattern(u"Status code: (\\d+)"_s);
    const auto found = pattern.match(message);
    return found.hasMatch() ? std::optional(found.captured(1).toInt()) : std::nullopt;
}

}  // namespace

DeviceCommandProcessor::DeviceCommandProcessor(SelectedDependenciesService& hub, AsyncLock& lock,
                                               GlobalDataHolder& holder, ActionService& actions, DeviceService& devices,
                                               LogService& log, AppSharedPreferences& preferences,
                                               const CorrectedClock& clock, PublicAddressLookup& addresses,
                                               AppTimeSource& appTime)
    : hub_(hub),
      lock_(lock),
      holder_(holder),
      actions_(actions),
      devices_(devices),
      log_(log),
      preferences_(preferences),
      clock_(clock),
      addresses_(&addresses),
      appTime_(&appTime) {}

QCoro::Task<void> DeviceCommandProcessor::run() {
    // A pass is suspended at its awaits, so another call can arrive before it ends. That call
    // leaves a note and returns at once, without waiting; several of them still add up to one more
    // pass.
    if (processing_) {
        rerun_ = true;
        co_return;
    }
    processing_ = true;
    do {
        // Cleared before the list is read: a call arriving after this sets it again and brings a
        // pass over the newer list. Clearing it after the pass would lose that call.
        rerun_ = false;
        // This is a copy, so the pass keeps its list when the hub's value is replaced during an
        // await.
        const auto commands = hub_.unhandledActions.currentValue();
        auto acquiring = lock_.acquire();
        // The guard lives for one round of the loop, so others waiting for the lock can get it
        // between two passes.
        AsyncLock::Guard guard = co_await std::move(acquiring);
        log_.info(u"Acquired actionsProcessorLock"_s);
        auto pass = processDeviceActions(commands);
        co_await std::move(pass);
    } while (rerun_);
    processing_ = false;
}

QCoro::Task<void> DeviceCommandProcessor::processDeviceActions(std::optional<std::vector<Action>> commands) {
    log_.info(u"processDeviceActions started"_s);
    QStringList texts;
    if (commands)
        for (const Action& command : *commands) texts.append(command.toString());
    log_.info(u"Processing device actions: "_s + (commands ? u"["_s + texts.join(u", "_s) + u"]"_s : u"null"_s));
    const auto& device = hub_.selectedDevice.currentValue();
    if (!device || !commands) {
        log_.info(u"Unable to prcess device action. deviceId: "_s +
                  deviceCommandText(device ? std::optional(device->id) : std::nullopt) + u", nullable data: "_s +
                  (commands ? u"false"_s : u"true"_s));
        co_return;
    }
    // What the loop needs from the device is copied before the first await, since the selection
    // may change while a command runs.
    const QString deviceId = device->id;
    const std::optional<QString> account = holder_.accountId.currentValue();
    // The zone counts when the device is marked as having a custom one; otherwise getAppTime() is
    // asked without a zone.
    const std::optional<QString> timezone =
        device->customTimeZone && device->timezone ? device->timezone : std::optional<QString>();

    // Once a command has left the open list it never comes back.
    QSet<QString> open;
    for (const Action& command : *commands)
        if (command.id) open.insert(*command.id);
    // This keeps the set from growing without end: with a and b handled and b and c open, only b
    // stays.
    handled_.intersect(open);

    // The list comes newest first; commands run in the order they were given, so the
    // last change of mode a parent asked for is the one that stays.
    for (auto each = commands->rbegin(); each != commands->rend(); ++each) {
        // The reference stays valid across the awaits because the list is a by-value parameter,
        // held by the coroutine itself.
        const Action& command = *each;
        // A command that signed this computer out of the family ends the pass: the rest
        // were given to the family it left.
        if (holder_.accountId.currentValue() != account) break;
        if (!command.targetDeviceId || *command.targetDeviceId != deviceId) continue;
        if (command.failedAt || command.doneAt) {
            log_.info(u"Skip completed action"_s);
            continue;
        }
        // A command without an id could not be remembered as handled, so it is passed over.
        if (!command.id || handled_.contains(*command.id)) continue;
        const auto kind = deviceCommandKind(command.action);
        // A command of another kind is left as it is, neither marked as failed nor remembered.
        if (!kind) continue;
        // Noted before the work starts, because the next pass may still see the command without
        // its mark.
        handled_.insert(*command.id);
        switch (*kind) {
        case ActionType::changeModeRequest: {
            auto changing = changeMode(command);
            auto failure = co_await std::move(changing);
            if (failure) log_.error(u"Error processing changeModeRequest action: "_s + failure->reason);
            // A failure is recorded too, which closes the command with its reason instead of
            // trying it again.
            auto marking = mark(command, failure);
            co_await std::move(marking);
            break;
        }
        case ActionType::timeCorrection: {
            auto correcting = correctTime(timezone);
            auto failure = co_await std::move(correcting);
            auto marking = mark(command, failure);
            co_await std::move(marking);
            break;
        }
        case ActionType::deviceLogout: {
            auto marking = mark(command, std::nullopt);
            // The mark has to be written while the computer still belongs to the account. If that
            // fails there is no sign-out, and mark() has freed the id for a later pass.
            if (!co_await std::move(marking)) break;
            auto signingOut = holder_.signOut();
            co_await std::move(signingOut);
            break;
        }
        case ActionType::avatarLogout: {
            auto marking = mark(command, std::nullopt);
            // The result is not looked at: the avatar is signed out even when the mark was not
            // written, and a later pass may then do it again.
            co_await std::move(marking);
            auto signingOut = holder_.avatarSignOut();
            co_await std::move(signingOut);
            break;
        }
        default: break;
        }
    }
    log_.info(u"processDeviceActions finished"_s);
}

QCoro::Task<bool> DeviceCommandProcessor::mark(Action command, std::optional<Failure> failure) {
    const auto now = clock_.now();
    // Exactly one of failedAt and doneAt is set here, and either one makes later passes skip the
    // command as completed.
    Action marked = failure ? command.copyWith({.failedAt = now, .failureReason = u"Exception: "_s + failure->reason})
                            : command.copyWith({.doneAt = now});
    auto writing = actions_.setAndWait(std::move(marked));
    const bool written = co_await std::move(writing);
    // Not written: it stays open, and a later pass carries it out again.
    if (!written && command.id) handled_.remove(*command.id);
    co_return written;
}

QCoro::Task<std::optional<DeviceCommandProcessor::Failure>> DeviceCommandProcessor::changeMode(const Action& command) {
    // Set before the payload is checked, so a command that lacks an id moves this time as well; it
    // lies five seconds ahead of the corrected clock.
    preferences_.setLastLockTimeStamp(clock_.now().millisecondsSinceEpoch() + 5000);
    const auto modeId = payloadText(command, u"targetModeId");
    const auto avatarId = payloadText(command, u"targetAvatarId");
    const auto userId = payloadText(command, u"targetUserId");
    // All three ids are required before the session or a selection is touched, so an incomplete
    // command changes neither. The reason shows a missing id as "null".
    if (!modeId || !avatarId || !userId)
        co_return Failure{u"Cannot change mode. targetModeId: "_s + deviceCommandText(modeId) +
                          u", targetAvatarId: "_s + deviceCommandText(avatarId) + u", targetUserId: "_s +
                          deviceCommandText(userId)};
    const auto& avatar = hub_.selectedAvatar.currentValue();
    // Another avatar than the selected one ends the session as a logout. With the same avatar, or
    // none selected, it ends as a change of mode, provided a mode is selected; otherwise there is
    // no session to stop here.
    if (avatar && *avatarId != avatar->id) {
        auto stopping = holder_.stopSession(u"User was logout"_s);
        co_await std::move(stopping);
    } else if (hub_.selectedMode.currentValue()) {
        auto stopping = holder_.stopSession(u"User changed mode"_s);
        co_await std::move(stopping);
    }
    holder_.signOutShell().popToFirstRoute();
    holder_.userId.add(*userId);
    holder_.avatarId.add(*avatarId);
    holder_.profileId.add(*modeId);
    holder_.pageRequest.add(std::nullopt);
    // Comes last, after the new user, avatar and profile were handed to their streams and the page
    // request was cleared.
    holder_.signOutShell().navigateToDashboard();
    co_return std::nullopt;
}

QCoro::Task<std::optional<DeviceCommandProcessor::Failure>> DeviceCommandProcessor::correctTime(
    std::optional<QString> timezone) {
    auto lookingUp = addresses_->publicAddress();
    const auto address = co_await std::move(lookingUp);
    if (!address) co_return Failure{address.error().message};
    auto asking = appTime_->getAppTime(*address, timezone);
    const auto answer = co_await std::move(asking);
    if (!answer) {
        // The error carries the status only inside its text. With 503 there the reason becomes
        // "getAppTime error: Response code: 503"; an error without a status keeps its own message.
        if (const auto status = deviceCommandStatus(answer.error().message))
            co_return Failure{u"getAppTime error: Response code: "_s + QString::number(*status)};
        co_return Failure{answer.error().message};
    }
    const Value* clientTime = answer->find(u"clientTime");
    if (!clientTime || !clientTime->asText()) co_return Failure{u"getAppTime answered without clientTime"_s};
    // The offset is measured from the computer's bare clock because CorrectedClock adds it to that
    // same clock. Measured from the corrected time, a clock already put right by 30 seconds would
    // give 0 and lose its correction.
    const auto correction = readClientTime(*clientTime->asText(),
                                           QDateTime::fromMSecsSinceEpoch(DeviceClock::nowMillis(), QTimeZone::utc()));
    if (!correction) co_return Failure{correction.error().message};
    // Read anew, as the selection may have changed during the two requests.
    const auto& device = hub_.selectedDevice.currentValue();
    if (!device) co_return Failure{u"No device is selected"_s};
    ValueMap fields{{u"timeOffset"_s, Value(correction->offsetSeconds)}};
    // Without a zone in the answer the field is left out of the update.
    if (correction->timezone) fields.insert(u"timezone"_s, Value(*correction->timezone));
    devices_.update(device->id, fields);
    co_return std::nullopt;
}

Expected<DeviceCommandProcessor::Correction> DeviceCommandProcessor::readClientTime(const QString& clientTime,
                                                                                    const QDateTime& computerNow) {
    // "3/7/2025, 1:05:09 PM|Europe/Paris" splits into the clock time and the zone. Even an empty
    // text gives one part, so first() has something to read.
    const QStringList parts = clientTime.split(u'|');
    // Text after the clock time is accepted, as the server may add to it.
    static const QRegularExpression pattern(
        u"^\\s*(\\d{1,2})/(\\d{1,2})/(\\d{1,4}),\\s*(\\d{1,2}):(\\d{1,2}):(\\d{1,2})\\s*([AaPp])\\.?[Mm]"_s);
    const auto found = pattern.match(parts.first());
    if (!found.hasMatch())
        return platform::Error{platform::errc::kInvalidArgument, u"clientTime does not read as a time"_s};
    // The remainder turns hour 12 into 0 before the afternoon is added: 12 AM is 0, 12 PM is 12
    // and 1 PM is 13.
    int hour = found.captured(4).toInt() % 12;
    if (found.captured(7).compare(u"p"_s, Qt::CaseInsensitive) == 0) hour += 12;
    // The text puts the month first while QDate takes year, month, day: 3/7/2025 is 7 March.
    const QDate date(found.captured(3).toInt(), found.captured(1).toInt(), found.captured(2).toInt());
    const QTime time(hour, found.captured(5).toInt(), found.captured(6).toInt());
    // The pattern checks digits, not ranges, so 2/30 or a minute of 75 gets this far and is
    // refused here.
    if (!date.isValid() || !time.isValid())
        return platform::Error{platform::errc::kInvalidArgument, u"clientTime is not a valid time"_s};
    // The clock time is read as UTC; a positive difference means the computer is behind.
    const qint64 difference =
        QDateTime(date, time, QTimeZone::utc()).toMSecsSinceEpoch() - computerNow.toMSecsSinceEpoch();
    // 1999 ms gives 1 second and -1999 ms gives -1.
    Correction correction{difference / 1000, std::nullopt};  // C++ division truncates toward zero
    // A blank zone counts as none, and parts after the second are ignored.
    if (parts.size() > 1 && !parts[1].trimmed().isEmpty()) correction.timezone = parts[1].trimmed();
    return correction;
}
