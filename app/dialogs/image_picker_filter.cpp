/*
 * Splits the gallery into pictures sharing a word stem with the query, sorted by last use, and the
 * rest in their given order.
 */
#include "app/dialogs/image_picker_filter.h"

#include <QSet>

#include <algorithm>

// Two pictures with no use time, or with equal times, compare false both ways, so the stable sort
// keeps their gallery order.
bool ImagePickerFilter::usedMoreRecently(const ImageGalleryPicture& a, const ImageGalleryPicture& b) {
    if (!a.lastUsedAt) return false;
    if (!b.lastUsedAt) return true;
    return *b.lastUsedAt < *a.lastUsedAt;
}

ImagePickerFilter ImagePickerFilter::run(const std::vector<ImageGalleryPicture>& all, const QStringList& stems) {
    ImagePickerFilter result;
    if (stems.isEmpty()) {
        result.others = all;
        return result;
    }
    const QSet<QString> wanted(stems.begin(), stems.end());
    QSet<QString> matchedUrls;
    for (const ImageGalleryPicture& picture : all) {
        const bool hit = std::any_of(picture.stems.begin(), picture.stems.end(),
                                     [&wanted](const QString& stem) { return wanted.contains(stem); });
        if (hit) {
            result.matches.push_back(picture);
            matchedUrls.insert(picture.url);
        }
    }
    std::stable_sort(result.matches.begin(), result.matches.end(), &ImagePickerFilter::usedMoreRecently);
    result.others.reserve(all.size() - result.matches.size());
    // Compares addresses, so a second entry with a matched picture's url is left out even when its
    // own stems did not match.
    for (const ImageGalleryPicture& picture : all)
        if (!matchedUrls.contains(picture.url)) result.others.push_back(picture);
    return result;
}
