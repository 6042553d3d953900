#include "host/app_loader.h"
#include "host/automatic_start.h"
#include "host/autostart/launch_at_login.h"
#include "host/autostart/login_entry_owner.h"
#include "host/autostart/program_entry.h"
#include "host/display_check.h"
#include "host/linux_facilities.h"
#include "host/logging/output_log.h"
#include "host/main_window.h"
#include "host/native_methods_handler.h"
#include "host/notifications/desktop_notification_server.h"
#include "host/notifications/notification_schedule.h"
#include "host/notifications/notifications_channel_host.h"
#include "host/observers/session_events_observer.h"
#include "host/quit/quit_gate.h"
#include "host/quit/termination_signals.h"
#include "host/startup.h"
#include "platform/backend/embedded_backend.h"
#include "platform/backend/http_port_setting.h"
#include "platform/backend/mail_relay_setting.h"
#include "platform/backend/server_entry.h"
#include "platform/backend/staff_domains_setting.h"
#include "platform/channel/channel_hub.h"
#include "platform/core/clock.h"
#include "platform/core/error_codes.h"
#include "platform/embedding/app_embedding.h"
#include "platform/remote/family_server_file.h"
#include "platform/remote/remote_backend.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QStandardPaths>

#include <unistd.h>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace {

// The program's options; `parser` is processed by the caller.
struct ProgramOptions {
    QCommandLineOption dataDir{QStringLiteral("data-dir"), QStringLiteral("Folder for the local data."),
                               QStringLiteral("DIR")};
    QCommandLineOption edition{QStringLiteral("edition"), QStringLiteral("desktop (default) or web."),
                               QStringLiteral("EDITION"), QStringLiteral("desktop")};
    QCommandLineOption httpPort{QStringLiteral("http-port"),
                                QStringLiteral("Loopback port of the back end's HTTP host, which the links in mails "
                                               "name (default: the setting \"httpPort\" of environment.json, else "
                                               "47615)."),
                                QStringLiteral("PORT")};
    QCommandLineOption server{QStringLiteral("server"),
                              QStringLiteral("The family's server, wss://HOST:PORT#sha256=FINGERPRINT, for the "
                                             "documents and sign-in (default: the one chosen on the sign-in page, "
                                             "else the setting \"serverUrl\" of environment.json, else the back end "
                                             "inside this program)."),
                              QStringLiteral("URL")};
    QCommandLineOption automaticStart{
        QString(kAutomaticStartOption).mid(2),
        QStringLiteral("Started at log-in or by the relaunch unit: end quietly when another copy already runs.")};

    void addTo(QCommandLineParser& parser) const {
        parser.setApplicationDescription(
            QStringLiteral("Kestrova family screen time.\n\nLocal data: %1 unless --data-dir says otherwise.\nLog: %2")
                .arg(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation), OutputLog::defaultPath()));
        parser.addHelpOption();
        parser.addVersionOption();
        parser.addOption(dataDir);
        parser.addOption(automaticStart);
        parser.addOption(edition);
        parser.addOption(httpPort);
        parser.addOption(server);
    }
};

void nameProgram() {
    QCoreApplication::setApplicationName(QStringLiteral("Kestrova"));
    QCoreApplication::setOrganizationName(QStringLiteral("Kestrova"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KESTROVA_VERSION));
}

// --help and --version (and a mistyped option) are answered before the window system is
// reached, so they work without a display.
void answerWithoutDisplay(int argc, char** argv) {
    int count = argc;
    QCoreApplication core(count, argv);
    nameProgram();
    QCommandLineParser parser;
    ProgramOptions options;
    options.addTo(parser);
    // Ends the process for --help, --version and an unknown option; returns otherwise.
    parser.process(core);
}

// The program from its start to the end of its event loop; `restart` tells whether it
// asked to be started again.
int runProgram(int argc, char** argv, bool& restart, OutputLog& log) {
    // A display named that does not answer ends the program with a sentence, in the log too.
    DisplayCheck displayCheck([&log] { log.stop(); });
    QApplication application(argc, argv);
    displayCheck.platformReady();
    nameProgram();

    QCommandLineParser parser;
    ProgramOptions options;
    options.addTo(parser);
    parser.process(application);
    const QCommandLineOption& dataDirOption = options.dataDir;
    const QCommandLineOption& editionOption = options.edition;
    const QCommandLineOption& httpPortOption = options.httpPort;
    const QCommandLineOption& automaticStartOption = options.automaticStart;

    const QString edition = parser.value(editionOption);
    if (edition != u"desktop" && edition != u"web") {
        std::fprintf(stderr, "Unknown edition \"%s\": use desktop or web.\n", qPrintable(edition));
        return 2;
    }
    // The folder given, absolute: what starts the program again (at log-in, by the
    // relaunch unit) starts it on the same one.
    const std::optional<QString> givenDataDirectory =
        parser.isSet(dataDirOption) ? std::optional(QDir(parser.value(dataDirOption)).absolutePath()) : std::nullopt;
    const QString dataDirectory =
        givenDataDirectory.value_or(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    std::optional<quint16> httpPort;
    if (parser.isSet(httpPortOption)) {
        bool ok = false;
        const uint port = parser.value(httpPortOption).toUInt(&ok);
        if (!ok || port == 0 || port > 65535) {
            std::fprintf(stderr, "The HTTP port must be a number from 1 to 65535.\n");
            return 2;
        }
        httpPort = quint16(port);
    } else {
        // The same folders the App reads its installed settings from.
        auto setting = platform::httpPortSetting({QStringLiteral("/etc/kestrova"), QApplication::applicationDirPath()});
        if (!setting) {
            std::fprintf(stderr, "%s\n", qPrintable(setting.error().message));
            return 2;
        }
        httpPort = *setting;
    }
    // The family's server, when the documents and sign-in are shared with other computers:
    // --server, else the one chosen on the sign-in page (kept in the data folder), else the
    // installation's setting. A form other than a pinned secure address stops the start
    // with what to mend.
    auto familyServerChoice = platform::remote::familyServerInUse(
        parser.isSet(options.server) ? std::optional(parser.value(options.server)) : std::nullopt, dataDirectory,
        {QStringLiteral("/etc/kestrova"), QApplication::applicationDirPath()});
    if (!familyServerChoice) {
        std::fprintf(stderr, "%s\n", qPrintable(familyServerChoice.error().message));
        return 2;
    }
    const std::optional<platform::remote::ServerAddress> familyServer = familyServerChoice->server;
    // The relay the service's mails leave through; a setting that is wrong, or a
    // password file others may read, stops the start with what to mend.
    auto mailRelay = platform::mailRelaySetting({QStringLiteral("/etc/kestrova"), QApplication::applicationDirPath()});
    if (!mailRelay) {
        std::fprintf(stderr, "%s\n", qPrintable(mailRelay.error().message));
        return 2;
    }

    // Who signs up as staff: the installation's setting, never the data folder's.
    auto staffDomains =
        platform::staffEmailDomainsSetting({QStringLiteral("/etc/kestrova"), QApplication::applicationDirPath()});
    if (!staffDomains) {
        std::fprintf(stderr, "%s\n", qPrintable(staffDomains.error().message));
        return 2;
    }

    // Declared first so the back end it holds closes last, after the App and the window.
    std::unique_ptr<Startup> startup;
    platform::ChannelHub hub;
    MainWindow window;
    QuitGate quitGate([&window] {
        window.allowClose();
        QApplication::quit();
    });
    quitGate.watchApplication();
    TerminationSignals terminationSignals;
    LinuxFacilities facilities(
        window, platform::Clock::system(), QDBusConnection::systemBus(), QDBusConnection::sessionBus(),
        LinuxFacilities::Places{.programPath = QApplication::applicationFilePath(), .dataFolder = givenDataDirectory});
    NativeMethodsHandler handler(hub, window, quitGate, facilities.facilities());
    SessionEventsObserver sessionEvents(QDBusConnection::systemBus(), QDBusConnection::sessionBus(),
                                        QApplication::applicationPid());
    QObject::connect(&sessionEvents, &SessionEventsObserver::eventRaised, &handler, &NativeMethodsHandler::sendEvent);
    sessionEvents.start();
    // SIGTERM while the session closes ends the program after the App stopped its
    // session; any other is a request to quit.
    QObject::connect(&terminationSignals, &TerminationSignals::terminationRequested, &quitGate,
                     [&quitGate, &sessionEvents] {
                         sessionEvents.askSessionEnding(&quitGate, [&quitGate](bool ending) {
                             if (ending)
                                 quitGate.endSession();
                             else
                                 quitGate.requestTerminationBySignal();
                         });
                     });
    QObject::connect(&sessionEvents, &SessionEventsObserver::sessionEnding, &quitGate,
                     [&quitGate] { quitGate.endSession(true); });

    std::unique_ptr<NotificationSchedule> notificationSchedule;
    DesktopNotificationServer notificationServer(QDBusConnection::sessionBus());
    std::unique_ptr<NotificationsChannelHost> notifications;
    std::unique_ptr<platform::remote::RemoteBackend> remoteBackend;  // with a family server
    std::unique_ptr<platform::AppEmbedding> embedding;

    auto startServices = [&](platform::EmbeddedBackend& backend) -> platform::Expected<void> {
        // The data folder is ours from here on: the log-in entry and the program's own
        // entry start the program on it (a copy that found it taken writes neither), unless
        // they belong to another family's folder.
        const LaunchAtLogin launchAtLogin(LaunchAtLogin::defaultFolder(), QApplication::applicationFilePath(),
                                          givenDataDirectory);
        if (const auto kept = LoginEntryOwner::keepsOtherFolder(
                launchAtLogin.entryDataFolder(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)),
                backend.dataDirectory())) {
            std::fprintf(stdout, "%s\n", qPrintable(*kept));
        } else {
            if (auto enabled = launchAtLogin.enable(); !enabled)
                std::fprintf(stdout, "Launch at login is not set up: %s\n", qPrintable(enabled.error().message));
            if (auto written =
                    ProgramEntry(ProgramEntry::defaultFolder(), QApplication::applicationFilePath(), givenDataDirectory)
                        .write();
                !written)
                std::fprintf(stdout, "The program's desktop entry is not written: %s\n",
                             qPrintable(written.error().message));
        }
        // The reminders are kept in the data folder, which is ours from here on.
        notificationSchedule = std::make_unique<NotificationSchedule>(
            QDir(backend.dataDirectory()).filePath(QStringLiteral("scheduled_notifications.json")));
        if (auto loaded = notificationSchedule->load(); !loaded)
            std::fprintf(stdout, "%s\n", qPrintable(loaded.error().message));
        notifications =
            std::make_unique<NotificationsChannelHost>(hub, notificationServer, *notificationSchedule,
                                                       platform::Clock::system(), [&window] { window.bringForward(); });
        platform::BackendClients clients = backend.clients();
        if (familyServer) {
            // The family's server holds the documents and sign-in and does the back end's
            // own work; the one inside this program stays idle.
            remoteBackend = std::make_unique<platform::remote::RemoteBackend>(
                *familyServer, backend.clock(),
                QDir(backend.dataDirectory()).filePath(QStringLiteral("auth/server_session.json")),
                QDir(backend.dataDirectory()).filePath(QStringLiteral("server_pending_writes.cbor")));
            if (auto restored = remoteBackend->restore(); !restored)
                std::fprintf(stdout, "%s\n", qPrintable(restored.error().message));  // signed out; nothing else is lost
            clients = remoteBackend->clients(clients);
            remoteBackend->forwardFunctions(backend.httpHost());
            remoteBackend->forwardDownloads(backend.httpHost());
        } else {
            // The service's server side runs inside the program; the App never links it.
            auto startServer = resolveEntryAs<platform::ServerStartFunction>(
                QApplication::applicationDirPath(), platform::kServerLibraryName, platform::kServerStartSymbol);
            if (!startServer) return startServer.error();
            if (!(*startServer)(&backend))
                return platform::Error{platform::errc::kUnavailable, QStringLiteral("The embedded server did not start.")};
        }
        auto start = resolveEntryAs<platform::AppStartFunction>(QApplication::applicationDirPath(),
                                                                platform::kAppLibraryName, platform::kAppStartSymbol);
        if (!start) return start.error();
        embedding.reset(new platform::AppEmbedding{window.appArea(), &hub, clients, backend.dataDirectory(),
                                                   edition, QApplication::arguments()});
        if (familyServer) embedding->familyServer = familyServer->toString();
        embedding->familyServerFromCommandLine =
            familyServerChoice->source == platform::remote::FamilyServerInUse::Source::CommandLine;
        // The App names what failed; a failure while the start call runs is its answer, a
        // later one (a step that waits) ends the program through the same dialog.
        auto appFailure = std::make_shared<std::optional<QString>>();
        auto inAppStart = std::make_shared<bool>(true);
        embedding->startProblem = [&startup, appFailure, inAppStart](const QString& message, bool fatal) {
            if (!fatal) {
                if (startup) startup->showNotice(message);
            } else if (*inAppStart) {
                if (!*appFailure) *appFailure = message;
            } else if (startup) {
                startup->failAfterStart(message);
            }
        };
        const bool appStarted = (*start)(embedding.get());
        *inAppStart = false;
        if (!appStarted || *appFailure)
            return platform::Error{platform::errc::kUnavailable,
                                   appFailure->value_or(QStringLiteral("The application did not start."))};
        return {};
    };
    startup = std::make_unique<Startup>(window, dataDirectory, startServices, [&](platform::EmbeddedBackend& backend) {
        if (httpPort) backend.setHttpPort(*httpPort);
        backend.setMailRelay(*mailRelay);
        backend.setStaffEmailDomains(*staffDomains);
    });
    startup->setQuietSecondStart(parser.isSet(automaticStartOption));
    QObject::connect(startup.get(), &Startup::failed, &application, [](int code) { QApplication::exit(code); });
    QObject::connect(startup.get(), &Startup::started, &quitGate, [&quitGate] { quitGate.setAppRunning(true); });
    QObject::connect(startup.get(), &Startup::restartForSalvage, &quitGate, [&quitGate] { quitGate.restart(); });
    // The lock kept for this data folder comes back only once its start succeeded: a copy
    // that cannot start (its folder taken, its port in use) never covers a screen, and a
    // failure shown later gets the screens back so its dialog can be read and closed.
    LockScreenService& lockScreen = facilities.lockScreen();
    QObject::connect(startup.get(), &Startup::started, &lockScreen, [&lockScreen, &dataDirectory] {
        lockScreen.resume();
        lockScreen.keepStateIn(
            LockStateFile(LockStateFile::defaultPathFor(dataDirectory), LockStateFile::currentSessionKey()));
    });
    QObject::connect(startup.get(), &Startup::failing, &lockScreen, &LockScreenService::standDown);
    startup->start();
    const int exitCode = QApplication::exec();
    restart = quitGate.restartRequested();
    return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
    // The arguments as given: the application takes its own out of argv.
    std::vector<char*> arguments(argv, argv + argc);
    arguments.push_back(nullptr);
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument == "--") break;
        if (argument == "-h" || argument == "--help" || argument == "-?" || argument == "--help-all" ||
            argument == "-v" || argument == "--version")
            answerWithoutDisplay(argc, argv);
    }
    // Everything the program says goes to a file as well, for a user without a terminal.
    OutputLog log(OutputLog::defaultPath());
    if (auto logging = log.start(); !logging)
        std::fprintf(stderr, "No log file: %s\n", qPrintable(logging.error().message));
    // Without a display Qt would abort before a word reached the log.
    QStringList givenArguments;
    for (int i = 1; i < argc; ++i) givenArguments << QString::fromLocal8Bit(argv[i]);
    if (const auto missing = DisplayCheck::missingDisplay(QProcessEnvironment::systemEnvironment(), givenArguments)) {
        std::fprintf(stderr, "%s\n", qPrintable(*missing));
        log.stop();
        return 1;
    }
    bool restart = false;
    const int exitCode = runProgram(argc, argv, restart, log);
    log.stop();
    if (restart) {
        // Everything has closed (the data folder is free again): the same program with
        // the same arguments takes this process's place.
        std::fflush(nullptr);
        ::execv("/proc/self/exe", arguments.data());
        std::fprintf(stderr, "The program could not start again.\n");
        return 1;
    }
    return exitCode;
}
