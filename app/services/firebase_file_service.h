#pragma once

#include "platform/storage/storage.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

// An entry of the staff file explorer: a file or a folder (a path prefix) of a bucket.
struct FireFile {
    QString name;
    QString path;        // the full object path; a folder's ends without "/"
    QString parentPath;  // the folder it lies in ("" for the root)
    bool isFolder = false;
    bool proteced = false;  // (spelled so) must not be deleted

    // The name defaults to the last segment of the path.
    static FireFile from(const QString& path, bool isFolder, std::optional<QString> name = std::nullopt,
                         bool proteced = false);
};

// Lets staff browse and maintain one storage bucket: list, create folders, upload a
// picked file, delete files and whole folders, and turn download addresses into the
// object's public address.
class FirebaseFileService {
public:
    // Picks a file to upload (its path), none when cancelled.
    using FilePicker = std::function<std::optional<QString>()>;

    // A picked file larger than `maxFileBytes` (the "maxUploadBytes" setting) is refused.
    FirebaseFileService(platform::Storage& storage, QString bucket, FilePicker picker = {},
                        qint64 maxFileBytes = defaultMaxFileBytes());
    static qint64 defaultMaxFileBytes();

    // Folders (sub-prefixes) first, then files, each in listing order.
    QCoro::Task<platform::Expected<std::vector<FireFile>>> listAll(std::optional<QString> folderPath = std::nullopt);
    // Writes <name>/readme.txt holding "Hello" under the parent (the root when none).
    QCoro::Task<platform::Expected<void>> createFolder(std::optional<FireFile> parent, QString name);
    QCoro::Task<platform::Expected<void>> uploadToFolder(std::optional<FireFile> folder,
                                                         std::function<void(QString)> onFailure,
                                                         std::function<void(QString)> onStart,
                                                         std::function<void(QString)> onDone);
    // Uploads a file the user chose (its local path) into the folder (none: the root),
    // typed by its name's extension: its name. `onStart` hears the name as it begins. A
    // file over the size limit or a failed write is an error.
    QCoro::Task<platform::Expected<QString>> uploadFile(QString localPath, std::optional<QString> folderPath,
                                                        std::function<void(QString)> onStart);
    // A file's content type (none when it has none), and a change of it alone.
    QCoro::Task<platform::Expected<std::optional<QString>>> contentType(QString path);
    QCoro::Task<platform::Expected<void>> setContentType(QString path, QString contentType);
    // The file's public address (its download address through googleUrlToKestrova).
    QCoro::Task<platform::Expected<QString>> publicAddress(QString path);
    // A protected entry is left alone.
    QCoro::Task<platform::Expected<void>> deleteEntry(FireFile entry);
    // Depth first, one entry at a time; stops at the first failure.
    QCoro::Task<platform::Expected<void>> deleteFolder(FireFile folder);

    // The object path of an entry, or "" (the root) for none.
    static QString getReference(const std::optional<FireFile>& entry);
    // The content type of the first listed extension the lower-case name ends with.
    static std::optional<QString> getMetadata(const QString& lowerCaseFileName);
    // A download address without the storage download host followed by "/v0/b/", with
    // "/o/" made "/" and without "?alt=…": scheme, bucket and path, the object's public
    // address when the bucket is served under its own name. The download host is
    // that of the build environment's "storageUrl".
    static QString googleUrlToKestrova(const QString& downloadAddress);
    static QString downloadHostName();

private:
    platform::Storage& storage_;
    QString bucket_;
    FilePicker picker_;
    qint64 maxFileBytes_;
};
