#pragma once

#include "platform/core/expected.h"

#include <QSslCertificate>
#include <QSslKey>
#include <QString>

namespace server {

// The certificate the back-end server answers with, and its key.
struct ServerCertificate {
    QSslCertificate certificate;
    QSslKey key;

    // The SHA-256 digest of the certificate (DER), in lower-case hex: what a joining
    // computer pins, so no other certificate is taken for this server's.
    QString fingerprint() const;

    // The certificate and key named by the settings (PEM files).
    static platform::Expected<ServerCertificate> load(const QString& certificateFile, const QString& keyFile);
    // The ones kept in `folder` ("server.crt", "server.key"), made at the first start: a
    // self-signed certificate over a new P-256 key, valid for ten years, naming
    // `hostNames` (names and addresses the server is reached at). Both files are readable
    // by their owner only.
    static platform::Expected<ServerCertificate> loadOrCreate(const QString& folder, const QStringList& hostNames);
};

// The digest of `certificate` as fingerprint() gives it.
QString certificateFingerprint(const QSslCertificate& certificate);

}  // namespace server
