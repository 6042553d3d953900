/*
 * Two stateless conversions of avatar data: one turns ids into prefixed strings, the other folds
 * avatars into id and name pairs.
 */
#include "app/widget/map/avatar_collections.h"

#include <algorithm>

using namespace Qt::StringLiterals;

QStringList AvatarMapExtensions::toAvatarLinkSmartList(const QStringList& avatarIdsInOrder) {
    QStringList smart;
    smart.reserve(avatarIdsInOrder.size());
    for (const QString& id : avatarIdsInOrder) smart.append(u"avat_"_s + id);
    return smart;
}

std::vector<std::pair<QString, QString>> AvatarsExtensions::toMapIdName(const std::vector<Avatar>& avatars) {
    std::vector<std::pair<QString, QString>> names;
    for (const Avatar& avatar : avatars) {
        // The linear search keeps first-seen order: (a, Ann), (b, Bob), (a, Eve) becomes (a, Eve),
        // (b, Bob).
        const auto at = std::find_if(names.begin(), names.end(), [&](const auto& n) { return n.first == avatar.id; });
        if (at != names.end())
            at->second = avatar.name;
        else
            names.emplace_back(avatar.id, avatar.name);
    }
    return names;
}
