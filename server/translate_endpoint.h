#pragma once

namespace platform {
class HttpHost;
}

namespace server {

// The machine-translation endpoint POST "/translate". No translation engine runs on
// this computer, so it answers 503 and the App keeps its own text.
void registerTranslateEndpoint(platform::HttpHost& host);

}  // namespace server
