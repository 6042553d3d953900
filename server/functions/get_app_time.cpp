/*
 * Registers the function that tells a signed-in caller the server's present time. Both inputs are
 * checked before the clock is read, and the time zone is only echoed: it never shifts the time,
 * which stays in UTC.
 */
#include "server/functions/get_app_time.h"

#include "platform/core/clock.h"
#include "server/function_registry.h"
#include "server/functions/function_context.h"
#include "server/functions/request_fields.h"

#include <QHostAddress>
#include <QLocale>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace server {

namespace {

constexpr qsizetype kMaxAddressLength = 64;
constexpr qsizetype kMaxZoneLength = 64;

}  // namespace

void addGetAppTime(const FunctionContext& context) {
    // The handler captures the clock itself, not `context`, so only the clock has to outlive the
    // registration.
    context.registry.add(
        u"getAppTime"_s,
        [&clock = context.clock](FunctionRequest request) -> QCoro::Task<platform::Expected<FunctionResponse>> {
            const RequestFields fields(request.body);
            auto ip = fields.text(u"ip", kMaxAddressLength);
            if (!ip) co_return ip.error();
            if (QHostAddress address; !address.setAddress(*ip))
                co_return RequestFields::invalid(u"ip", u"is not a network address"_s);
            auto zone = fields.optionalText(u"timezone", kMaxZoneLength);
            if (!zone) co_return zone.error();
            // An unknown zone fails the whole call instead of being dropped, so the caller never
            // mistakes it for one left out.
            if (*zone && !QTimeZone::isTimeZoneIdAvailable(zone->value().toUtf8()))
                co_return RequestFields::invalid(u"timezone", u"is not a known time zone"_s);

            // The client reads this with a fixed English pattern, whatever its language.
            QString clientTime = QLocale::c().toString(clock.now().toUTC(), u"M/dd/yyyy, hh:mm:ss AP"_s);
            // With "Europe/Paris", 15:04:05 UTC ends the text as "03:04:05 PM|Europe/Paris".
            if (*zone) clientTime += u'|' + **zone;
            co_return FunctionResponse::json(platform::ValueMap{{u"clientTime"_s, clientTime}});
        },
        FunctionRegistry::Caller::SignedIn);
}

}  // namespace server
