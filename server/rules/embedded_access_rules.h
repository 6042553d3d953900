#pragma once

#include "platform/core/subscription.h"

#include <QObject>

#include <memory>
#include <vector>

namespace platform {
class EmbeddedBackend;
}

namespace server {

class FamilyLinks;
struct SignedInCaller;

// Puts the document rules in front of the back end's store while it lives: requests
// are judged as coming from whoever is signed in on the back end's sign-in client, with
// the claims the server holds for that user (a disabled user counts as signed out),
// and the devices and avatars the rules look at are followed from the store.
class EmbeddedAccessRules : public QObject {
    Q_OBJECT
public:
    explicit EmbeddedAccessRules(platform::EmbeddedBackend& backend, QObject* parent = nullptr);
    ~EmbeddedAccessRules() override;

private:
    platform::EmbeddedBackend& backend_;
    std::shared_ptr<SignedInCaller> caller_;
    std::shared_ptr<FamilyLinks> links_;
    std::vector<platform::Subscription> subscriptions_;
};

}  // namespace server
