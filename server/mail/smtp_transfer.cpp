#include "server/mail/smtp_transfer.h"

#include <curl/curl.h>

#include <cstring>
#include <memory>
#include <mutex>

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

struct CurlEasyDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct CurlListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

void prepareSmtpTransfers() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

SmtpOutcome transferBySmtp(const SmtpTransfer& transfer, const std::atomic<bool>& cancel) {
    const platform::MailRelay& relay = transfer.relay;
    QByteArray password;
    if (!relay.user.isEmpty()) {
        auto read = platform::readMailRelayPassword(relay.passwordFile);
        if (!read) return SmtpOutcome{false, false, read.error().message};
        password = std::move(*read);
    }
    std::unique_ptr<CURL, CurlEasyDeleter> curl(curl_easy_init());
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
    std::unique_ptr<curl_slist, CurlListDeleter> recipients(curl_slist_append(nullptr, to.constData()));
    SmtpUpload upload{transfer.message};
    char error[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(handle, CURLOPT_URL, url.constData());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // STARTTLS is required unless the setting says "none": a relay that does not offer
    // it gets nothing, so no password or code travels in the clear by a downgrade.
    curl_easy_setopt(handle, CURLOPT_USE_SSL,
                     long(relay.security == platform::MailRelay::Security::None ? CURLUSESSL_NONE : CURLUSESSL_ALL));
    if (!user.isEmpty()) {
        curl_easy_setopt(handle, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(handle, CURLOPT_PASSWORD, password.constData());
    }
    curl_easy_setopt(handle, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(handle, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, &readSmtpUpload);
    curl_easy_setopt(handle, CURLOPT_READDATA, &upload);
    curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, long(transfer.connectTimeout.count()));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, long(transfer.timeout.count()));
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);  // a worker thread: no alarm signals
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &smtpProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &cancel);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);

    const CURLcode result = curl_easy_perform(handle);
    password.fill('\0');
    if (result == CURLE_OK) return SmtpOutcome{true, false, {}};
    long answer = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &answer);
    QString problem = QString::fromUtf8(error[0] ? error : curl_easy_strerror(result)).trimmed();
    if (answer > 0) problem += u" (the relay answered %1)"_s.arg(answer);
    // A refused log-in is the installation's to mend; the mail itself may go later.
    const bool permanent = answer >= 500 && answer < 600 && result != CURLE_LOGIN_DENIED;
    return SmtpOutcome{false, permanent, problem};
}

}  // namespace server
