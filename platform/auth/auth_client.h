#pragma once

#include "platform/auth/auth_store.h"
#include "platform/auth/auth_types.h"
#include "platform/core/expected.h"
#include "platform/core/subscription.h"

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <optional>

#include <qcoro/qcorotask.h>

namespace platform {

// The sign-in client the App uses, as the hosted service's client library offers it:
// the current user (kept across restarts in "session.json", readable by its owner
// only), state and user-change streams, the sign-in methods and identity tokens that
// refresh themselves when they have expired. Errors carry the codes of AuthStore, plus
// "no-current-user" and "network-request-failed" (Google and Apple sign-in, whose
// providers cannot be reached from this computer).
//
// The sign-in calls are virtual: a client of a sign-in kept elsewhere (the family's
// server, over the network) overrides them and the App works unchanged over it.
class AuthClient : public QObject {
    Q_OBJECT
public:
    AuthClient(AuthStore& store, QString sessionFile, QObject* parent = nullptr);
    ~AuthClient() override;

    // Restores the signed-in user of the last run, when the sign-in is still valid.
    virtual Expected<void> restore();

    virtual std::optional<AuthUser> currentUser() const {
        return current_ ? std::optional(current_->user) : std::nullopt;
    }
    // Whether the current sign-in still stands: a password reset, a revocation or a
    // removed login ends it at once, not only at the next token refresh.
    virtual bool hasLiveSession() const;

    using UserCallback = std::function<void(const std::optional<AuthUser>&)>;
    // Called soon after subscribing with the current state, then on every sign-in and
    // sign-out. Calls arrive from the event loop, never inside the change itself.
    Subscription onAuthStateChanged(UserCallback callback);
    // As above, and also when the user's token or claims change.
    Subscription onUserChanged(UserCallback callback);

    virtual QCoro::Task<Expected<AuthUser>> createUserWithEmailAndPassword(QString email, QString password);
    virtual QCoro::Task<Expected<AuthUser>> signInWithEmailAndPassword(QString email, QString password);
    virtual QCoro::Task<Expected<AuthUser>> signInWithCustomToken(QString token);
    QCoro::Task<Expected<AuthUser>> signInWithGoogle(std::optional<QString> accessToken, std::optional<QString> idToken);
    QCoro::Task<Expected<AuthUser>> signInWithApple();
    // What the Google and Apple sign-ins answer here; the browser pages say the same.
    static Error providerUnreachable(const QString& provider);

    // E-mail links: the link goes to the outbox, opens `continueUrl` with the code.
    virtual QCoro::Task<Expected<void>> sendSignInLinkToEmail(QString email, QString continueUrl);
    bool isSignInWithEmailLink(const QString& link) const;
    virtual QCoro::Task<Expected<AuthUser>> signInWithEmailLink(QString email, QString link);

    // Password reset: the code travels in an e-mail to the outbox.
    virtual QCoro::Task<Expected<void>> sendPasswordResetEmail(QString email);
    virtual QCoro::Task<Expected<QString>> verifyPasswordResetCode(QString code);  // gives the address
    virtual QCoro::Task<Expected<void>> confirmPasswordReset(QString code, QString newPassword);
    virtual QCoro::Task<Expected<ActionCodeInfo>> checkActionCode(QString code);

    virtual QCoro::Task<Expected<void>> signOut();

    // The current user's identity token: the one held while it is valid, a fresh one
    // when it has expired, the claims changed or `forceRefresh` is set.
    virtual QCoro::Task<Expected<QString>> idToken(bool forceRefresh = false);
    virtual QCoro::Task<Expected<IdTokenResult>> idTokenResult(bool forceRefresh = false);

Q_SIGNALS:
    // Emitted at once (not from the event loop) whenever a sign-in starts or ends, so
    // what is bound to the signed-in user can follow before anything else runs.
    void sessionChanged();

protected:
    // For a client of a sign-in kept elsewhere: it holds its own session.
    explicit AuthClient(QObject* parent);
    // Tells the listeners, from the event loop, of a sign-in or sign-out (`stateChanged`)
    // or of a new token or claims.
    void notify(bool stateChanged);

private:
    struct Session {
        AuthUser user;
        QString refreshToken;
        ValueMap sessionClaims;  // developer claims of a custom token
        qint64 authTime = 0;
        std::optional<IdTokenResult> token;
    };

    Expected<AuthUser> startSession(const AuthUserRecord& record, const QString& provider, ValueMap sessionClaims = {});
    Expected<void> writeSession() const;
    Expected<IdTokenResult> currentToken(bool forceRefresh);
    // Ends the session here and for the next start (the token revoked, the file removed);
    // the first step that failed.
    Expected<void> endSession();
    Subscription subscribe(std::map<int, UserCallback>& listeners, UserCallback callback);
    static AuthUser userOf(const AuthUserRecord& record, const QString& provider);

    AuthStore* store_ = nullptr;  // null for a client of a sign-in elsewhere
    QString sessionFile_;
    std::optional<Session> current_;
    std::map<int, UserCallback> stateListeners_;
    std::map<int, UserCallback> userListeners_;
    int nextListener_ = 0;
};

}  // namespace platform
