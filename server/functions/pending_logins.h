#pragma once

#include "platform/core/expected.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace platform {
class AuthStore;
class Clock;
namespace firestore {
class Firestore;
}
}  // namespace platform

namespace server {

// A login a parent asked for on behalf of a family member, waiting until the member
// follows the link mailed to the address: a family's own word proves no address, so the
// login is made only then. One per user ("pending_logins/{userId}"), which a newer
// invitation replaces; only the back end reads or writes them. The document keeps the
// address, the password's Argon2id hash and the digest of the link's token, never the
// token or the password itself, and expires by its "ttl".
struct PendingLogins {
    static constexpr char16_t kCollection[] = u"pending_logins";
    static constexpr qint64 kLifetimeSeconds = 3 * 24 * 3600;
    static constexpr int kTokenBytes = 32;

    platform::AuthStore& auth;
    platform::firestore::Firestore& documents;  // with the server's powers
    const platform::Clock& clock;

    // Keeps the pending login of `userId`, a member of `accountId`, and answers the
    // link's token (random, hex). Refuses a password the sign-in would refuse.
    QCoro::Task<platform::Expected<QString>> make(QString userId, QString accountId, QString email,
                                                  QString password) const;

    // The page a mailed link opens: the pages host's shell at "/#/confirm_login?…",
    // built on the address that password-reset links lead to.
    QString link(const QString& userId, const QString& token) const;

    // Follows a link: the pending login is used up whatever comes next; then the user's
    // login is made with the address, confirmed (replacing the e-mail login the user had,
    // whose sessions end), and the user document gets the address with
    // "metadata.emailConfirmed" true. "invalid-action-code" for an unknown, used or
    // replaced token, "expired-action-code" for an expired one, "not-found" when the
    // member has left the family since, "email-already-in-use" when another login took
    // the address meanwhile.
    QCoro::Task<platform::Expected<void>> confirm(QString userId, QString token) const;
};

}  // namespace server
