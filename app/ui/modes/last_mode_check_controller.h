#pragma once

#include "app/enum/last_mode_action.h"
#include "app/model/avatar.h"
#include "app/model/device.h"
#include "app/model/profile.h"
#include "app/model/rule/mode_rule.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// The rule of the last-mode check and the wording of its warning. A member is affected
// when the mode in question is, before the change, the one and only mode they may use.
class LastModeCheckController {
public:
    // The ids of the modes the member may be offered on the device with these rules
    // (no sessions and no activities count: the check is about the modes themselves).
    using AllowedModeIds =
        std::function<QStringList(const QString& avatarId, const std::optional<Device>& device,
                                  const std::vector<ModeRule>& rules, const std::vector<Profile>& modes)>;

    explicit LastModeCheckController(AllowedModeIds allowedModeIds);

    // The members, in the given order, left without a mode by the change; with
    // `avatarId` only that member is looked at.
    std::vector<Avatar> getAffectedAvatars(const Profile& mode, const std::optional<Device>& device,
                                           const std::vector<Avatar>& avatars, const std::vector<ModeRule>& rules,
                                           const std::vector<Profile>& modes,
                                           const std::optional<QString>& avatarId) const;

    // The warning naming the mode and the affected members.
    static QString buildMessage(LastModeAction action, const QString& modeName, const std::vector<Avatar>& affected);
    // "Ann", "Ann & Ben", "Ann, Ben & Cy".
    static QString joinNames(const QStringList& names);

private:
    AllowedModeIds allowedModeIds_;
};
