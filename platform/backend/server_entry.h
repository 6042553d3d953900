#pragma once

namespace platform {

class EmbeddedBackend;

// The server library's one exported entry: the program calls it once, on the UI
// thread, with the opened back end, before it starts the App; true when the server
// side runs. The App never depends on the server library.
using ServerStartFunction = bool (*)(EmbeddedBackend* backend);
inline constexpr char kServerStartSymbol[] = "kestrova_server_start";
inline constexpr char kServerLibraryName[] = "kestrova_server";

}  // namespace platform
