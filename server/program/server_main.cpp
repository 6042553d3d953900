// kestrova-server: the family's back end on its own, for computers that share it.

#include "platform/backend/document_indexes.h"
#include "platform/backend/embedded_backend.h"
#include "platform/backend/staff_domains_setting.h"
#include "platform/firestore/firestore.h"
#include "platform/postgres/connection_string_file.h"
#include "platform/postgres/data_folder_copy.h"
#include "platform/postgres/pg_database.h"
#include "platform/postgres/pg_document_store.h"
#include "platform/postgres/pg_shared_stores.h"
#include "platform/remote/remote_connection.h"
#include "server/network/document_socket_server.h"
#include "server/network/public_pages_server.h"
#include "server/network/server_certificate.h"
#include "server/program/server_settings.h"
#include "server/server.h"

#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

int signalPipe[2] = {-1, -1};

// A stop signal only writes a byte; the event loop reads it and quits cleanly, so the
// store closes its file as on any other end.
void onStopSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

void quitOnStopSignals(QCoreApplication& app) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// The names the made certificate carries (clients pin its digest, not its names).
QStringList certificateNames(const server::ServerSettings& settings) {
    QStringList names{settings.address.toString(), u"localhost"_s};
    if (!settings.publicHost.isEmpty()) names << settings.publicHost;
    return names;
}

int fail(const QString& message) {
    QTextStream(stderr) << "kestrova-server: " << message << Qt::endl;
    return 1;
}

// --copy-into-postgres: the embedded folder's documents, accounts and stored files into
// the database, with the counts printed and checked.
int copyIntoPostgres(const server::ServerSettings& settings, const QString& connectionString) {
    auto indexes = platform::documentIndexes();
    if (!indexes) return fail(indexes.error().message);
    auto documents = platform::postgres::PgDocumentStore::open(connectionString, *indexes);
    if (!documents) return fail(documents.error().message);
    const auto place = settings.blobs == server::ServerSettings::Blobs::Folder ? platform::postgres::BlobPlace::Folder
                                                                               : platform::postgres::BlobPlace::Database;
    auto stores = platform::postgres::openSharedStores(connectionString, place, settings.blobsFolder);
    if (!stores) return fail(stores.error().message);
    QTextStream out(stdout);
    auto report = platform::postgres::copyDataFolder(
        settings.copyFrom, {**documents, *stores->accounts, *stores->storageIndex, settings.blobsFolder},
        [&out](const QString& line) { out << "kestrova-server: " << line << Qt::endl; });
    if (!report) return fail(report.error().message);
    const auto counts = [](const platform::postgres::CopiedCounts& c) {
        return u"%1 documents, %2 accounts, %3 sign-ins, %4 stored files"_s.arg(c.documents)
            .arg(c.accounts)
            .arg(c.refreshTokens)
            .arg(c.objects);
    };
    out << "kestrova-server: the folder holds " << counts(report->inFolder) << Qt::endl;
    out << "kestrova-server: the database holds " << counts(report->inDatabase) << " of them: the copy is complete"
        << Qt::endl;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"kestrova-server"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(KESTROVA_VERSION));
    auto settings = server::ServerSettings::fromArguments(app.arguments().mid(1));
    if (!settings) return fail(settings.error().message);

    const bool onPostgres = settings->documentEngine == server::ServerSettings::DocumentEngine::Postgres;
    QString connectionString;
    if (onPostgres) {
        auto read = platform::postgres::readConnectionStringFile(settings->postgresConnectionFile);
        if (!read) return fail(read.error().message);
        connectionString = *read;
        // The schema is brought forward here, before anything is served or copied.
        if (auto prepared = platform::postgres::prepareDatabase(connectionString); !prepared)
            return fail(prepared.error().message);
        if (!settings->copyFrom.isEmpty()) return copyIntoPostgres(*settings, connectionString);
    }

    platform::EmbeddedBackend backend(settings->dataFolder);
    if (onPostgres) {
        // The accounts and the stored files' index in the same database as the documents.
        const auto place = settings->blobs == server::ServerSettings::Blobs::Folder
                               ? platform::postgres::BlobPlace::Folder
                               : platform::postgres::BlobPlace::Database;
        auto stores = platform::postgres::openSharedStores(connectionString, place, settings->blobsFolder);
        if (!stores) return fail(stores.error().message);
        backend.useSharedStores(std::move(*stores));
    }
    if (settings->httpPort) backend.setHttpPort(settings->httpPort);
    // Staff come from the installation's settings, never from the data folder.
    auto staffDomains =
        platform::staffEmailDomainsSetting({u"/etc/kestrova"_s, QCoreApplication::applicationDirPath()});
    if (!staffDomains) return fail(staffDomains.error().message);
    backend.setStaffEmailDomains(*staffDomains);
    if (onPostgres) {
        backend.setDocumentOpener([connection = connectionString](platform::firestore::Firestore::Options options) {
            return platform::postgres::openFirestore(connection, std::move(options));
        });
    }
    if (auto opened = backend.open(); !opened) return fail(opened.error().message);
    auto* serverSide = new server::Server(backend, &backend);  // the functions, reactions and rules

    auto certificate = settings->certificateFile.isEmpty()
                           ? server::ServerCertificate::loadOrCreate(QDir(settings->dataFolder).filePath(u"server"_s),
                                                                     certificateNames(*settings))
                           : server::ServerCertificate::load(settings->certificateFile, settings->keyFile);
    if (!certificate) return fail(certificate.error().message);
    if (settings->printFingerprint) {
        QTextStream(stdout) << certificate->fingerprint() << Qt::endl;
        return 0;
    }

    server::NetworkLimits limits;
    limits.maxUploadBytes = settings->maxUploadBytes;
    limits.maxDownloadBytes = settings->maxDownloadBytes;
    server::DocumentSocketServer network(
        {backend.authStore(), backend.firestore()->core(), backend.clock(), backend.httpHost().baseUrl(),
         &backend.storage()},
        limits);
    // Functions called through the connection count against each computer's address.
    backend.httpHost().trustForwardedAddresses(network.forwardingKey());
    auto port = network.listen(settings->address, settings->port, *certificate);
    if (!port) return fail(port.error().message);
    // Pairings name this server and its certificate, for the joining computer to pin.
    const platform::remote::ServerAddress announced{settings->announcedUrl(network.url()), network.fingerprint()};
    serverSide->setNetworkAddress(announced.toString());

    // The pages a mail links to (sign-in links, password resets, invitations), served
    // where the family's computers reach this server, over its certificate.
    server::PublicPagesServer pages(backend.httpHost().baseUrl(), network.forwardingKey());
    auto pagesPort = pages.listen(settings->address, settings->pagesPort, *certificate);
    if (!pagesPort) return fail(pagesPort.error().message);
    QUrl publicPages;
    publicPages.setScheme(u"https"_s);
    publicPages.setHost(announced.url.host());
    publicPages.setPort(*pagesPort);
    pages.setPublicOrigin(publicPages);
    network.setPublicPages(publicPages);
    backend.authStore().setActionUrl(publicPages.toString(QUrl::StripTrailingSlash) + u"/__/auth/action"_s);

    QTextStream(stdout) << "kestrova-server listening on " << network.url().toString() << " certificate SHA-256 "
                        << network.fingerprint() << Qt::endl;
    // What each computer of the family is started with (--server), and pairings name.
    QTextStream(stdout) << "kestrova-server address " << announced.toString() << Qt::endl;
    QTextStream(stdout) << "kestrova-server pages " << publicPages.toString() << Qt::endl;
    quitOnStopSignals(app);
    const int status = QCoreApplication::exec();
    pages.close();
    network.close();
    return status;
}
