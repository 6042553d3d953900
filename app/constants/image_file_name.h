#pragma once

#include <QString>
#include <QStringList>

// The pictures packaged with the application: where each folder lies, and the one rule
// that tells a stored picture reference naming a packaged picture from a network address.
// Every list is built once, at its first use, and never changes.
namespace ImageFileName {

// "assets/svgs/" + name.
QString getSVG(const QString& name);
// "assets/images/" + name.
QString getInAppImage(const QString& name);
// "assets/images/avatars/" + name.
QString AVATAR_PICTURE(const QString& name);

// "_CAU_001.png" … "_CAU_024.png", in that order.
const QStringList& AVATAR_PICTURES();
// The same names behind "avatars/", in the same order.
const QStringList& IN_APP_IMAGES();

// Exact, case-sensitive membership of the two lists.
bool isAvatarPicture(const QString& name);
bool isInAppImage(const QString& reference);

}  // namespace ImageFileName
