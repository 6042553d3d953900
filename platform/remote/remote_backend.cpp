#include "platform/remote/remote_backend.h"

#include "platform/backend/installation_settings.h"
#include "platform/firestore/firestore.h"
#include "platform/remote/remote_auth.h"
#include "platform/remote/remote_documents.h"

using namespace Qt::StringLiterals;

namespace platform::remote {

RemoteBackend::RemoteBackend(ServerAddress server, const Clock& clock, const QString& sessionFile)
    : connection_(std::make_unique<RemoteConnection>(std::move(server))),
      auth_(std::make_unique<RemoteAuth>(*connection_, clock, sessionFile)),
      documents_(RemoteDocuments::open(*connection_)) {}

// The store and the sign-in go before the connection they use.
RemoteBackend::~RemoteBackend() {
    documents_.reset();
    auth_.reset();
}

Expected<void> RemoteBackend::restore() { return auth_->restore(); }

BackendClients RemoteBackend::clients(BackendClients local) const {
    local.documents = documents_.get();
    local.auth = auth_.get();
    return local;
}

Expected<std::optional<ServerAddress>> serverUrlSetting(const QStringList& settingsFolders) {
    auto settings = readInstallationSettings(settingsFolders);
    if (!settings) return settings.error();
    if (!*settings) return std::optional<ServerAddress>();
    const Value* url = (*settings)->values.find(u"serverUrl"_s);
    if (!url || url->isNull()) return std::optional<ServerAddress>();
    auto parsed = url->asText() ? ServerAddress::parse(*url->asText()) : Expected<ServerAddress>(Error{});
    if (!parsed)
        return Error{u"FormatException"_s,
                     u"The setting \"serverUrl\" in %1 must read wss://HOST:PORT#sha256=FINGERPRINT"_s.arg((*settings)->file)};
    return std::optional(*parsed);
}

}  // namespace platform::remote
