#pragma once

#include "platform/embedding/backend_clients.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace platform {

class ChannelHub;

// What the host hands the App library when it starts it.
struct AppEmbedding {
    QWidget* window = nullptr;       // the area of the main window the App fills
    ChannelHub* channels = nullptr;  // carries the three channels
    BackendClients clients;          // the back end, as far as the App may reach it (unset: none)
    QString dataDirectory;           // where the embedded back end and caches live
    QString edition;                 // "desktop" or "web"
    QStringList arguments;           // the program's command line
    // Where an installation's settings file is looked for; unset: /etc/kestrova and the
    // program's own folder. Tests point it at folders of their own.
    std::optional<QStringList> settingsFolders;
    // The family's server this run uses ("wss://HOST:PORT#sha256=…"; empty: the back end
    // in this program), and whether the command line named it (then it outweighs the
    // server chosen on the sign-in page).
    QString familyServer;
    bool familyServerFromCommandLine = false;
    // Where the App tells what went wrong at its start, named by step, file or service:
    // `fatal` when the App does not run (the start answered false, or a later step of
    // it failed), else something it set right on the way that its user should know
    // about (a damaged file kept aside). Unset: the App's log only.
    std::function<void(const QString& message, bool fatal)> startProblem;
};

// The App library's one exported entry: called once on the UI thread; true when
// the App started.
using AppStartFunction = bool (*)(const AppEmbedding* embedding);
inline constexpr char kAppStartSymbol[] = "kestrova_app_start";
inline constexpr char kAppLibraryName[] = "kestrova_ui";  // the screens, over the App's core

}  // namespace platform
