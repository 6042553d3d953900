#pragma once

#include "app/model/profile.h"
#include "app/model/rule/mode_rule.h"
#include "app/services/mode_allowance.h"
#include "platform/core/subscription.h"
#include "platform/value/value.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace platform::firestore {
class CollectionReference;
class QuerySnapshot;
}

class FirestoreProvider;
class GlobalDataHolder;
class LogService;
class ModeRuleService;
class CorrectedClock;
class TimeService;

// The selected account's modes ("accounts/{account id}/profiles"), and which of them
// an avatar may be offered. Without a selected account every operation does nothing.
class ProfileService {
public:
    using ProfilesCallback = std::function<void(const std::vector<Profile>&)>;

    ProfileService(FirestoreProvider& firestore, GlobalDataHolder& globalDataHolder, LogService& log,
                   TimeService& time);

    // An empty handle without a selected account.
    [[nodiscard]] platform::Subscription profilesStream(ProfilesCallback onProfiles);

    // Puts "updatedAt" (the corrected now) into `fields`, the caller's map, then updates
    // the mode with them; fails (logged) when the document does not exist.
    void update(const QString& modeId, platform::ValueMap& fields);
    // The same, awaited: true once the store took the write; false (logged) when it was
    // refused or failed, or without a selected account.
    QCoro::Task<bool> updateAndWait(QString modeId, platform::ValueMap fields);
    // Replaces the mode (no "updatedAt" added); refused (logged) for a placeholder.
    void set(const QString& modeId, const Profile& mode);
    // The same, awaited: true once the store took the write; false (logged) when it was
    // refused or failed, for a placeholder, or without a selected account.
    QCoro::Task<bool> setAndWait(QString modeId, Profile mode);
    void remove(const QString& modeId);

    std::vector<Profile> profileListFromSnapshot(const platform::firestore::QuerySnapshot& snapshot) const;

    // The modes the avatar may be offered (see allowedModes, with the selected
    // account), each as the avatar sees it on the device with all the given rules, its
    // activities and sessions, sorted ascending by ModeAllowance::compareTo.
    std::vector<ModeAllowance> getAllowedModesForAvatar(const QString& avatarId, const std::optional<Device>& device,
                                                        const std::vector<ModeRule>& modeRules,
                                                        const std::vector<Profile>& modes,
                                                        const std::vector<Activity>& activities,
                                                        const std::vector<Session>& sessions,
                                                        const ModeRuleService& modeRuleService) const;
    // The modes the avatar may be offered, in the given order: those not blocked and
    // linked to the avatar or the whole account (none: no account link counts), and
    // those (blocked or not) that an enabled allowing rule names for the avatar, by id
    // or "ALL".
    static std::vector<Profile> allowedModes(const QString& avatarId, const std::optional<QString>& accountId,
                                             const std::vector<ModeRule>& modeRules,
                                             const std::vector<Profile>& modes);

private:
    std::optional<platform::firestore::CollectionReference> profiles() const;

    FirestoreProvider& firestore_;
    GlobalDataHolder& globalDataHolder_;
    LogService& log_;
    const CorrectedClock& clock_;
};
