#pragma once

namespace server {

struct FunctionContext;

// "heartbeatDesktop", body {"deviceId", "accountId", "userId", "ip", "avatarId",
// "deviceTimezone", "deviceTime", "appVersion"}, any id may be null. Keeps the device's
// heartbeat of the current minute in "device_healthcheck" (one document per device and
// minute, expiring after a few days, as the health charts look back two days at most)
// and, for a device of the caller's account, its "desktopData.lastRunningAt".
//
// A heartbeat that names an account needs the bearer token of a user of that account.
// One without an account comes from a computer nobody signed in to, which cannot have a
// token: it is recorded as "no account" only, and limited per device and per address.
// Answers {"recorded": true|false}.
void addHeartbeatDesktop(const FunctionContext& context);

}  // namespace server
