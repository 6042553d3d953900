/*
 * Checks, classifies, joins and cuts slash-separated paths, and makes random document ids.
 * Validation happens in normalize alone; the other path functions are plain string work that
 * relies on its result.
 */
#include "platform/firestore/resource_path.h"

#include "platform/firestore/firestore_error.h"

#include <sodium.h>

using namespace Qt::StringLiterals;

namespace platform::firestore::paths {

Expected<QString> normalize(const QString& path) {
    QStringView view(path);
    while (view.startsWith(u'/')) view = view.mid(1);
    while (view.endsWith(u'/')) view.chop(1);
    if (view.isEmpty()) return makeError(codes::kInvalidArgument, u"Invalid path: the path is empty."_s);
    // The split keeps empty parts, so "a//b" is refused. The length test lets "____" through,
    // while "__a__" is refused.
    for (QStringView segment : view.split(u'/')) {
        if (segment.isEmpty() || segment == u"." || segment == u".." ||
            (segment.size() > 4 && segment.startsWith(u"__") && segment.endsWith(u"__")))
            return makeError(codes::kInvalidArgument, u"Invalid path (%1): segment \"%2\" is not allowed."_s.arg(
                                                          path, segment.toString()));
    }
    return view.toString();
}

// Segments are slashes plus one, so an even slash count means an odd number of segments. An empty
// string would pass too, hence normalize first.
bool isCollectionPath(QStringView normalized) { return normalized.count(u'/') % 2 == 0; }
bool isDocumentPath(QStringView normalized) { return normalized.count(u'/') % 2 == 1; }

QString join(const QString& parent, const QString& child) { return parent + u'/' + child; }

QString lastSegment(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.mid(slash + 1);
}

QString parentOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.left(slash);
}

QString autoId() {
    static constexpr char16_t kAlphabet[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // Runs once, before the first random draw.
    static const bool ready = sodium_init() >= 0;
    Q_UNUSED(ready);
    QString id(20, Qt::Uninitialized);
    // Draws 0 to 61 without modulo bias; 62 must match the alphabet's length.
    for (int i = 0; i < 20; ++i) id[i] = QChar(kAlphabet[randombytes_uniform(62)]);
    return id;
}

}  // namespace platform::firestore::paths
