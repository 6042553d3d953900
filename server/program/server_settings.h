#pragma once

#include "platform/core/expected.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace server {

// How the back-end server is started: its data folder, where it listens and with which
// certificate. The data folder's "environment.json" gives the settings
// ("serverAddress", "serverPort", "serverPublicAddress", "serverCertificate", "serverKey",
// "httpPort", "serverPagesPort", "maxUploadBytes", "maxDownloadBytes", "documentEngine",
// "postgresConnectionFile"); the command line overrides them.
struct ServerSettings {
    QString dataFolder;
    // Loopback unless the settings name another address (a LAN address by choice).
    QHostAddress address = QHostAddress::LocalHost;
    quint16 port = kDefaultPort;  // 0: a free one
    // The host name or address the family's other computers reach this server by, which
    // pairings announce; needed when it listens on every address (0.0.0.0 or ::), which
    // no other computer can be sent to. Empty: the listening address.
    QString publicHost;
    // Both or neither: PEM files of a certificate and key to answer with; without them
    // one is made in the data folder at the first start.
    QString certificateFile;
    QString keyFile;
    // The functions' HTTP host (loopback); a free port when 0.
    quint16 httpPort = 0;
    // Where the pages a mail links to are served over TLS on the listening address
    // (PublicPagesServer): the port after the server's unless set; a free one when 0.
    quint16 pagesPort = kDefaultPort + 1;
    // The largest file a client may upload ("maxUploadBytes", as the program reads it):
    // 100 MB when absent or not a positive number.
    qint64 maxUploadBytes = kDefaultMaxUploadBytes;
    // The largest file one answer carries to a computer ("maxDownloadBytes"); a larger
    // one is refused (413 at the computer's own download address). At most
    // kMostDownloadBytes, since a computer takes in no larger answer.
    qint64 maxDownloadBytes = kDefaultMaxDownloadBytes;
    bool printFingerprint = false;
    // Where the documents live: the data folder's embedded file (the default), or a
    // PostgreSQL database that several server processes may share ("documentEngine":
    // "embedded" or "postgresql").
    enum class DocumentEngine { Embedded, Postgres };
    DocumentEngine documentEngine = DocumentEngine::Embedded;
    // For PostgreSQL: the file holding the connection string, readable by its owner only
    // (a relative path is taken from the data folder).
    QString postgresConnectionFile;

    // Over PostgreSQL the accounts and the stored files' index live in the same database.
    // Over PostgreSQL, where the stored files' bytes go ("storageBlobs"): "database"
    // (the default), or "folder", the folder "storageBlobsFolder" that every server
    // process mounts.
    enum class Blobs { Database, Folder };
    Blobs blobs = Blobs::Database;
    QString blobsFolder;
    // --copy-into-postgres DIR: copy that embedded data folder into the database, check
    // the counts and end.
    QString copyFrom;

    static constexpr quint16 kDefaultPort = 47620;
    static constexpr qint64 kDefaultMaxUploadBytes = 100LL * 1024 * 1024;
    static constexpr qint64 kDefaultMaxDownloadBytes = 24LL * 1024 * 1024;
    static constexpr qint64 kMostDownloadBytes = 30LL * 1024 * 1024;

    // From the command line (the program's own arguments, without its name), then the
    // data folder's settings for what the command line left out. A clear error for an
    // unknown option, a missing value or a value out of range.
    static platform::Expected<ServerSettings> fromArguments(const QStringList& arguments);

    // Where pairings say the server is: `listening` with the public host, when one is set.
    QUrl announcedUrl(QUrl listening) const;
};

}  // namespace server
