#include "platform/backend/embedded_backend.h"

#include "platform/auth/auth_client.h"
#include "platform/backend/data_folder_lock.h"
#include "platform/backend/data_folder_permissions.h"
#include "platform/backend/document_indexes.h"
#include "platform/firestore/firestore.h"
#include "platform/http/http_host.h"
#include "platform/preferences/async_preferences.h"
#include "platform/preferences/cached_preferences.h"
#include "platform/preferences/preference_file.h"
#include "platform/sinks/analytics_sink.h"
#include "platform/sinks/crash_reporter.h"
#include "platform/sinks/push_messages.h"
#include "platform/storage/storage.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

// "/v0/b/<bucket>/o/<percent-encoded path>": a storage download address.
// A caller who names themselves with "Authorization: Bearer <id token>" is known to the
// access check only when the token verifies.
QCoro::Task<HttpResponse> serveDownload(Storage& storage, const AuthStore& auth, HttpRequest request) {
    if (request.method != "GET")
        co_return HttpResponse::error(405, u"invalid-argument"_s, u"Downloads answer GET only"_s);
    const QString rest = request.path.mid(QStringLiteral("/v0/b/").size());
    const qsizetype split = rest.indexOf(u"/o/"_s);
    if (split <= 0) co_return HttpResponse::error(400, u"invalid-argument"_s, u"Not a download address"_s);
    const QString bucket = QUrl::fromPercentEncoding(rest.left(split).toLatin1());
    const QString path = QUrl::fromPercentEncoding(rest.mid(split + 3).toLatin1());
    std::optional<QString> token;
    if (request.query.hasQueryItem(u"token"_s)) token = request.query.queryItemValue(u"token"_s, QUrl::FullyDecoded);
    const bool media = request.query.queryItemValue(u"alt"_s) == u"media";
    std::optional<IdTokenResult> caller;
    if (const QByteArray header = request.header("Authorization"); header.startsWith("Bearer "))
        if (auto verified = auth.verifyIdToken(QString::fromLatin1(header.mid(7).trimmed()))) caller = std::move(*verified);
    auto download = storage.download(bucket, path, media, token, caller ? &*caller : nullptr);
    if (!download) {
        const auto& error = download.error();
        // The server's own words: the store's message would repeat the path asked for.
        const auto [status, message] = error.code == u"object-not-found"  ? std::pair{404, u"No object at this address"_s}
                                       : error.code == u"unauthorized"    ? std::pair{403, u"Not allowed to read this object"_s}
                                       : error.code == u"invalid-argument" ? std::pair{400, u"Not a valid object path"_s}
                                                                           : std::pair{500, u"The object cannot be read"_s};
        co_return HttpResponse::error(status, error.code, message);
    }
    co_return HttpResponse{200, std::move(download->body), std::move(download->contentType)};
}

}  // namespace

EmbeddedBackend::EmbeddedBackend(QString dataDirectory, QObject* parent)
    : QObject(parent), dataDirectory_(std::move(dataDirectory)) {}

EmbeddedBackend::~EmbeddedBackend() {
    // Newest first: what was attached later (the server side) unhooks itself from the
    // sign-in and the HTTP host while they still exist.
    while (!children().isEmpty()) delete children().constLast();
}

Expected<void> EmbeddedBackend::open() {
    // Owner-only before anything is written into the folder, then one program per folder.
    if (auto secured = secureDataFolder(dataDirectory_); !secured) return secured;
    auto lock = DataFolderLock::acquire(dataDirectory_);
    if (!lock) return lock.error();
    folderLock_ = std::move(*lock);
    preferenceFile_ = std::make_shared<PreferenceFile>(QDir(dataDirectory_).filePath(QStringLiteral("preferences.json")));
    asyncPreferences_ = std::make_unique<AsyncPreferences>(preferenceFile_);

    storage_ = std::make_unique<Storage>(QDir(dataDirectory_).filePath(u"storage"_s), QString::fromUtf16(kDefaultBucket));
    if (auto opened = storage_->open(); !opened) return opened.error();

    const QString authDirectory = QDir(dataDirectory_).filePath(u"auth"_s);
    authStore_ = new AuthStore(authDirectory, authOptions_, this);
    if (auto opened = authStore_->open(); !opened) return opened.error();
    authClient_ = new AuthClient(*authStore_, QDir(authDirectory).filePath(u"session.json"_s), this);
    if (auto restored = authClient_->restore(); !restored)
        qWarning("%s", qPrintable(restored.error().message));  // signed out; nothing else is lost

    const QDir sinks(QDir(dataDirectory_).filePath(u"sinks"_s));
    analytics_ = std::make_unique<AnalyticsSink>(sinks.filePath(u"analytics.jsonl"_s));
    crashReporter_ = std::make_unique<CrashReporter>(sinks.filePath(u"crash_reports.jsonl"_s));
    pushMessages_ = new PushMessages(sinks.filePath(u"push_messages.jsonl"_s), sinks.filePath(u"push_token"_s), {}, this);

    httpHost_ = new HttpHost(this);
    if (auto started = httpHost_->start(httpPort_); !started) return started.error();
    storage_->setDownloadHost(httpHost_->baseUrl());
    httpHost_->addHandler(u"/v0/b/"_s, [storage = storage_.get(), auth = authStore_](HttpRequest request) {
        return serveDownload(*storage, *auth, std::move(request));
    });

    auto indexes = documentIndexes();
    if (!indexes) return indexes.error();
    firestore::Firestore::Options documentOptions;
    documentOptions.indexes = std::move(*indexes);
    auto documents =
        firestore::Firestore::open(QDir(dataDirectory_).filePath(QStringLiteral("documents.sqlite")), std::move(documentOptions));
    if (!documents) return documents.error();
    firestore_ = std::move(*documents);
    return {};
}

Storage& EmbeddedBackend::storage() { return *storage_; }

HttpHost& EmbeddedBackend::httpHost() { return *httpHost_; }

AuthStore& EmbeddedBackend::authStore() { return *authStore_; }

AuthClient& EmbeddedBackend::auth() { return *authClient_; }

AnalyticsSink& EmbeddedBackend::analytics() { return *analytics_; }

CrashReporter& EmbeddedBackend::crashReporter() { return *crashReporter_; }

PushMessages& EmbeddedBackend::pushMessages() { return *pushMessages_; }

Expected<std::unique_ptr<CachedPreferences>> EmbeddedBackend::openPreferences(QSet<QString> allowList) {
    return CachedPreferences::open(preferenceFile_, std::move(allowList));
}

AsyncPreferences& EmbeddedBackend::asyncPreferences() { return *asyncPreferences_; }

PreferenceFile& EmbeddedBackend::preferenceFile() { return *preferenceFile_; }

}  // namespace platform
