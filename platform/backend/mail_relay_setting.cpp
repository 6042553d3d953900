/*
 * Turns the "mailRelay" object of the settings file into a checked MailRelay, or an error that
 * says what is wrong. The fields are checked in an order that matters: the security sets the
 * default port before an explicit port replaces it, and the user is known before the sender's
 * address falls back to it. The password file is read here only to prove it usable; the result
 * carries its path, not its content.
 */
#include "platform/backend/mail_relay_setting.h"

#include "platform/backend/installation_settings.h"
#include "platform/value/value.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

// A password file holds one line; anything larger is not one.
constexpr qint64 kMaxMailRelayPasswordBytes = 4096;

bool isLoopbackRelay(const QString& host) {
    if (host.compare(u"localhost"_s, Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

}  // namespace

bool isPlainMailAddress(const QString& address) {
    // It goes into the SMTP envelope and a header as it is.
    static const QRegularExpression form(u"^[^\\s<>()\\[\\]\",;:@\\\\]+@[^\\s<>()\\[\\]\",;:@\\\\]+$"_s);
    // The domain needs no dot, so root@localhost passes.
    return address.size() <= 254 && form.match(address).hasMatch();
}

Expected<QByteArray> readMailRelayPassword(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return Error{u"not-found"_s, u"The mail relay's password file %1 does not exist"_s.arg(path)};
    constexpr auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // One permission bit for group or others is enough to refuse the file: mode 0640 fails, 0600
    // and 0400 pass.
    if (info.permissions() & others)
        return Error{u"permission-denied"_s,
                     u"The mail relay's password file %1 may be read by others than its owner: "
                     u"make it readable by its owner only (chmod 600 %1)"_s.arg(path)};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Error{u"unavailable"_s, u"Cannot read the mail relay's password file %1"_s.arg(path)};
    if (file.size() > kMaxMailRelayPasswordBytes)
        return Error{u"FormatException"_s, u"The mail relay's password file %1 is not one line"_s.arg(path)};
    QByteArray password = file.readAll();
    // Keeps the first line without its line ending: "secret\r\nnote" is cut to "secret\r" and then
    // to "secret". Spaces stay, as they may belong to the password. A file whose first line is
    // blank counts as empty, whatever follows.
    if (const qsizetype end = password.indexOf('\n'); end >= 0) password.truncate(end);
    if (password.endsWith('\r')) password.chop(1);
    if (password.isEmpty())
        return Error{u"FormatException"_s, u"The mail relay's password file %1 is empty"_s.arg(path)};
    return password;
}

Expected<std::optional<MailRelay>> mailRelaySetting(const QStringList& settingsFolders) {
    auto settings = readInstallationSettings(settingsFolders);
    if (!settings) return settings.error();
    if (!*settings) return std::optional<MailRelay>();
    const QString& fileName = (*settings)->file;
    const Value* setting = (*settings)->values.find(u"mailRelay"_s);
    if (!setting || setting->isNull()) return std::optional<MailRelay>();
    auto wrong = [&](const QString& what) {
        return Error{u"FormatException"_s, u"The setting \"mailRelay\" in %1: %2"_s.arg(fileName, what)};
    };
    const ValueMap* fields = setting->asMap();
    if (!fields) return wrong(u"it must be an object with \"host\" and the relay's other details"_s);
    // An unknown key is an error, so a misspelt "security" cannot quietly leave the default in
    // force.
    for (const auto& [key, value] : *fields) {
        (void)value;
        static const QStringList known{u"host"_s, u"port"_s, u"security"_s, u"user"_s, u"passwordFile"_s, u"from"_s};
        if (!known.contains(key)) return wrong(u"\"%1\" is not one of its fields (%2)"_s.arg(key, known.join(u", "_s)));
    }
    // Three outcomes: an empty string when the field is missing or null, the trimmed text when it
    // is text, and nullopt for another type. Callers test nullopt first, then decide what empty
    // means for their field.
    auto text = [&](const char16_t* key) -> std::optional<QString> {
        const Value* value = fields->find(key);
        if (!value || value->isNull()) return QString();
        if (const QString* found = value->asText()) return found->trimmed();
        return std::nullopt;
    };
    MailRelay relay;
    const auto host = text(u"host");
    // The bare host only: "smtp.example.org:587" is refused for its colon, as the port has its own
    // field.
    if (!host || host->isEmpty() || host->contains(QRegularExpression(u"[\\s/@:\\[\\]]"_s)))
        return wrong(u"\"host\" must name the relay (a host name or an address)"_s);
    relay.host = *host;

    const auto security = text(u"security");
    if (!security) return wrong(u"\"security\" must be \"starttls\", \"tls\" or \"none\""_s);
    // Each security sets its usual port here, and the "port" field below may replace it: "tls"
    // alone gives 465, "tls" with port 2465 gives 2465.
    if (security->isEmpty() || *security == u"starttls") {
        relay.security = MailRelay::Security::StartTls;
        relay.port = 587;
    } else if (*security == u"tls") {
        relay.security = MailRelay::Security::Tls;
        relay.port = 465;
    } else if (*security == u"none") {
        relay.security = MailRelay::Security::None;
        relay.port = 25;
    } else {
        return wrong(u"\"security\" must be \"starttls\", \"tls\" or \"none\""_s);
    }
    if (const Value* port = fields->find(u"port"); port && !port->isNull()) {
        const auto number = port->asInteger();
        if (!number || *number < 1 || *number > 65535)
            return wrong(u"\"port\" must be a whole number from 1 to 65535"_s);
        relay.port = quint16(*number);
    }

    const auto user = text(u"user");
    const auto passwordFile = text(u"passwordFile");
    if (!user || user->contains(QRegularExpression(u"[\\r\\n]"_s))) return wrong(u"\"user\" must be text"_s);
    if (!passwordFile) return wrong(u"\"passwordFile\" must be the path of a file"_s);
    relay.user = *user;
    // Both are empty or both are filled; one without the other is refused, which keeps the rule
    // that passwordFile is set exactly when user is.
    if (user->isEmpty() != passwordFile->isEmpty())
        return wrong(u"\"user\" and \"passwordFile\" go together: give both or neither"_s);
    if (!passwordFile->isEmpty()) {
        // A relative path is read from the settings file's folder.
        relay.passwordFile = QFileInfo(QFileInfo(fileName).dir(), *passwordFile).absoluteFilePath();
        if (auto password = readMailRelayPassword(relay.passwordFile); !password) return password.error();
        // Stands inside the password branch, so a relay without a log-in may use "none" on another
        // computer too.
        if (relay.security == MailRelay::Security::None && !isLoopbackRelay(relay.host))
            return wrong(
                u"a password is sent to a relay on another computer only over TLS: "
                u"set \"security\" to \"starttls\" or \"tls\""_s);
    }

    const auto from = text(u"from");
    if (!from) return wrong(u"\"from\" must be an e-mail address"_s);
    // A user such as "family" is no address, so "from" must then be given, as it must when there
    // is no user at all. The two messages tell a missing sender from a malformed one.
    relay.from = from->isEmpty() ? relay.user : *from;
    if (!isPlainMailAddress(relay.from))
        return wrong(from->isEmpty() ? u"\"from\" must give the sender's e-mail address"_s
                                     : u"\"from\" must be an e-mail address"_s);
    return std::optional(relay);
}

}  // namespace platform
