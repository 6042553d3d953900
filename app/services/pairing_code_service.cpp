/*
 * Keeps a pairing code on offer while views are subscribed. The first view starts
 * generatePairingCode, which withdraws the old code, reads the device's data, requests a new code,
 * subscribes to its answer and starts the countdown; the refresh timer then runs the same path
 * again. The coroutines can outlast both the service and their own request, so after an await they
 * check self before touching members, and generation_ tells whether a request is still the latest.
 * Views read the state through the getters when codeChanged tells them to.
 */
#include "app/services/pairing_code_service.h"

#include "app/model/authentication.h"
#include "app/services/auth_service.h"
#include "app/services/cloud_functions_client.h"
#include "platform/core/error_codes.h"
#include "platform/remote/remote_connection.h"
#include "platform/value/value_json.h"

#include <QUrl>

using namespace Qt::StringLiterals;
using platform::Expected;
using platform::Value;
using platform::ValueMap;

PairingCodeService::PairingCodeService(AuthService& authService, DeviceInfoSource deviceInfo,
                                       CloudFunctionsClient& functions, QObject* parent)
    : QObject(parent), authService_(authService), deviceInfo_(std::move(deviceInfo)), functions_(functions) {
    refreshTimer_.setInterval(kRefreshPeriod);
    countdownTimer_.setInterval(kCountdownPeriod);
    connect(&refreshTimer_, &QTimer::timeout, this, &PairingCodeService::refreshTick);
    connect(&countdownTimer_, &QTimer::timeout, this, &PairingCodeService::countdownTick);
}

PairingCodeService::~PairingCodeService() = default;

void PairingCodeService::subscribe(QObject* view, std::function<void()> callback) {
    // Without this a view that subscribes again would be called twice, as the old connection would
    // live on beside the new one.
    if (auto existing = views_.find(view); existing != views_.end()) disconnect(*existing);
    // A destroyed view loses its connection by itself but not its entry in views_, so it has to
    // unsubscribe for the count to reach zero and the service to stop.
    views_.insert(view, connect(this, &PairingCodeService::codeChanged, view, std::move(callback)));
    // The test is on the number of views, not on a new one: a sole view that subscribes again
    // while there is no code starts another request, which overtakes the one under way.
    if (views_.size() == 1 && !hasCode_) startGenerating();
}

void PairingCodeService::unsubscribe(QObject* view) {
    const auto existing = views_.find(view);
    if (existing == views_.end()) return;
    disconnect(*existing);
    views_.erase(existing);
    if (views_.isEmpty()) {
        auto stopping = stop();
        (void)stopping;
    }
}

void PairingCodeService::startGenerating() {
    auto running = generatePairingCode();
    (void)running;
}

QCoro::Task<void> PairingCodeService::generatePairingCode() {
    QPointer<PairingCodeService> self(this);
    // Two quick calls take, say, numbers 1 and 2. Whichever answer arrives first, run 1 then finds
    // generation_ at 2 and ends without storing anything. stop() raises the number too, with the
    // same effect on a request that is waiting for its answer.
    const int generation = ++generation_;
    // The code being replaced is of no more use: nobody may sign this computer in with it.
    const std::optional<QString> replaced = code_ && *code_ ? *code_ : std::optional<QString>();
    // The old code is taken from the views before the first await, so they do not go on showing it
    // while it is being cancelled.
    code_.reset();
    url_.reset();
    server_.reset();
    hasCode_ = false;
    Q_EMIT codeChanged();
    countdownTimer_.stop();
    if (replaced) {
        auto cancelling = authService_.cancelPairingCodeSubscription(*replaced);
        co_await std::move(cancelling);
        if (!self) co_return;
    }

    // Sets the outer optional with an empty inner one, which the views can tell from the absent
    // state of a request under way. The refresh timer is not touched: if it is already running,
    // its next tick brings another try.
    const auto failed = [&] {
        if (generation != generation_) return;  // a newer request decides
        code_ = std::optional<QString>();
        Q_EMIT codeChanged();
    };
    auto reading = getDeviceData();
    auto body = co_await std::move(reading);
    if (!self) co_return;
    if (!body) co_return failed();
    const auto device = platform::parseJson(QByteArrayView(body->toUtf8()));
    if (!device || !device->isMap()) co_return failed();
    auto requesting = functions_.requestPairing((*device)[u"deviceName"].toString(), (*device)[u"platform"].toString());
    auto answer = co_await std::move(requesting);
    if (!self || generation != generation_) co_return;  // stale: dropped, whatever it holds
    // A failed call, a code that is not text and an empty code all end in the same failed state.
    const QString* pairingCode = answer ? answer->value(u"pairingCode").asText() : nullptr;
    if (!pairingCode || pairingCode->isEmpty()) co_return failed();

    // A code of a family's server is of use only with the server's pinned certificate: one
    // whose server is named without a fingerprint is not shown at all.
    std::optional<QString> server;
    // An answer without a server is accepted and leaves server empty. One that names a server must
    // hold a text that parses, or the code is given up along with it.
    if (const platform::Value* named = answer->find(u"server"_s)) {
        const QString* text = named->asText();
        if (!text) co_return failed();
        auto parsed = platform::remote::ServerAddress::parse(*text);
        if (!parsed) co_return failed();
        server = parsed->toString();
    }
    const QString newCode = *pairingCode;
    code_ = std::optional<QString>(newCode);
    const QString* address = answer->value(u"url").asText();
    url_ = address ? std::optional<QString>(*address) : std::nullopt;
    server_ = std::move(server);
    hasCode_ = true;
    // codeChanged follows only after this await, so the views are told of the code once the
    // subscribing call has finished. code() already returns it in the meantime.
    auto listening = setupRefreshTimer(newCode);
    co_await std::move(listening);
    if (!self || generation != generation_) co_return;
    startCountdown();
    Q_EMIT codeChanged();
}

QCoro::Task<void> PairingCodeService::setupRefreshTimer(QString code) {
    QPointer<PairingCodeService> self(this);
    auto subscribing = authService_.subscribeToPairingCode(
        code, [self](const std::optional<Authentication>& authentication, const std::optional<QString>&) {
            // The callback may come without an authentication, which is ignored; any one of the
            // three tokens is enough to report the sign-in.
            if (!self || !authentication) return;
            if (authentication->idToken || authentication->accessToken || authentication->customToken)
                Q_EMIT self->signingInChanged(true);
        });
    co_await std::move(subscribing);
    if (!self) co_return;
    refreshTimer_.start();
}

void PairingCodeService::refreshTick() { startGenerating(); }

void PairingCodeService::startCountdown() {
    countdownTimer_.stop();
    // The full value is sent at once and each tick sends one less: 60 now, 59 after a second, 0
    // after sixty ticks, when the timer stops itself.
    secondsLeft_ = kCodeSeconds;
    Q_EMIT secondsLeftChanged(secondsLeft_);
    countdownTimer_.start();
}

void PairingCodeService::countdownTick() {
    // A tick called at zero must not take the count below it.
    if (secondsLeft_ < 1) {
        countdownTimer_.stop();
        return;
    }
    --secondsLeft_;
    Q_EMIT secondsLeftChanged(secondsLeft_);
    if (secondsLeft_ < 1) countdownTimer_.stop();
}

QCoro::Task<void> PairingCodeService::stop() {
    QPointer<PairingCodeService> self(this);
    ++generation_;  // an answer still on its way no longer starts anything
    refreshTimer_.stop();
    countdownTimer_.stop();
    // Only the code's own document and subscription: a browser sign-in under way goes on.
    auto cancelling =
        authService_.cancelPairingCodeSubscription(code_ && *code_ ? std::optional(**code_) : std::optional<QString>());
    co_await std::move(cancelling);
    if (!self) co_return;
    code_.reset();
    url_.reset();
    server_.reset();
    hasCode_ = false;
    secondsLeft_ = kCodeSeconds;
    Q_EMIT codeChanged();
    Q_EMIT signingInChanged(false);
    Q_EMIT secondsLeftChanged(secondsLeft_);
}

QString PairingCodeService::getQrImageData() const {
    // Two cases give no data: no answer yet (outer optional empty) and a failed request (inner one
    // empty).
    if (!code_ || !*code_) return {};
    if (!url_ && !server_) return **code_;
    // A family's server comes without the pages' address: its code still names the server.
    QString data = url_.value_or(QString()) + u"?code="_s + **code_;
    // The server's text contains characters with a meaning of their own in an address; a bare #
    // would cut off the rest as a fragment. Encoded, : becomes %3A, / becomes %2F and # becomes
    // %23.
    if (server_) data += u"&server="_s + QString::fromLatin1(QUrl::toPercentEncoding(*server_));
    return data;
}

QCoro::Task<Expected<QString>> PairingCodeService::getDeviceData() {
    if (!deviceInfo_) co_return platform::Error{platform::errc::kUnavailable, u"No device information here"_s};
    auto fetching = deviceInfo_();
    auto info = co_await std::move(fetching);
    if (!info) co_return info.error();
    const auto parsed = platform::parseJson(QByteArrayView(info->toUtf8()));
    if (!parsed || !parsed->isMap())
        co_return platform::Error{platform::errc::kInvalidArgument, u"The device information is not a JSON object"_s};
    // Only two values are passed on, and the host's "name" becomes "deviceName"; whatever else the
    // host reports is left out.
    co_return platform::toJsonText(Value(ValueMap{{u"deviceName"_s, (*parsed)[u"name"].toString()},
                                                  {u"platform"_s, (*parsed)[u"platform"].toString()}}));
}
