#pragma once

#include "app/enum/registered_avatars_group.h"
#include "app/model/avatar.h"

#include <QString>
#include <QStringList>

#include <vector>

// What the quick picks of family members mean, for the mode editor, the new-mode wizard
// and a device's users.
namespace RegisteredAvatarsGroupExtension {

// Offered in this order.
inline constexpr RegisteredAvatarsGroup kOffered[] = {RegisteredAvatarsGroup::ALL, RegisteredAvatarsGroup::CHILDREN,
                                                      RegisteredAvatarsGroup::PARENTS, RegisteredAvatarsGroup::NONE};

// Its localised title.
QString title(RegisteredAvatarsGroup group);
// The members it picks, as "avat_" and each one's id, in the family's order. The list
// replaces the whole link list, a whole-account link included.
QStringList links(RegisteredAvatarsGroup group, const std::vector<Avatar>& avatars);

}  // namespace RegisteredAvatarsGroupExtension
