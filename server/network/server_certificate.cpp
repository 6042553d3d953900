/*
 * Supplies a TLS certificate and its private key from two PEM files, making a self-signed pair
 * when neither file exists. loadOrCreate() either goes straight to load() or runs
 * makeSelfSigned(), saves both parts and then loads them, so a new pair passes the same checks as
 * an old one. Failures come back as "unavailable" errors with a message naming the file or step.
 */
#include "server/network/server_certificate.h"

#include "platform/core/file_saving.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHostAddress>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace server {

namespace {

constexpr char16_t kServerCertificateFile[] = u"server.crt";
constexpr char16_t kServerKeyFile[] = u"server.key";
// 3650 days, or 315360000 seconds, which also fits where long has 32 bits.
constexpr long kServerCertificateValiditySeconds = 10L * 365 * 24 * 60 * 60;

platform::Error certificateError(const QString& message) { return {u"unavailable"_s, message}; }

// Turns an OpenSSL free function into a deleter without state, so each early return in
// makeSelfSigned() releases what was made so far.
template <auto Free>
struct OpenSslFree {
    template <typename T>
    void operator()(T* pointer) const { Free(pointer); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, OpenSslFree<EVP_PKEY_free>>;
using CertificatePtr = std::unique_ptr<X509, OpenSslFree<X509_free>>;
using BioPtr = std::unique_ptr<BIO, OpenSslFree<BIO_free>>;

// The pointer leads into the BIO's own memory, so the bytes are copied out before the BIO is
// freed.
QByteArray bioBytes(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return size > 0 ? QByteArray(data, qsizetype(size)) : QByteArray();
}

// A self-signed certificate and its key, both in PEM.
platform::Expected<std::pair<QByteArray, QByteArray>> makeSelfSigned(const QStringList& hostNames) {
    KeyPtr key(EVP_EC_gen("P-256"));
    if (!key) return certificateError(u"No key could be made for the server's certificate"_s);
    CertificatePtr certificate(X509_new());
    if (!certificate) return certificateError(u"No certificate could be made"_s);
    // The version field counts from zero: 2 means X.509 version 3, the one that allows extensions.
    X509_set_version(certificate.get(), 2);
    // A random serial, so two servers' certificates never share one.
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1) return certificateError(u"No random serial for the certificate"_s);
    serial[0] &= 0x7f;  // positive
    BIGNUM* serialNumber = BN_bin2bn(serial, int(sizeof serial), nullptr);
    BN_to_ASN1_INTEGER(serialNumber, X509_get_serialNumber(certificate.get()));
    BN_free(serialNumber);
    // Valid from an hour ago, so a computer whose clock runs somewhat behind does not reject a new
    // certificate.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -60 * 60);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), kServerCertificateValiditySeconds);
    X509_set_pubkey(certificate.get(), key.get());
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Kestrova family server"), -1, -1, 0);
    // Issuer and subject are the same name, as a self-signed certificate needs.
    X509_set_issuer_name(certificate.get(), name);
    // Each host is tagged by whether it parses as an address: "home" and "::1" become
    // "DNS:home,IP:::1". With no hosts the extension is left out.
    QStringList alternatives;
    for (const QString& host : hostNames)
        alternatives << (QHostAddress(host).isNull() ? u"DNS:"_s : u"IP:"_s) + host;
    if (!alternatives.isEmpty()) {
        const QByteArray text = alternatives.join(u',').toLatin1();
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, certificate.get(), certificate.get(), nullptr, nullptr, 0);
        if (X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, text.constData())) {
            // The certificate takes a copy, so the extension is still freed here.
            X509_add_ext(certificate.get(), extension, -1);
            X509_EXTENSION_free(extension);
        }
    }
    // Signing comes last because the signature covers every field set above; a change after it
    // would make the certificate invalid.
    if (X509_sign(certificate.get(), key.get(), EVP_sha256()) <= 0) return certificateError(u"The certificate could not be signed"_s);
    BioPtr certificateBio(BIO_new(BIO_s_mem()));
    BioPtr keyBio(BIO_new(BIO_s_mem()));
    // The null cipher and passphrase leave the key unencrypted in its PEM text, so its protection
    // is the owner-only access loadOrCreate() saves it with.
    if (!certificateBio || !keyBio || PEM_write_bio_X509(certificateBio.get(), certificate.get()) != 1 ||
        PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return certificateError(u"The certificate could not be written"_s);
    return std::pair{bioBytes(certificateBio.get()), bioBytes(keyBio.get())};
}

platform::Expected<QByteArray> readSmall(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return certificateError(u"Cannot read %1: %2"_s.arg(path, file.errorString()));
    // Checked before reading, so a wrong path to a huge file does not fill memory; exactly 1048576
    // bytes still pass.
    if (file.size() > 1024 * 1024) return certificateError(u"%1 is too large to be a certificate or key"_s.arg(path));
    return file.readAll();
}

}  // namespace

QString certificateFingerprint(const QSslCertificate& certificate) {
    // The hash is taken over the certificate's binary form, not its PEM text, and gives 64
    // lower-case hex digits.
    return QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex());
}

QString ServerCertificate::fingerprint() const { return certificateFingerprint(certificate); }

// Reads both files and returns a pair only when each parses; otherwise the error names the file at
// fault.
platform::Expected<ServerCertificate> ServerCertificate::load(const QString& certificateFile, const QString& keyFile) {
    auto certificateBytes = readSmall(certificateFile);
    if (!certificateBytes) return certificateBytes.error();
    auto keyBytes = readSmall(keyFile);
    if (!keyBytes) return keyBytes.error();
    ServerCertificate loaded{QSslCertificate(*certificateBytes, QSsl::Pem), QSslKey()};
    if (loaded.certificate.isNull()) return certificateError(u"%1 holds no PEM certificate"_s.arg(certificateFile));
    // QSslKey must be told the algorithm beforehand, so each is tried until one parses: EC first,
    // the kind makeSelfSigned() makes, then RSA.
    for (const auto algorithm : {QSsl::Ec, QSsl::Rsa}) {
        loaded.key = QSslKey(*keyBytes, algorithm, QSsl::Pem);
        if (!loaded.key.isNull()) break;
    }
    if (loaded.key.isNull()) return certificateError(u"%1 holds no PEM key the server can use"_s.arg(keyFile));
    return loaded;
}

platform::Expected<ServerCertificate> ServerCertificate::loadOrCreate(const QString& folder, const QStringList& hostNames) {
    const QDir dir(folder);
    const QString certificatePath = dir.filePath(QString::fromUtf16(kServerCertificateFile));
    const QString keyPath = dir.filePath(QString::fromUtf16(kServerKeyFile));
    // One file is enough to stop a new pair from being made: if the other is missing, load()
    // reports it and the existing file is not overwritten. An existing pair is used as it is, so
    // hostNames matters only at creation.
    if (QFile::exists(certificatePath) || QFile::exists(keyPath)) return load(certificatePath, keyPath);
    if (!dir.exists() && !QDir().mkpath(folder)) return certificateError(u"Cannot create %1"_s.arg(folder));
    auto made = makeSelfSigned(hostNames);
    if (!made) return made.error();
    // The key first: a certificate without its key would be taken for a whole pair.
    if (auto saved = platform::saveFile(keyPath, made->second, platform::FileAccess::OwnerOnly); !saved) return saved.error();
    if (auto saved = platform::saveFile(certificatePath, made->first, platform::FileAccess::OwnerOnly); !saved)
        return saved.error();
    return load(certificatePath, keyPath);
}

}  // namespace server
