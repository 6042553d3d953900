/*
 * Refuses a request whose body does not fit, then counts the call against its network address, and
 * only after that gives the fixed answer. The handler keeps a reference to the context, so the
 * context must outlive the registry.
 */
#include "server/functions/reset_automation.h"

#include "server/function_registry.h"
#include "server/functions/caller_checks.h"
#include "server/functions/function_context.h"
#include "server/functions/request_fields.h"

using namespace Qt::StringLiterals;
using platform::Expected;

namespace server {

namespace {

constexpr int kResetCallsPerAddressAndHour = 600;

}  // namespace

void addResetAutomation(const FunctionContext& context) {
    context.registry.add(u"resetAutomation"_s, [&context = context](
                                                   FunctionRequest request) -> QCoro::Task<Expected<FunctionResponse>> {
        // The key has to be present even when its value is null; this tells an explicit null from
        // a body that leaves the key out.
        if (!request.body.contains(u"suite"))
            co_return RequestFields::invalid(u"suite", u"is missing"_s);
        if (auto suite = RequestFields(request.body).optionalText(u"suite", 200); !suite) co_return suite.error();
        if (auto limited = limitCallsPerAddress(context, request, u"automation"_s, kResetCallsPerAddressAndHour, kHour);
            !limited)
            co_return limited.error();
        co_return FunctionResponse::json(platform::ValueMap{{u"reset"_s, false}});
    });
}

}  // namespace server
