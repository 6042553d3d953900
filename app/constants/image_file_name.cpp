/*
 * Builds the asset paths of packaged pictures and the two lists of avatar names, one bare and one
 * with its folder. Both lists come from the same generator, so they match place by place, and the
 * membership tests search them.
 */
#include "app/constants/image_file_name.h"

using namespace Qt::StringLiterals;

namespace {
// Must match the number of packaged avatar files, numbered from 1 without gaps.
constexpr int kImageFileNameAvatarCount = 24;

// The folder is put in front as given, so it must bring its own slash: "avatars/" and number 7
// give "avatars/_CAU_007.png".
QStringList imageFileNameAvatarList(const QString& folder) {
    QStringList names;
    names.reserve(kImageFileNameAvatarCount);
    for (int number = 1; number <= kImageFileNameAvatarCount; ++number)
        names.append(folder + u"_CAU_"_s + QString::number(number).rightJustified(3, u'0') + u".png"_s);
    return names;
}
}  // namespace

QString ImageFileName::getSVG(const QString& name) { return u"assets/svgs/"_s + name; }

QString ImageFileName::getInAppImage(const QString& name) { return u"assets/images/"_s + name; }

QString ImageFileName::AVATAR_PICTURE(const QString& name) { return getInAppImage(u"avatars/"_s + name); }

const QStringList& ImageFileName::AVATAR_PICTURES() {
    static const QStringList names = imageFileNameAvatarList(QString());
    return names;
}

const QStringList& ImageFileName::IN_APP_IMAGES() {
    static const QStringList names = imageFileNameAvatarList(u"avatars/"_s);
    return names;
}

bool ImageFileName::isAvatarPicture(const QString& name) { return AVATAR_PICTURES().contains(name); }

// Wants the folder too: "avatars/_CAU_001.png" passes, while the bare "_CAU_001.png" passes only
// isAvatarPicture().
bool ImageFileName::isInAppImage(const QString& reference) { return IN_APP_IMAGES().contains(reference); }
