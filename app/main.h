#pragma once

#include "platform/core/subscription.h"
#include "platform/embedding/app_embedding.h"

#include <QObject>

#include <functional>

// The running application inside the host's window (the desktop root's store answers
// the host's events). It lives under the service container, which goes with the window
// the host gave.
class DesktopService;
class GlobalsProvider;

class KestrovaApplication : public QObject {
    Q_OBJECT
public:
    KestrovaApplication(const platform::AppEmbedding& embedding, DesktopService& desktop, QObject* parent = nullptr);

    const platform::AppEmbedding& embedding() const { return embedding_; }

private:
    platform::AppEmbedding embedding_;
    DesktopService& desktop_;
};

// Fills the App's root widget once the service container exists; the screens' library
// passes the desktop root here.
using AppRootBuilder = std::function<void(QWidget& root, GlobalsProvider& container)>;

// Starts the App inside the host's window, in a fixed order: the process state, the
// build environment, console lines and error reports, the preferences, the start-up
// guard; once the guard is done, the language service, the family's cached time zone,
// the connectivity, the picture cache and, inside the service container, the root that
// `buildRoot` fills (a plain title without one). False when the embedding is incomplete
// or the App cannot run; a failing step is named through the embedding's
// `startProblem`, also when it fails after this returned. The root widget has the
// property "kestrovaStarted" once every step is done.
bool startKestrovaApp(const platform::AppEmbedding* embedding, const AppRootBuilder& buildRoot = {});
