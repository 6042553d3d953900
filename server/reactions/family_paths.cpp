/*
 * Builds and takes apart the slash-separated store paths of family accounts. The builders join
 * their arguments as given; only familyDocument applies isDocumentId.
 */
#include "server/reactions/family_paths.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace server {

std::optional<FamilyDocument> familyDocument(const QString& path, QStringView collection) {
    const QStringList parts = path.split(u'/');
    // The split keeps empty parts, so "accounts//avatars/x" has four and fails on its empty
    // account id, while a document of a nested collection fails on the count.
    if (parts.size() != 4 || parts[0] != u"accounts" || parts[2] != collection || !isDocumentId(parts[1]) ||
        !isDocumentId(parts[3]))
        return std::nullopt;
    return FamilyDocument{parts[1], parts[3], path};
}

bool isDocumentId(const QString& id) {
    return !id.isEmpty() && !id.contains(u'/') && id != u"." && id != u"..";
}

QString accountPath(const QString& account) { return u"accounts/"_s + account; }

QString avatarPath(const QString& account, const QString& avatar) {
    return u"accounts/%1/avatars/%2"_s.arg(account, avatar);
}

QString familyCollection(const QString& account, QStringView collection) {
    return u"accounts/"_s + account + u'/' + collection;
}

}  // namespace server
