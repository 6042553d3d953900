#include "platform/remote/remote_auth.h"

#include "platform/core/clock.h"
#include "platform/remote/remote_connection.h"

#include <QCborMap>

using namespace Qt::StringLiterals;

namespace platform::remote {

namespace {

Error closed() { return Error{u"unavailable"_s, u"The connection to the server was closed"_s}; }
Error noUser() { return Error{u"no-current-user"_s, u"Nobody is signed in"_s}; }

}  // namespace

RemoteAuth::RemoteAuth(RemoteConnection& connection, const Clock& clock, QObject* parent)
    : QObject(parent), connection_(&connection), clock_(clock) {
    refreshTimer_.setInterval(60 * 1000);
    connect(&refreshTimer_, &QTimer::timeout, this, [this] {
        QCoro::connect(refreshIfDue(), this, [](const Expected<void>&) {});  // a failure shows at the next request
    });
}

Expected<AuthUser> RemoteAuth::adopt(const QCborValue& answer) {
    const QCborMap session = answer.toMap();
    const QString uid = session.value(u"uid"_s).toString();
    const QString idToken = session.value(u"idToken"_s).toString();
    const QString refreshToken = session.value(u"refreshToken"_s).toString();
    if (uid.isEmpty() || idToken.isEmpty() || refreshToken.isEmpty())
        return Error{u"internal"_s, u"The server's sign-in answer is incomplete"_s};
    AuthUser user;
    user.uid = uid;
    if (session.value(u"email"_s).isString()) user.email = session.value(u"email"_s).toString();
    user.emailVerified = session.value(u"emailVerified"_s).toBool(false);
    user.providerId = session.value(u"provider"_s).toString();
    const bool changed = user_ != user;
    user_ = user;
    idToken_ = idToken;
    refreshToken_ = refreshToken;
    expiresAt_ = session.value(u"expiresAt"_s).toInteger();
    if (connection_) connection_->setIdToken(idToken_);
    refreshTimer_.start();
    if (changed) Q_EMIT userChanged();
    return user;
}

QCoro::Task<Expected<AuthUser>> RemoteAuth::signIn(QCborMap args) {
    if (!connection_) co_return closed();
    const QPointer<RemoteAuth> self(this);
    auto calling = connection_->call(u"signIn"_s, std::move(args), false);
    auto answer = co_await std::move(calling);
    if (!answer) co_return answer.error();
    if (!self) co_return closed();
    co_return adopt(*answer);
}

QCoro::Task<Expected<AuthUser>> RemoteAuth::signInWithEmailAndPassword(QString email, QString password) {
    return signIn(QCborMap{{u"kind"_s, u"password"_s}, {u"email"_s, email}, {u"password"_s, password}});
}

QCoro::Task<Expected<AuthUser>> RemoteAuth::signInWithCustomToken(QString token) {
    return signIn(QCborMap{{u"kind"_s, u"custom"_s}, {u"token"_s, token}});
}

QCoro::Task<Expected<void>> RemoteAuth::refreshIfDue() {
    if (!user_ || !connection_) co_return Expected<void>();
    if (expiresAt_ - kRefreshMarginSeconds > clock_.nowMillis() / 1000) co_return Expected<void>();
    auto refreshed = idToken(true);
    auto token = co_await std::move(refreshed);
    if (!token) co_return token.error();
    co_return Expected<void>();
}

QCoro::Task<Expected<QString>> RemoteAuth::idToken(bool forceRefresh) {
    if (!user_) co_return noUser();
    if (!forceRefresh && expiresAt_ - kRefreshMarginSeconds > clock_.nowMillis() / 1000) co_return idToken_;
    if (!connection_) co_return closed();
    const QPointer<RemoteAuth> self(this);
    auto calling = connection_->call(u"refresh"_s, QCborMap{{u"rt"_s, refreshToken_}, {u"provider"_s, user_->providerId}}, false);
    auto answer = co_await std::move(calling);
    if (!self) co_return closed();
    if (!answer) {
        // A refresh token the server no longer takes (revoked, account gone) ends the
        // sign-in here too; a lost connection does not.
        if (answer.error().code != u"unavailable" && answer.error().code != u"deadline-exceeded") {
            user_.reset();
            idToken_.clear();
            refreshToken_.clear();
            if (connection_) connection_->setIdToken({});
            refreshTimer_.stop();
            Q_EMIT userChanged();
        }
        co_return answer.error();
    }
    auto user = adopt(*answer);
    if (!user) co_return user.error();
    co_return idToken_;
}

QCoro::Task<Expected<void>> RemoteAuth::signOut() {
    if (!user_) co_return Expected<void>();
    const QString refreshToken = std::exchange(refreshToken_, {});
    user_.reset();
    idToken_.clear();
    refreshTimer_.stop();
    if (connection_) connection_->setIdToken({});
    Q_EMIT userChanged();
    if (!connection_) co_return Expected<void>();
    // Signed out here whatever the server says; the refresh token is dropped there too.
    auto calling = connection_->call(u"signOut"_s, QCborMap{{u"rt"_s, refreshToken}}, false);
    auto answer = co_await std::move(calling);
    if (!answer) co_return answer.error();
    co_return Expected<void>();
}

}  // namespace platform::remote
