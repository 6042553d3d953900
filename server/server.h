#pragma once

#include "platform/core/subscription.h"
#include "server/function_registry.h"
#include "server/outbox.h"
#include "server/reactions/localisation_publishing.h"
#include "server/reactions/push_requests.h"
#include "server/reactions/reactions.h"
#include "server/rules/embedded_access_rules.h"

#include <QObject>

#include <memory>

namespace platform {
class EmbeddedBackend;
}

namespace server {

struct FunctionContext;
class MailDelivery;
class PagesHost;
class PlainUnlockPins;

// The service's server side, running inside the program over the embedded back end:
// the outbox (which also carries the mails of sign-in) and, when the installation names
// a mail relay, its delivery; the registry of the
// functions, each added here by name, the document rules and the reactions.
class Server : public QObject {
    Q_OBJECT
public:
    // The back end must be open.
    explicit Server(platform::EmbeddedBackend& backend, QObject* parent = nullptr);
    ~Server() override;

    FunctionRegistry& functions() { return *functions_; }
    Outbox& outbox() { return outbox_; }
    // Null without a mail relay.
    MailDelivery* mailDelivery() { return mailDelivery_.get(); }
    platform::EmbeddedBackend& backend() { return backend_; }
    Reactions& reactions() { return *reactions_; }
    LocalisationPublishing& localisationPublishing() { return *localisationPublishing_; }
    PushRequests& pushRequests() { return *pushRequests_; }
    // Where the family's computers reach this back end (see FunctionContext::networkAddress).
    void setNetworkAddress(const QString& address);

private:
    platform::EmbeddedBackend& backend_;
    Outbox outbox_;
    std::unique_ptr<MailDelivery> mailDelivery_;
    platform::Subscription storageDocuments_;  // who owns the pictures that name a document
    std::unique_ptr<FunctionRegistry> functions_;
    std::unique_ptr<FunctionContext> functionContext_;  // what the functions work with
    std::unique_ptr<EmbeddedAccessRules> rules_;
    std::unique_ptr<Reactions> reactions_;
    std::unique_ptr<PushRequests> pushRequests_;
    std::unique_ptr<LocalisationPublishing> localisationPublishing_;  // staff edits of the texts, republished
    std::unique_ptr<PlainUnlockPins> plainUnlockPins_;  // older versions' clear quit PINs, replaced
    std::unique_ptr<PagesHost> pages_;  // the browser pages on the HTTP host
};

}  // namespace server
