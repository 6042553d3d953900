#include "server/mail/smtp_transfer.h"

#include <QDebug>
#include <QLibrary>

#include <curl/curl.h>

#include <cstring>
#include <memory>
#include <type_traits>

using namespace Qt::StringLiterals;

namespace server {

namespace {

struct SmtpUpload {
    const QByteArray& bytes;
    qsizetype sent = 0;
};

size_t readSmtpUpload(char* buffer, size_t size, size_t count, void* data) {
    auto* upload = static_cast<SmtpUpload*>(data);
    const size_t room = size * count;
    const size_t left = size_t(upload->bytes.size() - upload->sent);
    const size_t taken = std::min(room, left);
    std::memcpy(buffer, upload->bytes.constData() + upload->sent, taken);
    upload->sent += qsizetype(taken);
    return taken;
}

int smtpProgress(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(data)->load() ? 1 : 0;  // non-zero ends the transfer
}

// libcurl is loaded when the first mail goes out, not linked: it brings two TLS
// libraries, Kerberos and LDAP with it, resident in every process that never mails.
struct Curl {
    CURLcode (*globalInit)(long) = nullptr;
    CURL* (*easyInit)() = nullptr;
    void (*easyCleanup)(CURL*) = nullptr;
    CURLcode (*easySetopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*easyPerform)(CURL*) = nullptr;
    CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...) = nullptr;
    const char* (*easyStrerror)(CURLcode) = nullptr;
    curl_slist* (*slistAppend)(curl_slist*, const char*) = nullptr;
    void (*slistFreeAll)(curl_slist*) = nullptr;
    QString problem;  // why it could not be loaded; empty when it was

    bool loaded() const { return problem.isEmpty(); }
};

Curl loadCurl() {
    Curl curl;
    QLibrary library(u"curl"_s, 4);  // stays loaded for the life of the process
    if (!library.load()) {
        curl.problem = u"The SMTP client (libcurl) could not be loaded: %1"_s.arg(library.errorString());
        return curl;
    }
    const auto resolve = [&library, &curl](auto& slot, const char* name) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(library.resolve(name));
        if (!slot && curl.problem.isEmpty())
            curl.problem = u"The SMTP client (libcurl) lacks %1"_s.arg(QString::fromLatin1(name));
    };
    resolve(curl.globalInit, "curl_global_init");
    resolve(curl.easyInit, "curl_easy_init");
    resolve(curl.easyCleanup, "curl_easy_cleanup");
    resolve(curl.easySetopt, "curl_easy_setopt");
    resolve(curl.easyPerform, "curl_easy_perform");
    resolve(curl.easyGetinfo, "curl_easy_getinfo");
    resolve(curl.easyStrerror, "curl_easy_strerror");
    resolve(curl.slistAppend, "curl_slist_append");
    resolve(curl.slistFreeAll, "curl_slist_free_all");
    if (curl.loaded() && curl.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        curl.problem = u"The SMTP client (libcurl) could not start"_s;
    return curl;
}

// Filled once by prepareSmtpTransfers() on the UI thread, read-only afterwards.
const Curl& curlLibrary() {
    static const Curl curl = loadCurl();
    return curl;
}

struct CurlEasyDeleter {
    void operator()(CURL* curl) const { curlLibrary().easyCleanup(curl); }
};
struct CurlListDeleter {
    void operator()(curl_slist* list) const { curlLibrary().slistFreeAll(list); }
};

}  // namespace

void prepareSmtpTransfers() {
    const Curl& curl = curlLibrary();
    if (!curl.loaded()) qWarning().noquote() << curl.problem;
}

SmtpOutcome transferBySmtp(const SmtpTransfer& transfer, const std::atomic<bool>& cancel) {
    const platform::MailRelay& relay = transfer.relay;
    QByteArray password;
    if (!relay.user.isEmpty()) {
        auto read = platform::readMailRelayPassword(relay.passwordFile);
        if (!read) return SmtpOutcome{false, false, read.error().message};
        password = std::move(*read);
    }
    const Curl& lib = curlLibrary();
    if (!lib.loaded()) return SmtpOutcome{false, false, lib.problem};
    std::unique_ptr<CURL, CurlEasyDeleter> curl(lib.easyInit());
    if (!curl) return SmtpOutcome{false, false, u"The SMTP client could not start"_s};
    CURL* handle = curl.get();
    // The setting's host holds no ':', '/' or '@', so it stays the address's host.
    const QString& host = relay.host;
    const QByteArray url = ((relay.security == platform::MailRelay::Security::Tls ? u"smtps://"_s : u"smtp://"_s) +
                            host + u':' + QString::number(relay.port))
                               .toUtf8();
    const QByteArray from = '<' + relay.from.toUtf8() + '>';
    const QByteArray to = '<' + transfer.to.toUtf8() + '>';
    const QByteArray user = relay.user.toUtf8();
    std::unique_ptr<curl_slist, CurlListDeleter> recipients(lib.slistAppend(nullptr, to.constData()));
    SmtpUpload upload{transfer.message};
    char error[CURL_ERROR_SIZE] = {};

    lib.easySetopt(handle, CURLOPT_URL, url.constData());
    lib.easySetopt(handle, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // STARTTLS is required unless the setting says "none": a relay that does not offer
    // it gets nothing, so no password or code travels in the clear by a downgrade.
    lib.easySetopt(handle, CURLOPT_USE_SSL,
                     long(relay.security == platform::MailRelay::Security::None ? CURLUSESSL_NONE : CURLUSESSL_ALL));
    if (!user.isEmpty()) {
        lib.easySetopt(handle, CURLOPT_USERNAME, user.constData());
        lib.easySetopt(handle, CURLOPT_PASSWORD, password.constData());
    }
    lib.easySetopt(handle, CURLOPT_MAIL_FROM, from.constData());
    lib.easySetopt(handle, CURLOPT_MAIL_RCPT, recipients.get());
    lib.easySetopt(handle, CURLOPT_READFUNCTION, &readSmtpUpload);
    lib.easySetopt(handle, CURLOPT_READDATA, &upload);
    lib.easySetopt(handle, CURLOPT_UPLOAD, 1L);
    lib.easySetopt(handle, CURLOPT_CONNECTTIMEOUT, long(transfer.connectTimeout.count()));
    lib.easySetopt(handle, CURLOPT_TIMEOUT, long(transfer.timeout.count()));
    lib.easySetopt(handle, CURLOPT_NOSIGNAL, 1L);  // a worker thread: no alarm signals
    lib.easySetopt(handle, CURLOPT_NOPROGRESS, 0L);
    lib.easySetopt(handle, CURLOPT_XFERINFOFUNCTION, &smtpProgress);
    lib.easySetopt(handle, CURLOPT_XFERINFODATA, &cancel);
    lib.easySetopt(handle, CURLOPT_ERRORBUFFER, error);

    const CURLcode result = lib.easyPerform(handle);
    password.fill('\0');
    if (result == CURLE_OK) return SmtpOutcome{true, false, {}};
    long answer = 0;
    lib.easyGetinfo(handle, CURLINFO_RESPONSE_CODE, &answer);
    QString problem = QString::fromUtf8(error[0] ? error : lib.easyStrerror(result)).trimmed();
    if (answer > 0) problem += u" (the relay answered %1)"_s.arg(answer);
    // A refused log-in is the installation's to mend; the mail itself may go later.
    const bool permanent = answer >= 500 && answer < 600 && result != CURLE_LOGIN_DENIED;
    return SmtpOutcome{false, permanent, problem};
}

}  // namespace server
