#pragma once

#include <QString>

// Whether a file name, path or address denotes a picture or a video: a dot followed by
// one of the known extensions anywhere in it, in any case (so an address with a query
// counts by the extension inside it).
class ImagesString {
public:
    static bool isImageExtension(const QString& text);
    static bool isVideExtension(const QString& text);  // (spelled so)
};
