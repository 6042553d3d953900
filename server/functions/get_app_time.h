#pragma once

namespace server {

struct FunctionContext;

// "getAppTime", signed-in callers, body {"ip", "timezone" (optional)}: the back end's
// present time, {"clientTime": "M/dd/yyyy, hh:mm:ss AM|zone"} in UTC with a twelve-hour
// clock. The zone part is there only when the request named a known time zone, which
// the answer then confirms; the address is checked for form only.
void addGetAppTime(const FunctionContext& context);

}  // namespace server
