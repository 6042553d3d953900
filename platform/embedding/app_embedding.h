#pragma once

#include "platform/embedding/backend_clients.h"

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace platform {

class ChannelHub;

// What the host hands the App library when it starts it.
struct AppEmbedding {
    QWidget* window = nullptr;        // the area of the main window the App fills
    ChannelHub* channels = nullptr;   // carries the three channels
    BackendClients clients;           // the back end, as far as the App may reach it (unset: none)
    QString dataDirectory;            // where the embedded back end and caches live
    QString edition;                  // "desktop" or "web"
    QStringList arguments;            // the program's command line
    // Where an installation's settings file is looked for; unset: /etc/kestrova and the
    // program's own folder. Tests point it at folders of their own.
    std::optional<QStringList> settingsFolders;
};

// The App library's one exported entry: called once on the UI thread; true when
// the App started.
using AppStartFunction = bool (*)(const AppEmbedding* embedding);
inline constexpr char kAppStartSymbol[] = "kestrova_app_start";
inline constexpr char kAppLibraryName[] = "kestrova_ui";  // the screens, over the App's core

}  // namespace platform
