#include "server/functions/request_pairing.h"

#include "platform/core/clock.h"
#include "platform/core/error_codes.h"
#include "platform/firestore/firestore.h"
#include "server/function_registry.h"
#include "server/functions/caller_checks.h"
#include "server/functions/function_context.h"
#include "server/functions/request_fields.h"

#include <sodium.h>

using namespace Qt::StringLiterals;
using platform::Expected;

namespace server {

namespace {

// Five characters, as the parent's code-entry dialog has five boxes that turn what is
// typed into capitals. No 0/O or 1/I, so a code read off the screen is not mistaken:
// 32 symbols give 33 million codes, of which a computer holds one at a time.
constexpr char kCodeAlphabet[] = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";
constexpr int kPairingCodeLength = 5;
constexpr qint64 kCodeLifetimeSeconds = 600;
// The sign-in page renews its code every minute.
constexpr int kPairingCodesPerAddressAndHour = 240;
constexpr qsizetype kPairingNameLength = 100;
constexpr qsizetype kMaxPlatformLength = 32;

QString newCode() {
    QString code;
    for (int i = 0; i < kPairingCodeLength; ++i)
        code += QLatin1Char(kCodeAlphabet[randombytes_uniform(sizeof kCodeAlphabet - 1)]);
    return code;
}

}  // namespace

void addRequestPairing(const FunctionContext& context) {
    context.registry.add(u"requestPairing"_s, [&context = context](
                                                  FunctionRequest request) -> QCoro::Task<Expected<FunctionResponse>> {
        const RequestFields fields(request.body);
        auto deviceName = fields.text(u"deviceName", kPairingNameLength);
        if (!deviceName) co_return deviceName.error();
        auto platformName = fields.text(u"platform", kMaxPlatformLength);
        if (!platformName) co_return platformName.error();
        if (auto limited = limitCallsPerAddress(context, request, u"pairing"_s, kPairingCodesPerAddressAndHour, kHour);
            !limited)
            co_return limited.error();

        const auto handoffs = context.documents.collection(u"authentication"_s);
        for (int attempt = 0; attempt < 4; ++attempt) {
            const QString code = newCode();
            auto document = handoffs.doc(code);
            auto reading = document.get();
            auto existing = co_await std::move(reading);
            if (!existing) co_return existing.error();
            if (existing->exists()) continue;  // a live code is never handed out twice
            const qint64 now = context.clock.nowMillis();
            auto writing = document.set(platform::ValueMap{
                {u"deviceName"_s, *deviceName},
                {u"platform"_s, *platformName},
                {u"createdAt"_s, platform::Timestamp::fromMillisecondsSinceEpoch(now)},
                {u"ttl"_s, platform::Timestamp::fromMillisecondsSinceEpoch(now + kCodeLifetimeSeconds * 1000)}});
            if (auto written = co_await std::move(writing); !written) co_return written.error();
            platform::ValueMap answer{{u"pairingCode"_s, code}};
            // The pages are served on this computer's loopback interface only: a phone or
            // computer sent there would reach itself. Over the network the QR names the
            // server instead.
            if (context.networkAddress.isEmpty())
                answer.insert(u"url"_s, QString(context.webBaseUrl + u"/#/qr_code_education"_s));
            else
                answer.insert(u"server"_s, context.networkAddress);
            co_return FunctionResponse::json(std::move(answer));
        }
        co_return platform::Error{QString(platform::errc::kUnavailable), u"No free pairing code was found"_s};
    });
}

}  // namespace server
