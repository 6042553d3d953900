#pragma once

#include "platform/auth/auth_types.h"
#include "platform/core/expected.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <optional>

namespace platform {
class Clock;
}

namespace platform::remote {

class RemoteConnection;

// Sign-in against the back-end server, over the program's connection to it. The
// server checks the password or custom token and answers with an identity token and a
// refresh token; the identity token goes with every document request and is renewed
// from the refresh token before it expires (refreshIfDue, called by a timer here and
// directly by tests).
class RemoteAuth : public QObject {
    Q_OBJECT
public:
    // A token this close to its expiry (by the clock the back end shares) is renewed.
    static constexpr qint64 kRefreshMarginSeconds = 5 * 60;

    RemoteAuth(RemoteConnection& connection, const Clock& clock, QObject* parent = nullptr);

    std::optional<AuthUser> currentUser() const { return user_; }

    QCoro::Task<Expected<AuthUser>> signInWithEmailAndPassword(QString email, QString password);
    QCoro::Task<Expected<AuthUser>> signInWithCustomToken(QString token);
    // The identity token, renewed first when it is near its end or `forceRefresh`.
    QCoro::Task<Expected<QString>> idToken(bool forceRefresh = false);
    QCoro::Task<Expected<void>> signOut();

    // Renews the identity token when it is near its end; nothing when signed out.
    QCoro::Task<Expected<void>> refreshIfDue();

Q_SIGNALS:
    void userChanged();

private:
    QCoro::Task<Expected<AuthUser>> signIn(QCborMap args);
    Expected<AuthUser> adopt(const QCborValue& answer);

    QPointer<RemoteConnection> connection_;
    const Clock& clock_;
    std::optional<AuthUser> user_;
    QString idToken_;
    QString refreshToken_;
    qint64 expiresAt_ = 0;  // seconds since the epoch
    QTimer refreshTimer_;
};

}  // namespace platform::remote
