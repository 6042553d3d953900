#pragma once

#include "app/services/file_picker.h"
#include "app/utils/broadcast_stream.h"
#include "platform/core/expected.h"
#include "platform/core/subscription.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include <qcoro/qcorotask.h>

class FirebaseStorageProvider;
class LogService;

// A file known only by its path (a picture another picker or the camera gave).
struct XFile {
    QString path;
};

// Lets the user choose a picture or video and puts files into the file storage, giving
// the address under which the stored file is downloaded (what records keep). Also owns
// the tables of picture and video extensions and of content types by extension.
class ImageUploadUtils {
public:
    using UploadSource = std::variant<PlatformFile, XFile>;
    using Delay = std::function<QCoro::Task<void>(std::chrono::milliseconds)>;

    // A background upload that gave up: the address handed out earlier points to nothing.
    struct UploadFailure {
        QString path;
        QString url;
        platform::Error error;
        int attempts = 0;
    };

    static constexpr qint64 kDefaultMaxFileBytes = 100LL * 1024 * 1024;
    static constexpr int kBackgroundAttempts = 3;

    // The picker is the desktop's file dialog in the program; `maxFileBytes` the largest
    // file read for an upload (the "maxUploadBytes" setting).
    ImageUploadUtils(FirebaseStorageProvider& storage, LogService& log, std::unique_ptr<FilePicker> picker,
                     qint64 maxFileBytes = maxFileBytesSetting());
    ~ImageUploadUtils();

    static const QStringList& extImages();
    static const QStringList& extVideos();
    // Extension → content type, in a fixed order; there is no entry for "jpg".
    static const QList<QPair<QString, QString>>& extContentTypes();
    // The "maxUploadBytes" setting; 100 MB when it is absent or not a positive number.
    static qint64 maxFileBytesSetting();

    // The first file chosen among those with `allowedExtensions`; none when nothing was
    // chosen, when the picker is already open, or for the picker's "invalid_image" and
    // "multiple_request". Other picker failures are passed on.
    QCoro::Task<platform::Expected<std::optional<PlatformFile>>> showFilePickerPopUp(QStringList allowedExtensions);
    bool isPickerOpen() const { return pickerOpen_; }
    // Puts another picker in place (tests choose files with their own).
    void setFilePicker(std::unique_ptr<FilePicker> picker) { picker_ = std::move(picker); }
    // The largest file read for an upload.
    qint64 maxFileBytes() const { return maxFileBytes_; }

    // Store under "avatar/", "activity/" and "quiz/" + name + extension, all lower-cased.
    QCoro::Task<platform::Expected<QString>> uploadAvatar(UploadSource file, QString name);
    QCoro::Task<platform::Expected<QString>> uploadActivity(UploadSource file, QString name);
    QCoro::Task<platform::Expected<QString>> uploadQuiz(UploadSource file, QString name);

    // The address of "activity/" + name + ".jpg" at once, without a token; the upload
    // runs on in the background (three attempts). Its final failure is logged and
    // published on uploadFailures().
    QString uploadActivityImageAsync(UploadSource file, QString name);
    [[nodiscard]] platform::Subscription listenUploadFailures(std::function<void(const UploadFailure&)> listener) {
        return failures_.listen(std::move(listener));
    }

    QCoro::Task<platform::Expected<QString>> uploadFileAsBytes(QByteArray bytes, QString path);
    // Progress is transferred / total, for every report whose total is not 0.
    QCoro::Task<platform::Expected<QString>> uploadFile(QString localFile, QString path,
                                                        std::function<void(double)> onProgress);

    // The token-less download address of `path` in the default bucket.
    QString publicUrl(const QString& path) const;

    // The waits between background attempts (tests move a fake clock instead).
    void setRetryDelay(Delay delay) { retryDelay_ = std::move(delay); }

private:
    QCoro::Task<platform::Expected<QString>> handleUpload(UploadSource file, QString prefix);
    QCoro::Task<void> uploadInBackground(UploadSource file, QString path, QString url);
    // The file's bytes; refused above the size limit before anything is read.
    static platform::Expected<QByteArray> readFile(const QString& path, qint64 maxFileBytes);

    FirebaseStorageProvider& storage_;
    LogService& log_;
    std::unique_ptr<FilePicker> picker_;
    qint64 maxFileBytes_;
    bool pickerOpen_ = false;
    Delay retryDelay_;
    BroadcastStream<UploadFailure> failures_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
