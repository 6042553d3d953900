#include "app/utils/image_upload_utils.h"

using namespace Qt::StringLiterals;

const QStringList& ImageUploadUtils::extImages() {
    static const QStringList list{u"jpg"_s, u"jpeg"_s, u"jfif"_s, u"pjpeg"_s, u"pjp"_s, u"png"_s, u"svg"_s, u"webp"_s, u"gif"_s};
    return list;
}

const QStringList& ImageUploadUtils::extVideos() {
    static const QStringList list{u"mp4"_s, u"mov"_s,  u"avi"_s,  u"wmv"_s, u"avchd"_s, u"webm"_s,
                                  u"flv"_s, u"mkv"_s,  u"mpeg"_s, u"ogg"_s, u"3gp"_s,   u"3g2"_s};
    return list;
}

const QList<QPair<QString, QString>>& ImageUploadUtils::extContentTypes() {
    static const QList<QPair<QString, QString>> map{
        {u"html"_s, u"text/html"_s},       {u"mp4"_s, u"video/mp4"_s},         {u"mov"_s, u"video/quicktime"_s},
        {u"avi"_s, u"video/x-msvideo"_s},  {u"wmv"_s, u"video/x-ms-wmv"_s},    {u"avchd"_s, u"video/mp4"_s},
        {u"webm"_s, u"video/webm"_s},      {u"flv"_s, u"video/x-flv"_s},       {u"mkv"_s, u"video/x-matroska"_s},
        {u"mpeg"_s, u"video/mpeg"_s},      {u"ogg"_s, u"video/ogg"_s},         {u"3gp"_s, u"video/3gpp"_s},
        {u"3g2"_s, u"video/3gpp2"_s},      {u"jpeg"_s, u"image/jpeg"_s},       {u"png"_s, u"image/png"_s},
        {u"gif"_s, u"image/gif"_s},        {u"bmp"_s, u"image/bmp"_s},         {u"tiff"_s, u"image/tiff"_s},
        {u"webp"_s, u"image/webp"_s},      {u"svg"_s, u"image/svg+xml"_s},     {u"ico"_s, u"image/x-icon"_s},
    };
    return map;
}
