/*
 * Keeps one signed-in user on top of an AuthStore and mirrors that sign-in in a session file, so
 * that the next start can resume it. The password, custom token and e-mail link sign-ins get a
 * user record from the store and hand it to startSession, which obtains a refresh token, replaces
 * current_, writes the file and tells the listeners. Identity tokens come from currentToken, which
 * reuses the held one or mints another after checking the refresh token. endSession takes back
 * both the stored token and the file, and leaves it to its callers to call notify. Signals of the
 * store act on the same state.
 */
#include "platform/auth/auth_client.h"

#include "platform/auth/auth_mails.h"
#include "platform/value/value_json.h"

#include <QFile>
#include <QPointer>
#include "platform/core/file_saving.h"
#include <QTimer>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

// A token is renewed this long before it expires, so callers never hold a dead one.
constexpr qint64 kRefreshMarginSeconds = 5 * 60;

Error noUser() { return Error{u"no-current-user"_s, u"Nobody is signed in"_s}; }

}  // namespace

// Only the address of the store is kept, so the store must live as long as this client is in use.
// Nothing is read here; restore loads the session file.
AuthClient::AuthClient(AuthStore& store, QString sessionFile, QObject* parent)
    : QObject(parent), store_(&store), sessionFile_(std::move(sessionFile)) {
    connect(store_, &AuthStore::claimsChanged, this, [this](const QString& uid) {
        if (!current_ || current_->user.uid != uid) return;
        // The emptied token also keeps currentToken from announcing the next one as a renewal, so
        // listeners hear of the change once.
        current_->token.reset();  // the next token carries the new claims
        notify(false);
    });
    // A password reset ends the sign-ins made with the old password at once, here too.
    connect(store_, &AuthStore::sessionsEnded, this, [this](const QString& uid) {
        // A refresh token the store still accepts keeps the session; one it has deleted or
        // outdated ends it here.
        if (!current_ || current_->user.uid != uid || hasLiveSession()) return;
        // The session has ended on the server's side whatever the disk says.
        (void)endSession();
        notify(true);
    });
    connect(store_, &AuthStore::userDeleted, this, [this](const QString& uid) {
        if (!current_ || current_->user.uid != uid) return;
        // The account is gone: a session file left behind names nobody who can sign in.
        (void)endSession();
        notify(true);
    });
}

// store_ stays null, so methods that reach through it must be overridden. current_ is private, so
// a subclass overrides currentUser too: notify and the subscriptions ask it whom to report.
AuthClient::AuthClient(QObject* parent) : QObject(parent) {}

AuthClient::~AuthClient() = default;

AuthUser AuthClient::userOf(const AuthUserRecord& record, const QString& provider) {
    return AuthUser{record.uid, record.email, record.emailVerified, provider};
}

// Fills current_ without emitting or notifying. The store must be open first: a closed one refuses
// the refresh token, and the session file is then removed. No file, or a refused token, is a
// success with nobody signed in.
Expected<void> AuthClient::restore() {
    QFile file(sessionFile_);
    if (!file.exists()) return {};
    if (!file.open(QIODevice::ReadOnly)) return Error{u"unavailable"_s, u"Cannot read the sign-in session"_s};
    auto parsed = parseJson(QByteArrayView(file.readAll()));
    file.close();
    if (!parsed || !parsed->isMap()) {
        QFile::remove(sessionFile_);  // holds nothing but the sign-in; the user signs in again
        return Error{u"FormatException"_s, u"The sign-in session was damaged and has been dropped"_s};
    }
    const Value& session = *parsed;
    const QString refreshToken = session[u"refreshToken"].asText() ? *session[u"refreshToken"].asText() : QString();
    // The refresh token alone decides who is signed in; the uid written in the file is not read
    // back.
    auto uid = store_->uidOfRefreshToken(refreshToken);
    auto record = uid ? store_->userByUid(*uid) : std::nullopt;
    if (!record) {
        QFile::remove(sessionFile_);
        return {};
    }
    const QString provider = session[u"provider"].asText() ? *session[u"provider"].asText() : u"password"_s;
    Session restored;
    restored.user = userOf(*record, provider);
    restored.refreshToken = refreshToken;
    // The claims of the sign-in are the store's; the session file is only the client's.
    auto claims = store_->sessionClaimsOfRefreshToken(refreshToken);
    if (claims) restored.sessionClaims = std::move(*claims);
    // Keeping the time of the real sign-in lets tokens minted after a restart carry the same
    // auth_time.
    restored.authTime = session[u"authTime"].asInteger().value_or(0);
    current_ = std::move(restored);
    return {};
}

// Makes the file match current_: written while there is a session, removed otherwise. The claims
// and the identity token are left out, since restore asks the store for the former and
// currentToken mints the latter.
Expected<void> AuthClient::writeSession() const {
    if (!current_) {
        if (QFile::exists(sessionFile_) && !QFile::remove(sessionFile_))
            return Error{u"unavailable"_s, u"Cannot remove the sign-in session"_s};
        return {};
    }
    const Value session = ValueMap{{u"uid"_s, current_->user.uid},
                                   {u"refreshToken"_s, current_->refreshToken},
                                   {u"provider"_s, current_->user.providerId},
                                   {u"authTime"_s, current_->authTime}};
    // The refresh token in this file is enough to resume the sign-in without a password, hence the
    // owner-only access.
    if (!saveFile(sessionFile_, toJson(session), FileAccess::OwnerOnly))
        return Error{u"unavailable"_s, u"Cannot write the sign-in session"_s};
    return {};
}

Expected<AuthUser> AuthClient::startSession(const AuthUserRecord& record, const QString& provider,
                                            ValueMap sessionClaims) {
    // A disabled account or a failed issue returns before current_ is touched, so an earlier
    // sign-in goes on.
    if (record.disabled) return Error{u"user-disabled"_s, u"The user account has been disabled."_s};
    // The claims are stored with the token for restore, and must be passed here before they are
    // moved into the Session below.
    auto refreshToken = store_->issueRefreshToken(record.uid, sessionClaims);
    if (!refreshToken) return refreshToken.error();
    // Once the new session is written nobody holds the old token: a row left behind
    // signs nobody in.
    if (current_) (void)store_->dropRefreshToken(current_->refreshToken);
    current_ = Session{userOf(record, provider), *refreshToken, std::move(sessionClaims),
                       store_->now().toSecsSinceEpoch(), std::nullopt};
    if (auto written = writeSession(); !written) {
        current_.reset();
        Q_EMIT sessionChanged();
        return written.error();
    }
    // Slots connected directly run now, while notify only queues its calls, so they are done
    // before a listener hears of the sign-in.
    Q_EMIT sessionChanged();
    notify(true);
    return current_->user;
}

Expected<void> AuthClient::endSession() {
    if (!current_) return {};
    // Both steps are tried; the session ends in memory whatever the disk says.
    const Expected<void> dropped = store_->dropRefreshToken(current_->refreshToken);
    // An empty current_ is what makes writeSession remove the file, so the reset has to come
    // first.
    current_.reset();
    const Expected<void> removed = writeSession();
    Q_EMIT sessionChanged();
    // When both steps fail, the error of the file is the one returned.
    if (!removed) return removed;
    return dropped;
}

void AuthClient::notify(bool stateChanged) {
    // The user is copied now, so two quick changes reach a listener as two calls, each with the
    // value of its own moment.
    const std::optional<AuthUser> user = currentUser();
    auto post = [this, user](std::map<int, UserCallback>& listeners) {
        for (const auto& entry : listeners) {
            const int id = entry.first;
            // Only the id is queued. With this client as the timer's context, the call is dropped
            // once the client is destroyed, so the reference to the member map holds whenever it
            // runs.
            QTimer::singleShot(0, this, [&listeners, id, user] {
                auto it = listeners.find(id);
                if (it != listeners.end()) it->second(user);  // cancelled listeners hear nothing
            });
        }
    };
    if (stateChanged) post(stateListeners_);
    post(userListeners_);
}

// Both maps draw ids from one counter. The first call reads the user when it runs: subscribe while
// signed out and sign in at once, and that call already reports the user, followed by the one from
// notify.
Subscription AuthClient::subscribe(std::map<int, UserCallback>& listeners, UserCallback callback) {
    const int id = nextListener_++;
    listeners[id] = std::move(callback);
    QTimer::singleShot(0, this, [this, &listeners, id] {
        auto it = listeners.find(id);
        if (it != listeners.end()) it->second(currentUser());
    });
    // A Subscription can outlive the client; the pointer is null by then and the map is left
    // alone.
    QPointer<AuthClient> self(this);
    return Subscription([self, &listeners, id] {
        if (self) listeners.erase(id);
    });
}

Subscription AuthClient::onAuthStateChanged(UserCallback callback) {
    return subscribe(stateListeners_, std::move(callback));
}

Subscription AuthClient::onUserChanged(UserCallback callback) { return subscribe(userListeners_, std::move(callback)); }

// The client may be destroyed during the wait, so self is checked before members are used again.
// The account exists by then, whether or not a session follows.
QCoro::Task<Expected<AuthUser>> AuthClient::createUserWithEmailAndPassword(QString email, QString password) {
    QPointer<AuthClient> self(this);
    auto task = store_->createUser(std::move(email), std::move(password));
    auto record = co_await std::move(task);
    if (!record) co_return record.error();
    if (!self) co_return Error{u"unavailable"_s, u"The sign-in client has closed"_s};
    co_return startSession(*record, u"password"_s);
}

QCoro::Task<Expected<AuthUser>> AuthClient::signInWithEmailAndPassword(QString email, QString password) {
    QPointer<AuthClient> self(this);
    auto task = store_->verifyPassword(std::move(email), std::move(password));
    auto record = co_await std::move(task);
    if (!record) co_return record.error();
    if (!self) co_return Error{u"unavailable"_s, u"The sign-in client has closed"_s};
    co_return startSession(*record, u"password"_s);
}

QCoro::Task<Expected<AuthUser>> AuthClient::signInWithCustomToken(QString token) {
    // This spends the token. If a later step fails, signing in takes a new one.
    auto verified = store_->useCustomToken(token);
    if (!verified) co_return verified.error();
    auto record = store_->ensureUser(verified->first);
    if (!record) co_return record.error();
    co_return startSession(*record, u"custom"_s, verified->second);
}

Error AuthClient::providerUnreachable(const QString& provider) {
    if (provider == u"apple")
        return Error{u"network-request-failed"_s, u"Sign in with Apple cannot be reached from this computer"_s};
    return Error{u"network-request-failed"_s, u"Google sign-in cannot be reached from this computer"_s};
}

QCoro::Task<Expected<AuthUser>> AuthClient::signInWithGoogle(std::optional<QString>, std::optional<QString>) {
    co_return providerUnreachable(u"google"_s);
}

QCoro::Task<Expected<AuthUser>> AuthClient::signInWithApple() {
    co_return providerUnreachable(u"apple"_s);
}

QCoro::Task<Expected<void>> AuthClient::sendSignInLinkToEmail(QString email, QString continueUrl) {
    auto link = store_->generateSignInWithEmailLink(email, continueUrl);
    if (!link) co_return link.error();
    co_return store_->sendMail(signInLinkMail(email, *link));
}

MailMessage signInLinkMail(const QString& email, const QString& link) {
    // A single arg call fills the text, so percent escapes inside the link are not taken for
    // further placeholders.
    return MailMessage{email.trimmed(), u"Sign in to Kestrova"_s,
                       u"Open this link to sign in to Kestrova:\n\n%1\n\n"
                       u"If you did not ask to sign in, you can ignore this e-mail.\n"_s.arg(link)};
}

MailMessage passwordResetMail(const QString& email, const QString& link) {
    return MailMessage{email.trimmed(), u"Reset your password for Kestrova"_s,
                       u"Open this link to choose a new password:\n\n%1\n\n"
                       u"If you did not ask to reset your password, you can ignore this e-mail.\n"_s.arg(link)};
}

// Looks at the form of the link only; whether the code is good is settled in useSignInCode. Reset
// links carry the mode resetPassword and give false.
bool AuthClient::isSignInWithEmailLink(const QString& link) const {
    const QUrlQuery query{QUrl(link)};
    return query.queryItemValue(u"mode"_s) == u"signIn" && !query.queryItemValue(u"oobCode"_s).isEmpty();
}

QCoro::Task<Expected<AuthUser>> AuthClient::signInWithEmailLink(QString email, QString link) {
    const QString code = AuthStore::actionCodeOfLink(link);
    if (code.isEmpty()) co_return Error{u"invalid-action-code"_s, u"The link holds no sign-in code"_s};
    auto record = store_->useSignInCode(email, code);
    if (!record) co_return record.error();
    co_return startSession(*record, u"emailLink"_s);
}

QCoro::Task<Expected<void>> AuthClient::sendPasswordResetEmail(QString email) {
    auto link = store_->generatePasswordResetLink(email);
    if (!link) co_return link.error();
    co_return store_->sendMail(passwordResetMail(email, *link));
}

// Reading the code does not spend it, so it still works for confirmPasswordReset afterwards.
QCoro::Task<Expected<QString>> AuthClient::verifyPasswordResetCode(QString code) {
    auto info = store_->checkActionCode(code);
    if (!info) co_return info.error();
    if (info->operation != u"PASSWORD_RESET")
        co_return Error{u"invalid-action-code"_s, u"The action code is not a password reset code."_s};
    co_return info->email;
}

// Signs nobody in. On success the store emits sessionsEnded, and the handler in the constructor
// closes a session of that user here.
QCoro::Task<Expected<void>> AuthClient::confirmPasswordReset(QString code, QString newPassword) {
    auto task = store_->confirmPasswordReset(std::move(code), std::move(newPassword));
    co_return co_await std::move(task);
}

QCoro::Task<Expected<ActionCodeInfo>> AuthClient::checkActionCode(QString code) {
    co_return store_->checkActionCode(code);
}

QCoro::Task<Expected<void>> AuthClient::signOut() {
    if (!current_) co_return Expected<void>{};
    // A session file that stays would sign the user in again at the next start.
    const Expected<void> ended = endSession();
    notify(true);
    co_return ended;
}

// Asks the store on each call and changes nothing, whereas currentToken ends a session it finds
// dead.
bool AuthClient::hasLiveSession() const { return current_ && bool(store_->uidOfRefreshToken(current_->refreshToken)); }

Expected<IdTokenResult> AuthClient::currentToken(bool forceRefresh) {
    if (!current_) return noUser();
    const qint64 now = store_->now().toSecsSinceEpoch();
    // With the margin of 300 seconds, a token expiring at 1000 is reused up to 699 and replaced
    // from 700 on. The store is asked as well, because a revocation makes a token useless before
    // its time.
    if (!forceRefresh && current_->token &&
        current_->token->expirationTime.toSecsSinceEpoch() - kRefreshMarginSeconds > now &&
        store_->verifyIdToken(current_->token->token))
        return *current_->token;
    // A new token needs a sign-in that is still good: a deleted, disabled or revoked
    // account ends the session here.
    if (auto uid = store_->uidOfRefreshToken(current_->refreshToken); !uid) {
        // The token no longer signs anybody in, so a session file left behind restores nothing.
        (void)endSession();
        notify(true);
        return uid.error();
    }
    auto minted = store_->mintIdToken(current_->user.uid, current_->user.providerId, current_->sessionClaims,
                                     current_->authTime);
    if (!minted) return minted.error();
    // Must be read before the token is replaced. The first token after a sign-in or a change of
    // claims is no renewal: the listeners were told of that event already.
    const bool renewed = current_->token.has_value();
    current_->token = *minted;
    // Done before notify, whose copy of the user then carries the current address and verified
    // flag.
    if (auto record = store_->userByUid(current_->user.uid)) {
        current_->user.email = record->email;
        current_->user.emailVerified = record->emailVerified;
    }
    if (renewed) notify(false);
    return *minted;
}

QCoro::Task<Expected<QString>> AuthClient::idToken(bool forceRefresh) {
    auto token = currentToken(forceRefresh);
    if (!token) co_return token.error();
    co_return token->token;
}

QCoro::Task<Expected<IdTokenResult>> AuthClient::idTokenResult(bool forceRefresh) {
    co_return currentToken(forceRefresh);
}

}  // namespace platform
