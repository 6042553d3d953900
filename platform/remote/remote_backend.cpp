/*
 * Puts a remote server behind the same client interfaces the program's local back end offers. One
 * RemoteConnection is shared by the sign-in, the kept writes, the document store and the storage,
 * so they all depend on its lifetime. The App receives them through clients(), while restore()
 * brings back the sign-in before the kept writes are flushed. Two handlers on the local HTTP host
 * turn function calls and downloads into connection calls and map the answers back to HTTP. The
 * server's address itself is read from the installation settings.
 */
#include "platform/remote/remote_backend.h"

#include "platform/backend/installation_settings.h"
#include "platform/firestore/firestore.h"
#include "platform/http/http_host.h"
#include "platform/storage/storage.h"
#include "platform/remote/pending_writes.h"
#include "platform/remote/remote_auth.h"
#include "platform/remote/remote_documents.h"
#include "platform/remote/remote_storage.h"
#include "platform/remote/server_clock.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace platform::remote {

// The order of construction matters: the clock needs the connection, the sign-in needs both, and
// the document store is handed raw pointers to the kept writes and the clock.
RemoteBackend::RemoteBackend(ServerAddress server, const Clock& clock, const QString& sessionFile,
                             const QString& pendingWritesFile)
    : connection_(std::make_unique<RemoteConnection>(std::move(server))),
      clock_(std::make_unique<ServerClock>(*connection_, clock)),
      // The identity tokens' ends are the server's stamps: judged on its time.
      auth_(std::make_unique<RemoteAuth>(*connection_, *clock_, sessionFile)),
      pending_(std::make_unique<PendingWrites>(*connection_, pendingWritesFile)),
      documents_(RemoteDocuments::open(*connection_, pending_.get(), clock_.get())) {
    clock_->keepFresh();
}

// The store, the kept writes and the sign-in go before the connection they use.
RemoteBackend::~RemoteBackend() {
    // clock_ and connection_ are not reset here: they go afterwards as members, in reverse order
    // of declaration, so the clock outlives the sign-in that holds a reference to it.
    storage_.reset();
    documents_.reset();
    pending_.reset();
    auth_.reset();
}

// The result is the sign-in's alone; the flush is started whether or not a session came back.
Expected<void> RemoteBackend::restore() {
    auto restored = auth_->restore();
    // What an earlier run kept for the server goes under the sign-in it was made by.
    pending_->flush();
    return restored;
}

// The pointers handed out stay owned by this object, so the returned clients must not be used
// after it is gone. The storage is made once: a later call with another default bucket or download
// host still gets the first one.
BackendClients RemoteBackend::clients(BackendClients local) const {
    local.documents = documents_.get();
    // Download addresses name this program's own host, which forwards them to the server.
    if (!storage_)
        storage_ = local.storage ? RemoteStorage::open(*connection_, local.storage->defaultBucket(), local.storage->downloadHost())
                                 : RemoteStorage::open(*connection_, QString());
    local.storage = storage_.get();
    local.auth = auth_.get();
    local.clock = clock_.get();
    return local;
}

void RemoteBackend::forwardFunctions(HttpHost& host) {
    // The handler is kept by the host, which may outlive this object, so it holds a QPointer and
    // answers 503 once the connection is gone.
    host.addHandler(u"/functions/"_s, [connection = QPointer<RemoteConnection>(connection_.get())](
                                          HttpRequest request) -> QCoro::Task<HttpResponse> {
        if (!connection) co_return HttpResponse::error(503, u"unavailable"_s, u"The family's server cannot be reached"_s);
        if (request.method != "POST")
            co_return HttpResponse::error(405, u"invalid-argument"_s, u"Functions answer POST only"_s);
        QCborMap call{{u"path"_s, request.path}, {u"body"_s, request.body}, {u"type"_s, request.header("Content-Type")}};
        if (const QByteArray authorization = request.header("Authorization"); !authorization.isEmpty())
            call.insert(u"auth"_s, authorization);
        // The caller's own Authorization header travels as "auth". With signedIn false the
        // connection neither adds its identity token nor holds the call back until a token is set.
        auto calling = connection->call(u"function"_s, call, false);
        auto answer = co_await std::move(calling);
        if (!answer) {
            if (answer.error().code == u"not-found") co_return HttpResponse::error(404, u"not-found"_s, u"No such function"_s);
            co_return HttpResponse::error(503, answer.error().code, u"The family's server did not answer"_s);
        }
        const QCborMap response = answer->toMap();
        // A missing or non-integer status counts as 502, and so does one outside 100 to 599: 404
        // passes through, 0 or 600 becomes 502.
        const int status = int(response.value(u"status"_s).toInteger(502));
        co_return HttpResponse{status < 100 || status > 599 ? 502 : status, response.value(u"body"_s).toByteArray(),
                               response.value(u"type"_s).toString().toLatin1()};
    });
}

void RemoteBackend::forwardDownloads(HttpHost& host) {
    host.addHandler(u"/v0/b/"_s, [connection = QPointer<RemoteConnection>(connection_.get())](
                                     HttpRequest request) -> QCoro::Task<HttpResponse> {
        if (!connection) co_return HttpResponse::error(503, u"unavailable"_s, u"The family's server cannot be reached"_s);
        if (request.method != "GET")
            co_return HttpResponse::error(405, u"invalid-argument"_s, u"Downloads answer GET only"_s);
        // The query is passed on fully percent-encoded, so escaped characters in it keep their
        // meaning.
        QCborMap call{{u"path"_s, request.path}, {u"query"_s, request.query.toString(QUrl::FullyEncoded)}};
        if (const QByteArray authorization = request.header("Authorization"); !authorization.isEmpty())
            call.insert(u"auth"_s, authorization);
        auto calling = connection->call(u"download"_s, call, false);
        auto answer = co_await std::move(calling);
        if (!answer) {
            const QString& code = answer.error().code;
            if (code == u"not-found") co_return HttpResponse::error(404, u"not-found"_s, u"No object at this address"_s);
            if (code == u"size-exceeded")
                co_return HttpResponse::error(413, code, u"The object is too large to be sent through the family's server"_s);
            co_return HttpResponse::error(503, code, u"The family's server did not answer"_s);
        }
        const QCborMap response = answer->toMap();
        const int status = int(response.value(u"status"_s).toInteger(502));
        co_return HttpResponse{status < 100 || status > 599 ? 502 : status, response.value(u"body"_s).toByteArray(),
                               response.value(u"type"_s).toString().toLatin1().left(200)};
    });
}

// There are three outcomes: an error, an empty optional when there is no settings file or the
// value is absent or null, or the parsed address.
Expected<std::optional<ServerAddress>> serverUrlSetting(const QStringList& settingsFolders) {
    auto settings = readInstallationSettings(settingsFolders);
    if (!settings) return settings.error();
    if (!*settings) return std::optional<ServerAddress>();
    const Value* url = (*settings)->values.find(u"serverUrl"_s);
    if (!url || url->isNull()) return std::optional<ServerAddress>();
    // A value that is not text gets an empty placeholder error, so a wrong type and a malformed
    // address both end in the message below, which names the file.
    auto parsed = url->asText() ? ServerAddress::parse(*url->asText()) : Expected<ServerAddress>(Error{});
    if (!parsed)
        return Error{u"FormatException"_s,
                     u"The setting \"serverUrl\" in %1 must read wss://HOST:PORT#sha256=FINGERPRINT"_s.arg((*settings)->file)};
    return std::optional(*parsed);
}

}  // namespace platform::remote
