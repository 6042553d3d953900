/*
 * Carries file storage operations over the program's RemoteConnection as CBOR requests and turns
 * the answers back into storage types. An operation packs its arguments under short keys, sends
 * them through call() and passes on a failure as it came, except that put rewords an unreachable
 * server. Answers that carry data are checked for type, and texts for length, before they are
 * used. The encode and decode functions work in pairs that share field names and the rule for
 * absent fields, so a change to one side needs the same change on the other. Large uploads take
 * several requests, which must run in the order start, parts, finish.
 */
#include "platform/remote/remote_storage.h"

#include "platform/core/error_codes.h"
#include "platform/remote/remote_connection.h"

#include <QCborArray>

using namespace Qt::StringLiterals;

namespace platform::remote {

namespace {

// Has the same code as a lost connection, so a caller that tests only the code handles both alike.
Error malformedAnswer() { return Error{errc::kUnavailable, u"The server's storage answer is malformed"_s}; }

// Bounded, as everything read from the connection.
std::optional<QString> boundedText(const QCborValue& value, qsizetype maxChars = 2048) {
    // A value of another type gives no text instead of an empty string, so callers can tell a
    // missing field from an empty one. The limit counts UTF-16 units, not bytes: a text of exactly
    // maxChars passes, one unit more is refused.
    if (!value.isString()) return std::nullopt;
    QString text = value.toString();
    if (text.size() > maxChars) return std::nullopt;
    return text;
}

QCborMap textMap(const QMap<QString, QString>& map) {
    QCborMap cbor;
    for (auto it = map.begin(); it != map.end(); ++it) cbor.insert(it.key(), it.value());
    return cbor;
}

// An absent or null map counts as empty, so a sender may leave it out. Anything else must be a map
// of at most 256 entries, with keys up to 1024 and values up to 8192 units.
std::optional<QMap<QString, QString>> decodeTextMap(const QCborValue& value) {
    if (value.isUndefined() || value.isNull()) return QMap<QString, QString>();
    if (!value.isMap() || value.toMap().size() > 256) return std::nullopt;
    QMap<QString, QString> map;
    for (const auto& [key, entry] : value.toMap()) {
        auto name = boundedText(key, 1024);
        auto text = boundedText(entry, 8192);
        // One bad entry refuses the whole map, so the caller never works with part of it.
        if (!name || !text) return std::nullopt;
        map.insert(*name, *text);
    }
    return map;
}

// Unlike a text map, a list must be present: an absent one is refused, while an empty array gives
// an empty list.
std::optional<QStringList> decodeTextList(const QCborValue& value) {
    if (!value.isArray()) return std::nullopt;
    QStringList list;
    for (const QCborValue& entry : value.toArray()) {
        auto text = boundedText(entry);
        if (!text) return std::nullopt;
        list.append(*text);
    }
    return list;
}

// The bucket and path under the keys the object requests share. list() sends its prefix in the
// path's place.
QCborMap objectArgs(const QString& bucket, const QString& path) { return QCborMap{{u"b"_s, bucket}, {u"p"_s, path}}; }

}  // namespace

QCborValue encodeStorageMetadata(const StorageMetadata& m) {
    QCborMap map{{u"bucket"_s, m.bucket},
                 {u"fullPath"_s, m.fullPath},
                 {u"size"_s, m.size},
                 {u"customMetadata"_s, textMap(m.customMetadata)},
                 {u"timeCreated"_s, m.timeCreated.microsecondsSinceEpoch()},
                 {u"updated"_s, m.updated.microsecondsSinceEpoch()},
                 {u"md5Hash"_s, m.md5Hash},
                 {u"downloadToken"_s, m.downloadToken}};
    // Left out when unset, since the decoder takes an absent type as none but refuses a null one.
    // The object's name is not sent either: the decoder derives it from fullPath.
    if (m.contentType) map.insert(u"contentType"_s, *m.contentType);
    return map;
}

Expected<StorageMetadata> decodeStorageMetadata(const QCborValue& cbor) {
    // toMap() gives an empty map for a value that is not one, so the lookups below simply find
    // nothing; the isMap() test then refuses it.
    const QCborMap map = cbor.toMap();
    StorageMetadata m;
    auto bucket = boundedText(map.value(u"bucket"_s));
    auto fullPath = boundedText(map.value(u"fullPath"_s));
    auto md5 = boundedText(map.value(u"md5Hash"_s));
    auto token = boundedText(map.value(u"downloadToken"_s));
    auto custom = decodeTextMap(map.value(u"customMetadata"_s));
    const QCborValue type = map.value(u"contentType"_s);
    // All fields are checked before the first is copied, so the result is complete or an error.
    // Only customMetadata and contentType may be absent.
    if (!cbor.isMap() || !bucket || !fullPath || !md5 || !token || !custom || !map.value(u"size"_s).isInteger() ||
        !map.value(u"timeCreated"_s).isInteger() || !map.value(u"updated"_s).isInteger() ||
        !(type.isUndefined() || boundedText(type)))
        return malformedAnswer();
    m.bucket = *bucket;
    m.fullPath = *fullPath;
    // The part after the last slash: "photos/2024/a.jpg" gives "a.jpg", and a path without a slash
    // is its own name.
    m.name = m.fullPath.section(u'/', -1);
    m.size = map.value(u"size"_s).toInteger();
    if (!type.isUndefined()) m.contentType = type.toString();
    m.customMetadata = *custom;
    m.timeCreated = Timestamp::fromMicrosecondsSinceEpoch(map.value(u"timeCreated"_s).toInteger());
    m.updated = Timestamp::fromMicrosecondsSinceEpoch(map.value(u"updated"_s).toInteger());
    m.md5Hash = *md5;
    m.downloadToken = *token;
    return m;
}

QCborValue encodeStorageList(const StorageListResult& list) {
    QCborMap map{{u"prefixes"_s, QCborArray::fromStringList(list.prefixes)},
                 {u"items"_s, QCborArray::fromStringList(list.items)}};
    // An absent "next" means there is no further page token; the decoder reads it back as nullopt.
    if (list.nextPageToken) map.insert(u"next"_s, *list.nextPageToken);
    return map;
}

Expected<StorageListResult> decodeStorageList(const QCborValue& cbor) {
    const QCborMap map = cbor.toMap();
    auto prefixes = decodeTextList(map.value(u"prefixes"_s));
    auto items = decodeTextList(map.value(u"items"_s));
    const QCborValue next = map.value(u"next"_s);
    if (!prefixes || !items || !(next.isUndefined() || boundedText(next))) return malformedAnswer();
    StorageListResult list{*prefixes, *items, std::nullopt};
    if (!next.isUndefined()) list.nextPageToken = next.toString();
    return list;
}

QCborValue encodeUploadMetadata(const std::optional<UploadMetadata>& metadata) {
    // An undefined value stands for no metadata at all, which decodeUploadMetadata keeps apart
    // from metadata whose fields are empty.
    if (!metadata) return QCborValue();
    QCborMap map{{u"customMetadata"_s, textMap(metadata->customMetadata)}};
    if (metadata->contentType) map.insert(u"contentType"_s, *metadata->contentType);
    return map;
}

// Has three outcomes: an empty optional when nothing was given, the metadata when it is well
// formed, and an error otherwise. The error is an invalid argument, not "unavailable", because
// here the request is at fault and not an answer.
Expected<std::optional<UploadMetadata>> decodeUploadMetadata(const QCborValue& cbor) {
    if (cbor.isUndefined() || cbor.isNull()) return std::optional<UploadMetadata>();
    const Error bad{errc::kInvalidArgument, u"The upload's metadata is malformed"_s};
    if (!cbor.isMap()) return bad;
    const QCborMap map = cbor.toMap();
    auto custom = decodeTextMap(map.value(u"customMetadata"_s));
    const QCborValue type = map.value(u"contentType"_s);
    if (!custom || !(type.isUndefined() || boundedText(type, 256))) return bad;
    UploadMetadata metadata{std::nullopt, *custom};
    if (!type.isUndefined()) metadata.contentType = type.toString();
    return std::optional(metadata);
}

RemoteStorage::RemoteStorage(RemoteConnection& connection, QUrl downloadHost)
    : connection_(&connection), downloadHost_(std::move(downloadHost)) {}

std::unique_ptr<Storage> RemoteStorage::open(RemoteConnection& connection, QString defaultBucket, QUrl downloadHost) {
    // The host is copied here and moved only below, because both the client and the Storage need
    // it.
    auto storage = Storage::overClient(std::make_shared<RemoteStorage>(connection, downloadHost), std::move(defaultBucket));
    // Addresses the App makes itself (an object's public address) name the same host.
    storage->setDownloadHost(std::move(downloadHost));
    return storage;
}

// The way to the connection for all requests here. It leaves the connection's signedIn argument at
// its default, so storage requests carry the identity token and wait while signed requests are
// held.
QCoro::Task<Expected<QCborValue>> RemoteStorage::call(QString op, QCborMap args) {
    if (!connection_) co_return Error{errc::kUnavailable, u"The connection to the server was closed"_s};
    auto calling = connection_->call(std::move(op), std::move(args));
    co_return co_await std::move(calling);
}

QCoro::Task<Expected<StorageMetadata>> RemoteStorage::put(QString bucket, QString path, QByteArray data,
                                                          std::optional<UploadMetadata> metadata,
                                                          UploadProgress progress) {
    const qint64 total = data.size();
    if (progress) progress(0, total);
    Expected<StorageMetadata> stored = Error{};
    // The connection fails a request over its kMaxRequestBytes unsent, so larger data goes in
    // parts. Data of exactly kPartBytes still goes in one request, and kPartBytes must stay far
    // enough below that limit to leave room for the other fields.
    if (total > kPartBytes) {
        auto putting = putInParts(bucket, path, std::move(data), std::move(metadata), progress);
        stored = co_await std::move(putting);
    } else {
        QCborMap args = objectArgs(bucket, path);
        args.insert(u"d"_s, std::move(data));
        if (metadata) args.insert(u"m"_s, encodeUploadMetadata(metadata));
        auto answer = co_await call(u"storagePut"_s, std::move(args));
        stored = answer ? decodeStorageMetadata(*answer) : Expected<StorageMetadata>(answer.error());
    }
    if (!stored) {
        // Said in words the App can show as they stand: nothing was stored.
        if (stored.error().code == errc::kUnavailable)
            co_return Error{errc::kUnavailable,
                            u"The family's server cannot be reached, so the file was not uploaded. Try again once it is back."_s};
        co_return stored.error();
    }
    // Full progress is told only once the server's metadata has arrived and decoded, so a failed
    // upload never shows as complete.
    if (progress) progress(total, total);
    co_return stored;
}

// Expects data that is not empty; put calls it only above kPartBytes. It leaves the first and last
// progress reports to put.
QCoro::Task<Expected<StorageMetadata>> RemoteStorage::putInParts(QString bucket, QString path, QByteArray data,
                                                                 std::optional<UploadMetadata> metadata,
                                                                 UploadProgress progress) {
    const qint64 total = data.size();
    QCborMap start = objectArgs(bucket, path);
    start.insert(u"n"_s, total);
    if (metadata) start.insert(u"m"_s, encodeUploadMetadata(metadata));
    auto started = co_await call(u"storageUploadStart"_s, std::move(start));
    if (!started) co_return started.error();
    if (!started->isInteger()) co_return malformedAnswer();
    // The server's number for this upload, which every later request names.
    const qint64 upload = started->toInteger();
    for (qint64 offset = 0; offset < total;) {
        // With parts of 4 bytes and a total of 10, the offsets are 0, 4 and 8 and the sizes 4, 4
        // and 2. Each part waits for its answer before the next is sent.
        const qint64 size = std::min(kPartBytes, total - offset);
        QCborMap part{{u"u"_s, upload}, {u"o"_s, offset}, {u"d"_s, data.mid(offset, size)}};
        auto sent = co_await call(u"storageUploadPart"_s, std::move(part));
        if (!sent) {
            // The server drops what it kept when the connection goes; told otherwise.
            auto cancelling = call(u"storageUploadCancel"_s, QCborMap{{u"u"_s, upload}});
            (void)co_await std::move(cancelling);
            // The part's own error is returned; the outcome of the cancel is dropped so that it
            // cannot hide the cause.
            co_return sent.error();
        }
        // The answer must be the count of bytes received so far: 4, 8 and 10 in the example above.
        // Any other number means the two sides disagree on what has arrived, so the upload stops.
        if (!sent->isInteger() || sent->toInteger() != offset + size) co_return malformedAnswer();
        offset += size;
        // Skipped after the last part, as the object is not stored until the finish request
        // succeeds.
        if (progress && offset < total) progress(offset, total);
    }
    auto finishing = call(u"storageUploadFinish"_s, QCborMap{{u"u"_s, upload}});
    auto finished = co_await std::move(finishing);
    if (!finished) co_return finished.error();
    co_return decodeStorageMetadata(*finished);
}

QCoro::Task<Expected<QByteArray>> RemoteStorage::get(QString bucket, QString path, qint64 maxSize) {
    QCborMap args = objectArgs(bucket, path);
    args.insert(u"n"_s, maxSize);
    auto answer = co_await call(u"storageGet"_s, std::move(args));
    if (!answer) co_return answer.error();
    // Tested by type, not by length: an empty object is a valid answer and comes back as an empty
    // array.
    if (!answer->isByteArray()) co_return malformedAnswer();
    co_return answer->toByteArray();
}

QCoro::Task<Expected<StorageListResult>> RemoteStorage::list(QString bucket, QString prefix,
                                                             std::optional<int> maxResults,
                                                             std::optional<QString> pageToken) {
    QCborMap args = objectArgs(bucket, prefix);
    if (maxResults) args.insert(u"n"_s, *maxResults);
    // The nextPageToken of the page before; without it the request names no starting point.
    if (pageToken) args.insert(u"k"_s, *pageToken);
    auto answer = co_await call(u"storageList"_s, std::move(args));
    if (!answer) co_return answer.error();
    co_return decodeStorageList(*answer);
}

QCoro::Task<Expected<void>> RemoteStorage::remove(QString bucket, QString path) {
    // Only success or failure counts here; the content of the answer is not read.
    auto answer = co_await call(u"storageDelete"_s, objectArgs(bucket, path));
    if (!answer) co_return answer.error();
    co_return Expected<void>();
}

QCoro::Task<Expected<StorageMetadata>> RemoteStorage::metadata(QString bucket, QString path) {
    auto answer = co_await call(u"storageMetadata"_s, objectArgs(bucket, path));
    if (!answer) co_return answer.error();
    co_return decodeStorageMetadata(*answer);
}

QCoro::Task<Expected<StorageMetadata>> RemoteStorage::updateMetadata(QString bucket, QString path,
                                                                     MetadataUpdate update) {
    QCborMap args = objectArgs(bucket, path);
    // Sent only when set, so an update that leaves the type alone differs from one that sets it to
    // an empty text.
    if (update.contentType) args.insert(u"contentType"_s, *update.contentType);
    auto answer = co_await call(u"storageUpdateMetadata"_s, std::move(args));
    if (!answer) co_return answer.error();
    co_return decodeStorageMetadata(*answer);
}

QCoro::Task<Expected<QString>> RemoteStorage::downloadUrl(QString bucket, QString path) {
    // Checked before asking, since a token is of no use without a host to build the address on.
    if (downloadHost_.isEmpty())
        co_return Error{errc::kUnavailable, u"This program serves no download addresses"_s};
    auto asking = call(u"storageDownloadUrl"_s, objectArgs(bucket, path));
    auto answer = co_await std::move(asking);
    if (!answer) co_return answer.error();
    auto token = boundedText(*answer, 256);
    if (!token) co_return malformedAnswer();
    QString base = downloadHost_.toString(QUrl::FullyEncoded | QUrl::StripTrailingSlash);
    // The path is encoded with its slashes, so the object stays one segment of the address:
    // "photos/a b.jpg" becomes "photos%2Fa%20b.jpg". The token is encoded too, so that no
    // character in it can end or split the query.
    co_return QString(base + u"/v0/b/"_s + bucket + u"/o/"_s + QString::fromLatin1(QUrl::toPercentEncoding(path)) +
                      u"?alt=media&token="_s + QString::fromLatin1(QUrl::toPercentEncoding(*token)));
}

}  // namespace platform::remote
