#pragma once

#include "app/model/profile.h"
#include "app/model/rule/mode_rule.h"
#include "platform/core/subscription.h"
#include "platform/value/value.h"

#include <QString>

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

// The selected account's modes ("accounts/{account id}/profiles"), and which of them
// an avatar may be offered. Without a selected account every operation does nothing.
class ProfileService {
public:
    using ProfilesCallback = std::function<void(const std::vector<Profile>&)>;

    ProfileService(FirestoreProvider& firestore, GlobalDataHolder& globalDataHolder, LogService& log);

    // An empty handle without a selected account.
    [[nodiscard]] platform::Subscription profilesStream(ProfilesCallback onProfiles);

    // Puts "updatedAt" (the corrected now) into `fields`, the caller's map, then updates
    // the mode with them; fails (logged) when the document does not exist.
    void update(const QString& modeId, platform::ValueMap& fields);
    // Replaces the mode (no "updatedAt" added); refused (logged) for a placeholder.
    void set(const QString& modeId, const Profile& mode);
    void remove(const QString& modeId);

    std::vector<Profile> profileListFromSnapshot(const platform::firestore::QuerySnapshot& snapshot) const;

    // The modes the avatar may be offered, in the given order: those not blocked and
    // linked to the avatar or the whole selected account, and those (blocked or not)
    // that an enabled allowing rule names for the avatar, by id or "ALL". The mode
    // selection wraps each with the avatar, device, sessions, rules and activities and
    // sorts them by their availability.
    std::vector<Profile> getAllowedModesForAvatar(const QString& avatarId, const std::vector<ModeRule>& modeRules,
                                                  const std::vector<Profile>& modes) const;
    // The same, for a given account id (none: no account link counts).
    static std::vector<Profile> allowedModes(const QString& avatarId, const std::optional<QString>& accountId,
                                             const std::vector<ModeRule>& modeRules,
                                             const std::vector<Profile>& modes);

private:
    std::optional<platform::firestore::CollectionReference> profiles() const;

    FirestoreProvider& firestore_;
    GlobalDataHolder& globalDataHolder_;
    LogService& log_;
};
