#include "server/server.h"

#include "platform/auth/auth_store.h"
#include "platform/backend/embedded_backend.h"
#include "platform/backend/server_entry.h"
#include "platform/sinks/push_messages.h"
#include "server/functions/device_unlock_pin.h"
#include "server/functions/email_action.h"
#include "server/functions/function_context.h"
#include "server/functions/send_reset_password.h"
#include "server/functions/service_functions.h"
#include "server/mail/mail_delivery.h"
#include "server/pages/pages_host.h"
#include "server/seed/demo_media.h"
#include "server/seed/english_seed.h"
#include "server/storage_rules.h"
#include "server/translate_endpoint.h"

#include <QDebug>
#include <QDir>

using namespace Qt::StringLiterals;

namespace server {

Server::Server(platform::EmbeddedBackend& backend, QObject* parent)
    : QObject(parent),
      backend_(backend),
      outbox_(QDir(backend.dataDirectory()).filePath(u"outbox"_s),
              [clock = &backend.clock()] { return clock->now(); }) {
    // Processes sharing one database share the mails too: one of them sends each.
    if (backend_.sharedMailQueue()) outbox_.useSharedQueue(backend_.sharedMailQueue());
    if (const auto& relay = backend_.mailRelay()) {
        mailDelivery_ = std::make_unique<MailDelivery>(*relay, outbox_, backend_.clock());
        outbox_.setOnNewMail([delivery = mailDelivery_.get()] { delivery->deliverSoon(); });
        mailDelivery_->deliverSoon();  // what an earlier run left
    }
    backend_.authStore().setMailer([this](const platform::MailMessage& mail) -> platform::Expected<void> {
        auto sent = outbox_.send(mail);
        if (!sent) return sent.error();
        return {};
    });
    storageDocuments_ = installStorageRules(backend_.storage(), *backend_.serverFirestore());
    functions_ = std::make_unique<FunctionRegistry>(backend_.httpHost(), backend_.authStore());
    addSendResetPassword(*functions_, backend_.authStore(), outbox_, mailDelivery_ != nullptr, *this);
    functionContext_.reset(new FunctionContext{*functions_,
                                               backend_.authStore(),
                                               *backend_.serverFirestore(),
                                               outbox_,
                                               backend_.clock(),
                                               backend_.httpHost().baseUrl().toString(QUrl::StripTrailingSlash),
                                               {},
                                               mailDelivery_ != nullptr});
    // Server processes over one database sign and check with the same keys, kept there.
    auto& auth = backend_.authStore();
    const QString keyFolder = QDir(backend.dataDirectory()).filePath(u"server"_s);
    if (auto key = auth.usesSharedRecords() ? auth.sharedKey(u"emailActionKey"_s, kEmailActionKeyBytes)
                                            : loadEmailActionKey(keyFolder))
        functionContext_->emailActionKey = *key;
    else
        qWarning().noquote() << u"The one-off e-mail actions are off: "_s + key.error().message;
    if (auto key = auth.usesSharedRecords() ? auth.sharedKey(u"unlockPinKey"_s, kUnlockPinKeyBytes)
                                            : loadUnlockPinKey(keyFolder))
        functionContext_->unlockPinKey = *key;
    else
        qWarning().noquote() << u"The computers' quit PINs cannot be checked: "_s + key.error().message;
    addServiceFunctions(*functionContext_);
    if (!functionContext_->unlockPinKey.isEmpty())
        plainUnlockPins_ = std::make_unique<PlainUnlockPins>(*functionContext_);
    registerTranslateEndpoint(backend_.httpHost());
    pages_ = std::make_unique<PagesHost>(
        backend_.httpHost(), PagesHost::Services{backend_.authStore(), *backend_.serverFirestore(), backend_.storage(),
                                                 backend_.clock(), QString::fromUtf16(kShareDriveBucket)});
    // The App's English texts, published where its translation download finds them.
    if (auto published = publishEnglishTexts(backend_.storage(), shippedEnglishTexts(),
                                             QString::fromUtf16(kShareDriveBucket), backend_.serverFirestore());
        !published)
        qWarning().noquote() << u"Publishing the English texts failed: "_s + published.error().message;
    if (auto published = publishDemoMedia(backend_.storage(), QString::fromUtf16(kShareDriveBucket)); !published)
        qWarning().noquote() << u"Publishing the demo picture failed: "_s + published.error().message;
    // From here on the App's requests are judged by the rules; the server's own work
    // goes through the back end's own client, which they do not judge.
    rules_ = std::make_unique<EmbeddedAccessRules>(backend_);
    ReactionOptions reactionOptions;
    reactionOptions.signUp.staffEmailDomains = backend_.staffEmailDomains();
    reactionOptions.storage = &backend_.storage();
    reactions_ = std::make_unique<Reactions>(backend_.authStore(), *backend_.serverFirestore(), backend_.clock(),
                                             reactionOptions);
    localisationPublishing_ =
        std::make_unique<LocalisationPublishing>(*backend_.serverFirestore(), backend_.storage(), backend_.clock(),
                                                 QString::fromUtf16(kShareDriveBucket));
    // The App's push requests, delivered to the push sink.
    pushRequests_ =
        std::make_unique<PushRequests>(*backend_.serverFirestore(), backend_.pushMessages(), backend_.clock());
    // Every process over a shared database hears each request: one delivers it.
    pushRequests_->setClaimBeforeSending(backend_.sharedMailQueue() != nullptr);
}

void Server::setNetworkAddress(const QString& address) { functionContext_->networkAddress = address; }

Server::~Server() {
    pages_.reset();
    // Delivery ends with the server: the outbox no longer calls it, and a transfer under
    // way is cancelled (its mail stays in the outbox for the next run).
    outbox_.setOnNewMail({});
    mailDelivery_.reset();
    backend_.authStore().setMailer({});
}

}  // namespace server

// The program loads this library from its own folder and calls this once, on the UI
// thread, after the back end has opened and before the App starts.
extern "C" Q_DECL_EXPORT bool kestrova_server_start(platform::EmbeddedBackend* backend) {
    static_assert(std::is_same_v<decltype(&kestrova_server_start), platform::ServerStartFunction>);
    if (!backend) return false;
    new server::Server(*backend, backend);  // lives as long as the back end
    return true;
}
