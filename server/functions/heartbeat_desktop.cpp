/*
 * Takes the regular sign of life of a desktop computer and turns it into one health record per
 * device and minute. The body is first read into a `Beat`; then come the caller's right to the
 * account, the device's family and the quotas, and only after all of these the writes. A beat that
 * names an account is held to its token, one without an account to a limit per network address.
 * Each step returns its error at once, so a refused beat leaves no health record.
 */
#include "server/functions/heartbeat_desktop.h"

#include "platform/core/clock.h"
#include "platform/core/error_codes.h"
#include "platform/firestore/firestore.h"
#include "server/function_registry.h"
#include "server/functions/caller_checks.h"
#include "server/functions/function_context.h"
#include "server/functions/request_fields.h"

#include <QDebug>

#include <algorithm>

using namespace Qt::StringLiterals;
using platform::Expected;
using platform::Value;

namespace server {

namespace {

constexpr qsizetype kMaxShortText = 64;
// Beats come every 30 s; restarts and account switches add a few.
constexpr int kBeatsPerDeviceAndHour = 240;
// Every computer on this host shares the loopback address.
constexpr int kBeatsPerAddressAndHour = 5000;
constexpr qint64 kKeptSeconds = 3 * 24 * kHour;

// A field that was missing and one that was sent as null both end up empty here, so later code
// cannot tell them apart.
struct Beat {
    std::optional<QString> deviceId, accountId, userId, avatarId, deviceTimezone, appVersion;
    std::optional<qint64> deviceTime;
};

// Each key is paired with the member it fills, so a new field of the same kind needs only another
// pair. The first malformed field ends the reading, and nothing of the beat is used.
Expected<Beat> readBeat(const RequestFields& fields) {
    Beat beat;
    for (auto [key, target] : {std::pair{u"deviceId", &beat.deviceId}, std::pair{u"accountId", &beat.accountId},
                               std::pair{u"userId", &beat.userId}, std::pair{u"avatarId", &beat.avatarId}}) {
        auto id = fields.optionalDocumentId(key);
        if (!id) return id.error();
        *target = *id;
    }
    for (auto [key, target] :
         {std::pair{u"deviceTimezone", &beat.deviceTimezone}, std::pair{u"appVersion", &beat.appVersion}}) {
        auto text = fields.optionalText(key, kMaxShortText);
        if (!text) return text.error();
        *target = *text;
    }
    // The address is checked for form but not kept: nothing reads it.
    if (auto ip = fields.optionalText(u"ip", kMaxShortText); !ip) return ip.error();
    auto time = fields.optionalInteger(u"deviceTime");
    if (!time) return time.error();
    beat.deviceTime = *time;
    return beat;
}

// Gives an explicit null for an absent text, so that each record has the same keys whatever the
// computer sent.
Value textOrNull(const std::optional<QString>& text) { return text ? Value(*text) : Value(); }

}  // namespace

void addHeartbeatDesktop(const FunctionContext& context) {
    // The handler keeps a reference to `context`, which must outlive the registration. No
    // signed-in caller is demanded here, because computers without an account call too; the
    // handler checks the token itself when an account is named.
    context.registry.add(
        u"heartbeatDesktop"_s,
        [&context = context](FunctionRequest request) -> QCoro::Task<Expected<FunctionResponse>> {
            auto beat = readBeat(RequestFields(request.body));
            if (!beat) co_return beat.error();

            std::optional<QString> callerUid;
            // The account in the body is only a claim until the token's user proves to belong to
            // it. The address limit comes before the check for a device id, so signed-out calls
            // without one are counted as well.
            if (beat->accountId) {
                auto caller = context.registry.verifiedCaller(request);
                if (!caller) co_return caller.error();
                if (auto member = requireAccount(*caller, *beat->accountId); !member) co_return member.error();
                callerUid = caller->uid;
            } else if (auto limited =
                           limitCallsPerAddress(context, request, u"heartbeat"_s, kBeatsPerAddressAndHour, kHour);
                       !limited) {
                co_return limited.error();
            }
            if (!beat->deviceId) co_return FunctionResponse::json(platform::ValueMap{{u"recorded"_s, false}});

            // A beat speaks for a device only when the device is the caller's family's, or
            // belongs to no family yet: the machine id is no secret.
            auto device = context.documents.collection(u"devices"_s).doc(*beat->deviceId);
            auto reading = device.get();
            auto stored = co_await std::move(reading);
            if (!stored) co_return stored.error();
            // A missing list, an empty one and one holding only empty texts all count as no
            // family. With ["", "a1"] a beat for "a1" passes, while one for "b2" or without an
            // account is refused; with [""] all three pass this check.
            const platform::ValueList* families = stored->data().value(u"accountIds").asList();
            const bool hasFamily = families && std::any_of(families->begin(), families->end(), [](const Value& family) {
                                       return family.asText() && !family.asText()->isEmpty();
                                   });
            if (hasFamily && (!beat->accountId || std::find(families->begin(), families->end(),
                                                            Value(*beat->accountId)) == families->end())) {
                qInfo().noquote() << u"A heartbeat for a device of another family was refused (caller %1)"_s.arg(
                    callerUid.value_or(u"signed out"_s));
                co_return platform::Error{QString(platform::errc::kPermissionDenied),
                                          u"The device belongs to another family"_s};
            }
            // Counted per caller, so beats of one caller cannot use up another's.
            const QString quotaKey = callerUid ? *callerUid + u'/' + *beat->deviceId : *beat->deviceId;
            // The key is "u1/d1" for caller u1 and "d1" for a signed-out computer. Counting after
            // the family check means that a beat refused there uses up nothing of this quota.
            if (auto limited = limitCalls(context, u"heartbeat-device"_s, quotaKey, kBeatsPerDeviceAndHour, kHour);
                !limited)
                co_return limited.error();

            // The clock is read once, so the beat's time, its minute and its expiry agree even
            // when the call straddles a minute's end.
            const qint64 nowMillis = context.clock.nowMillis();
            const auto now = platform::Timestamp::fromMillisecondsSinceEpoch(nowMillis);
            // Both divisions round down: 1700000045000 ms gives 1700000045 s and minute 28333334,
            // which lasts until 1700000099 s.
            const qint64 minute = nowMillis / 1000 / 60;
            const bool signedIn = beat->accountId.has_value();
            // Without an account nothing names who uses the computer, so only the ids are kept.
            platform::ValueMap record{
                {u"deviceId"_s, *beat->deviceId},
                {u"accountId"_s, textOrNull(beat->accountId)},
                {u"userId"_s, signedIn ? textOrNull(beat->userId) : Value()},
                {u"avatarId"_s, signedIn ? textOrNull(beat->avatarId) : Value()},
                {u"lastHeartBeatAt"_s, now},
                // The desktop shows its lock screen until somebody is chosen to use it.
                {u"isDeviceLocked"_s, !(signedIn && beat->avatarId)},
                {u"hdmiDisconnected"_s, false},
                {u"deviceTime"_s, beat->deviceTime ? Value(*beat->deviceTime) : Value()},
                {u"deviceTimezone"_s, textOrNull(beat->deviceTimezone)},
                {u"appVersion"_s, textOrNull(beat->appVersion)},
                {u"ttl"_s, platform::Timestamp::fromMillisecondsSinceEpoch(nowMillis + kKeptSeconds * 1000)},
            };
            // Device "d1" in minute 28333334 writes "d1_28333334". A second beat in that minute
            // replaces the whole record, so repeated beats do not add documents.
            const QString id = u"%1_%2"_s.arg(*beat->deviceId).arg(minute);
            auto writing = context.documents.collection(u"device_healthcheck"_s).doc(id).set(record);
            if (auto written = co_await std::move(writing); !written) co_return written.error();

            if (signedIn) {
                // Only a device last signed in to the caller's account is marked as running.
                if (stored->exists() && stored->data().value(u"lastSignedAccountId") == Value(*beat->accountId)) {
                    // The dotted key changes this one entry and keeps the rest of "desktopData".
                    // An update needs an existing document, hence the check above; a computer
                    // without one still gets its health record.
                    auto marking = device.update(platform::ValueMap{{u"desktopData.lastRunningAt"_s, now}});
                    if (auto marked = co_await std::move(marking); !marked) co_return marked.error();
                }
            }
            co_return FunctionResponse::json(platform::ValueMap{{u"recorded"_s, true}});
        });
}

}  // namespace server
