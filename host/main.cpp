#include "host/app_loader.h"
#include "host/main_window.h"
#include "host/native_methods_handler.h"
#include "platform/backend/embedded_backend.h"
#include "platform/backend/server_entry.h"
#include "platform/channel/channel_hub.h"
#include "platform/embedding/app_embedding.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QStandardPaths>

#include <cstdio>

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
    QString dataDirectory = parser.isSet(dataDirOption)
                                ? parser.value(dataDirOption)
                                : QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!QDir().mkpath(dataDirectory)) {
        std::fprintf(stderr, "Cannot create the data folder %s\n", qPrintable(dataDirectory));
        return 1;
    }

    platform::EmbeddedBackend backend(QDir(dataDirectory).absolutePath());
    if (parser.isSet(httpPortOption)) {
        bool ok = false;
        const uint port = parser.value(httpPortOption).toUInt(&ok);
        if (!ok || port == 0 || port > 65535) {
            std::fprintf(stderr, "The HTTP port must be a number from 1 to 65535.\n");
            return 2;
        }
        backend.setHttpPort(quint16(port));
    }
    if (auto opened = backend.open(); !opened) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(opened.error().code), qPrintable(opened.error().message));
        return 1;
    }
    // The service's server side runs inside the program; the App never links it.
    auto startServer = resolveEntryAs<platform::ServerStartFunction>(
        QApplication::applicationDirPath(), platform::kServerLibraryName, platform::kServerStartSymbol);
    if (!startServer || !(*startServer)(&backend)) {
        std::fprintf(stderr, "The embedded server did not start%s%s\n", startServer ? "" : ": ",
                     startServer ? "" : qPrintable(startServer.error().message));
        return 1;
    }

    platform::ChannelHub hub;
    MainWindow window;
    NativeMethodsHandler handler(hub, window);

    platform::AppEmbedding embedding{window.appArea(), &hub, backend.clients(), backend.dataDirectory(), edition,
                                     QApplication::arguments()};
    auto start = resolveEntryAs<platform::AppStartFunction>(QApplication::applicationDirPath(),
                                                            platform::kAppLibraryName, platform::kAppStartSymbol);
    if (!start) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(start.error().code), qPrintable(start.error().message));
        return 1;
    }
    if (!(*start)(&embedding)) {
        std::fprintf(stderr, "The application did not start.\n");
        return 1;
    }
    window.show();
    return QApplication::exec();
}
