/*
 * Stores named objects in buckets, with a row in an index for each object and its bytes either in
 * a file or in the index itself. One class plays three parts: the storage proper, a checked view
 * that asks the access policy and then passes the call to the storage behind store_, and a front
 * for a client that does the work elsewhere. The coroutines at the end choose between the client
 * and the matching Now method. The row decides what exists: a new file is written before its row,
 * and an old one is deleted after it.
 */
#include "platform/storage/storage.h"

#include "platform/core/error_codes.h"
#include "platform/storage/orphan_blob_sweep.h"
#include "platform/storage/sqlite_storage_index.h"
#include "platform/storage/storage_client.h"
#include "platform/value/value_json.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>
#include <QUuid>

#include <sodium.h>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

// The largest page a caller may ask for, and the size used when none is given.
constexpr int kMaxPageSize = 1000;

Error invalid(const QString& message) { return Error{errc::kInvalidArgument, message}; }
Error notFound(const QString& bucket, const QString& path) {
    return Error{errc::kObjectNotFound, u"No object at %1 in the bucket %2"_s.arg(path, bucket)};
}

// Text with milliseconds, so finer digits are dropped: .123456 becomes .123. Used for answers
// only; rows keep the timestamp itself.
Value timestampValue(Timestamp t) { return t.toDateTime().toString(Qt::ISODateWithMs); }

// The form kept in the index row, token and owner included. The short name is left out because
// metadataFromMap derives it from the path, and an unset content type or owner gets no key, so
// that it reads back as unset.
ValueMap metadataToMap(const StorageMetadata& m) {
    ValueMap custom;
    for (auto it = m.customMetadata.begin(); it != m.customMetadata.end(); ++it) custom.insert(it.key(), it.value());
    ValueMap map{{u"bucket"_s, m.bucket},
                 {u"fullPath"_s, m.fullPath},
                 {u"size"_s, m.size},
                 {u"timeCreated"_s, Value(m.timeCreated)},
                 {u"updated"_s, Value(m.updated)},
                 {u"md5Hash"_s, m.md5Hash},
                 {u"customMetadata"_s, Value(std::move(custom))},
                 {u"downloadToken"_s, m.downloadToken}};
    if (m.contentType) map.insert(u"contentType"_s, *m.contentType);
    if (!m.owner.isEmpty()) map.insert(u"owner"_s, m.owner);
    return map;
}

Timestamp readTimestamp(const Value& v) {
    if (auto t = v.asTimestamp()) return *t;
    // The JSON form of a timestamp: {"_seconds", "_nanoseconds"}.
    return Timestamp{v[u"_seconds"].asInteger().value_or(0), qint32(v[u"_nanoseconds"].asInteger().value_or(0))};
}

// Tolerates missing keys: texts become empty, the size 0, the times the epoch. Custom values that
// are not text are dropped. For the path "a/b.png" the name becomes "b.png".
StorageMetadata metadataFromMap(const ValueMap& map) {
    StorageMetadata m;
    auto text = [&](const char16_t* key) { return map.value(key).asText() ? *map.value(key).asText() : QString(); };
    m.bucket = text(u"bucket");
    m.fullPath = text(u"fullPath");
    m.name = m.fullPath.section(u'/', -1);
    m.size = map.value(u"size").asInteger().value_or(0);
    if (const QString* type = map.value(u"contentType").asText()) m.contentType = *type;
    if (const ValueMap* custom = map.value(u"customMetadata").asMap())
        for (const auto& [key, value] : *custom)
            if (value.isText()) m.customMetadata.insert(key, *value.asText());
    m.timeCreated = readTimestamp(map.value(u"timeCreated"));
    m.updated = readTimestamp(map.value(u"updated"));
    m.md5Hash = text(u"md5Hash");
    m.downloadToken = text(u"downloadToken");
    m.owner = text(u"owner");
    return m;
}

// Folder "a/b" or "a/b/" → "a/b/"; the root is "".
Expected<QString> folderOf(const QString& prefix) {
    QString folder = prefix;
    while (folder.endsWith(u'/')) folder.chop(1);
    // The root returns before checkPath, which refuses an empty path.
    if (folder.isEmpty()) return QString();
    if (auto ok = Storage::checkPath(folder); !ok) return ok.error();
    return QString(folder + u'/');
}

// Compared in constant time, so the answer's timing tells nothing of the secret.
bool sameSecret(const QString& given, const QString& secret) {
    const QByteArray a = given.toUtf8();
    const QByteArray b = secret.toUtf8();
    // sodium_memcmp reads the same number of bytes from both sides, so the sizes must be compared
    // first.
    return a.size() == b.size() && sodium_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

QString encodeToken(const QString& name) {
    return QString::fromLatin1(name.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

}  // namespace

// Starts from the row's form and reshapes it for answers: the size becomes text (1536 gives
// "1536"), the times become ISO text, and the token moves to the key "downloadTokens". The owner
// is taken out, so a field added to metadataToMap shows up here too unless it is removed as well.
Value StorageMetadata::toJsonValue() const {
    ValueMap map = metadataToMap(*this);
    map.insert(u"name"_s, fullPath);  // the hosted service names an object by its full path here
    map.insert(u"size"_s, QString::number(size));
    map.insert(u"timeCreated"_s, timestampValue(timeCreated));
    map.insert(u"updated"_s, timestampValue(updated));
    map.remove(u"downloadToken");
    map.remove(u"owner");
    map.insert(u"downloadTokens"_s, downloadToken);
    return map;
}

Storage::Storage(QString rootDirectory, QString defaultBucket, const Clock& clock)
    : root_(std::move(rootDirectory)), defaultBucket_(std::move(defaultBucket)), clock_(clock) {
}

// A view keeps only the address of the storage, which must therefore outlive it. It has no index
// of its own, so whatever needs one has to go through store_.
Storage::Storage(Storage& store, CallerSource caller)
    : root_(store.root_),
      defaultBucket_(store.defaultBucket_),
      clock_(store.clock_),
      store_(&store),
      caller_(std::move(caller)) {}

Storage::Storage(std::shared_ptr<StorageClient> client, QString defaultBucket)
    : defaultBucket_(std::move(defaultBucket)), clock_(Clock::system()), client_(std::move(client)) {}

std::unique_ptr<Storage> Storage::overClient(std::shared_ptr<StorageClient> client, QString defaultBucket) {
    return std::unique_ptr<Storage>(new Storage(std::move(client), std::move(defaultBucket)));
}

// Built on store_, so asking a view for another view gives one over the same storage rather than a
// view on a view, and only the new caller source counts.
std::unique_ptr<Storage> Storage::checkedClient(CallerSource caller) {
    return std::unique_ptr<Storage>(new Storage(*store_, std::move(caller)));
}

// Asks the policy about one request of the current caller. With no policy set the request passes;
// with no caller the policy is asked with a null one. The shared_ptr is copied so that the policy
// lives until the answer is given, even if it is replaced meanwhile.
Expected<void> Storage::judge(StorageRequest::Operation operation, const QString& bucket, const QString& path,
                              const QString* owner, bool exists) const {
    const std::shared_ptr<const StorageAccessPolicy> policy = store_->accessPolicy_;
    if (!policy) return {};
    const std::optional<StorageCaller> caller = caller_ ? caller_() : std::nullopt;
    if (policy->allows(StorageRequest{operation, bucket, path, caller ? &*caller : nullptr, owner, exists})) return {};
    return Error{errc::kUnauthorized, u"Not allowed to do this with this object"_s};
}

// Looks the object up so that the policy learns its owner and whether it exists. An object that is
// not there is no error at this point, since a first write must be judged too; other failures,
// such as an invalid name, return before the policy is asked. `ownerOfNew` is filled only after
// the request was allowed, and only when there is both a policy and a caller.
Expected<void> Storage::judgeObject(StorageRequest::Operation operation, const QString& bucket, const QString& path,
                                    std::optional<QString>* ownerOfNew) {
    auto found = store_->find(bucket, path);
    if (!found && found.error().code != errc::kObjectNotFound) return found.error();
    // Null for a missing object and for one without an owner; `exists` tells the two apart.
    const QString* owner = found && !found->first.owner.isEmpty() ? &found->first.owner : nullptr;
    if (auto allowed = judge(operation, bucket, path, owner, static_cast<bool>(found)); !allowed) return allowed;
    if (ownerOfNew) {
        const std::shared_ptr<const StorageAccessPolicy> policy = store_->accessPolicy_;
        const std::optional<StorageCaller> caller = caller_ ? caller_() : std::nullopt;
        if (policy && caller) *ownerOfNew = policy->ownerOf(*caller);
    }
    return {};
}

namespace {

// Present while the storage is open: found at open, it says the last run ended without
// closing, so files of an interrupted write may be lying about.
QString inUseMarker(const QString& root) { return QDir(root).filePath(u".in-use"_s); }

}  // namespace

Storage::~Storage() {
    if (!index_) return;
    const bool folderIndex = !sharedIndex_;
    // The index closes before the marker goes. If the process dies between the two, the marker
    // stays and the next open merely sweeps once more.
    index_.reset();
    if (folderIndex) QFile::remove(inUseMarker(root_));
}

// Has to be called before open. The call does nothing, without an error, on a client front, on a
// checked view, when an index is already set or when the given one is null.
void Storage::useSharedIndex(std::unique_ptr<StorageIndex> index) {
    if (client_ || isChecked() || index_ || !index) return;
    index_ = std::move(index);
    sharedIndex_ = true;
}

// May be called again: an open storage returns at once, and a view opens the storage behind it.
// With a shared index only the folder is prepared, while otherwise index.sqlite is opened in it
// and the marker is looked at.
Expected<void> Storage::open() {
    if (client_) return {};
    if (isChecked()) return store_->open();
    if (index_ && (!sharedIndex_ || opened_)) return {};
    const bool made = !QFileInfo::exists(root_);
    if (!QDir().mkpath(root_)) return Error{errc::kUnavailable, u"Cannot create the storage folder %1"_s.arg(root_)};
    // A new folder's name lasts once its parent is synced; the objects in it depend on it.
    if (made)
        if (auto synced = fileSync_->syncFolder(QFileInfo(root_).absolutePath()); !synced) return synced.error();
    if (sharedIndex_) {
        // Other processes write into a shared folder while this one starts: a file
        // whose row is not committed yet may be theirs, so only old files go.
        opened_ = true;
        // opened_ must already be true here, because the sweep does nothing while it is false.
        sweepSharedFolder();
        return {};
    }
    auto index = std::make_unique<SqliteStorageIndex>();
    if (auto opened = index->open(QDir(root_).filePath(u"index.sqlite"_s)); !opened) return opened.error();
    index_ = std::move(index);
    QFile marker(inUseMarker(root_));
    // An existing marker is left in place after the sweep, as it now stands for this run. The
    // sweep comes before open returns, so no write of this object can be under way.
    if (marker.exists()) sweepOrphanBlobs(*index_, root_);
    else if (!marker.open(QIODevice::WriteOnly)) qWarning("Cannot mark the storage as open: %s", qPrintable(marker.errorString()));
    return {};
}

// Returns 0 when there are no shared files to look after, as when the index keeps the bytes. The
// count of kSharedOrphanAge is taken as seconds: were it 3600, a sweep at 12:00 UTC would remove
// only files last written before 11:00.
int Storage::sweepSharedFolder() {
    if (isChecked() || client_ || !sharedIndex_ || !opened_ || !index_ || index_->keepsBytes()) return 0;
    return sweepOrphanBlobs(*index_, root_, clock_.now().toUTC().addSecs(-kSharedOrphanAge.count()));
}

// Takes the blob id from an object's row, not its path, so callers run find first.
Expected<QByteArray> Storage::blobBytes(const QString& bucket, const QString& blobId) {
    if (auto ok = checkOpen(); !ok) return ok.error();
    if (index_->keepsBytes()) return index_->bytes(blobId);
    QFile file(blobPath(bucket, blobId));
    if (!file.open(QIODevice::ReadOnly))
        return Error{errc::kUnavailable, u"Cannot read the stored file %1: %2"_s.arg(blobId, file.errorString())};
    return file.readAll();
}

// Guards the methods that use index_. A shared index that was handed over but not yet opened
// counts as closed, and a checked view fails here as well because its index_ is null.
Expected<void> Storage::checkOpen() const {
    if (client_) return Error{errc::kUnavailable, u"This storage is reached through its client only"_s};
    if (!index_ || (sharedIndex_ && !opened_)) return Error{errc::kUnavailable, u"The storage is not open"_s};
    return {};
}

// The name becomes a folder under the root, which is why a leading dot, ".." and anything outside
// the listed characters are refused: "my-app.files" passes, "My" and "a..b" do not.
Expected<void> Storage::checkBucket(const QString& bucket) {
    static const QString allowed = u"abcdefghijklmnopqrstuvwxyz0123456789-_."_s;
    if (bucket.isEmpty() || bucket.size() > 222 || bucket.startsWith(u'.') || bucket.contains(u".."_s))
        return invalid(u"Invalid bucket name \"%1\""_s.arg(bucket));
    for (QChar c : bucket)
        if (!allowed.contains(c)) return invalid(u"Invalid bucket name \"%1\""_s.arg(bucket));
    return {};
}

// The limit counts UTF-8 bytes, not characters: 512 times "é" is 1024 bytes and passes, 513 times
// is 1026 and fails. Empty parts are refused, so "a//b" and "a/" are invalid. As no object name
// can end in a slash, an object never shares its name with a sub-folder in a listing.
Expected<void> Storage::checkPath(const QString& path) {
    if (path.isEmpty()) return invalid(u"An object path must not be empty"_s);
    if (path.toUtf8().size() > 1024) return invalid(u"An object path is limited to 1024 bytes"_s);
    if (path.startsWith(u'/') || path.startsWith(u'\\'))
        return invalid(u"An object path must be relative to its bucket"_s);
    for (QChar c : path)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return invalid(u"An object path must not hold control characters"_s);
    for (const QString& part : path.split(u'/')) {
        if (part.isEmpty() || part == u"." || part == u"..")
            return invalid(u"The object path \"%1\" has an empty, \".\" or \"..\" part"_s.arg(path));
        if (part.contains(u'\\')) return invalid(u"An object path must not hold backslashes"_s);
    }
    return {};
}

// Does no checking of its own, so `bucket` must have passed checkBucket.
QString Storage::blobPath(const QString& bucket, const QString& blobId) const {
    return QDir(root_).filePath(bucket + u'/' + blobId);
}

// Returns the metadata together with the blob id. Damaged metadata is reported as kUnavailable and
// not as a missing object, so write stops there instead of replacing the row as if the object were
// new.
Expected<std::pair<StorageMetadata, QString>> Storage::find(const QString& bucket, const QString& path) {
    if (auto ok = checkOpen(); !ok) return ok.error();
    if (auto ok = checkBucket(bucket); !ok) return ok.error();
    if (auto ok = checkPath(path); !ok) return ok.error();
    auto entry = index_->find(bucket, path);
    if (!entry) return entry.error();
    if (!*entry) return notFound(bucket, path);
    auto parsed = parseJson(QStringView((*entry)->metadata));
    if (!parsed || !parsed->isMap())
        return Error{errc::kUnavailable, u"The metadata of %1 is damaged"_s.arg(path)};
    return std::pair{metadataFromMap(*parsed->asMap()), (*entry)->blob};
}

// A view has the write judged first and passes on the owner the policy names. A direct write has
// no caller to record, so its owner for a new object is empty.
Expected<StorageMetadata> Storage::putNow(const QString& bucket, const QString& path, const QByteArray& data,
                                          const std::optional<UploadMetadata>& upload, const UploadProgress& progress) {
    if (!isChecked()) return write(bucket, path, data, upload, progress, QString());
    std::optional<QString> owner;
    if (auto allowed = judgeObject(StorageRequest::Operation::Write, bucket, path, &owner); !allowed)
        return allowed.error();
    return store_->write(bucket, path, data, upload, progress, owner.value_or(QString()));
}

// Tells whether a write would be accepted now, without storing anything. It reserves nothing:
// putNow judges again.
Expected<void> Storage::mayPutNow(const QString& bucket, const QString& path) {
    if (auto ok = checkBucket(bucket); !ok) return ok.error();
    if (auto ok = checkPath(path); !ok) return ok.error();
    if (!isChecked()) return checkOpen();
    return judgeObject(StorageRequest::Operation::Write, bucket, path);
}

// Stores the bytes under a fresh id, then points the row at them, then deletes the previous file.
// Up to the row change a reader finds the old object whole, and a failure leaves it untouched.
Expected<StorageMetadata> Storage::write(const QString& bucket, const QString& path, const QByteArray& data,
                                         const std::optional<UploadMetadata>& upload, const UploadProgress& progress,
                                         const QString& ownerOfNew) {
    if (auto ok = checkOpen(); !ok) return ok.error();
    if (auto ok = checkBucket(bucket); !ok) return ok.error();
    if (auto ok = checkPath(path); !ok) return ok.error();

    std::optional<QString> previousBlob;
    QString token;
    QString owner = ownerOfNew;
    if (auto existing = find(bucket, path)) {
        previousBlob = existing->second;
        token = existing->first.downloadToken;  // addresses handed out before stay valid
        // Whoever it was recorded for keeps it.
        if (!existing->first.owner.isEmpty()) owner = existing->first.owner;
    } else if (existing.error().code != errc::kObjectNotFound) {
        // Only a missing object may go on as new. After any other error the old token, owner and
        // file are unknown and would be lost.
        return existing.error();
    }
    // A new object gets a random token, as does an existing one whose token is empty.
    if (token.isEmpty()) token = QUuid::createUuid().toString(QUuid::WithoutBraces);

    // Id128 gives 32 hex digits without dashes, the only file names sweepOrphanBlobs recognises.
    // Another format would leave the files of interrupted writes lying there for good.
    const QString blobId = QUuid::createUuid().toString(QUuid::Id128);
    const bool inFiles = !index_->keepsBytes();
    const qint64 total = data.size();
    if (inFiles) {
        const QString bucketFolder = QDir(root_).filePath(bucket);
        if (!QFileInfo::exists(bucketFolder)) {
            if (!QDir().mkpath(bucketFolder))
                return Error{errc::kUnavailable, u"Cannot create the folder of the bucket %1"_s.arg(bucket)};
            // A new bucket folder is itself an entry in the root, so the root is synced before a
            // row can depend on a file in that folder.
            if (auto synced = fileSync_->syncFolder(root_); !synced) return synced.error();
        }
        // The file is whole and named on the disk before its row commits (synchronous=FULL),
        // so after a power cut a row never names a missing or cut-short file.
        auto written = writeFileDurably(blobPath(bucket, blobId), data, *fileSync_, [&](qint64 sent) {
            if (progress) progress(sent, total);
        });
        if (!written) {
            // No row names this id yet, so whatever was written can go.
            QFile::remove(blobPath(bucket, blobId));
            return written.error();
        }
    }
    if (total == 0 && progress) progress(0, 0);

    StorageMetadata m;
    m.bucket = bucket;
    m.fullPath = path;
    m.name = path.section(u'/', -1);
    m.size = total;
    if (upload && upload->contentType) {
        m.contentType = upload->contentType;
    } else {
        // Goes by the name's extension alone and does not look at the data: "a.png" gives
        // image/png. For an unknown extension the type stays unset, and download then answers with
        // application/octet-stream.
        const QMimeType type = QMimeDatabase().mimeTypeForFile(m.name, QMimeDatabase::MatchExtension);
        if (!type.isDefault()) m.contentType = type.name();
    }
    if (upload) m.customMetadata = upload->customMetadata;
    // Overwriting an object sets both times anew, and the custom metadata comes from this upload
    // alone. Only the token and the owner carry over.
    m.timeCreated = m.updated = Timestamp::fromMicrosecondsSinceEpoch(clock_.nowMicros());
    // The 16 bytes of the hash as Base64, 24 characters long, not as hex.
    m.md5Hash = QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toBase64());
    m.downloadToken = token;
    m.owner = owner;

    // The turning point of the write: from here on readers get the new object. `data` goes along
    // for an index that keeps the bytes itself.
    const auto recorded = index_->put(bucket, path, StorageIndexEntry{blobId, toJsonText(Value(metadataToMap(m)))}, data);
    if (!recorded) {
        // The old row still stands and names the old file, so only the new file is taken back.
        if (inFiles) QFile::remove(blobPath(bucket, blobId));
        return recorded.error();
    }
    // When the index keeps the bytes there are no steps to report, so the whole size is reported
    // once, after it is recorded.
    if (!inFiles && progress) progress(total, total);
    // Last, because until the row changed it still named this file. If the process ends before
    // this line, the file is left for the sweep.
    if (previousBlob && inFiles) QFile::remove(blobPath(bucket, *previousBlob));
    return m;
}

Expected<QByteArray> Storage::getNow(const QString& bucket, const QString& path, qint64 maxSize) {
    if (isChecked()) {
        if (auto allowed = judgeObject(StorageRequest::Operation::Read, bucket, path); !allowed) return allowed.error();
        return store_->getNow(bucket, path, maxSize);
    }
    auto found = find(bucket, path);
    if (!found) return found.error();
    // Judged by the recorded size, before any bytes are read. An object of 10 bytes passes with a
    // `maxSize` of 10 and fails with 9.
    if (found->first.size > maxSize)
        return Error{errc::kSizeExceeded, u"The object %1 is larger than %2 bytes"_s.arg(path).arg(maxSize)};
    auto bytes = blobBytes(bucket, found->second);
    if (!bytes) return Error{errc::kUnavailable, u"Cannot read the object %1: %2"_s.arg(path, bytes.error().message)};
    return bytes;
}

// Lists one level of a folder: objects directly in it become items, deeper ones are folded into
// the prefix of their sub-folder. With a/x, a/y/1, a/y/2 and a/z, the prefix "a" and a page size
// of 2, the first page holds a/x and a/y/ and its token stands for "a/y/". The second page skips
// what lies under a/y/ and gives a/z.
Expected<StorageListResult> Storage::listNow(const QString& bucket, const QString& prefix, std::optional<int> maxResults,
                                             const std::optional<QString>& pageToken) {
    if (isChecked()) {
        if (auto ok = checkBucket(bucket); !ok) return ok.error();
        auto folder = folderOf(prefix);
        if (!folder) return folder.error();
        // The policy sees the folder in one spelling, "a/b/", whether the caller wrote "a/b" or
        // "a/b/".
        if (auto allowed = judge(StorageRequest::Operation::List, bucket, *folder, nullptr); !allowed)
            return allowed.error();
        return store_->listNow(bucket, prefix, maxResults, pageToken);
    }
    if (auto ok = checkOpen(); !ok) return ok.error();
    if (auto ok = checkBucket(bucket); !ok) return ok.error();
    auto folder = folderOf(prefix);
    if (!folder) return folder.error();
    if (maxResults && (*maxResults < 1 || *maxResults > kMaxPageSize))
        return invalid(u"maxResults must lie between 1 and %1"_s.arg(kMaxPageSize));
    const int pageSize = maxResults.value_or(kMaxPageSize);
    QByteArray afterName;  // entries up to this name (UTF-8) were given on earlier pages
    if (pageToken) {
        // The token is the last entry's name in URL-safe Base64, as encodeToken writes it. Nothing
        // is remembered between pages, so a listing goes on correctly even if that entry was
        // deleted meanwhile.
        auto decoded = QByteArray::fromBase64Encoding(pageToken->toLatin1(),
                                                      QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || decoded.decoded.isEmpty()) return invalid(u"Invalid page token"_s);
        afterName = decoded.decoded;
    }

    StorageListResult result;
    QString lastEntry;
    int count = 0;
    QString from = *folder;
    // The first query includes `from` itself; later ones start strictly after the last path read,
    // so no row comes twice.
    bool after = false;
    // Entries up to the token's name were given: start there rather than at the folder.
    if (const QString given = QString::fromUtf8(afterName); !afterName.isEmpty() && given.startsWith(*folder))
        from = given;
    // Read in pages, so a shared index answers a bucket of any size with bounded work per query.
    for (bool more = true; more;) {
        auto page = index_->paths(bucket, from, after, kMaxPageSize + 1);
        if (!page) return page.error();
        if (page->isEmpty()) break;
        for (const QString& path : *page) {
            if (!path.startsWith(*folder)) return result;  // names with the prefix sort together
            const QString rest = path.mid(folder->size());
            const qsizetype slash = rest.indexOf(u'/');
            const bool isPrefix = slash >= 0;
            const QString entry = isPrefix ? *folder + rest.left(slash + 1) : path;
            // Compares UTF-8 bytes, the order in which SQLite sorts the paths. Comparing the
            // QStrings would go by UTF-16 units and differ for some characters: U+1F600 sorts
            // before U+FF5E there, but after it in UTF-8.
            if (!afterName.isEmpty() && entry.toUtf8() <= afterName) continue;
            if (entry == lastEntry) continue;  // more objects under a sub-folder already given
            // Checked only when a further entry has turned up, so a token is given only if
            // something follows. A folder with exactly `pageSize` entries ends without one.
            if (count == pageSize) {
                result.nextPageToken = encodeToken(lastEntry);
                return result;
            }
            (isPrefix ? result.prefixes : result.items).append(entry);
            lastEntry = entry;
            ++count;
        }
        // One row more than kMaxPageSize was asked for, so 1001 rows mean that there may be more,
        // while 1000 or fewer end the loop without another query.
        more = page->size() > kMaxPageSize;
        from = page->last();
        after = true;
    }
    return result;
}

Expected<void> Storage::removeNow(const QString& bucket, const QString& path) {
    if (isChecked()) {
        if (auto allowed = judgeObject(StorageRequest::Operation::Delete, bucket, path); !allowed) return allowed;
        return store_->removeNow(bucket, path);
    }
    auto found = find(bucket, path);
    if (!found) return found.error();
    // The row goes first. Stopping after this leaves a file that the sweep can find, while the
    // other order could leave a row whose bytes are gone.
    if (auto removed = index_->remove(bucket, path); !removed) return removed.error();
    if (!index_->keepsBytes()) QFile::remove(blobPath(bucket, found->second));
    return {};
}

Expected<StorageMetadata> Storage::metadataNow(const QString& bucket, const QString& path) {
    if (isChecked()) {
        if (auto allowed = judgeObject(StorageRequest::Operation::Read, bucket, path); !allowed) return allowed.error();
        return store_->metadataNow(bucket, path);
    }
    return find(bucket, path).transform([](auto&& found) { return std::move(found.first); });
}

// Rewrites the row's metadata only, so the blob id, the token, the owner and the creation time
// stay. An unset content type in `update` keeps the present one, yet `updated` moves on either
// way.
Expected<StorageMetadata> Storage::updateMetadataNow(const QString& bucket, const QString& path,
                                                    const MetadataUpdate& update) {
    if (isChecked()) {
        if (auto allowed = judgeObject(StorageRequest::Operation::Write, bucket, path); !allowed)
            return allowed.error();
        return store_->updateMetadataNow(bucket, path, update);
    }
    auto found = find(bucket, path);
    if (!found) return found.error();
    StorageMetadata m = std::move(found->first);
    if (update.contentType) m.contentType = update.contentType;
    m.updated = Timestamp::fromMicrosecondsSinceEpoch(clock_.nowMicros());
    if (auto changed = index_->setMetadata(bucket, path, toJsonText(Value(metadataToMap(m)))); !changed)
        return changed.error();
    return m;
}

Expected<QString> Storage::downloadUrlNow(const QString& bucket, const QString& path) {
    // The address carries the token that opens the object to anyone: it is a read.
    if (isChecked()) {
        if (auto allowed = judgeObject(StorageRequest::Operation::Read, bucket, path); !allowed) return allowed.error();
        return store_->downloadUrlNow(bucket, path);
    }
    auto found = find(bucket, path);
    if (!found) return found.error();
    if (downloadHost_.isEmpty()) return Error{errc::kUnavailable, u"The download host is not running"_s};
    QString base = downloadHost_.toString(QUrl::FullyEncoded);
    while (base.endsWith(u'/')) base.chop(1);
    // The path is encoded with its slashes, so it stays a single segment of the address: "a/b
    // c.png" becomes "a%2Fb%20c.png".
    return QString(base + u"/v0/b/"_s + bucket + u"/o/"_s + QString::fromLatin1(QUrl::toPercentEncoding(path)) +
                   u"?alt=media&token="_s + found->first.downloadToken);
}

// Answers a request made to the download address, either by token or, without one, by asking the
// policy about `caller`. A view passes the call on with the `caller` given here and does not use
// its own caller source.
Expected<StorageDownload> Storage::download(const QString& bucket, const QString& path, bool media,
                                            const std::optional<QString>& token, const StorageCaller* caller) {
    if (isChecked()) return store_->download(bucket, path, media, token, caller);
    if (auto ok = checkPath(path); !ok) return ok.error();
    // Checked before anything of the object is answered, its metadata, its tokens and
    // whether it exists included: a token for an object that is not there is refused
    // like a wrong one.
    auto found = find(bucket, path);
    // The result of the lookup is held back until access is settled. Without a token and without a
    // policy the answer is a refusal, and a given token, right or wrong, means that the policy is
    // not asked.
    if (!token) {
        const QString* owner = found && !found->first.owner.isEmpty() ? &found->first.owner : nullptr;
        if (!accessPolicy_ ||
            !accessPolicy_->allows(
                StorageRequest{StorageRequest::Operation::Read, bucket, path, caller, owner, static_cast<bool>(found)}))
            return Error{errc::kUnauthorized, u"Not allowed to read this object"_s};
    }
    if (!found && token && found.error().code == errc::kObjectNotFound)
        return Error{errc::kUnauthorized, u"The download token does not match"_s};
    // Reached by a caller whom the policy allows, who may learn that the object is missing, and by
    // token requests that failed for another reason, such as a closed storage.
    if (!found) return found.error();
    if (token && !sameSecret(*token, found->first.downloadToken))
        return Error{errc::kUnauthorized, u"The download token does not match"_s};
    if (!media) return StorageDownload{toJson(found->first.toJsonValue()), "application/json"};
    auto bytes = blobBytes(bucket, found->second);
    if (!bytes) return Error{errc::kUnavailable, u"Cannot read the object %1: %2"_s.arg(path, bytes.error().message)};
    return StorageDownload{std::move(*bytes), found->first.contentType.value_or(u"application/octet-stream"_s).toUtf8()};
}

// The coroutines take their arguments by value, because references could dangle while the task
// waits. The local copy of client_ keeps the client alive through the wait even if this object is
// destroyed. Without a client the work is done without suspending.
QCoro::Task<Expected<StorageMetadata>> Storage::put(QString bucket, QString path, QByteArray data,
                                                    std::optional<UploadMetadata> metadata, UploadProgress progress) {
    if (const std::shared_ptr<StorageClient> client = client_)
        co_return co_await client->put(std::move(bucket), std::move(path), std::move(data), std::move(metadata),
                                       std::move(progress));
    co_return putNow(bucket, path, data, metadata, progress);
}

// The local file is opened before the choice of client, so an unreadable one gives the same error
// either way. Its content is then held in memory as a whole.
QCoro::Task<Expected<StorageMetadata>> Storage::putFile(QString bucket, QString path, QString localFile,
                                                        std::optional<UploadMetadata> metadata, UploadProgress progress) {
    QFile file(localFile);
    if (!file.open(QIODevice::ReadOnly))
        co_return Error{errc::kInvalidArgument, u"Cannot read the file %1: %2"_s.arg(localFile, file.errorString())};
    if (const std::shared_ptr<StorageClient> client = client_)
        co_return co_await client->put(std::move(bucket), std::move(path), file.readAll(), std::move(metadata),
                                       std::move(progress));
    co_return putNow(bucket, path, file.readAll(), metadata, progress);
}

QCoro::Task<Expected<QByteArray>> Storage::get(QString bucket, QString path, qint64 maxSize) {
    if (const std::shared_ptr<StorageClient> client = client_)
        co_return co_await client->get(std::move(bucket), std::move(path), maxSize);
    co_return getNow(bucket, path, maxSize);
}

QCoro::Task<Expected<StorageListResult>> Storage::list(QString bucket, QString prefix, std::optional<int> maxResults,
                                                       std::optional<QString> pageToken) {
    if (const std::shared_ptr<StorageClient> client = client_)
        co_return co_await client->list(std::move(bucket), std::move(prefix), maxResults, std::move(pageToken));
    co_return listNow(bucket, prefix, maxResults, pageToken);
}

// Asks for page after page until one comes without a token. From the local index, 2500 entries
// take three pages of 1000, 1000 and 500. An error on any page drops what was gathered so far.
QCoro::Task<Expected<StorageListResult>> Storage::listAll(QString bucket, QString prefix) {
    const std::shared_ptr<StorageClient> client = client_;  // the pages may outlast this object
    StorageListResult all;
    std::optional<QString> token;
    do {
        auto page = client ? co_await client->list(bucket, prefix, std::nullopt, token)
                            : listNow(bucket, prefix, std::nullopt, token);
        if (!page) co_return page.error();
        all.prefixes += page->prefixes;
        all.items += page->items;
        // Carries on from this page's last entry; an empty token ends the loop.
        token = page->nextPageToken;
    } while (token);
    co_return all;
}

QCoro::Task<Expected<void>> Storage::remove(QString bucket, QString path) {
    if (const std::shared_ptr<StorageClient> client = client_)
        co_return co_await client->remove(std::move(bucket), std::move(path));
    co_return removeNow(bucket, path);
}

QCoro::Task<Expected<StorageMetadata>> Storage::metadata(QString bucket, QString path) {
    if (const std::shared_ptr<StorageClient> client = client_)
        co_return co_await client->metadata(std::move(bucket), std::move(path));
    co_return metadataNow(bucket, path);
}

QCoro::Task<Expected<StorageMetadata>> Storage::updateMetadata(QString bucket, QString path, MetadataUpdate update) {
    if (const std::shared_ptr<StorageClient> client = client_)
        co_return co_await client->updateMetadata(std::move(bucket), std::move(path), std::move(update));
    co_return updateMetadataNow(bucket, path, update);
}

QCoro::Task<Expected<QString>> Storage::downloadUrl(QString bucket, QString path) {
    if (const std::shared_ptr<StorageClient> client = client_)
        co_return co_await client->downloadUrl(std::move(bucket), std::move(path));
    co_return downloadUrlNow(bucket, path);
}

}  // namespace platform
