#include "platform/remote/remote_storage.h"

#include "platform/core/error_codes.h"
#include "platform/remote/remote_connection.h"

#include <QCborArray>

using namespace Qt::StringLiterals;

namespace platform::remote {

namespace {

Error malformedAnswer() { return Error{errc::kUnavailable, u"The server's storage answer is malformed"_s}; }

// Bounded, as everything read from the connection.
std::optional<QString> boundedText(const QCborValue& value, qsizetype maxChars = 2048) {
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

std::optional<QMap<QString, QString>> decodeTextMap(const QCborValue& value) {
    if (value.isUndefined() || value.isNull()) return QMap<QString, QString>();
    if (!value.isMap() || value.toMap().size() > 256) return std::nullopt;
    QMap<QString, QString> map;
    for (const auto& [key, entry] : value.toMap()) {
        auto name = boundedText(key, 1024);
        auto text = boundedText(entry, 8192);
        if (!name || !text) return std::nullopt;
        map.insert(*name, *text);
    }
    return map;
}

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
    if (m.contentType) map.insert(u"contentType"_s, *m.contentType);
    return map;
}

Expected<StorageMetadata> decodeStorageMetadata(const QCborValue& cbor) {
    const QCborMap map = cbor.toMap();
    StorageMetadata m;
    auto bucket = boundedText(map.value(u"bucket"_s));
    auto fullPath = boundedText(map.value(u"fullPath"_s));
    auto md5 = boundedText(map.value(u"md5Hash"_s));
    auto token = boundedText(map.value(u"downloadToken"_s));
    auto custom = decodeTextMap(map.value(u"customMetadata"_s));
    const QCborValue type = map.value(u"contentType"_s);
    if (!cbor.isMap() || !bucket || !fullPath || !md5 || !token || !custom || !map.value(u"size"_s).isInteger() ||
        !map.value(u"timeCreated"_s).isInteger() || !map.value(u"updated"_s).isInteger() ||
        !(type.isUndefined() || boundedText(type)))
        return malformedAnswer();
    m.bucket = *bucket;
    m.fullPath = *fullPath;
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
    if (!metadata) return QCborValue();
    QCborMap map{{u"customMetadata"_s, textMap(metadata->customMetadata)}};
    if (metadata->contentType) map.insert(u"contentType"_s, *metadata->contentType);
    return map;
}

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

RemoteStorage::RemoteStorage(RemoteConnection& connection) : connection_(&connection) {}

std::unique_ptr<Storage> RemoteStorage::open(RemoteConnection& connection, QString defaultBucket) {
    return Storage::overClient(std::make_shared<RemoteStorage>(connection), std::move(defaultBucket));
}

QCoro::Task<Expected<QCborValue>> RemoteStorage::call(QString op, QCborMap args) {
    if (!connection_) co_return Error{errc::kUnavailable, u"The connection to the server was closed"_s};
    auto calling = connection_->call(std::move(op), std::move(args));
    co_return co_await std::move(calling);
}

QCoro::Task<Expected<StorageMetadata>> RemoteStorage::put(QString bucket, QString path, QByteArray data,
                                                          std::optional<UploadMetadata> metadata,
                                                          UploadProgress progress) {
    if (data.size() > kMaxUploadBytes)
        co_return Error{errc::kSizeExceeded,
                        u"An upload through the family's server is limited to %1 bytes"_s.arg(kMaxUploadBytes)};
    const qint64 total = data.size();
    if (progress) progress(0, total);
    QCborMap args = objectArgs(bucket, path);
    args.insert(u"d"_s, std::move(data));
    if (metadata) args.insert(u"m"_s, encodeUploadMetadata(metadata));
    auto answer = co_await call(u"storagePut"_s, std::move(args));
    if (!answer) co_return answer.error();
    auto stored = decodeStorageMetadata(*answer);
    if (stored && progress) progress(total, total);
    co_return stored;
}

QCoro::Task<Expected<QByteArray>> RemoteStorage::get(QString bucket, QString path, qint64 maxSize) {
    QCborMap args = objectArgs(bucket, path);
    args.insert(u"n"_s, maxSize);
    auto answer = co_await call(u"storageGet"_s, std::move(args));
    if (!answer) co_return answer.error();
    if (!answer->isByteArray()) co_return malformedAnswer();
    co_return answer->toByteArray();
}

QCoro::Task<Expected<StorageListResult>> RemoteStorage::list(QString bucket, QString prefix,
                                                             std::optional<int> maxResults,
                                                             std::optional<QString> pageToken) {
    QCborMap args = objectArgs(bucket, prefix);
    if (maxResults) args.insert(u"n"_s, *maxResults);
    if (pageToken) args.insert(u"k"_s, *pageToken);
    auto answer = co_await call(u"storageList"_s, std::move(args));
    if (!answer) co_return answer.error();
    co_return decodeStorageList(*answer);
}

QCoro::Task<Expected<void>> RemoteStorage::remove(QString bucket, QString path) {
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
    if (update.contentType) args.insert(u"contentType"_s, *update.contentType);
    auto answer = co_await call(u"storageUpdateMetadata"_s, std::move(args));
    if (!answer) co_return answer.error();
    co_return decodeStorageMetadata(*answer);
}

QCoro::Task<Expected<QString>> RemoteStorage::downloadUrl(QString, QString) {
    co_return Error{errc::kUnavailable, u"Download addresses are not served through the family's server"_s};
}

}  // namespace platform::remote
