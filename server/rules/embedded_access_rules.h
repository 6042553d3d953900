#pragma once

#include <QObject>

namespace platform {
class EmbeddedBackend;
}

namespace server {

// Puts the document rules in front of the back end's store while it lives: each
// operation is judged as coming from whoever was signed in on the back end's sign-in
// client when it was issued, with the claims the server held for that user then (a
// disabled user counts as signed out). Asks for hand-off documents by key are bounded
// per caller by the back end's clock (KeyReadLimiter). A live listener is judged at
// every snapshot as its caller is then (ListeningCallers). The back end's own client
// stays unchecked.
class EmbeddedAccessRules : public QObject {
    Q_OBJECT
public:
    explicit EmbeddedAccessRules(platform::EmbeddedBackend& backend, QObject* parent = nullptr);
    ~EmbeddedAccessRules() override;

private:
    platform::EmbeddedBackend& backend_;
};

}  // namespace server
