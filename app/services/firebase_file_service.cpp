/*
 * Presents a flat object store as a tree of folders and files, and maintains it. A folder is just
 * a path prefix, so listing, creating and deleting folders all come down to operations on the
 * objects beneath it. Paths are kept without a trailing slash; join() and listAll() add the
 * separator where it is needed. Storage errors are passed on to the caller, and uploads check the
 * file size before reading any content.
 */
#include "app/services/firebase_file_service.h"

#include "app/constants/generated_environment.h"
#include "app/services/image_upload_utils.h"
#include "platform/core/error_codes.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

using namespace Qt::StringLiterals;
using platform::Error;
using platform::Expected;

namespace {
QString lastSegment(const QString& path) {
    QString p = path;
    while (p.endsWith(u'/')) p.chop(1);
    return p.section(u'/', -1);
}
// An empty folder means the root, and the name then gets no leading slash, which would be part of
// the object's path.
QString join(const QString& folder, const QString& name) { return folder.isEmpty() ? name : folder + u'/' + name; }
}  // namespace

// "a/b/" gives path "a/b", name "b" and parent "a"; a top-level "a" gives an empty parent.
// Trailing slashes go first, as the name and parent are both cut from the trimmed path.
FireFile FireFile::from(const QString& path, bool isFolder, std::optional<QString> name, bool proteced) {
    FireFile f;
    f.path = path;
    while (f.path.endsWith(u'/')) f.path.chop(1);
    f.name = name.value_or(lastSegment(f.path));
    f.parentPath = f.path.contains(u'/') ? f.path.section(u'/', 0, -2) : QString();
    f.isFolder = isFolder;
    f.proteced = proteced;
    return f;
}

FirebaseFileService::FirebaseFileService(platform::Storage& storage, QString bucket, FilePicker picker,
                                         qint64 maxFileBytes)
    : storage_(storage), bucket_(std::move(bucket)), picker_(std::move(picker)), maxFileBytes_(maxFileBytes) {}

// As the constructor's default argument this is evaluated at each construction, and the service
// then keeps that value.
qint64 FirebaseFileService::defaultMaxFileBytes() { return ImageUploadUtils::maxFileBytesSetting(); }

QString FirebaseFileService::getReference(const std::optional<FireFile>& entry) {
    return entry ? entry->path : QString();
}

QCoro::Task<Expected<std::vector<FireFile>>> FirebaseFileService::listAll(std::optional<QString> folderPath) {
    const QString folder = folderPath.value_or(QString());
    // The slash keeps the listing inside the folder: "photos/" does not match "photos2/x.png", as
    // "photos" would.
    const QString prefix = folder.isEmpty() ? QString() : folder + u'/';
    const auto listed = co_await storage_.listAll(bucket_, prefix);
    if (!listed) co_return listed.error();
    std::vector<FireFile> entries;
    // Listed entries carry proteced as false, so a caller that wants one protected must set the
    // flag itself.
    for (const QString& p : listed->prefixes) entries.push_back(FireFile::from(p, true));
    for (const QString& item : listed->items) entries.push_back(FireFile::from(item, false));
    co_return entries;
}

QCoro::Task<Expected<void>> FirebaseFileService::createFolder(std::optional<FireFile> parent, QString name) {
    // A prefix exists only while some object has it, so a small file is written to make the folder
    // appear: parent "a" and name "b" give "a/b/readme.txt".
    auto upload = storage_.put(bucket_, join(getReference(parent), name + u"/readme.txt"), QByteArray("Hello"));
    const auto put = co_await std::move(upload);
    if (!put) co_return put.error();
    co_return {};
}

std::optional<QString> FirebaseFileService::getMetadata(const QString& lowerCaseFileName) {
    for (const auto& [extension, contentType] : ImageUploadUtils::extContentTypes())
        if (lowerCaseFileName.endsWith(u'.' + extension)) return contentType;
    return std::nullopt;
}

QCoro::Task<Expected<void>> FirebaseFileService::uploadToFolder(std::optional<FireFile> folder,
                                                                std::function<void(QString)> onFailure,
                                                                std::function<void(QString)> onStart,
                                                                std::function<void(QString)> onDone) {
    // Without a picker the call behaves as if the user had cancelled.
    const auto picked = picker_ ? picker_() : std::nullopt;
    if (!picked) {
        // Cancelling is reported through onFailure but returns success. Later failures take the
        // other route: they are returned as errors and do not call onFailure.
        if (onFailure) onFailure(u"File was not uploaded"_s);
        co_return {};
    }
    const QString fileName = QFileInfo(*picked).fileName();
    // onStart runs before the file is opened, so it may be followed by an error instead of onDone.
    if (onStart) onStart(fileName);
    std::optional<platform::UploadMetadata> metadata;
    // The name is lowered first, so "A.PNG" is matched too. An unknown extension uploads without
    // metadata.
    if (const auto type = getMetadata(fileName.toLower())) metadata = platform::UploadMetadata{*type, {}};
    QFile file(*picked);
    if (!file.open(QIODevice::ReadOnly)) co_return Error{u"unavailable"_s, file.errorString()};
    // Never read whole beyond the installation's limit.
    if (file.size() > maxFileBytes_)
        co_return Error{platform::errc::kSizeExceeded, u"The file is larger than uploads may be"_s};
    auto upload = storage_.put(bucket_, join(getReference(folder), fileName), file.readAll(), metadata);
    const auto put = co_await std::move(upload);
    if (!put) co_return put.error();
    if (onDone) onDone(fileName);
    co_return {};
}

QCoro::Task<Expected<void>> FirebaseFileService::deleteEntry(FireFile entry) {
    // Leaving a protected entry alone counts as success, so callers cannot tell it from a deletion
    // by the result.
    if (entry.proteced) co_return {};
    co_return co_await storage_.remove(bucket_, entry.path);
}

// The folder itself needs no removal, since its prefix disappears with the last object under it.
// An empty path means the root, so the whole bucket would be walked.
QCoro::Task<Expected<void>> FirebaseFileService::deleteFolder(FireFile folder) {
    if (folder.proteced) co_return {};
    const auto entries = co_await listAll(folder.path);
    if (!entries) co_return entries.error();
    for (const FireFile& entry : *entries) {
        // Subfolders are emptied by recursion, and listAll() puts them ahead of files, so "a/b/"
        // is cleared before "a/c.txt". Whatever was removed before a failure stays removed.
        auto removal = entry.isFolder ? deleteFolder(entry) : deleteEntry(entry);
        const auto removed = co_await std::move(removal);
        if (!removed) co_return removed;
    }
    co_return {};
}

QString FirebaseFileService::downloadHostName() {
    const platform::Value& url = GeneratedEnvironment::environment().value(u"storageUrl");
    if (!url.asText()) return {};
    // The authority includes a port when the setting has one, so the match in googleUrlToKestrova
    // covers it too.
    return QUrl(*url.asText()).authority();
}

QString FirebaseFileService::googleUrlToKestrova(const QString& downloadAddress) {
    QString address = downloadAddress;
    const QString host = downloadHostName() + u"/v0/b/";
    // With no host configured the search text would be just "/v0/b/", so the removal is skipped;
    // the two steps below still run.
    if (const qsizetype at = address.indexOf(host); at >= 0 && !downloadHostName().isEmpty())
        address.remove(at, host.size());
    // Only the first "/o/" is replaced, so a folder named "o" deeper in the path survives.
    if (const qsizetype at = address.indexOf(u"/o/"); at >= 0) address.replace(at, 3, u"/"_s);
    // Everything from "?alt=" to the end goes, including parameters after it such as a token.
    static const QRegularExpression query(uR"(\?alt=.+)"_s);
    if (const auto m = query.match(address); m.hasMatch()) address.remove(m.capturedStart(), m.capturedLength());
    return address;
}

QCoro::Task<Expected<QString>> FirebaseFileService::uploadFile(QString localPath, std::optional<QString> folderPath,
                                                               std::function<void(QString)> onStart) {
    const QString fileName = QFileInfo(localPath).fileName();
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly)) co_return Error{u"unavailable"_s, file.errorString()};
    // Never read whole beyond the installation's limit.
    if (file.size() > maxFileBytes_)
        co_return Error{platform::errc::kSizeExceeded, u"The file is larger than uploads may be"_s};
    // Unlike uploadToFolder, the start is announced only after the open and size checks have
    // passed.
    if (onStart) onStart(fileName);
    std::optional<platform::UploadMetadata> metadata;
    if (const auto type = getMetadata(fileName.toLower())) metadata = platform::UploadMetadata{*type, {}};
    auto upload = storage_.put(bucket_, join(folderPath.value_or(QString()), fileName), file.readAll(), metadata);
    const auto put = co_await std::move(upload);
    if (!put) co_return put.error();
    co_return fileName;
}

QCoro::Task<Expected<std::optional<QString>>> FirebaseFileService::contentType(QString path) {
    auto reading = storage_.metadata(bucket_, path);
    auto metadata = co_await std::move(reading);
    if (!metadata) co_return metadata.error();
    co_return metadata->contentType;
}

QCoro::Task<Expected<void>> FirebaseFileService::setContentType(QString path, QString contentType) {
    // The update carries the content type alone.
    auto changing = storage_.updateMetadata(bucket_, path, platform::MetadataUpdate{contentType});
    auto changed = co_await std::move(changing);
    if (!changed) co_return changed.error();
    co_return {};
}

QCoro::Task<Expected<QString>> FirebaseFileService::publicAddress(QString path) {
    auto reading = storage_.downloadUrl(bucket_, path);
    auto address = co_await std::move(reading);
    if (!address) co_return address.error();
    co_return googleUrlToKestrova(*address);
}
