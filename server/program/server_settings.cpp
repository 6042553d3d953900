/*
 * Turns the command line and the data folder's settings into one checked ServerSettings, or into
 * the first error met. The arguments are gathered first as raw text, then the data folder is
 * settled, since the settings to read lie in it. After that each value is taken from the command
 * line or else from those settings, and parsed and checked. The order matters where one value
 * leans on another: the pages port on the server's port, the public host on the listening address,
 * the database settings on the chosen engine. The caller therefore gets a combination that has
 * already been checked as a whole.
 */
#include "server/program/server_settings.h"

#include "platform/backend/installation_settings.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace server {

namespace {

platform::Error settingsError(const QString& message) { return {u"invalid-argument"_s, message}; }

// 0 asks for a free port, which the server names as it starts listening.
platform::Expected<quint16> portOf(const QString& text, const QString& name) {
    bool ok = false;
    const uint port = text.toUInt(&ok);
    // The range is checked before narrowing: "70000" parses as a uint, and quint16 would quietly
    // turn it into 4464.
    if (!ok || port > 65535) return settingsError(u"%1 must be a port from 0 (any free one) to 65535"_s.arg(name));
    return quint16(port);
}

// A host name or an IP address another computer can be sent to: never every address.
platform::Expected<QString> publicHostOf(const QString& text) {
    const QString trimmed = text.trimmed();
    const QHostAddress literal(trimmed);
    // IP literals are settled first, because an IPv6 address with its colons could never match the
    // host name pattern below.
    if (!literal.isNull()) {
        if (literal == QHostAddress(QHostAddress::AnyIPv4) || literal == QHostAddress(QHostAddress::AnyIPv6))
            return settingsError(
                u"The public address must be one the family's computers can reach, not every address"_s);
        return literal.toString();
    }
    QUrl probe;
    probe.setScheme(u"wss"_s);
    probe.setHost(trimmed, QUrl::StrictMode);
    // Each label is a letter or digit followed by at most 62 letters, digits or hyphens, so 63
    // characters at the most; one closing dot is allowed. A name with a port or a path, such as
    // "host:47620", does not match.
    static const QRegularExpression hostName(
        u"^[A-Za-z0-9]([A-Za-z0-9-]{0,62})(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,62}))*\\.?$"_s);
    if (trimmed.isEmpty() || trimmed.size() > 253 || !probe.isValid() || !hostName.match(trimmed).hasMatch())
        return settingsError(u"The public address must be a host name or an IP address"_s);
    // Taken from the URL rather than from the text, so the name comes back as QUrl writes it, in
    // lower case.
    return probe.host();
}

}  // namespace

// Only the host is exchanged, in a copy of the URL; the port stays the one really listened on,
// which matters when port 0 let the system choose it.
QUrl ServerSettings::announcedUrl(QUrl listening) const {
    if (!publicHost.isEmpty()) listening.setHost(publicHost);
    return listening;
}

platform::Expected<ServerSettings> ServerSettings::fromArguments(const QStringList& arguments) {
    ServerSettings settings;
    // Optional, so that an option left out differs from one given an empty value: the empty value
    // still overrides the settings file.
    std::optional<QString> address, port, publicAddress, certificate, key, httpPort, pagesPort, engine,
        connectionFile, copyFrom;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& option = arguments[i];
        if (option == u"--print-fingerprint") {
            settings.printFingerprint = true;
            continue;
        }
        // A new option with a value needs both an entry here and a branch below; with the entry
        // alone, its value would land in httpPort, the final else.
        const bool takesValue = option == u"--data" || option == u"--address" || option == u"--port" ||
                                option == u"--public-address" || option == u"--certificate" || option == u"--key" ||
                                option == u"--http-port" || option == u"--pages-port" ||
                                option == u"--document-engine" || option == u"--postgres-connection-file" ||
                                option == u"--copy-into-postgres";
        if (!takesValue)
            return settingsError(u"Unknown option; the options are --data DIR, --address ADDRESS, --port N, "
                                 u"--public-address HOST, --certificate FILE, --key FILE, --http-port N, "
                                 u"--pages-port N, --document-engine embedded|postgresql, "
                                 u"--postgres-connection-file FILE, --copy-into-postgres DIR, "
                                 u"--print-fingerprint"_s);
        if (i + 1 >= arguments.size()) return settingsError(option + u" needs a value"_s);
        // The next argument is taken whatever it looks like: "--port --key" makes "--key" the
        // port's text, which portOf then refuses. An option given twice keeps its last value.
        const QString value = arguments[++i];
        if (option == u"--data") settings.dataFolder = value;
        else if (option == u"--address") address = value;
        else if (option == u"--port") port = value;
        else if (option == u"--public-address") publicAddress = value;
        else if (option == u"--certificate") certificate = value;
        else if (option == u"--key") key = value;
        else if (option == u"--pages-port") pagesPort = value;
        else if (option == u"--document-engine") engine = value;
        else if (option == u"--postgres-connection-file") connectionFile = value;
        else if (option == u"--copy-into-postgres") copyFrom = value;
        else httpPort = value;
    }
    if (settings.dataFolder.isEmpty())
        settings.dataFolder =
            QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(u"kestrova-server"_s);
    auto file = platform::readInstallationSettings({settings.dataFolder});
    if (!file) return file.error();
    // The command line wins, then the file. Numbers become text, so 8080 and "8080" in the file go
    // through the same parsing; a value of another kind counts as absent.
    auto setting = [&](const std::optional<QString>& given, const char16_t* key) -> std::optional<QString> {
        if (given) return given;
        if (!*file) return std::nullopt;
        const platform::Value& value = (*file)->values[QStringView(key)];
        if (const QString* text = value.asText()) return *text;
        if (const auto number = value.asInteger()) return QString::number(*number);
        return std::nullopt;
    };
    // QHostAddress parses and looks nothing up, so a name such as "localhost" is refused here.
    if (const auto text = setting(address, u"serverAddress")) {
        settings.address = QHostAddress(*text);
        if (settings.address.isNull()) return settingsError(u"The server address must be an IP address"_s);
    }
    if (const auto text = setting(port, u"serverPort")) {
        auto parsed = portOf(*text, u"The server port"_s);
        if (!parsed) return parsed.error();
        settings.port = *parsed;
    }
    if (const auto text = setting(httpPort, u"httpPort")) {
        auto parsed = portOf(*text, u"The HTTP port"_s);
        if (!parsed) return parsed.error();
        settings.httpPort = *parsed;
    }
    if (const auto text = setting(pagesPort, u"serverPagesPort")) {
        auto parsed = portOf(*text, u"The pages port"_s);
        if (!parsed) return parsed.error();
        settings.pagesPort = *parsed;
    } else {
        // Needs settings.port in its final state: 47620 gives 47621, while 0 and 65535 both give
        // 0, a free port, as 65535 has no port after it.
        settings.pagesPort = settings.port == 0 ? 0 : quint16(settings.port == 65535 ? 0 : settings.port + 1);
    }
    if (const auto text = setting(publicAddress, u"serverPublicAddress")) {
        auto host = publicHostOf(*text);
        if (!host) return host.error();
        settings.publicHost = *host;
    }
    const bool everyAddress = settings.address == QHostAddress(QHostAddress::AnyIPv4) ||
                              settings.address == QHostAddress(QHostAddress::AnyIPv6) ||
                              settings.address == QHostAddress(QHostAddress::Any);
    if (everyAddress && settings.publicHost.isEmpty())
        return settingsError(u"A server listening on every address needs --public-address (serverPublicAddress): "
                             u"the name or address the family's computers reach it by"_s);
    // Lenient, unlike the download limit below: a value that is no integer or not positive leaves
    // the default standing.
    if (*file)
        if (const auto bytes = (*file)->values[u"maxUploadBytes"].asInteger(); bytes && *bytes > 0)
            settings.maxUploadBytes = *bytes;
    // Once the key is present its value must hold, as text or as an integer: 31457280 (30 MB)
    // passes, while 31457281, 0 or a value of another kind ends the start.
    if (const platform::Value* given = *file ? (*file)->values.find(u"maxDownloadBytes") : nullptr) {
        bool ok = false;
        const qint64 bytes = given->asText() ? given->asText()->toLongLong(&ok) : given->asInteger().value_or(0);
        ok = ok || given->asInteger().has_value();
        if (!ok || bytes <= 0 || bytes > kMostDownloadBytes)
            return settingsError(u"maxDownloadBytes must be a number of bytes from 1 to %1"_s.arg(kMostDownloadBytes));
        settings.maxDownloadBytes = bytes;
    }
    settings.certificateFile = setting(certificate, u"serverCertificate").value_or(QString());
    settings.keyFile = setting(key, u"serverKey").value_or(QString());
    // True when just one of the two is empty. The server picks its certificate by certificateFile
    // alone, so a lone key would otherwise be passed over.
    if (settings.certificateFile.isEmpty() != settings.keyFile.isEmpty())
        return settingsError(u"A certificate and its key are named together"_s);
    if (const auto text = setting(engine, u"documentEngine")) {
        if (*text == u"postgresql")
            settings.documentEngine = DocumentEngine::Postgres;
        else if (*text != u"embedded")
            return settingsError(u"The document engine is \"embedded\" or \"postgresql\""_s);
    }
    // absoluteFilePath leaves an absolute path as it is and takes a relative one from the data
    // folder; empty text counts as not given.
    if (const auto text = setting(connectionFile, u"postgresConnectionFile"); text && !text->isEmpty())
        settings.postgresConnectionFile = QDir(settings.dataFolder).absoluteFilePath(*text);
    if (settings.documentEngine == DocumentEngine::Postgres && settings.postgresConnectionFile.isEmpty())
        return settingsError(u"The postgresql engine needs --postgres-connection-file (postgresConnectionFile): "
                             u"a file readable by its owner only that holds the connection string"_s);
    // Both settings come from the file only, having no option, and are not even checked under the
    // embedded engine. An empty folder is not an absolute path, so leaving it out is refused too.
    if (settings.documentEngine == DocumentEngine::Postgres) {
        if (const auto text = setting(std::nullopt, u"storageBlobs")) {
            if (*text == u"folder") settings.blobs = Blobs::Folder;
            else if (*text != u"database") return settingsError(u"storageBlobs is \"database\" or \"folder\""_s);
        }
        settings.blobsFolder = setting(std::nullopt, u"storageBlobsFolder").value_or(QString());
        if (settings.blobs == Blobs::Folder && !QDir::isAbsolutePath(settings.blobsFolder))
            return settingsError(u"Stored files in a folder need storageBlobsFolder: the absolute path of the folder "
                                 u"every server process shares"_s);
    }
    // The copy runs only on the program's PostgreSQL path; without this check the option would be
    // ignored and the server would start as usual.
    if (copyFrom) {
        if (settings.documentEngine != DocumentEngine::Postgres)
            return settingsError(u"--copy-into-postgres copies into the postgresql engine: choose it with "
                                 u"--document-engine postgresql (documentEngine) and name the connection file"_s);
        settings.copyFrom = *copyFrom;
    }
    return settings;
}

}  // namespace server
