/*
 * Brings up every service over one data folder and hands the App its clients. Both ways of opening
 * run openServices() first, then open the document store, by file or through a set opener, and end
 * in adoptDocuments(). That last step alone fills firestore_, so a non-null firestore_ means the
 * whole open succeeded; clients() and the destructor both go by it. Ports, sign-in options, shared
 * stores and the opener are read during the open, so they have to be set before it. The download
 * handler and the App's storage client turn a user id into a caller through the same lookup in the
 * account store.
 */
#include "platform/backend/embedded_backend.h"

#include "platform/auth/auth_client.h"
#include "platform/backend/data_folder_lock.h"
#include "platform/backend/data_folder_permissions.h"
#include "platform/backend/document_indexes.h"
#include "platform/backend/folder_contents.h"
#include "platform/core/error_codes.h"
#include "platform/embedding/device_preferences.h"
#include "platform/firestore/firestore.h"
#include "platform/firestore/firestore_core.h"
#include "platform/http/http_host.h"
#include "platform/preferences/async_preferences.h"
#include "platform/preferences/cached_preferences.h"
#include "platform/preferences/preference_file.h"
#include "platform/sinks/analytics_sink.h"
#include "platform/sinks/crash_reporter.h"
#include "platform/sinks/push_messages.h"
#include "platform/storage/storage.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

// Who a request comes from as the storage's access check sees them: the user with the
// claims the server holds now, so a member taken out of a family (whose tokens still
// carry the family until they expire) and a disabled user count for nothing more.
std::optional<StorageCaller> storageCallerOf(const AuthStore& auth, const QString& uid) {
    const auto record = auth.userByUid(uid);
    if (!record || record->disabled) return std::nullopt;
    return StorageCaller{record->uid, record->customClaims};
}

// "/v0/b/<bucket>/o/<percent-encoded path>": a storage download address.
// A caller who names themselves with "Authorization: Bearer <id token>" is known to the
// access check only when the token verifies.
QCoro::Task<HttpResponse> serveDownload(Storage& storage, const AuthStore& auth, HttpRequest request) {
    // No step here suspends, so the two references are needed only during the call itself; the
    // request is owned by the coroutine.
    if (request.method != "GET")
        co_return HttpResponse::error(405, errc::kInvalidArgument, u"Downloads answer GET only"_s);
    const QString rest = request.path.mid(QStringLiteral("/v0/b/").size());
    // The split comes before the decoding, so an encoded slash in a name is not taken for a
    // separator. With "photos/o/a%2Fb.png" the split is 6, the bucket "photos", and the path
    // starts at 9 and decodes to "a/b.png". A missing "/o/" gives -1 and an empty bucket gives 0;
    // both are refused.
    const qsizetype split = rest.indexOf(u"/o/"_s);
    if (split <= 0) co_return HttpResponse::error(400, errc::kInvalidArgument, u"Not a download address"_s);
    const QString bucket = QUrl::fromPercentEncoding(rest.left(split).toLatin1());
    const QString path = QUrl::fromPercentEncoding(rest.mid(split + 3).toLatin1());
    std::optional<QString> token;
    if (request.query.hasQueryItem(u"token"_s)) token = request.query.queryItemValue(u"token"_s, QUrl::FullyDecoded);
    const bool media = request.query.queryItemValue(u"alt"_s) == u"media";
    // Stays empty when the header is absent, is not a Bearer one or carries a token that fails to
    // verify. None of these is an error here: the request goes on with no caller, and the storage
    // decides with the download token, if one was given.
    std::optional<StorageCaller> caller;
    if (const QByteArray header = request.header("Authorization"); header.startsWith("Bearer "))
        if (auto verified = auth.verifyIdToken(QString::fromLatin1(header.mid(7).trimmed())))
            caller = storageCallerOf(auth, verified->uid);
    auto download = storage.download(bucket, path, media, token, caller ? &*caller : nullptr);
    if (!download) {
        // The error code goes out unchanged and only the wording is replaced. A code not listed
        // here, such as one for a failed disk read, becomes a 500.
        const auto& error = download.error();
        // The server's own words: the store's message would repeat the path asked for.
        const auto [status, message] = error.code == errc::kObjectNotFound  ? std::pair{404, u"No object at this address"_s}
                                       : error.code == errc::kUnauthorized    ? std::pair{403, u"Not allowed to read this object"_s}
                                       : error.code == errc::kInvalidArgument ? std::pair{400, u"Not a valid object path"_s}
                                                                              : std::pair{500, u"The object cannot be read"_s};
        co_return HttpResponse::error(status, error.code, message);
    }
    co_return HttpResponse{200, std::move(download->body), std::move(download->contentType)};
}

// Shared by both ways of opening, so a store from the file and one from an opener get the same
// indexes and clock. The clock is passed by address and has to outlive the store.
Expected<firestore::Firestore::Options> documentOptions(const Clock& clock) {
    auto indexes = documentIndexes();
    if (!indexes) return indexes.error();
    firestore::Firestore::Options options;
    options.indexes = std::move(*indexes);
    options.clock = &clock;
    return options;
}

}  // namespace

// Clock::system() has to yield an lvalue: a temporary would select the deleted `const Clock&&`
// overload and not compile.
EmbeddedBackend::EmbeddedBackend(QString dataDirectory, QObject* parent)
    : EmbeddedBackend(std::move(dataDirectory), Clock::system(), parent) {}

EmbeddedBackend::EmbeddedBackend(QString dataDirectory, const Clock& clock, QObject* parent)
    : QObject(parent), dataDirectory_(std::move(dataDirectory)), clock_(clock) {}

// The folder is recorded only if the open had succeeded, and while folderLock_ is still held. The
// children have to go here, in the body: handlers and timers among them hold plain pointers to
// members such as storage_, which are destroyed after the body. Left to QObject, the children
// would outlive those members and be deleted oldest first, the account store before the client
// that refers to it. Each delete takes the child off the list, which ends the loop.
EmbeddedBackend::~EmbeddedBackend() {
    if (firestore_) recordFolderContents(dataDirectory_);
    // Newest first: what was attached later (the server side) unhooks itself from the
    // sign-in and the HTTP host while they still exist.
    while (!children().isEmpty()) delete children().constLast();
}

// Blocks until the store is open. On failure the services already built stay in place until
// destruction, but firestore_ stays null.
Expected<void> EmbeddedBackend::open() {
    if (auto opened = openServices(); !opened) return opened;
    auto options = documentOptions(clock_);
    if (!options) return options.error();
    if (documentOpener_) return adoptDocuments(documentOpener_(std::move(*options)));
    return adoptDocuments(
        firestore::Firestore::open(QDir(dataDirectory_).filePath(QString::fromUtf16(kDocumentStoreFile)), std::move(*options)));
}

// Only the opening of the store's file is awaited; openServices() and a set opener run on the
// calling thread.
QCoro::Task<Expected<void>> EmbeddedBackend::openInBackground() {
    if (auto opened = openServices(); !opened) co_return opened;
    auto options = documentOptions(clock_);
    if (!options) co_return options.error();
    if (documentOpener_) co_return adoptDocuments(documentOpener_(std::move(*options)));
    // Set after the opener branch, so a set opener gets no progress callback. The application
    // object is the receiver because the back end may be gone when a report arrives; the QPointer
    // is tested only once the queued call runs.
    options->openProgress = [self = QPointer<EmbeddedBackend>(this)](int percent) {
        // Told on the UI thread, whether or not the back end is still there by then.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, percent] {
                if (self) Q_EMIT self->documentStoreConverting(percent);
            },
            Qt::QueuedConnection);
    };
    auto task = firestore::Firestore::openInBackground(QDir(dataDirectory_).filePath(QString::fromUtf16(kDocumentStoreFile)),
                                                       std::move(*options));
    auto documents = co_await std::move(task);
    co_return adoptDocuments(std::move(documents));
}

// Without an open store there is nothing to check and the answer is success. The back end may be
// deleted during the wait, so after it the member is touched only if `self` still holds. Failures
// other than data loss are returned without marking the store damaged.
QCoro::Task<Expected<void>> EmbeddedBackend::checkDocumentStore() {
    if (!firestore_) co_return Expected<void>();
    const QPointer<EmbeddedBackend> self(this);
    auto checking = firestore_->core()->checkFile();
    auto verdict = co_await std::move(checking);
    if (self && !verdict && verdict.error().code == errc::kDataLoss) documentStoreDamaged_ = true;
    co_return verdict;
}

// A failed open sets the damage flag either way, so an error of another kind clears it. On success
// the server's client is derived from the store just adopted, sharing its documents under a policy
// that allows everything.
Expected<void> EmbeddedBackend::adoptDocuments(Expected<std::unique_ptr<firestore::Firestore>> documents) {
    if (!documents) {
        documentStoreDamaged_ = documents.error().code == u"data-loss";
        return documents.error();
    }
    firestore_ = std::move(*documents);
    serverFirestore_ = firestore_->clientWith(std::make_shared<firestore::AllowAllPolicy>());
    // Only a folder that opened whole is recorded: what it holds now is the baseline.
    recordFolderContents(dataDirectory_);
    return {};
}

Expected<void> EmbeddedBackend::openServices() {
    // Owner-only before anything is written into the folder, then one program per folder.
    if (auto secured = secureDataFolder(dataDirectory_); !secured) return secured;
    auto lock = DataFolderLock::acquire(dataDirectory_);
    if (!lock) return lock.error();
    folderLock_ = std::move(*lock);
    // Has to run before the services below, which create files that are missing and would blur the
    // comparison with the recorded contents.
    if (auto whole = checkFolderContents(dataDirectory_); !whole) return whole;
    preferenceFile_ = std::make_shared<PreferenceFile>(QDir(dataDirectory_).filePath(QStringLiteral("preferences.json")));
    asyncPreferences_ = std::make_unique<AsyncPreferences>(preferenceFile_);

    const QString storageFolder = sharedStores_.blobsFolder.isEmpty() ? QDir(dataDirectory_).filePath(u"storage"_s)
                                                                      : sharedStores_.blobsFolder;
    storage_ = std::make_unique<Storage>(storageFolder, QString::fromUtf16(kDefaultBucket), clock_);
    // Moved out of sharedStores_, as the accounts are further down, so a second open on this
    // object would not find them. Both are handed over before the open() of the service that uses
    // them.
    if (sharedStores_.storageIndex) storage_->useSharedIndex(std::move(sharedStores_.storageIndex));
    if (auto opened = storage_->open(); !opened) return opened.error();
    if (!sharedStores_.blobsFolder.isEmpty()) {
        // The shared folder's orphans were swept at open; the processes run for months.
        auto* sweep = new QTimer(this);
        sweep->setInterval(std::chrono::hours(24));
        // The plain storage pointer holds because the timer is a child, deleted in the
        // destructor's body before storage_.
        connect(sweep, &QTimer::timeout, this, [storage = storage_.get()] { storage->sweepSharedFolder(); });
        sweep->start();
    }

    const QString authDirectory = QDir(dataDirectory_).filePath(u"auth"_s);
    AuthOptions authOptions = authOptions_;
    // Only fills a gap: a clock set through setAuthOptions() wins. `&clock_` is the address of the
    // clock itself, not of this object's member.
    if (!authOptions.clock) authOptions.clock = [clock = &clock_] { return clock->now(); };
    authStore_ = new AuthStore(authDirectory, std::move(authOptions), this);
    if (sharedStores_.accounts) authStore_->useSharedRecords(std::move(sharedStores_.accounts));
    if (auto opened = authStore_->open(); !opened) return opened.error();
    authClient_ = new AuthClient(*authStore_, QDir(authDirectory).filePath(u"session.json"_s), this);
    if (auto restored = authClient_->restore(); !restored)
        qWarning("%s", qPrintable(restored.error().message));  // signed out; nothing else is lost

    const QDir sinks(QDir(dataDirectory_).filePath(u"sinks"_s));
    analytics_ = std::make_unique<AnalyticsSink>(sinks.filePath(u"analytics.jsonl"_s), clock_);
    crashReporter_ = std::make_unique<CrashReporter>(sinks.filePath(u"crash_reports.jsonl"_s), clock_);
    pushMessages_ = new PushMessages(sinks.filePath(u"push_messages.jsonl"_s), sinks.filePath(u"push_token"_s), clock_, this);
    // The three sinks share one record store, so this pointer is copied, not moved.
    if (sharedStores_.events) {
        analytics_->eventSink().useShared(sharedStores_.events);
        crashReporter_->eventSink().useShared(sharedStores_.events);
        pushMessages_->eventSink().useShared(sharedStores_.events);
    }

    httpHost_ = new HttpHost(this);
    // The base address is read only after the start, since with httpPort_ at 0 the port is not
    // known before.
    if (auto started = httpHost_->start(httpPort_); !started) return started.error();
    storage_->setDownloadHost(httpHost_->baseUrl());
    // The password page is served by this host: a mailed link must name its port.
    if (authStore_->options().actionUrl == AuthOptions{}.actionUrl)
        authStore_->setActionUrl(httpHost_->baseUrl().toString(QUrl::StripTrailingSlash) + u"/__/auth/action"_s);
    httpHost_->addHandler(u"/v0/b/"_s, [storage = storage_.get(), auth = authStore_](HttpRequest request) {
        return serveDownload(*storage, *auth, std::move(request));
    });
    // The App's storage is judged by the access rules as whoever is signed in at each
    // request; the back end's own work keeps the unchecked storage().
    appStorage_ = storage_->checkedClient([auth = QPointer<AuthClient>(authClient_),
                                           store = QPointer<AuthStore>(authStore_)]() -> std::optional<StorageCaller> {
        if (!auth || !store) return std::nullopt;
        const auto user = auth->currentUser();
        return user ? storageCallerOf(*store, user->uid) : std::nullopt;
    });

    return {};
}

// The mail queue and the key-read counts are not used up by the open; they stay here for their
// getters.
void EmbeddedBackend::useSharedStores(SharedStores stores) { sharedStores_ = std::move(stores); }

// This and the accessors below dereference pointers that are null until openServices() has filled
// them, so they need a successful open.
Storage& EmbeddedBackend::storage() { return *storage_; }

HttpHost& EmbeddedBackend::httpHost() { return *httpHost_; }

AuthStore& EmbeddedBackend::authStore() { return *authStore_; }

AuthClient& EmbeddedBackend::auth() { return *authClient_; }

AnalyticsSink& EmbeddedBackend::analytics() { return *analytics_; }

CrashReporter& EmbeddedBackend::crashReporter() { return *crashReporter_; }

PushMessages& EmbeddedBackend::pushMessages() { return *pushMessages_; }

// Each cached store works over the one preferenceFile_ that the uncached store and the device
// preferences also use.
Expected<std::unique_ptr<CachedPreferences>> EmbeddedBackend::openPreferences(QSet<QString> allowList) {
    return CachedPreferences::open(preferenceFile_, std::move(allowList));
}

AsyncPreferences& EmbeddedBackend::asyncPreferences() { return *asyncPreferences_; }

PreferenceFile& EmbeddedBackend::preferenceFile() { return *preferenceFile_; }

// The pointers are borrowed and end with the back end. The App gets the checked appStorage_ and
// the rule-bound firestore_, not storage_ or serverFirestore_. The device preferences are made on
// the first call and reused, so later calls hand out the same object.
BackendClients EmbeddedBackend::clients() {
    if (!firestore_) return {};  // not opened, or the open failed part-way
    if (!devicePreferences_) devicePreferences_ = std::make_unique<DevicePreferences>(preferenceFile_, *asyncPreferences_);
    BackendClients clients;
    clients.documents = firestore_.get();
    clients.auth = authClient_;
    clients.storage = appStorage_.get();
    clients.preferences = devicePreferences_.get();
    clients.analytics = analytics_.get();
    clients.crashReporter = crashReporter_.get();
    clients.pushMessages = pushMessages_;
    clients.functionsAddress = httpHost_ ? httpHost_->baseUrl() : QUrl();
    clients.clock = &clock_;
    return clients;
}

}  // namespace platform
