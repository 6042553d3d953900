#pragma once

namespace platform {
class EmbeddedBackend;
}

namespace server {

// Puts the document rules in front of the back end's store: requests are judged as
// coming from whoever is signed in on the back end's sign-in client, with the claims
// the server holds for that user now (a disabled user counts as signed out).
void installAccessRules(platform::EmbeddedBackend& backend);

}  // namespace server
