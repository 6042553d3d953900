#pragma once

namespace server {

struct FunctionContext;

// Registers every function the App calls (besides "sendResetPassword", which the
// server adds itself).
void addServiceFunctions(const FunctionContext& context);

}  // namespace server
