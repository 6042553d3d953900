/*
 * Chooses files through a picker and puts them into the default storage bucket, giving back
 * download addresses. The awaited uploads read the file on a worker thread, store its bytes and
 * then ask for the address, passing the first error on to the caller; uploadFile hands the local
 * path to the storage instead and reports progress. The background upload works the other way
 * round: its address is computed and returned first, and the storing follows with retries. The
 * picker and the background upload keep a copy of alive_ across their waits, and the destructor
 * turns it false to stop them.
 */
#include "app/services/image_upload_utils.h"

#include "app/constants/generated_environment.h"
#include "app/services/firebase_storage_provider.h"
#include "app/services/log_service.h"
#include "app/services/time_service.h"
#include "platform/core/error_codes.h"
#include "platform/storage/storage.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

using namespace Qt::StringLiterals;
using platform::Error;
using platform::Expected;

const QStringList& ImageUploadUtils::extImages() {
    // Entries are lower case and have no dot: ImagesString adds the dot and lower-cases the text
    // it searches.
    static const QStringList list{u"jpg"_s, u"jpeg"_s, u"jfif"_s, u"pjpeg"_s, u"pjp"_s,
                                  u"png"_s, u"svg"_s,  u"webp"_s, u"gif"_s};
    return list;
}

const QStringList& ImageUploadUtils::extVideos() {
    static const QStringList list{u"mp4"_s, u"mov"_s, u"avi"_s,  u"wmv"_s, u"avchd"_s, u"webm"_s,
                                  u"flv"_s, u"mkv"_s, u"mpeg"_s, u"ogg"_s, u"3gp"_s,   u"3g2"_s};
    return list;
}

const QList<QPair<QString, QString>>& ImageUploadUtils::extContentTypes() {
    // A list of pairs keeps the written order. Two extensions can share a type: looking backwards
    // from "video/mp4" meets "mp4" before "avchd".
    static const QList<QPair<QString, QString>> map{
        {u"html"_s, u"text/html"_s},      {u"mp4"_s, u"video/mp4"_s},      {u"mov"_s, u"video/quicktime"_s},
        {u"avi"_s, u"video/x-msvideo"_s}, {u"wmv"_s, u"video/x-ms-wmv"_s}, {u"avchd"_s, u"video/mp4"_s},
        {u"webm"_s, u"video/webm"_s},     {u"flv"_s, u"video/x-flv"_s},    {u"mkv"_s, u"video/x-matroska"_s},
        {u"mpeg"_s, u"video/mpeg"_s},     {u"ogg"_s, u"video/ogg"_s},      {u"3gp"_s, u"video/3gpp"_s},
        {u"3g2"_s, u"video/3gpp2"_s},     {u"jpeg"_s, u"image/jpeg"_s},    {u"png"_s, u"image/png"_s},
        {u"gif"_s, u"image/gif"_s},       {u"bmp"_s, u"image/bmp"_s},      {u"tiff"_s, u"image/tiff"_s},
        {u"webp"_s, u"image/webp"_s},     {u"svg"_s, u"image/svg+xml"_s},  {u"ico"_s, u"image/x-icon"_s},
    };
    return map;
}

qint64 ImageUploadUtils::maxFileBytesSetting() {
    const platform::Value& setting = GeneratedEnvironment::environment().value(u"maxUploadBytes");
    // Zero and negative settings fall through to the default, since a limit of 0 would refuse
    // every file that is not empty.
    if (const auto bytes = setting.asInteger(); bytes && *bytes > 0) return *bytes;
    return kDefaultMaxFileBytes;
}

ImageUploadUtils::ImageUploadUtils(FirebaseStorageProvider& storage, LogService& log,
                                   std::unique_ptr<FilePicker> picker, qint64 maxFileBytes)
    : storage_(storage),
      log_(log),
      picker_(std::move(picker)),
      maxFileBytes_(maxFileBytes),
      retryDelay_([](std::chrono::milliseconds wait) { return QCoro::sleepFor(wait); }) {}

// Waiting coroutines share the flag through their own pointer, so they can still read it once this
// object is gone.
ImageUploadUtils::~ImageUploadUtils() {
    *alive_ = false;
    failures_.close();
}

QCoro::Task<Expected<std::optional<PlatformFile>>> ImageUploadUtils::showFilePickerPopUp(
    QStringList allowedExtensions) {
    // A second click while the dialog is open does nothing.
    if (pickerOpen_ || !picker_) co_return std::optional<PlatformFile>();
    // Set before the first wait, so that a second call made while the dialog is open already sees
    // it.
    pickerOpen_ = true;
    // A copy in the coroutine's own frame: the member alive_ disappears together with the object.
    const auto alive = alive_;
    auto picking = picker_->pickFiles(std::move(allowedExtensions));
    auto picked = co_await std::move(picking);
    // The object may have been destroyed during the wait, so this test comes before any member is
    // touched, pickerOpen_ included.
    if (!*alive) co_return std::optional<PlatformFile>();
    // Cleared before the result is examined, so a failed pick does not block the next one.
    pickerOpen_ = false;
    if (!picked) {
        // These two codes count as nothing chosen; the caller sees an empty result and no error.
        if (picked.error().code == u"invalid_image" || picked.error().code == u"multiple_request")
            co_return std::optional<PlatformFile>();
        co_return picked.error();
    }
    if (picked->empty()) co_return std::optional<PlatformFile>();
    co_return std::optional(picked->front());
}

// Static and given all it needs as arguments, because it runs on a worker thread where the
// object's members must not be used.
Expected<QByteArray> ImageUploadUtils::readFile(const QString& path, qint64 maxFileBytes) {
    const QFileInfo info(path);
    if (!info.isFile()) return Error{QString(platform::errc::kNotFound), u"The chosen file cannot be found"_s};
    // The limit itself is allowed: with 100 MB, a file of 104857600 bytes passes and one of
    // 104857601 is refused.
    if (info.size() > maxFileBytes)
        return Error{QString(platform::errc::kSizeExceeded),
                     u"The file is too large to upload: at most %1 MB"_s.arg(maxFileBytes / (1024 * 1024))};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return Error{QString(platform::errc::kUnavailable), file.errorString()};
    // Read no more than the limit, even when the file grew since it was measured.
    QByteArray bytes = file.read(maxFileBytes + 1);
    // The one extra byte asked for above shows that the file has outgrown the limit; without it a
    // grown file would be cut off and stored as if complete.
    if (bytes.size() > maxFileBytes)
        return Error{QString(platform::errc::kSizeExceeded),
                     u"The file is too large to upload: at most %1 MB"_s.arg(maxFileBytes / (1024 * 1024))};
    return bytes;
}

QCoro::Task<Expected<QString>> ImageUploadUtils::uploadAvatar(UploadSource file, QString name) {
    co_return co_await handleUpload(std::move(file), u"avatar/"_s + name);
}

QCoro::Task<Expected<QString>> ImageUploadUtils::uploadActivity(UploadSource file, QString name) {
    co_return co_await handleUpload(std::move(file), u"activity/"_s + name);
}

QCoro::Task<Expected<QString>> ImageUploadUtils::uploadQuiz(UploadSource file, QString name) {
    co_return co_await handleUpload(std::move(file), u"quiz/"_s + name);
}

// Builds the storage path from prefix and extension, reads the file and stores it. A picked file
// "Photo.PNG" with extension "PNG" and the avatar name "Kid1" ends up at "avatar/kid1.png".
QCoro::Task<Expected<QString>> ImageUploadUtils::handleUpload(UploadSource file, QString prefix) {
    QString path;
    QString localPath;
    if (const auto* picked = std::get_if<PlatformFile>(&file)) {
        localPath = picked->path;
        path = prefix + u'.' + picked->extension;
    } else {
        localPath = std::get<XFile>(file).path;
        // The part after the last dot: "a.b.jpeg" gives "jpeg". A name without one adds no dot to
        // the path.
        const QString suffix = QFileInfo(localPath).suffix();
        path = prefix + (suffix.isEmpty() ? QString() : u'.' + suffix);
    }
    // Up to 100 MB: read beside the event loop.
    auto reading = QtConcurrent::run([localPath, max = maxFileBytes_] { return readFile(localPath, max); });
    // The worker got copies of the path and the limit, so it shares no data with this object.
    auto bytes = co_await std::move(reading);
    if (!bytes) co_return bytes.error();
    // The whole path is lower-cased, name included, so names that differ only in case lead to the
    // same stored file.
    co_return co_await uploadFileAsBytes(std::move(*bytes), path.toLower());
}

QCoro::Task<Expected<QString>> ImageUploadUtils::uploadFileAsBytes(QByteArray bytes, QString path) {
    platform::Storage& storage = storage_.instance();
    // Kept for both calls, so the address is asked for in the same bucket the bytes went to.
    const QString bucket = storage.defaultBucket();
    auto putting = storage.put(bucket, path, std::move(bytes));
    const auto put = co_await std::move(putting);
    if (!put) co_return put.error();
    // An error here reaches the caller although the bytes are stored by then.
    co_return co_await storage.downloadUrl(bucket, path);
}

QCoro::Task<Expected<QString>> ImageUploadUtils::uploadFile(QString localFile, QString path,
                                                            std::function<void(double)> onProgress) {
    // Unlike handleUpload, this uses the path exactly as given and does not read the file into
    // memory. A path that is not a file skips the size check and is left to putFile.
    const QFileInfo info(localFile);
    if (info.isFile() && info.size() > maxFileBytes_)
        co_return Error{QString(platform::errc::kSizeExceeded),
                        u"The file is too large to upload: at most %1 MB"_s.arg(maxFileBytes_ / (1024 * 1024))};
    platform::Storage& storage = storage_.instance();
    const QString bucket = storage.defaultBucket();
    // The reports end with this call, whether it succeeds or not.
    auto progress = std::make_shared<std::function<void(double)>>(std::move(onProgress));
    // The report shares ownership of the callback holder, so a late call finds an emptied function
    // and does nothing. 50 of 200 bytes gives 0.25; a total of 0 is skipped because it cannot be
    // divided by.
    platform::UploadProgress report = [progress](qint64 transferred, qint64 total) {
        if (total != 0 && *progress) (*progress)(double(transferred) / double(total));
    };
    auto putting = storage.putFile(bucket, path, localFile, std::nullopt, report);
    const auto put = co_await std::move(putting);
    *progress = nullptr;
    if (!put) co_return put.error();
    co_return co_await storage.downloadUrl(bucket, path);
}

// Percent-encoding turns the slashes of the path into %2F, which makes it a single segment of the
// address: "activity/a b.jpg" becomes "activity%2Fa%20b.jpg". Stripping the host's trailing slash
// avoids a double one before "v0".
QString ImageUploadUtils::publicUrl(const QString& path) const {
    const platform::Storage& storage = storage_.instance();
    return storage.downloadHost().toString(QUrl::StripTrailingSlash) + u"/v0/b/"_s + storage.defaultBucket() +
           u"/o/"_s + QString::fromLatin1(QUrl::toPercentEncoding(path)) + u"?alt=media"_s;
}

QString ImageUploadUtils::uploadActivityImageAsync(UploadSource file, QString name) {
    const QString path = u"activity/"_s + name + u".jpg"_s;
    const QString url = publicUrl(path);
    // The coroutine starts at once and runs to its first wait; dropping the task does not cancel
    // it.
    auto running = uploadInBackground(std::move(file), path, url);
    (void)running;
    return url;
}

QCoro::Task<void> ImageUploadUtils::uploadInBackground(UploadSource file, QString path, QString url) {
    const auto alive = alive_;
    const QString localPath =
        std::holds_alternative<PlatformFile>(file) ? std::get<PlatformFile>(file).path : std::get<XFile>(file).path;
    Error last;
    int attempts = 0;
    while (attempts < kBackgroundAttempts) {
        ++attempts;
        // Read again on each attempt, because the bytes of the previous one were moved into the
        // upload.
        auto reading = QtConcurrent::run([localPath, max = maxFileBytes_] { return readFile(localPath, max); });
        auto bytes = co_await std::move(reading);
        if (!*alive) co_return;
        if (bytes) {
            platform::UploadMetadata metadata{u"image/jpeg"_s,
                                              {{u"uploadedAt"_s, TimeService::dateTimeNow().toString(Qt::ISODate)}}};
            platform::Storage& storage = storage_.instance();
            auto putting = storage.put(storage.defaultBucket(), path, std::move(*bytes), metadata);
            const auto put = co_await std::move(putting);
            // Tested after each wait, before storage_, log_, retryDelay_ or failures_ is used
            // again.
            if (!*alive) co_return;
            if (put) co_return;
            last = put.error();
        } else {
            last = bytes.error();
            // A missing or oversized file stays so: trying again changes nothing.
            if (last.code == platform::errc::kSizeExceeded || last.code == platform::errc::kNotFound) break;
        }
        // Waits 2 seconds after the first attempt and 4 after the second; after the third there is
        // nothing left to wait for.
        if (attempts < kBackgroundAttempts) {
            auto waiting = retryDelay_(std::chrono::seconds(2 * attempts));
            co_await std::move(waiting);
            if (!*alive) co_return;
        }
    }
    // The address was handed out already: say so where it can be followed.
    log_.error(u"[Upload Image] Failed after %1 attempts: %2 (%3)"_s.arg(attempts).arg(last.message, path));
    // Carries the number of attempts really made: 1 for a file missing from the start, 3 when each
    // upload failed.
    failures_.add(UploadFailure{path, url, last, attempts});
}
