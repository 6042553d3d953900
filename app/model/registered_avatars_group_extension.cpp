/*
 * Maps a quick-pick group to its localised title and to the link ids of the family members it
 * selects. Neither function keeps state; the links follow from the group and the list passed in.
 */
#include "app/model/registered_avatars_group_extension.h"

#include "app/utils/loc_key.h"

using namespace Qt::StringLiterals;

QString RegisteredAvatarsGroupExtension::title(RegisteredAvatarsGroup group) {
    const QString page = u"mode_dialog"_s;
    switch (group) {
    case RegisteredAvatarsGroup::ALL: return locText(page, u"select_any"_s);
    case RegisteredAvatarsGroup::CHILDREN: return locText(page, u"select_children"_s);
    case RegisteredAvatarsGroup::PARENTS: return locText(page, u"select_parents"_s);
    case RegisteredAvatarsGroup::NONE: return locText(page, u"select_none"_s);
    }
    return {};
}

QStringList RegisteredAvatarsGroupExtension::links(RegisteredAvatarsGroup group, const std::vector<Avatar>& avatars) {
    QStringList picked;
    for (const Avatar& avatar : avatars) {
        // NONE matches no branch and so yields an empty list. CHILDREN and PARENTS split the
        // family on isAdmin, so a member falls in exactly one of them.
        const bool in = group == RegisteredAvatarsGroup::ALL ||
                        (group == RegisteredAvatarsGroup::PARENTS && avatar.isAdmin()) ||
                        (group == RegisteredAvatarsGroup::CHILDREN && !avatar.isAdmin());
        if (in) picked.append(avatar.smartId());
    }
    return picked;
}
