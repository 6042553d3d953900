/*
 * Holds one sign-in at the server: the user, an identity token that expires, and the refresh token
 * that renews it. The sign-in methods go through signIn and renewals through idToken, and both
 * pass the server's answer to adopt, which brings the members, the connection, the session file
 * and the timer into line before it signals. endHere undoes the same set. restore begins with the
 * stored refresh token alone and asks for an identity token straight away. A coroutine that
 * touches members after an await checks a QPointer first, because the object may be gone by then.
 */
#include "platform/remote/remote_auth.h"

#include "platform/core/clock.h"
#include "platform/core/file_saving.h"
#include "platform/remote/remote_connection.h"
#include "platform/value/value_json.h"

#include <QCborMap>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace platform::remote {

namespace {

// Used both when there is no connection and when this object was destroyed while a call was under
// way.
Error closed() { return Error{u"unavailable"_s, u"The connection to the server was closed"_s}; }
Error noUser() { return Error{u"no-current-user"_s, u"Nobody is signed in"_s}; }

// The claims of an identity token the server made (it checks them at every request;
// here they are only read).
ValueMap claimsOf(const QString& token) {
    // A token has three parts joined by dots, and the claims are the middle one: from
    // "aaa.bbb.ccc" only "bbb" is decoded, as URL-safe base64 holding JSON. Anything else gives an
    // empty map, so idTokenResult falls back to its defaults instead of failing.
    const QStringList parts = token.split(u'.');
    if (parts.size() != 3) return {};
    auto payload = parseJson(QByteArrayView(QByteArray::fromBase64(parts[1].toLatin1(), QByteArray::Base64UrlEncoding)));
    if (!payload || !payload->isMap()) return {};
    return *payload->asMap();
}

}  // namespace

RemoteAuth::RemoteAuth(RemoteConnection& connection, const Clock& clock, QString sessionFile, QObject* parent)
    : AuthClient(parent), connection_(&connection), clock_(clock), sessionFile_(std::move(sessionFile)) {
    // The timer only checks once a minute; refreshIfDue returns without a request while the token
    // is fresh. It is started by restore and adopt and stopped by endHere.
    refreshTimer_.setInterval(60 * 1000);
    connect(&refreshTimer_, &QTimer::timeout, this, [this] {
        QCoro::connect(refreshIfDue(), this, [](const Expected<void>&) {});  // a failure shows at the next request
    });
    // A token that expired while the server was away is renewed before the listeners
    // start again with it.
    connection.setBeforeResume([self = QPointer<RemoteAuth>(this)]() -> QCoro::Task<void> {
        // The connection keeps this callback and may outlive the object, hence the guarded
        // pointer. Nothing of self is used after the await.
        if (!self) co_return;
        // The outcome is dropped on purpose, so a failed renewal does not fail the callback.
        auto refreshing = self->refreshIfDue();
        (void)co_await std::move(refreshing);
    });
}

Expected<void> RemoteAuth::restore() {
    if (sessionFile_.isEmpty()) return {};
    QFile file(sessionFile_);
    if (!file.exists()) return {};
    // A file that cannot be opened, or is over 64 KiB, is reported but left in place, unlike the
    // damaged one below, which is removed.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024) return Error{u"unavailable"_s, u"Cannot read the sign-in session"_s};
    auto parsed = parseJson(QByteArrayView(file.readAll()));
    file.close();
    // Text that does not parse becomes an empty Value, so it fails the same check as a session
    // that lacks its fields.
    const Value session = parsed ? *parsed : Value();
    const QString* uid = session[u"uid"].asText();
    const QString* refreshToken = session[u"refreshToken"].asText();
    if (!uid || !refreshToken || uid->isEmpty() || refreshToken->isEmpty()) {
        QFile::remove(sessionFile_);  // holds nothing but the sign-in; the user signs in again
        return Error{u"FormatException"_s, u"The sign-in session was damaged and has been dropped"_s};
    }
    AuthUser user;
    user.uid = *uid;
    if (const QString* email = session[u"email"].asText()) user.email = *email;
    user.providerId = session[u"provider"].asText() ? *session[u"provider"].asText() : u"custom"_s;
    user_ = user;
    refreshToken_ = *refreshToken;
    // With expiry 0 and no identity token yet, tokenIsFresh is false, so the first request for a
    // token goes to the server.
    expiresAt_ = 0;
    refreshTimer_.start();
    if (connection_) {
        // The user is made known before any token has arrived; PendingWrites, for one, reads it
        // from the connection to find this user's kept writes.
        connection_->setSignedInUser(user.uid);
        // The identity token is renewed now; the requests made meanwhile wait for it.
        connection_->holdSignedRequests();
        // Started but not awaited: restore reports success before the server has answered. If the
        // server then refuses the refresh token, idToken ends the sign-in through endHere.
        QCoro::connect(idToken(true), this, [](const Expected<QString>&) {});  // the timer tries again
    }
    return {};
}

void RemoteAuth::writeSession() const {
    if (sessionFile_.isEmpty()) return;
    // Without a user the file is removed, which is how endHere clears the stored session.
    if (!user_) {
        QFile::remove(sessionFile_);
        return;
    }
    // The identity token is left out, since the refresh token is enough to obtain a new one at the
    // next start.
    ValueMap session{{u"uid"_s, user_->uid}, {u"refreshToken"_s, refreshToken_}, {u"provider"_s, user_->providerId}};
    if (user_->email) session.insert(u"email"_s, *user_->email);
    QDir().mkpath(QFileInfo(sessionFile_).absolutePath());
    if (auto saved = saveFile(sessionFile_, toJson(Value(session)), FileAccess::OwnerOnly); !saved)
        qWarning("The sign-in session is not kept: %s", qPrintable(saved.error().message));
}

bool RemoteAuth::tokenIsFresh() const {
    // expiresAt_ is in seconds and the clock in milliseconds, hence the division. The margin makes
    // a token count as stale before it really expires, so it is renewed while still accepted.
    return !idToken_.isEmpty() && expiresAt_ - kRefreshMarginSeconds > clock_.nowMillis() / 1000;
}

Expected<AuthUser> RemoteAuth::adopt(const QCborValue& answer) {
    const QCborMap session = answer.toMap();
    const QString uid = session.value(u"uid"_s).toString();
    const QString idToken = session.value(u"idToken"_s).toString();
    const QString refreshToken = session.value(u"refreshToken"_s).toString();
    // Checked before any member changes, so an incomplete answer leaves the present session
    // untouched.
    if (uid.isEmpty() || idToken.isEmpty() || refreshToken.isEmpty())
        return Error{u"internal"_s, u"The server's sign-in answer is incomplete"_s};
    AuthUser user;
    user.uid = uid;
    if (session.value(u"email"_s).isString()) user.email = session.value(u"email"_s).toString();
    user.emailVerified = session.value(u"emailVerified"_s).toBool(false);
    user.providerId = session.value(u"provider"_s).toString();
    // Both comparisons must come before the members are overwritten. A plain renewal for the same
    // user gives signedInNow false and changed true: notify(false) runs, and sessionChanged stays
    // silent.
    const bool signedInNow = !user_ || user_->uid != user.uid;
    const bool changed = user_ != user || idToken_ != idToken;
    user_ = user;
    idToken_ = idToken;
    refreshToken_ = refreshToken;
    expiresAt_ = session.value(u"expiresAt"_s).toInteger();
    if (connection_) {
        // The connection gets the new token and user before the signals below, so a request made
        // by a listener already goes out under the new identity.
        connection_->setIdToken(idToken_);
        connection_->setSignedInUser(user.uid);
    }
    // Written on each renewal too, because the answer carries a refresh token that replaces the
    // one on disk.
    writeSession();
    refreshTimer_.start();
    if (signedInNow) Q_EMIT sessionChanged();
    if (changed) notify(signedInNow);
    return user;
}

void RemoteAuth::endHere() {
    // Remembered before the reset, so that ending a session twice signals only once.
    const bool wasSignedIn = user_.has_value();
    user_.reset();
    idToken_.clear();
    refreshToken_.clear();
    expiresAt_ = 0;
    refreshTimer_.stop();
    if (connection_) {
        connection_->setIdToken({});
        connection_->setSignedInUser({});
    }
    // Comes after user_ is reset, which makes writeSession delete the file instead of writing it.
    writeSession();
    if (!wasSignedIn) return;
    Q_EMIT sessionChanged();
    notify(true);
}

// The shared path of every sign-in; the callers differ only in the map they pass, whose "kind"
// tells the server how to check it. A failed call changes nothing here, so someone already signed
// in stays so.
QCoro::Task<Expected<AuthUser>> RemoteAuth::signIn(QCborMap args) {
    if (!connection_) co_return closed();
    const QPointer<RemoteAuth> self(this);
    auto calling = connection_->call(u"signIn"_s, std::move(args), false);
    auto answer = co_await std::move(calling);
    if (!answer) co_return answer.error();
    if (!self) co_return closed();
    co_return adopt(*answer);
}

QCoro::Task<Expected<AuthUser>> RemoteAuth::createUserWithEmailAndPassword(QString email, QString password) {
    return signIn(QCborMap{{u"kind"_s, u"create"_s}, {u"email"_s, email}, {u"password"_s, password}});
}

QCoro::Task<Expected<AuthUser>> RemoteAuth::signInWithEmailAndPassword(QString email, QString password) {
    return signIn(QCborMap{{u"kind"_s, u"password"_s}, {u"email"_s, email}, {u"password"_s, password}});
}

QCoro::Task<Expected<AuthUser>> RemoteAuth::signInWithCustomToken(QString token) {
    return signIn(QCborMap{{u"kind"_s, u"custom"_s}, {u"token"_s, token}});
}

// Returns the server's raw answer and does not touch the session. Sending a link or resetting a
// password therefore leaves the signed-in user as it is.
QCoro::Task<Expected<QCborValue>> RemoteAuth::action(QCborMap args) {
    if (!connection_) co_return closed();
    auto calling = connection_->call(u"authAction"_s, std::move(args), false);
    co_return co_await std::move(calling);
}

QCoro::Task<Expected<void>> RemoteAuth::sendSignInLinkToEmail(QString email, QString continueUrl) {
    auto sending =
        action(QCborMap{{u"do"_s, u"sendSignInLink"_s}, {u"email"_s, email}, {u"continueUrl"_s, continueUrl}});
    auto sent = co_await std::move(sending);
    if (!sent) co_return sent.error();
    co_return Expected<void>();
}

QCoro::Task<Expected<AuthUser>> RemoteAuth::signInWithEmailLink(QString email, QString link) {
    return signIn(QCborMap{{u"kind"_s, u"emailLink"_s}, {u"email"_s, email}, {u"link"_s, link}});
}

QCoro::Task<Expected<void>> RemoteAuth::sendPasswordResetEmail(QString email) {
    auto sending = action(QCborMap{{u"do"_s, u"sendPasswordReset"_s}, {u"email"_s, email}});
    auto sent = co_await std::move(sending);
    if (!sent) co_return sent.error();
    co_return Expected<void>();
}

QCoro::Task<Expected<QString>> RemoteAuth::verifyPasswordResetCode(QString code) {
    auto checking = checkActionCode(std::move(code));
    auto info = co_await std::move(checking);
    if (!info) co_return info.error();
    // A code can be valid for another purpose, so its operation is compared as well. An answer
    // without an operation reads as empty text and is refused here too.
    if (info->operation != u"PASSWORD_RESET")
        co_return Error{u"invalid-action-code"_s, u"The action code is not a password reset code."_s};
    co_return info->email;
}

QCoro::Task<Expected<void>> RemoteAuth::confirmPasswordReset(QString code, QString newPassword) {
    auto confirming =
        action(QCborMap{{u"do"_s, u"confirmPasswordReset"_s}, {u"code"_s, code}, {u"password"_s, newPassword}});
    auto confirmed = co_await std::move(confirming);
    if (!confirmed) co_return confirmed.error();
    co_return Expected<void>();
}

QCoro::Task<Expected<ActionCodeInfo>> RemoteAuth::checkActionCode(QString code) {
    auto checking = action(QCborMap{{u"do"_s, u"checkActionCode"_s}, {u"code"_s, code}});
    auto answer = co_await std::move(checking);
    if (!answer) co_return answer.error();
    const QCborMap info = answer->toMap();
    // Missing fields become empty strings rather than an error, because QCborValue gives an empty
    // string for a value that is not text.
    co_return ActionCodeInfo{info.value(u"operation"_s).toString(), info.value(u"email"_s).toString()};
}

QCoro::Task<Expected<void>> RemoteAuth::refreshIfDue() {
    // Nobody signed in counts as success, since nothing is due; the timer and the resume callback
    // can call this at any moment.
    if (!user_ || !connection_ || tokenIsFresh()) co_return Expected<void>();
    auto refreshed = idToken(true);
    auto token = co_await std::move(refreshed);
    if (!token) co_return token.error();
    co_return Expected<void>();
}

QCoro::Task<Expected<QString>> RemoteAuth::idToken(bool forceRefresh) {
    if (!user_) co_return noUser();
    // The quick way out: a fresh token is returned without a request. Forcing skips it even if the
    // token has long to run.
    if (!forceRefresh && tokenIsFresh()) co_return idToken_;
    if (!connection_) co_return closed();
    const QPointer<RemoteAuth> self(this);
    auto calling = connection_->call(u"refresh"_s, QCborMap{{u"rt"_s, refreshToken_}, {u"provider"_s, user_->providerId}}, false);
    auto answer = co_await std::move(calling);
    // Must precede both branches below, as endHere and adopt each change members.
    if (!self) co_return closed();
    if (!answer) {
        // A refresh token the server no longer takes (revoked, account gone) ends the
        // sign-in here too; a lost connection does not.
        if (answer.error().code != u"unavailable" && answer.error().code != u"deadline-exceeded" &&
            answer.error().code != u"resource-exhausted")
            endHere();
        co_return answer.error();
    }
    auto user = adopt(*answer);
    if (!user) co_return user.error();
    // adopt has just stored the new token, so the member is returned rather than read out of the
    // answer again.
    co_return idToken_;
}

QCoro::Task<Expected<IdTokenResult>> RemoteAuth::idTokenResult(bool forceRefresh) {
    auto fetching = idToken(forceRefresh);
    auto token = co_await std::move(fetching);
    if (!token) co_return token.error();
    IdTokenResult result;
    result.token = *token;
    // The claims are taken from the token text itself and need no further request.
    result.claims = claimsOf(*token);
    result.uid = result.claims[u"sub"].asText() ? *result.claims[u"sub"].asText() : QString();
    // Claims hold seconds since 1970 in UTC: 86400 gives 2 January 1970. A claim that is missing
    // or not an integer reads as 0, the start of 1970.
    const auto at = [&](const char16_t* key) {
        return QDateTime::fromSecsSinceEpoch(result.claims[QStringView(key)].asInteger().value_or(0), QTimeZone::utc());
    };
    result.issuedAt = at(u"iat");
    result.expirationTime = at(u"exp");
    // A token without its own sign-in time takes the time it was issued, not the zero that the
    // helper would give.
    result.authTime = result.claims.contains(u"auth_time") ? at(u"auth_time") : result.issuedAt;
    if (const QString* provider = result.claims[u"firebase"][u"sign_in_provider"].asText()) result.signInProvider = *provider;
    co_return result;
}

QCoro::Task<Expected<void>> RemoteAuth::signOut() {
    if (!user_) co_return Expected<void>();
    // Copied first, because endHere clears the member and the server still has to be told which
    // token to end.
    const QString refreshToken = refreshToken_;
    endHere();  // signed out here whatever the server says
    if (!connection_) co_return Expected<void>();
    auto calling = connection_->call(u"signOut"_s, QCborMap{{u"rt"_s, refreshToken}}, false);
    auto answer = co_await std::move(calling);
    // An error here means only that the server's part failed; on this computer the session has
    // already ended.
    if (!answer) co_return answer.error();
    co_return Expected<void>();
}

}  // namespace platform::remote
