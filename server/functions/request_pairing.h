#pragma once

namespace server {

struct FunctionContext;

// "requestPairing", body {"deviceName", "platform"}, from a computer nobody has signed
// in to (so without a token, and limited per address): a fresh five-character code of
// capitals and digits, bound to the hand-off document "authentication/{code}" that
// holds the device's name and platform and expires ("ttl") ten minutes later. Answers
// {"pairingCode", "url"} and, when the back end serves the family over the network,
// "server": its address and certificate fingerprint, which the QR code carries too.
void addRequestPairing(const FunctionContext& context);

}  // namespace server
