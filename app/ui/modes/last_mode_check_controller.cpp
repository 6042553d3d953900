/*
 * Finds the members for whom one mode is the only one allowed, and words the warning about them.
 * getAffectedAvatars() relies on the lookup given to the constructor, while buildMessage() and
 * joinNames() are static and work from their arguments alone.
 */
#include "app/ui/modes/last_mode_check_controller.h"

#include "app/extensions/string_extensions.h"
#include "app/utils/loc_key.h"

using namespace Qt::StringLiterals;

LastModeCheckController::LastModeCheckController(AllowedModeIds allowedModeIds)
    : allowedModeIds_(std::move(allowedModeIds)) {}

std::vector<Avatar> LastModeCheckController::getAffectedAvatars(const Profile& mode,
                                                                const std::optional<Device>& device,
                                                                const std::vector<Avatar>& avatars,
                                                                const std::vector<ModeRule>& rules,
                                                                const std::vector<Profile>& modes,
                                                                const std::optional<QString>& avatarId) const {
    std::vector<Avatar> affected;
    // Without a lookup or a mode id nothing can be compared, so the result is empty, the same as
    // when nobody is affected.
    if (!allowedModeIds_ || !mode.id) return affected;
    for (const Avatar& avatar : avatars) {
        if (avatarId && *avatarId != avatar.id) continue;
        const QStringList allowed = allowedModeIds_(avatar.id, device, rules, modes);
        // None at all is not this mode's doing; two or more leave one after the change.
        if (allowed.size() == 1 && allowed.first() == *mode.id) affected.push_back(avatar);
    }
    return affected;
}

QString LastModeCheckController::joinNames(const QStringList& names) {
    // value(0) gives an empty string for an empty list, where last() below needs at least one
    // name.
    if (names.size() <= 1) return names.value(0);
    // With Ann, Ben and Cy, mid(0, 2) joins to "Ann, Ben" and the last name follows as " & Cy".
    return names.mid(0, names.size() - 1).join(u", "_s) + u" & "_s + names.last();
}

QString LastModeCheckController::buildMessage(LastModeAction action, const QString& modeName,
                                              const std::vector<Avatar>& affected) {
    QStringList names;
    for (const Avatar& avatar : affected) names.append(avatar.name);
    const QString joined = joinNames(names);
    const QString page = u"last_mode_check"_s;
    switch (action) {
    case LastModeAction::DELETE:
        return StringExtensions::inject(StringExtensions::inject(locText(page, u"warning_delete"_s), modeName), joined);
    case LastModeAction::DISABLE:
        return StringExtensions::inject(StringExtensions::inject(locText(page, u"warning_disable"_s), modeName),
                                        joined);
    case LastModeAction::UNLINK:
        // The innermost call runs first, so this text takes the names, the mode and the names
        // again. The other two take the mode first, then the names once.
        return StringExtensions::inject(
            StringExtensions::inject(StringExtensions::inject(locText(page, u"warning_unlink"_s), joined), modeName),
            joined);
    }
    return {};
}
