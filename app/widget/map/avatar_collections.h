#pragma once

#include "app/model/avatar.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace AvatarMapExtensions {
// The smart ids an activity stores for a map keyed by avatar id: "avat_" and each key,
// in the map's key order.
QStringList toAvatarLinkSmartList(const QStringList& avatarIdsInOrder);
}  // namespace AvatarMapExtensions

namespace AvatarsExtensions {
// Each avatar's id to its name, in the set's order; a later avatar with the same id
// replaces the earlier one's name in place.
std::vector<std::pair<QString, QString>> toMapIdName(const std::vector<Avatar>& avatars);
}  // namespace AvatarsExtensions
