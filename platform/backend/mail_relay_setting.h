#pragma once

#include "platform/core/expected.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

// The SMTP relay that carries the service's mails off this computer, from the
// installation's settings:
//   "mailRelay": {"host": "smtp.example.org", "port": 587, "security": "starttls",
//                 "user": "family@example.org", "passwordFile": "/etc/kestrova/relay-password",
//                 "from": "family@example.org"}
// "security" is "starttls" (the default: the relay must offer STARTTLS, else nothing is
// sent), "tls" (TLS from the first byte, port 465) or "none" (only to a relay on this
// computer when a password is sent). "port" defaults to the one of the security,
// "from" to "user" when that is an address. The password is kept in its own file,
// readable by its owner only, and read when a mail goes out.
struct MailRelay {
    enum class Security { StartTls, Tls, None };

    QString host;
    quint16 port = 587;
    Security security = Security::StartTls;
    QString user;          // empty: the relay takes mail without a log-in
    QString passwordFile;  // absolute; set exactly when `user` is
    QString from;          // the sender's address
};

// The setting "mailRelay" of the installation's settings file (the first
// "environment.json" of `settingsFolders`); absent when there is no file, no setting or
// it is null. A setting that is not well formed, or a password file that is missing,
// empty or readable by others than its owner, is an error that says what to mend.
Expected<std::optional<MailRelay>> mailRelaySetting(const QStringList& settingsFolders);

// Whether `address` is a bare e-mail address (local@domain) with nothing that could
// change an SMTP command or a header it is written into.
bool isPlainMailAddress(const QString& address);

// The relay's password: the first line of `path`, which must be a file readable by its
// owner only.
Expected<QByteArray> readMailRelayPassword(const QString& path);

}  // namespace platform
