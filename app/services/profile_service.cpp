/*
 * Reads and writes the profiles of the selected account and works out which of them an avatar may
 * use. Stream and writes all go through profiles(), which names the account's collection at the
 * moment of the call and gives nothing without a usable account id. update, set and remove start
 * their write and leave a failure to the log, while the AndWait forms also return whether it
 * succeeded. getAllowedModesForAvatar does not touch the store: it filters the lists it is handed
 * through allowedModes, then wraps and sorts the result.
 */
#include "app/services/profile_service.h"

#include "app/services/firestore_provider.h"
#include "app/services/global_data_holder.h"
#include "app/services/log_service.h"
#include "app/services/service_reads.h"
#include "app/services/start_logged.h"
#include "app/services/time_service.h"
#include "platform/firestore/firestore.h"

#include <algorithm>

using namespace Qt::StringLiterals;
using platform::Expected;
using platform::Value;
using platform::ValueMap;
using service_reads::origin;

namespace {

const QString kProfileServiceClass = u"ProfileService"_s;

// Wraps the profile in the Expected form that the list reader is given; it adds no error of its
// own.
Expected<Profile> readProfile(const QString& id, const ValueMap& data) {
    return Profile::fromDocumentSnapshot(id, data);
}

}  // namespace

ProfileService::ProfileService(FirestoreProvider& firestore, GlobalDataHolder& globalDataHolder, LogService& log,
                               TimeService& time)
    : firestore_(firestore), globalDataHolder_(globalDataHolder), log_(log), clock_(time.clock()) {}

std::optional<platform::firestore::CollectionReference> ProfileService::profiles() const {
    const auto& accountId = globalDataHolder_.accountId.currentValue();
    // The id becomes part of a path, so one that is not a valid document id is treated like no
    // account at all.
    if (!accountId || !service_reads::isDocumentId(*accountId)) return std::nullopt;
    return firestore_.instance().collection(u"accounts/"_s + *accountId + u"/profiles"_s);
}

platform::Subscription ProfileService::profilesStream(ProfilesCallback onProfiles) {
    const auto collection = profiles();
    // Without an account the subscription is empty and the callback is not registered. The
    // collection is fixed here, so after a change of account the caller has to ask for a new
    // stream.
    if (!collection) return {};
    return service_reads::listenList<Profile>(*collection, kProfileServiceClass + u".profilesStream", readProfile, log_,
                                              origin(kProfileServiceClass, u"profilesStream"_s), std::move(onProfiles));
}

void ProfileService::update(const QString& modeId, ValueMap& fields) {
    // fields is the caller's own map: it holds the new updatedAt afterwards, even when there is no
    // account and nothing is written.
    fields.insert(u"updatedAt"_s, Value(clock_.now()));
    if (const auto collection = profiles())
        startLogged(collection->doc(modeId).update(fields), log_, kProfileServiceClass + u".update", origin(kProfileServiceClass, u"updateData"_s));
}

// The arguments are taken by value because the coroutine still needs them after the caller's own
// may be gone. Without an account the answer is false and nothing is logged, unlike in setAndWait.
QCoro::Task<bool> ProfileService::updateAndWait(QString modeId, ValueMap fields) {
    fields.insert(u"updatedAt"_s, Value(clock_.now()));
    const auto collection = profiles();
    if (!collection) co_return false;
    auto writing = collection->doc(modeId).update(fields);
    const auto written = co_await std::move(writing);
    if (!written)
        log_.error(kProfileServiceClass + u".update: " + written.error().message,
                   origin(kProfileServiceClass, u"updateData"_s));
    co_return bool(written);
}

void ProfileService::set(const QString& modeId, const Profile& mode) {
    const auto collection = profiles();
    if (!collection) return;
    const QString method = u"Set profile data"_s;
    auto data = mode.forRequest();
    // A profile that cannot be turned into a request is logged and not written, so the stored
    // document stays as it was.
    if (!data) return log_.error(kProfileServiceClass + u".set: " + data.error().message, origin(kProfileServiceClass, method));
    startLogged(collection->doc(modeId).set(*data), log_, kProfileServiceClass + u".set", origin(kProfileServiceClass, method));
}

QCoro::Task<bool> ProfileService::setAndWait(QString modeId, Profile mode) {
    const auto collection = profiles();
    if (!collection) {
        log_.error(kProfileServiceClass + u".set: no account selected", origin(kProfileServiceClass, u"Set profile data"_s));
        co_return false;
    }
    // Converted before the write starts; false therefore stands for no account, a profile that
    // cannot be converted or a failed write, and the log tells which.
    const auto data = mode.forRequest();
    if (!data) {
        log_.error(kProfileServiceClass + u".set: " + data.error().message, origin(kProfileServiceClass, u"Set profile data"_s));
        co_return false;
    }
    auto writing = collection->doc(modeId).set(*data);
    const auto written = co_await std::move(writing);
    if (!written)
        log_.error(kProfileServiceClass + u".set: " + written.error().message,
                   origin(kProfileServiceClass, u"Set profile data"_s));
    co_return bool(written);
}

void ProfileService::remove(const QString& modeId) {
    if (const auto collection = profiles())
        startLogged(collection->doc(modeId).remove(), log_, kProfileServiceClass + u".delete", origin(kProfileServiceClass, u"delete"_s));
}

std::vector<Profile> ProfileService::profileListFromSnapshot(const platform::firestore::QuerySnapshot& snapshot) const {
    std::vector<Profile> modes;
    for (const auto& document : snapshot.docs()) modes.push_back(Profile::fromDocumentSnapshot(document.id(), document.data()));
    return modes;
}

std::vector<ModeAllowance> ProfileService::getAllowedModesForAvatar(
    const QString& avatarId, const std::optional<Device>& device, const std::vector<ModeRule>& modeRules,
    const std::vector<Profile>& modes, const std::vector<Activity>& activities, const std::vector<Session>& sessions,
    const ModeRuleService& modeRuleService) const {
    // Every rule (not only the allowing ones) decides the offered modes' windows.
    const auto shared = std::make_shared<const ModeAllowance::Shared>(ModeAllowance::Shared{sessions, modeRules, activities});
    std::vector<ModeAllowance> offered;
    // allowedModes returns a list of its own, so its profiles can be moved out without touching
    // the caller's modes.
    for (Profile& mode : allowedModes(avatarId, globalDataHolder_.accountId.currentValue(), modeRules, modes))
        offered.emplace_back(std::move(mode), avatarId, device, modeRuleService, shared);
    // Stable, so modes that compare equal keep the order they have in modes.
    std::stable_sort(offered.begin(), offered.end(),
                     [](const ModeAllowance& a, const ModeAllowance& b) { return a.compareTo(b) < 0; });
    return offered;
}

std::vector<Profile> ProfileService::allowedModes(const QString& avatarId, const std::optional<QString>& accountId,
                                                  const std::vector<ModeRule>& modeRules,
                                                  const std::vector<Profile>& modes) {
    // These point into modeRules, which must not change while the list is in use.
    std::vector<const ModeRule*> allowing;
    for (const ModeRule& rule : modeRules)
        if (rule.ruleType == ModeRuleType::ALLOWED && rule.enabled && rule.avatars.contains(avatarId))
            allowing.push_back(&rule);
    std::vector<Profile> kept;
    for (const Profile& mode : modes) {
        // blocked closes only this way in. A blocked profile is still kept when an enabled ALLOWED
        // rule for the avatar lists its id or "ALL".
        const bool linked = !mode.blocked && mode.isAvatarRegistered(avatarId, accountId);
        const bool granted = std::any_of(allowing.begin(), allowing.end(), [&](const ModeRule* rule) {
            // A profile without an id can be matched by "ALL" only.
            return rule->modes.contains(u"ALL"_s) || (mode.id && rule->modes.contains(*mode.id));
        });
        // Added once, even when it is both linked and granted or when several rules grant it.
        if (linked || granted) kept.push_back(mode);
    }
    return kept;
}
