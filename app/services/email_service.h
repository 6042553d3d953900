#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class HttpClient;

// Checks that an e-mail address is plausible before a family member gets it as a
// login: not at a throw-away mail provider, and at a domain that has mail servers
// (an MX lookup through a DNS-over-HTTPS resolver that answers JSON). Keeps no state.
class EmailService {
public:
    // The service of the current process state, over the build environment's
    // "dnsOverHttpsUrl" and "disposableEmailDomains".
    static EmailService& instance();

    // `resolverAddress` answers "<address>/resolve?name=…&type=MX" in the JSON form of
    // public DNS-over-HTTPS resolvers; `disposableDomains` are compared without regard
    // to case.
    EmailService(QUrl resolverAddress, QStringList disposableDomains);
    ~EmailService();
    EmailService(const EmailService&) = delete;
    EmailService& operator=(const EmailService&) = delete;

    // True when the address passes or is empty (the form's required-field rule
    // judges that). False for a disposable domain and for a domain the resolver says
    // has no mail servers. When the lookup cannot decide (no network, a time-out, an
    // answer that is not the resolver's JSON) the address is accepted: the person
    // must not be locked out of a login by a network fault. Never fails.
    QCoro::Task<bool> validateEmail(std::optional<QString> email);

    static constexpr int kLookupTimeoutMs = 10'000;
    static constexpr qint64 kMaxAnswerBytes = 64 * 1024;

private:
    enum class MxAnswer { Found, None, Unknown };
    QCoro::Task<MxAnswer> hasMxRecord(QString domain);

    QUrl resolverAddress_;
    QStringList disposableDomains_;
    std::unique_ptr<HttpClient> http_;
};
