#pragma once

#include "platform/core/clock.h"
#include "platform/core/expected.h"
#include "platform/core/file_sync.h"
#include "platform/storage/storage_access.h"
#include "platform/value/value.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace platform {

class StorageClient;
class StorageIndex;

// What is known of one stored object.
struct StorageMetadata {
    QString bucket;
    QString fullPath;   // "kestrova_logs/A1/D7/x.txt"
    QString name;       // the last part of the path: "x.txt"
    qint64 size = 0;
    std::optional<QString> contentType;
    QMap<QString, QString> customMetadata;
    Timestamp timeCreated;
    Timestamp updated;
    QString md5Hash;        // Base64, as the hosted service gives it
    QString downloadToken;  // the secret that a download address carries
    // Who first wrote the object through a checked client (StorageAccessPolicy::ownerOf);
    // empty for what the back end wrote. Never part of the JSON form.
    QString owner;

    // The JSON form the download host answers for a request without "alt=media".
    Value toJsonValue() const;
};

// Metadata given with an upload. Without a content type the type follows the path's
// extension (none for an extension without a known type).
struct UploadMetadata {
    std::optional<QString> contentType;
    QMap<QString, QString> customMetadata;
};

// A change of a stored object's metadata: what is given replaces what is stored; the
// rest (bytes, token, owner, custom metadata) stays.
struct MetadataUpdate {
    std::optional<QString> contentType;
};

// One page of a listing of one level: the sub-folders (full prefixes ending in "/")
// and the objects directly under the prefix (full paths), in name order.
struct StorageListResult {
    QStringList prefixes;
    QStringList items;
    std::optional<QString> nextPageToken;  // absent on the last page
};

// Bytes sent so far and the total, for progress reports of an upload.
using UploadProgress = std::function<void(qint64 transferred, qint64 total)>;

// What the download host serves for one request.
struct StorageDownload {
    QByteArray body;
    QByteArray contentType;
};

// File storage with the hosted service's shapes: buckets as folders under the data
// folder, objects addressed by slash-separated paths, with metadata, one-level
// listings with pages, and download addresses served by the HTTP host. Object bytes
// live in files named by an id, never by the object's path; an index keeps paths and
// metadata. Paths that try to leave their bucket are refused all the same.
//
// The object that opens the folder does every operation unchecked (the back end's own
// work); checkedClient() gives the App a handle on the same objects whose every request
// is judged by the access policy.
//
// Error codes: "invalid-argument" (a bad bucket name, path or page token),
// "object-not-found", "size-exceeded", "unauthorized" (a wrong download token, or a
// request the access policy refuses), "unavailable" (the disk or the index failed),
// "data-loss" (a damaged index).
class Storage {
public:
    // Who makes a checked client's requests, read at each request; absent when nobody is
    // signed in.
    using CallerSource = std::function<std::optional<StorageCaller>()>;

    // `rootDirectory` holds one folder per bucket and the index. The clock stamps
    // creation and update times.
    Storage(QString rootDirectory, QString defaultBucket, const Clock& clock = Clock::system());
    Storage(QString, QString, const Clock&&) = delete;  // a temporary clock would dangle
    ~Storage();
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

    Expected<void> open();
    // Before open(): keeps the paths and metadata in `index` (a database the server's
    // processes share) instead of the folder's own index file; the bytes stay in files
    // under the root folder, which those processes then share, unless the index keeps
    // them itself.
    void useSharedIndex(std::unique_ptr<StorageIndex> index);
    // With a shared index whose bytes are files in the shared folder: removes the files
    // no object names that were last written more than kSharedOrphanAge ago (a process
    // ended between writing a file and committing its row). Run at open and daily by the
    // back end; 0 without such a folder. The number removed.
    int sweepSharedFolder();
    static constexpr std::chrono::seconds kSharedOrphanAge{3600};
    // The index, for copying the storage elsewhere; valid after open().
    StorageIndex* index() { return store_->index_.get(); }
    // An object's bytes, whether in a file or in the index.
    Expected<QByteArray> blobBytes(const QString& bucket, const QString& blobId);

    // Another handle on this storage's objects whose every operation (list, get, put,
    // delete, metadata, download address) is first judged by the access policy as coming
    // from the caller `caller` gives then. It must not outlive this object.
    std::unique_ptr<Storage> checkedClient(CallerSource caller);
    // A handle whose task operations (put, get, list, remove, metadata, download address)
    // go to `client` (the family's server, say); it holds no files, so the operations
    // without a task and download() answer "unavailable".
    static std::unique_ptr<Storage> overClient(std::shared_ptr<StorageClient> client, QString defaultBucket);

    const QString& defaultBucket() const { return defaultBucket_; }
    // Where download addresses point ("http://127.0.0.1:PORT"); set once the HTTP
    // host listens.
    void setDownloadHost(QUrl host) { store_->downloadHost_ = std::move(host); }
    const QUrl& downloadHost() const { return store_->downloadHost_; }
    // How object files are made to outlive a power cut (FileSync::system() unless set;
    // a test records it). It must outlive this object.
    void setFileSync(FileSync& sync) { store_->fileSync_ = &sync; }

    QCoro::Task<Expected<StorageMetadata>> put(QString bucket, QString path, QByteArray data,
                                               std::optional<UploadMetadata> metadata = std::nullopt,
                                               UploadProgress progress = {});
    QCoro::Task<Expected<StorageMetadata>> putFile(QString bucket, QString path, QString localFile,
                                                   std::optional<UploadMetadata> metadata = std::nullopt,
                                                   UploadProgress progress = {});
    // The object's bytes; fails with "size-exceeded" when it is larger than maxSize.
    QCoro::Task<Expected<QByteArray>> get(QString bucket, QString path, qint64 maxSize = 10 * 1024 * 1024);
    QCoro::Task<Expected<StorageListResult>> list(QString bucket, QString prefix, std::optional<int> maxResults = std::nullopt,
                                                  std::optional<QString> pageToken = std::nullopt);
    QCoro::Task<Expected<StorageListResult>> listAll(QString bucket, QString prefix);
    QCoro::Task<Expected<void>> remove(QString bucket, QString path);
    QCoro::Task<Expected<StorageMetadata>> metadata(QString bucket, QString path);
    // Changes the metadata of an existing object; judged as a write of it.
    QCoro::Task<Expected<StorageMetadata>> updateMetadata(QString bucket, QString path, MetadataUpdate update);
    // `<host>/v0/b/<bucket>/o/<path encoded as one component>?alt=media&token=<token>`.
    QCoro::Task<Expected<QString>> downloadUrl(QString bucket, QString path);

    // The same operations without a task, for the HTTP host and the server side.
    Expected<StorageMetadata> putNow(const QString& bucket, const QString& path, const QByteArray& data,
                                     const std::optional<UploadMetadata>& metadata, const UploadProgress& progress);
    Expected<QByteArray> getNow(const QString& bucket, const QString& path, qint64 maxSize);
    Expected<StorageListResult> listNow(const QString& bucket, const QString& prefix, std::optional<int> maxResults,
                                        const std::optional<QString>& pageToken);
    Expected<void> removeNow(const QString& bucket, const QString& path);
    Expected<StorageMetadata> metadataNow(const QString& bucket, const QString& path);
    Expected<StorageMetadata> updateMetadataNow(const QString& bucket, const QString& path,
                                                const MetadataUpdate& update);
    Expected<QString> downloadUrlNow(const QString& bucket, const QString& path);
    // Whether a put of this object would be allowed now (its names, and the access policy
    // for a checked client); writes nothing. An upload that arrives in parts asks first,
    // so a refused one is not sent whole; the put still judges it again.
    Expected<void> mayPutNow(const QString& bucket, const QString& path);

    // Serves a download address: the object's bytes ("alt=media") or its metadata as
    // JSON, with its token. A token, when given, must be the object's; an address
    // without one is served when the access policy lets `caller` read the object.
    Expected<StorageDownload> download(const QString& bucket, const QString& path, bool media,
                                       const std::optional<QString>& token, const StorageCaller* caller = nullptr);
    // Judges the checked clients' requests and who may read over a download address
    // without the object's token; nullptr (the default) lets the clients do everything
    // and no one read without the token.
    void setAccessPolicy(std::shared_ptr<const StorageAccessPolicy> policy) {
        store_->accessPolicy_ = std::move(policy);
    }

    // Checks of names; refused names give "invalid-argument".
    static Expected<void> checkBucket(const QString& bucket);
    static Expected<void> checkPath(const QString& path);

private:
    Storage(Storage& store, CallerSource caller);
    Storage(std::shared_ptr<StorageClient> client, QString defaultBucket);
    bool isChecked() const { return store_ != this; }
    // A checked client's verdict on a request; an object's owner is looked up first,
    // so a refusal answers the same whether the object exists or not.
    Expected<void> judge(StorageRequest::Operation operation, const QString& bucket, const QString& path,
                         const QString* owner, bool exists = false) const;
    Expected<void> judgeObject(StorageRequest::Operation operation, const QString& bucket, const QString& path,
                               std::optional<QString>* ownerOfNew = nullptr);
    Expected<StorageMetadata> write(const QString& bucket, const QString& path, const QByteArray& data,
                                    const std::optional<UploadMetadata>& metadata, const UploadProgress& progress,
                                    const QString& ownerOfNew);
    Expected<void> checkOpen() const;
    QString blobPath(const QString& bucket, const QString& blobId) const;
    Expected<std::pair<StorageMetadata, QString>> find(const QString& bucket, const QString& path);

    QString root_;
    QString defaultBucket_;
    const Clock& clock_;
    Storage* store_ = this;  // whose files and index this object works on
    CallerSource caller_;    // a checked client's caller
    std::shared_ptr<StorageClient> client_;  // set: the task operations go to it
    QUrl downloadHost_;
    std::shared_ptr<const StorageAccessPolicy> accessPolicy_;
    std::unique_ptr<StorageIndex> index_;
    bool sharedIndex_ = false;
    bool opened_ = false;  // a shared index's folder is ready
    FileSync* fileSync_ = &FileSync::system();
};

}  // namespace platform
