#pragma once

#include "server/rules/access_rules.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

namespace platform {
class AuthClient;
class AuthStore;
}  // namespace platform

namespace server {

// The callers of live listeners as they are now. A listener is judged at each snapshot
// as the user who started it, with the claims the server holds for them then; once the
// account is disabled or deleted, or the sign-in it started under ended (a password
// reset, a revocation) or the program's sign-in client no longer holds that user
// (signed out, or another user signed in), it is judged as nobody. Kept up to date on
// the UI thread from the sign-in store's and client's signals; the sources it hands out
// are read on the store's thread.
class ListeningCallers : public QObject {
    Q_OBJECT
public:
    ListeningCallers(platform::AuthClient& auth, platform::AuthStore& store, QObject* parent = nullptr);
    // For callers who each prove who they are (the network server): no sign-in client
    // to follow, only the accounts.
    explicit ListeningCallers(platform::AuthStore& store, QObject* parent = nullptr);
    ~ListeningCallers() override;

    // On the UI thread: a source that follows whoever is signed in on the client now.
    AccessRules::CallerSource follow();
    // A source that follows `uid` under the sign-ins valid now, as they are at each call.
    AccessRules::CallerSource followUser(const QString& uid);

private:
    struct Followed;
    std::optional<Caller> callerNow(const QString& uid, qint64 validAfter) const;
    void refresh(const QString& uid);
    // The client's sign-in changed: listeners of any other user are judged as nobody
    // from now on, for good.
    void followClient();

    QPointer<platform::AuthClient> auth_;
    QPointer<platform::AuthStore> store_;
    // By uid; entries of ended listeners are dropped as their user is followed again.
    QHash<QString, std::vector<std::weak_ptr<Followed>>> followed_;
};

}  // namespace server
