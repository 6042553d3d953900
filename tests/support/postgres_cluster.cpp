#include "tests/support/postgres_cluster.h"

#include "platform/postgres/pg_connection.h"
#include "platform/postgres/pg_database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace testing_support {

namespace {

const QString kPostgresBin = u"/usr/lib/postgresql/15/bin"_s;
const QString kPostgresSuperuser = u"kestrova"_s;
// The database every test's database is copied from: the server's schema, migrated once.
const QString kPostgresTemplate = u"kestrova_template"_s;

QString postgresProgram(const QString& name) { return QDir(kPostgresBin).filePath(name); }

// The account the cluster runs as: the test's own, or "nobody" when that is root.
struct PostgresAccount {
    bool switchUser = false;
    uid_t uid = 0;
    gid_t gid = 0;
};

PostgresAccount postgresAccount() {
    PostgresAccount account;
    if (geteuid() != 0) return account;
    const passwd* nobody = getpwnam("nobody");
    if (!nobody) return account;
    account.switchUser = true;
    account.uid = nobody->pw_uid;
    account.gid = nobody->pw_gid;
    return account;
}

// Runs a PostgreSQL program as the cluster's account; its output on failure.
bool runPostgresProgram(const QString& program, const QStringList& arguments, const PostgresAccount& account,
                        QString* output, int timeoutMs = 120000) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The server's own logs go to a file; the child must not hold the test's output open.
    if (account.switchUser) {
        process.setChildProcessModifier([account] {
            // Only async-signal-safe calls between fork and exec.
            if (setgroups(0, nullptr) != 0 || setgid(account.gid) != 0 || setuid(account.uid) != 0) _exit(126);
        });
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"LC_ALL"_s, u"C"_s);
    environment.remove(u"PGDATA"_s);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    const bool finished = process.waitForFinished(timeoutMs);
    if (output) *output = QString::fromLocal8Bit(process.readAll());
    if (!finished) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

int freePostgresPort() {
    // Only a name for the socket file (the cluster listens on no TCP port), but a free
    // one keeps the name apart from any other cluster's.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

}  // namespace

struct PostgresCluster::Folder {
    QTemporaryDir dir{QDir::tempPath() + u"/kestrova-pg-XXXXXX"_s};
};

bool PostgresCluster::installed() {
    return QFile::exists(postgresProgram(u"initdb"_s)) && QFile::exists(postgresProgram(u"pg_ctl"_s)) &&
           QFile::exists(postgresProgram(u"postgres"_s));
}

PostgresCluster* PostgresCluster::shared(QString* whyNot) {
    static std::unique_ptr<PostgresCluster> cluster;
    static QString failure;
    static bool tried = false;
    if (!tried) {
        tried = true;
        if (!installed()) {
            failure = u"PostgreSQL 15 is not installed (%1): scripts/setup.sh installs it"_s.arg(kPostgresBin);
        } else {
            std::unique_ptr<PostgresCluster> starting(new PostgresCluster);
            if (starting->start(&failure)) {
                cluster = std::move(starting);
                // Stopped while Qt is still there to run pg_ctl.
                qAddPostRoutine([] { cluster.reset(); });
            }
        }
    }
    if (!cluster && whyNot) *whyNot = failure;
    return cluster.get();
}

bool PostgresCluster::start(QString* whyNot) {
    folder_ = std::make_unique<Folder>();
    if (!folder_->dir.isValid()) {
        *whyNot = u"cannot make a temporary folder for PostgreSQL"_s;
        return false;
    }
    return startIn(folder_->dir.path(), false, whyNot);
}

std::unique_ptr<PostgresCluster> PostgresCluster::startDurable(const QString& folder, QString* whyNot) {
    if (!installed()) {
        *whyNot = u"PostgreSQL 15 is not installed (%1): scripts/setup.sh installs it"_s.arg(kPostgresBin);
        return nullptr;
    }
    if (!QDir().mkpath(folder)) {
        *whyNot = u"cannot make %1"_s.arg(folder);
        return nullptr;
    }
    std::unique_ptr<PostgresCluster> cluster(new PostgresCluster);
    if (!cluster->startIn(QDir(folder).absolutePath(), true, whyNot)) return nullptr;
    return cluster;
}

bool PostgresCluster::startIn(const QString& root, bool durable, QString* whyNot) {
    const PostgresAccount account = postgresAccount();
    if (account.switchUser && ::chown(QFile::encodeName(root).constData(), account.uid, account.gid) != 0) {
        *whyNot = u"cannot hand %1 to the nobody account"_s.arg(root);
        return false;
    }
    durable_ = durable;
    dataFolder_ = root + u"/data"_s;
    socketFolder_ = root;
    port_ = freePostgresPort();
    QString output;
    // A kept cluster is made once; initdb refuses a folder that holds one.
    const bool made = QFile::exists(dataFolder_ + u"/PG_VERSION"_s);
    QStringList initdb{u"-D"_s,    dataFolder_, u"-U"_s,         kPostgresSuperuser, u"--auth=trust"_s,
                       u"-E"_s,    u"UTF8"_s,   u"--locale=C"_s};
    if (!durable) initdb.append(u"--no-sync"_s);
    if (!made && !runPostgresProgram(postgresProgram(u"initdb"_s), initdb, account, &output)) {
        *whyNot = u"initdb failed: "_s + output;
        return false;
    }
    // A kept cluster that a killed run left running is stopped first (it listens on the
    // port that run chose).
    if (made && QFile::exists(dataFolder_ + u"/postmaster.pid"_s))
        runPostgresProgram(postgresProgram(u"pg_ctl"_s), {u"-D"_s, dataFolder_, u"-m"_s, u"fast"_s, u"-w"_s, u"stop"_s},
                           account, &output);
    // Unix socket only, in the private folder. Durability off unless asked: a test's
    // data is thrown away.
    QString serverOptions = u"-k %1 -p %2 -c listen_addresses='' -c max_connections=200"_s.arg(socketFolder_).arg(port_);
    if (!durable) serverOptions += u" -c fsync=off -c synchronous_commit=off -c full_page_writes=off"_s;
    if (!runPostgresProgram(postgresProgram(u"pg_ctl"_s),
                            {u"-D"_s, dataFolder_, u"-l"_s, root + u"/server.log"_s, u"-o"_s, serverOptions, u"-w"_s,
                             u"-t"_s, u"60"_s, u"start"_s},
                            account, &output)) {
        QFile log(root + u"/server.log"_s);
        const QString logText = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
        *whyNot = u"PostgreSQL did not start: "_s + output + logText;
        return false;
    }
    running_ = true;
    return true;
}

void PostgresCluster::stop() {
    if (!running_) return;
    running_ = false;
    QString output;
    // A kept cluster stops cleanly, so its next start needs no recovery.
    runPostgresProgram(postgresProgram(u"pg_ctl"_s),
                       {u"-D"_s, dataFolder_, u"-m"_s, durable_ ? u"fast"_s : u"immediate"_s, u"-w"_s, u"stop"_s},
                       postgresAccount(), &output);
}

PostgresCluster::~PostgresCluster() { stop(); }

QString PostgresCluster::connectionString(const QString& database) const {
    return u"host=%1 port=%2 user=%3 dbname=%4"_s.arg(socketFolder_).arg(port_).arg(kPostgresSuperuser, database);
}

bool PostgresCluster::makeTemplate(QString* error) {
    auto admin = platform::postgres::PgConnection::open(connectionString(u"postgres"_s));
    if (!admin) {
        *error = admin.error().message;
        return false;
    }
    if (auto created = (*admin)->run("CREATE DATABASE " + kPostgresTemplate.toLatin1()); !created) {
        *error = created.error().message;
        return false;
    }
    if (auto prepared = platform::postgres::prepareDatabase(connectionString(kPostgresTemplate)); !prepared) {
        *error = u"migrating the template database: "_s + prepared.error().message;
        return false;
    }
    return true;
}

QString PostgresCluster::freshDatabase(QString* error) {
    QString why;
    if (!templateMade_) {
        if (!makeTemplate(&why)) {
            if (error) *error = u"cannot make the template database: "_s + why;
            return {};
        }
        templateMade_ = true;
    }
    // Names made of the program's id and a count only (CREATE DATABASE takes no parameters).
    const QString name = u"test_%1_%2"_s.arg(QCoreApplication::applicationPid()).arg(++databases_);
    auto admin = platform::postgres::PgConnection::open(connectionString(u"postgres"_s));
    if (!admin) {
        if (error) *error = admin.error().message;
        return {};
    }
    // The template's tables and schema versions come along, so the test's first store
    // finds nothing to migrate.
    if (auto created =
            (*admin)->run("CREATE DATABASE " + name.toLatin1() + " TEMPLATE " + kPostgresTemplate.toLatin1());
        !created) {
        if (error) *error = u"CREATE DATABASE failed: "_s + created.error().message;
        return {};
    }
    return connectionString(name);
}

}  // namespace testing_support
