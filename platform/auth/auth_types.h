#pragma once

#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace platform {

// One account.
struct AuthUserRecord {
    QString uid;
    std::optional<QString> email;  // lower case
    QString passwordHash;          // Argon2id (libsodium's string form); empty without a password
    bool emailVerified = false;
    bool disabled = false;
    ValueMap customClaims;
    qint64 createdAt = 0;         // seconds since the epoch
    qint64 tokensValidAfter = 0;  // tokens issued before this are refused
};

// A signed-in identity as the client sees it.
struct AuthUser {
    QString uid;
    std::optional<QString> email;
    bool emailVerified = false;
    QString providerId;  // "password", "custom", "emailLink"

    friend bool operator==(const AuthUser&, const AuthUser&) = default;
};

// A verified identity token: who it names and every claim it carries, the standard
// ones ("email", "user_id", "iat", "exp", …) and the custom ones the server set.
struct IdTokenResult {
    QString token;
    QString uid;
    ValueMap claims;
    QDateTime issuedAt;
    QDateTime expirationTime;
    QDateTime authTime;
    QString signInProvider;
};

// What an action code (password reset, e-mail sign-in link) is for.
struct ActionCodeInfo {
    QString operation;  // "PASSWORD_RESET" or "EMAIL_SIGNIN"
    QString email;
};

// An e-mail the back end would send. No mail server is reachable here, so whoever
// receives these keeps them (the server writes them to its outbox).
struct MailMessage {
    QString to;
    QString subject;
    QString body;
};
using Mailer = std::function<Expected<void>(const MailMessage&)>;

// The claim that marks the service's staff in identity tokens (a boolean).
inline constexpr char16_t kStaffClaim[] = u"staff";

}  // namespace platform
