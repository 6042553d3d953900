#pragma once

#include "platform/auth/auth_client.h"
#include "platform/auth/auth_types.h"
#include "platform/core/expected.h"

#include <QCborMap>
#include <QPointer>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <optional>

namespace platform {
class Clock;
}

namespace platform::remote {

class RemoteConnection;

// Sign-in against the back-end server, over the program's connection to it, behind the
// sign-in client the App uses. The server checks the password or custom token and
// answers with an identity token and a refresh token; the identity token goes with every
// document request and is renewed from the refresh token before it expires
// (refreshIfDue, called by a timer here and directly by tests). The refresh token is
// kept in `sessionFile` (readable by its owner only), so a restart stays signed in.
//
// E-mailed sign-in links and password resets are made and mailed by the server; a
// sign-in link may open only the server's own pages.
class RemoteAuth : public AuthClient {
    Q_OBJECT
public:
    // A token this close to its expiry (by the clock the back end shares) is renewed.
    static constexpr qint64 kRefreshMarginSeconds = 5 * 60;

    RemoteAuth(RemoteConnection& connection, const Clock& clock, QString sessionFile = {}, QObject* parent = nullptr);

    Expected<void> restore() override;
    std::optional<AuthUser> currentUser() const override { return user_; }
    bool hasLiveSession() const override { return user_.has_value(); }

    QCoro::Task<Expected<AuthUser>> createUserWithEmailAndPassword(QString email, QString password) override;
    QCoro::Task<Expected<AuthUser>> signInWithEmailAndPassword(QString email, QString password) override;
    QCoro::Task<Expected<AuthUser>> signInWithCustomToken(QString token) override;
    QCoro::Task<Expected<void>> sendSignInLinkToEmail(QString email, QString continueUrl) override;
    QCoro::Task<Expected<AuthUser>> signInWithEmailLink(QString email, QString link) override;
    QCoro::Task<Expected<void>> sendPasswordResetEmail(QString email) override;
    QCoro::Task<Expected<QString>> verifyPasswordResetCode(QString code) override;
    QCoro::Task<Expected<void>> confirmPasswordReset(QString code, QString newPassword) override;
    QCoro::Task<Expected<ActionCodeInfo>> checkActionCode(QString code) override;
    // The identity token, renewed first when it is near its end or `forceRefresh`.
    QCoro::Task<Expected<QString>> idToken(bool forceRefresh = false) override;
    QCoro::Task<Expected<IdTokenResult>> idTokenResult(bool forceRefresh = false) override;
    QCoro::Task<Expected<void>> signOut() override;

    // Renews the identity token when it is near its end; nothing when signed out.
    QCoro::Task<Expected<void>> refreshIfDue();

private:
    QCoro::Task<Expected<AuthUser>> signIn(QCborMap args);
    QCoro::Task<Expected<QCborValue>> action(QCborMap args);
    Expected<AuthUser> adopt(const QCborValue& answer);
    void endHere();
    void writeSession() const;
    bool tokenIsFresh() const;

    QPointer<RemoteConnection> connection_;
    const Clock& clock_;
    QString sessionFile_;
    std::optional<AuthUser> user_;
    QString idToken_;
    QString refreshToken_;
    qint64 expiresAt_ = 0;  // seconds since the epoch
    QTimer refreshTimer_;
};

}  // namespace platform::remote
