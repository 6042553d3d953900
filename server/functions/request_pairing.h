#pragma once

namespace server {

struct FunctionContext;

// "requestPairing", body {"deviceName", "platform"}, from a computer nobody has signed
// in to (so without a token, and limited per address): a fresh short code, bound to
// the hand-off document "authentication/{code}" that holds the device's name and
// platform and expires ("ttl") ten minutes later. Answers {"pairingCode", "url"}; the
// QR code carries url + "?code=" + code.
void addRequestPairing(const FunctionContext& context);

}  // namespace server
