/*
 * Decides whether an e-mail address may be used, from a list of disposable domains and a DNS
 * lookup over HTTPS. validateEmail tries the list first, which needs no network, and then asks
 * hasMxRecord. That lookup has three outcomes, and only a definite None rejects the address;
 * Unknown counts as a pass. Hence each fault on the way, from a missing resolver to unreadable
 * JSON, must end as Unknown and not as None.
 */
#include "app/services/email_service.h"

#include "app/constants/generated_environment.h"
#include "app/utils/http_client.h"
#include "app/utils/process_state.h"
#include "platform/value/value_json.h"

#include <QDebug>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace {

// Made at the first lookup in a process state, from that state's build environment.
struct EmailServiceOfState {
    // Empty until the first call of instance() in that state.
    std::unique_ptr<EmailService> service;
};

QStringList emailServiceDisposableDomains() {
    QStringList domains;
    if (const platform::ValueList* list = GeneratedEnvironment::environment().value(u"disposableEmailDomains").asList())
        for (const platform::Value& item : *list)
            if (const QString* text = item.asText()) domains.append(*text);
    return domains;
}

// The resolver's status codes that settle the question: the name exists, or it does not.
constexpr qint64 kEmailDnsNoError = 0;
constexpr qint64 kEmailDnsNameError = 3;

}  // namespace

EmailService& EmailService::instance() {
    auto& piece = ProcessState::current().get<EmailServiceOfState>();
    // Later calls in the same process state return the same object, so the environment's values
    // are read once per state.
    if (!piece.service) {
        const QString* resolver = GeneratedEnvironment::environment().value(u"dnsOverHttpsUrl").asText();
        piece.service =
            std::make_unique<EmailService>(QUrl(resolver ? *resolver : QString()), emailServiceDisposableDomains());
    }
    return *piece.service;
}

EmailService::EmailService(QUrl resolverAddress, QStringList disposableDomains)
    : resolverAddress_(std::move(resolverAddress)), http_(std::make_unique<HttpClient>()) {
    // Stored in lower case because validateEmail lowers the domain before it searches; the two
    // must stay in step.
    for (const QString& domain : disposableDomains) disposableDomains_.append(domain.toLower());
}

EmailService::~EmailService() = default;

QCoro::Task<bool> EmailService::validateEmail(std::optional<QString> email) {
    if (!email || email->isEmpty()) co_return true;
    // The last "@" counts, since a quoted local part may hold one itself: "a@b"@example.org gives
    // example.org. Text without any "@" is taken as a domain as a whole.
    const qsizetype at = email->lastIndexOf(u'@');
    const QString domain = at < 0 ? *email : email->mid(at + 1);
    // Domain names do not depend on case, so neither does the list.
    if (disposableDomains_.contains(domain.toLower())) {
        qDebug().noquote() << u"Warning: This email address is from a disposable email provider."_s;
        co_return false;
    }
    auto lookup = hasMxRecord(domain);
    const MxAnswer answer = co_await std::move(lookup);
    if (answer == MxAnswer::None) {
        qDebug().noquote() << u"Domain has no valid MX records."_s;
        co_return false;
    }
    co_return true;
}

QCoro::Task<EmailService::MxAnswer> EmailService::hasMxRecord(QString domain) {
    QUrl url = resolverAddress_;
    // Without a configured resolver the address is an empty URL and stops here, so only the
    // disposable list can still reject an e-mail address.
    if (!url.isValid() || url.scheme().isEmpty()) {
        qDebug().noquote() << u"Error checking MX records: no resolver is configured"_s;
        co_return MxAnswer::Unknown;
    }
    // Appended to the configured path, not put in its place: "/dns" becomes "/dns/resolve".
    url.setPath(url.path() + u"/resolve"_s);
    QUrlQuery query;
    // Encoded beforehand because QUrlQuery leaves a "+" as it is, and servers commonly read that
    // as a space.
    query.addQueryItem(u"name"_s, QString::fromLatin1(QUrl::toPercentEncoding(domain)));
    query.addQueryItem(u"type"_s, u"MX"_s);
    url.setQuery(query);
    // Bounds the wait to 10 seconds and the body to 65,536 bytes; passing either limit comes back
    // as a failure and so ends as Unknown.
    auto request = http_->get(url, HttpClient::Limits{kLookupTimeoutMs, kMaxAnswerBytes});
    const HttpResult result = co_await std::move(request);
    if (result.failure != HttpResult::Failure::None) {
        const QString why = result.failure == HttpResult::Failure::TimedOut   ? u"the resolver did not answer in time"_s
                            : result.failure == HttpResult::Failure::TooLarge ? u"the answer is too large"_s
                                                                              : u"no answer"_s;
        qDebug().noquote() << u"Error checking MX records: "_s + why;
        co_return MxAnswer::Unknown;
    }
    if (result.status != 200) {
        qDebug().noquote() << u"Failed to fetch MX records. Status code: "_s + QString::number(result.status);
        co_return MxAnswer::Unknown;
    }
    const auto json = platform::parseJson(QByteArrayView(result.body));
    if (!json || !json->isMap()) {
        qDebug().noquote() << u"Error checking MX records: the answer is not a JSON object"_s;
        co_return MxAnswer::Unknown;
    }
    const platform::ValueMap& body = *json->asMap();
    if (const platform::Value* answers = body.find(u"Answer")) {
        const platform::ValueList* list = answers->asList();
        if (!list) {
            qDebug().noquote() << u"Error checking MX records: the answer list is not a list"_s;
            co_return MxAnswer::Unknown;
        }
        // An empty list proves nothing yet, so it falls through to the status check, just like a
        // missing "Answer".
        if (!list->empty()) co_return MxAnswer::Found;
    }
    // Without answers the resolver's status says whether that is the truth (the name has
    // no mail servers, or does not exist) or a failure of its own (SERVFAIL, REFUSED, …).
    const std::optional<qint64> status = body.value(u"Status").asInteger();
    // With no answers, status 3 goes on to None and the address is rejected, while status 2 gives
    // Unknown and it is accepted.
    if (status && *status != kEmailDnsNoError && *status != kEmailDnsNameError) {
        qDebug().noquote() << u"Error checking MX records: the resolver failed with status "_s +
                                  QString::number(*status);
        co_return MxAnswer::Unknown;
    }
    co_return MxAnswer::None;
}
