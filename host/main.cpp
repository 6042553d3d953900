#include "host/app_loader.h"
#include "host/main_window.h"
#include "host/native_methods_handler.h"
#include "host/startup.h"
#include "platform/backend/embedded_backend.h"
#include "platform/backend/server_entry.h"
#include "platform/core/error_codes.h"
#include "platform/channel/channel_hub.h"
#include "platform/embedding/app_embedding.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QStandardPaths>

#include <cstdio>
#include <memory>
#include <optional>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrova"));
    QApplication::setOrganizationName(QStringLiteral("Kestrova"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Kestrova family screen time"));
    parser.addHelpOption();
    QCommandLineOption dataDirOption(QStringLiteral("data-dir"), QStringLiteral("Folder for the local data."),
                                     QStringLiteral("DIR"));
    QCommandLineOption editionOption(QStringLiteral("edition"), QStringLiteral("desktop (default) or web."),
                                     QStringLiteral("EDITION"), QStringLiteral("desktop"));
    QCommandLineOption httpPortOption(QStringLiteral("http-port"),
                                      QStringLiteral("Loopback port of the back end's HTTP host (default: a free one)."),
                                      QStringLiteral("PORT"));
    parser.addOption(dataDirOption);
    parser.addOption(editionOption);
    parser.addOption(httpPortOption);
    parser.process(application);

    const QString edition = parser.value(editionOption);
    if (edition != u"desktop" && edition != u"web") {
        std::fprintf(stderr, "Unknown edition \"%s\": use desktop or web.\n", qPrintable(edition));
        return 2;
    }
    const QString dataDirectory = parser.isSet(dataDirOption)
                                      ? parser.value(dataDirOption)
                                      : QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    std::optional<quint16> httpPort;
    if (parser.isSet(httpPortOption)) {
        bool ok = false;
        const uint port = parser.value(httpPortOption).toUInt(&ok);
        if (!ok || port == 0 || port > 65535) {
            std::fprintf(stderr, "The HTTP port must be a number from 1 to 65535.\n");
            return 2;
        }
        httpPort = quint16(port);
    }

    // Declared first so the back end it holds closes last, after the App and the window.
    std::unique_ptr<Startup> startup;
    platform::ChannelHub hub;
    MainWindow window;
    NativeMethodsHandler handler(hub, window);
    std::unique_ptr<platform::AppEmbedding> embedding;

    auto startServices = [&](platform::EmbeddedBackend& backend) -> platform::Expected<void> {
        // The service's server side runs inside the program; the App never links it.
        auto startServer = resolveEntryAs<platform::ServerStartFunction>(
            QApplication::applicationDirPath(), platform::kServerLibraryName, platform::kServerStartSymbol);
        if (!startServer) return startServer.error();
        if (!(*startServer)(&backend))
            return platform::Error{platform::errc::kUnavailable, QStringLiteral("The embedded server did not start.")};
        auto start = resolveEntryAs<platform::AppStartFunction>(QApplication::applicationDirPath(),
                                                                platform::kAppLibraryName, platform::kAppStartSymbol);
        if (!start) return start.error();
        embedding.reset(new platform::AppEmbedding{window.appArea(), &hub, backend.clients(), backend.dataDirectory(), edition,
                                                   QApplication::arguments()});
        if (!(*start)(embedding.get()))
            return platform::Error{platform::errc::kUnavailable, QStringLiteral("The application did not start.")};
        return {};
    };
    startup = std::make_unique<Startup>(window, dataDirectory, startServices, [&](platform::EmbeddedBackend& backend) {
        if (httpPort) backend.setHttpPort(*httpPort);
    });
    QObject::connect(startup.get(), &Startup::failed, &application, [](int code) { QApplication::exit(code); });
    startup->start();
    return QApplication::exec();
}
