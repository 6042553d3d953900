#pragma once

#include "app/model/image_gallery_picture.h"

#include <QStringList>

#include <vector>

// The picker's search: the pictures tagged with any of the query's stems, most recently
// used first (pictures never used last, in their order), and all the others in the
// gallery's order (the family's own pictures, then the shared ones).
struct ImagePickerFilter {
    std::vector<ImageGalleryPicture> matches;
    std::vector<ImageGalleryPicture> others;

    // `all` is the family's pictures followed by the shared ones. No stems: no matches.
    static ImagePickerFilter run(const std::vector<ImageGalleryPicture>& all, const QStringList& stems);
    // `a` before `b`: used later, or used at all.
    static bool usedMoreRecently(const ImageGalleryPicture& a, const ImageGalleryPicture& b);
};
