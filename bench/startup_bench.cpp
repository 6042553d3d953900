// The program's start as its user waits for it: the built `kestrova`, run sealed (a home
// of its own, no buses, the offscreen platform), from exec to the first page that shows
// the family's data, which the program logs itself ("start reached ROUTE after N ms"):
// sign-in over an empty data folder, the child's main page over a year of a family (about
// a million documents: see `seedStartupYear`, with today's family beside it and its
// first child signed in on this computer), each after a clean end and after a kill -9.
// The year is seeded once per run of the benchmark (three to six minutes), or once into
// $KESTROVA_FAMILY_DIR (scripts/seed_family.sh). The counters give the first page
// painted (the splash) and the resident set when the page was reached.
//
//   kestrova_bench --benchmark_filter=ProgramStart
//
// What it printed (optimised build, offscreen, a shared 8-core machine under a load of 3
// to 8, medians of 5; the year's file 1.4 GB):
//   empty folder, after a clean end   174 ms to sign-in (its first page), 55.4 MB resident
//   empty folder, after a kill -9     179 ms to sign-in, 56.0 MB
//   a year, after a clean end         167 ms to the child's main page (first page 111 ms), 59.9 MB
//   a year, after a kill -9          4617 ms to the main page (first page 4569 ms: the store's
//                                     whole-file check after an unclean end), 60.2 MB
// Once that check ran after the first page (the test build, RelWithDebInfo, load 3 to 6,
// medians of 5; its resident figures are not the optimised build's):
//   empty folder, after a clean end   241 ms to sign-in, 79.8 MB
//   a year, after a clean end         406 ms to the main page (first page 201 ms), 86.6 MB
//   a year, after a kill -9           419 ms to the main page (first page 219 ms), 86.8 MB
// With the compact file (the year's 1.40 GB file now 541 MB) and the fields the start's
// queries read declared and kept (optimised build, load 10 to 20, medians of 5; the
// same machine's run of the former file in brackets, taken minutes before):
//   empty folder, after a clean end   175 ms to sign-in, 55.3 MB        (368 ms, 55.6 MB)
//   empty folder, after a kill -9     148 ms to sign-in, 55.8 MB        (302 ms, 55.8 MB)
//   a year, after a clean end         200 ms to the main page (first page 149 ms), 62.2 MB
//                                                                       (499 ms, 365 ms, 62.8 MB)
//   a year, after a kill -9           232 ms to the main page (first page 174 ms), 62.3 MB
//                                                                       (420 ms, 291 ms, 63.7 MB)
//   the former file's year, converted at its first start (94 s under a load of 20, once;
//   the field entries its queries use kept), from the second start on, measured right
//   after a fresh year (load 13 to 15, where the splash alone varied from 150 to 280 ms):
//   245 ms after a clean end, 310 ms after a kill -9; the fresh year 363 ms and 198 ms.
//   Without the declared fields (indexes made at a query's first need) the year took
//   10 to 17 s to its main page at every start: the start's queries read whole
//   collections while the builds they started went on a batch at a time.
// The resident set with a year stays above 60 MB: 46 MB of it is mapped code (Qt, the
// program's libraries), and the year's first page adds about 7 MB of heap over an empty
// folder (its listeners' documents, SQLite's page cache).
// With documents stored with variable-length numbers, a conversion that copies a former
// file, and less kept in memory (optimised build, load 10 to 15, medians of 5; main's
// build before these changes, run right after, in brackets):
//   empty folder, after a clean end   220 ms to sign-in, 59.0 MB        (186 ms, 59.1 MB)
//   empty folder, after a kill -9     189 ms to sign-in, 59.4 MB        (179 ms, 59.1 MB)
//   a year, after a clean end         306 ms to the main page (first page 223 ms), 67.0 MB
//                                                                       (325 ms, 250 ms, 70.1 MB)
//   a year, after a kill -9           206 ms to the main page (first page 187 ms), 67.0 MB
//                                                                       (200 ms, 146 ms, 69.7 MB)
// The screens merged since the figures above (Qt Multimedia and the sound libraries it
// loads, the larger screen library) brought an empty folder to 59 MB; the year adds 8
// MB to that, where it added 11. A heap profile after the year's first page (heaptrack)
// showed what the year's start holds: its listeners' documents (4.7 MB, about 3,000 of
// the day's sessions the child's page follows), the whole-file check's page cache after
// a kill (2.2 MB, now 0.4), the store's page cache (1.2 MB, now at most 1 MB).
// Converting the former file of a year (1.4 GB) takes 16 s, once, while the window says
// how far it has come (37 s in place before, 80 s under a load of 20).

#include "app/model/device.h"
#include "app/services/time_service.h"
#include "bench/bench_support.h"
#include "bench/family_fixture.h"
#include "host/apps/device_identity.h"
#include "platform/auth/auth_client.h"
#include "platform/auth/auth_store.h"
#include "platform/backend/document_indexes.h"
#include "platform/backend/embedded_backend.h"
#include "platform/embedding/device_preferences.h"
#include "platform/firestore/firestore.h"
#include "platform/preferences/async_preferences.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// A year of three children on three computers: the records `seedFamilyHistory` writes
// (sessions, commands, activities, transactions and daily summaries), a heartbeat a
// minute for each computer while it is on (eight hours a day) and the children's
// movements (forty stays a day each): about a million documents.
constexpr qint64 kStartupHistoryRecords = 400'000;
constexpr int kStartupChildren = 3;
constexpr int kStartupComputers = 3;
constexpr qint64 kStartupDays = 365;
constexpr qint64 kStartupMinutesOnADay = 8 * 60;
constexpr qint64 kStartupStaysADay = 40;

// The heartbeats and movements of the year before today, straight into the store file.
void seedStartupYear(const QString& folder) {
    auto indexes = platform::documentIndexes();
    if (!indexes) std::abort();
    const QString file = QDir(folder).filePath(QString::fromUtf16(platform::EmbeddedBackend::kDocumentStoreFile));
    const QString account = bench::FamilyFixture::accountId();
    const qint64 today = platform::Timestamp::fromDateTime(TimeService::nowAtDayStart()).seconds;
    const qint64 heartbeats = kStartupComputers * kStartupDays * kStartupMinutesOnADay;
    const qint64 stays = kStartupChildren * kStartupDays * kStartupStaysADay;
    bench::seedDocuments(file, std::move(*indexes), heartbeats + stays, [&](qint64 i) -> bench::SeedDocument {
        using platform::Value;
        if (i < heartbeats) {
            const int computer = int(i % kStartupComputers);
            const qint64 minute = i / kStartupComputers;  // of the computers' time on, newest first
            const qint64 day = 1 + minute / kStartupMinutesOnADay;
            const qint64 at = today - day * 86400 + 8 * 3600 + (minute % kStartupMinutesOnADay) * 60;
            return {u"device_healthcheck/hb%1"_s.arg(i),
                    platform::ValueMap{{u"deviceId"_s, Value(u"d%1"_s.arg(computer))},
                                       {u"accountId"_s, Value(account)},
                                       {u"avatarId"_s, Value(bench::FamilyFixture::avatarId(1 + computer))},
                                       {u"lastHeartBeatAt"_s, Value(platform::Timestamp{at, 0})},
                                       {u"isDeviceLocked"_s, Value(false)}}};
        }
        const qint64 n = i - heartbeats;
        const int child = int(n % kStartupChildren);
        const qint64 stay = n / kStartupChildren;
        const qint64 at = today - (1 + stay / kStartupStaysADay) * 86400 + (stay % kStartupStaysADay) * 1800;
        return {u"accounts/%1/avatar_location_breadcrumbs/m%2"_s.arg(account).arg(n),
                platform::ValueMap{{u"avatarId"_s, Value(bench::FamilyFixture::avatarId(1 + child))},
                                   {u"deviceId"_s, Value(u"phone%1"_s.arg(child))},
                                   {u"lat"_s, Value(60.17 + 0.001 * double(stay % 50))},
                                   {u"lon"_s, Value(24.94 + 0.001 * double(stay % 70))},
                                   {u"accuracy"_s, Value(12.0)},
                                   {u"startAt"_s, Value(platform::Timestamp{at, 0})},
                                   {u"lastRecordedAt"_s, Value(platform::Timestamp{at + 1500, 0})}}};
    });
}

// The first child signed in on this computer, as the program finds it at its next start:
// the child's sign-in (whose user document names it) kept by the back end's client, this
// computer's device record in the family (under the id the host reports for it, a
// child's computer that tracks time), and the family, user, child, mode and device
// chosen in the preferences.
void signInStartupChild(const QString& folder) {
    platform::EmbeddedBackend backend(folder);
    if (!backend.open()) std::abort();
    const std::optional<QString> computer = DeviceIdentity::readPlatformUuid();
    if (!computer) {
        std::fprintf(stderr, "This computer has no machine id in /etc/machine-id to seed its device record under.\n");
        std::abort();
    }
    // The family fixture's first child: user u1, whose sign-in id is g1.
    const QString uid = u"g1"_s;
    const QString email = u"child1@family.example"_s;
    const QString password = u"startup-bench-child"_s;
    if (!bench::settled(backend.authStore().setEmailAndPassword(uid, email, password))) std::abort();
    // The family the back end's functions find the caller in.
    if (!backend.authStore().setCustomClaims(
            uid, platform::ValueMap{{u"account_id"_s, platform::Value(bench::FamilyFixture::accountId())}}))
        std::abort();
    if (!bench::settled(backend.auth().signInWithEmailAndPassword(email, password))) std::abort();
    DeviceFields device;
    device.id = *computer;
    device.name = u"Child's computer"_s;
    device.platform = u"darwin"_s;
    device.platformVersion = u"Linux"_s;
    device.accountIds = {bench::FamilyFixture::accountId()};
    device.deviceUsageType = DeviceUsageType::ONLY_CHILD;
    device.enableTimeTracking = true;
    device.unlockPin = u"4321"_s;
    const auto record = Device(device).forRequest();
    if (!record) std::abort();
    platform::firestore::Firestore& store = *backend.serverFirestore();
    if (!bench::settled(store.doc(u"devices/"_s + *computer).set(*record))) std::abort();
    // A family that went through its set-up long ago, not one the sign-up just made.
    if (!bench::settled(store.doc(u"accounts/"_s + bench::FamilyFixture::accountId())
                            .update(platform::ValueMap{{u"autoGenerated"_s, platform::Value(false)}})))
        std::abort();
    platform::AsyncPreferences& preferences = backend.clients().preferences->async();
    const std::pair<QString, QString> chosen[] = {{u"account_id"_s, bench::FamilyFixture::accountId()},
                                                  {u"logged_account_id"_s, bench::FamilyFixture::accountId()},
                                                  {u"user_id"_s, u"u1"_s},
                                                  {u"avatar_id"_s, bench::FamilyFixture::avatarId(1)},
                                                  {u"profile_id"_s, u"m0"_s},
                                                  {u"device_id"_s, *computer}};
    for (const auto& [key, value] : chosen)
        if (!bench::settled(preferences.set(key, platform::Value(value)))) std::abort();
}

// The folder with the family's past: $KESTROVA_FAMILY_DIR when set (seeded when it holds
// no document store yet, and kept), else a temporary one.
QString startupYearFolder() {
    static std::unique_ptr<bench::TemporaryFolder> temporary;
    static QString folder;
    if (!folder.isEmpty()) return folder;
    if (qEnvironmentVariableIsSet("KESTROVA_FAMILY_DIR")) {
        folder = QDir(qEnvironmentVariable("KESTROVA_FAMILY_DIR")).absolutePath();
        if (!QDir().mkpath(folder)) std::abort();
    } else {
        temporary = std::make_unique<bench::TemporaryFolder>();
        folder = temporary->path();
    }
    // Written last, so a seeding that was cut short is not taken for a whole year.
    const QString seeded = QDir(folder).filePath(u".startup-bench-seeded-2"_s);
    if (!QFile::exists(seeded)) {
        const QString store = QDir(folder).filePath(QString::fromUtf16(platform::EmbeddedBackend::kDocumentStoreFile));
        if (QFile::exists(store)) {
            std::fprintf(stderr, "%s holds a document store that was not seeded whole; remove the folder first.\n",
                         qPrintable(folder));
            std::abort();
        }
        QElapsedTimer seeding;
        seeding.start();
        bench::seedFamilyHistory(folder, kStartupHistoryRecords);
        seedStartupYear(folder);
        { bench::FamilyFixture today(folder); }  // writes today's family beside the past
        signInStartupChild(folder);
        QFile marker(seeded);
        if (!marker.open(QIODevice::WriteOnly)) std::abort();
        std::fprintf(stderr, "Seeded a year of a family in %s in %.1f s\n", qPrintable(folder),
                     double(seeding.elapsed()) / 1000.0);
    }
    return folder;
}

// The built program, run as its user starts it but sealed from this machine: a home,
// configuration, state and runtime folders of its own in a temporary folder, neither of
// the machine's buses, the offscreen platform. Its figures come from its own log.
class SealedProgram {
public:
    SealedProgram() {
        const QDir home(home_.path());
        for (const char* folder : {"config", "data", "state", "cache", "run"}) home.mkpath(QString::fromLatin1(folder));
        QFile::setPermissions(home.filePath(u"run"_s),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString& name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"XAUTHORITY"_s, u"SESSION_MANAGER"_s})
            environment.remove(name);
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        environment.insert(u"HOME"_s, home.path());
        environment.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
        environment.insert(u"XDG_DATA_HOME"_s, home.filePath(u"data"_s));
        environment.insert(u"XDG_STATE_HOME"_s, home.filePath(u"state"_s));
        environment.insert(u"XDG_CACHE_HOME"_s, home.filePath(u"cache"_s));
        environment.insert(u"XDG_RUNTIME_DIR"_s, home.filePath(u"run"_s));
        environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path="_s + home.filePath(u"no-session-bus"_s));
        environment.insert(u"DBUS_SYSTEM_BUS_ADDRESS"_s, u"unix:path="_s + home.filePath(u"no-system-bus"_s));
        process_.setProcessEnvironment(environment);
        process_.setWorkingDirectory(home.path());
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.setStandardOutputFile(QProcess::nullDevice());
    }
    ~SealedProgram() { kill(); }

    static QString programPath() { return QDir(QCoreApplication::applicationDirPath()).filePath(u"kestrova"_s); }

    void start(const QString& dataFolder) {
        QFile::remove(logPath());
        process_.start(programPath(), {u"--data-dir"_s, dataFolder, u"--http-port"_s, httpPort()});
        if (!process_.waitForStarted(10000)) {
            std::fprintf(stderr, "%s did not start\n", qPrintable(programPath()));
            std::abort();
        }
    }

    // What the program logged about its start, once it has reached its first page of
    // substance: the milliseconds from the process's start to its first page painted and
    // to that page painted, and its resident set then. None when it did not get there
    // within a minute.
    struct Reached {
        double firstPageMs = 0;
        double reachedMs = 0;
        QString route;
        double residentMb = 0;
    };
    std::optional<Reached> waitForTheStart() {
        static const QRegularExpression firstPage(u"first page shown after (\\d+) ms"_s);
        static const QRegularExpression reached(u"start reached (\\S+) after (\\d+) ms"_s);
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 60000 && process_.state() == QProcess::Running) {
            QFile file(logPath());
            const QString log = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
            const auto first = firstPage.match(log);
            const auto there = reached.match(log);
            if (first.hasMatch() && there.hasMatch())
                return Reached{first.captured(1).toDouble(), there.captured(2).toDouble(), there.captured(1),
                               residentMegabytes()};
            QThread::msleep(10);
        }
        return std::nullopt;
    }

    // Asks the program to end as a user does (SIGTERM); false when it is still running
    // after 10 s.
    bool endCleanly() {
        if (process_.state() == QProcess::NotRunning) return true;
        process_.terminate();
        return process_.waitForFinished(10000) && process_.exitStatus() == QProcess::NormalExit;
    }
    void kill() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.kill();
        process_.waitForFinished(10000);
    }
    QString log() const {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    // A free loopback port, the same for every run: another copy of the program on this
    // machine may hold the default one, and a port that changed between runs would make
    // the server publish its texts anew at each start.
    static QString httpPort() {
        static const QString port = [] {
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost, 0)) std::abort();
            return QString::number(probe.serverPort());
        }();
        return port;
    }
    QString logPath() const { return QDir(home_.path()).filePath(u"state/kestrova/kestrova.log"_s); }
    double residentMegabytes() const {
        QFile status(u"/proc/%1/status"_s.arg(process_.processId()));
        if (!status.open(QIODevice::ReadOnly)) return 0;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
        return 0;
    }

    QTemporaryDir home_;
    QProcess process_;
};

// The end a start follows: a clean one leaves the store closed, a kill -9 leaves it open
// with its write-ahead log. The family's child runs leave only with a parent's quit PIN,
// so theirs is killed and the store then opened and closed here, which leaves the folder
// as a clean end of the program does; an empty folder's run ends on SIGTERM.
void endStartupRun(SealedProgram& program, const QString& folder, bool killed) {
    if (!killed && program.endCleanly()) return;
    program.kill();
    if (killed) return;
    platform::EmbeddedBackend backend(folder);
    if (!backend.open()) std::abort();
}

// From exec to the first page that shows the family's data (the child's main page with
// a year; sign-in on an empty folder), as the program logs it. Each measured start follows
// a run of the same case that ended as the case says.
void BM_ProgramStart(benchmark::State& state) {
    bench::application();
    const bool withHistory = state.range(0) != 0;
    const bool killed = state.range(1) != 0;
    std::unique_ptr<bench::TemporaryFolder> empty;
    if (!withHistory) empty = std::make_unique<bench::TemporaryFolder>();
    const QString folder = withHistory ? startupYearFolder() : empty->path();
    {
        // The run before the first measured one.
        SealedProgram before;
        before.start(folder);
        if (!before.waitForTheStart()) {
            state.SkipWithError("the program did not reach its first page within a minute");
            std::fprintf(stderr, "%s\n", qPrintable(before.log()));
            return;
        }
        endStartupRun(before, folder, killed);
    }
    double firstPage = 0, resident = 0;
    QString route;
    for (auto _ : state) {
        SealedProgram program;
        program.start(folder);
        const auto reached = program.waitForTheStart();
        if (!reached) {
            state.SkipWithError("the program did not reach its first page within a minute");
            std::fprintf(stderr, "%s\n", qPrintable(program.log()));
            return;
        }
        state.SetIterationTime(reached->reachedMs / 1000.0);
        firstPage = reached->firstPageMs;
        resident = reached->residentMb;
        route = reached->route;
        endStartupRun(program, folder, killed);
    }
    // A killed run leaves the year's folder as a clean end would for the next case.
    if (withHistory && killed) {
        platform::EmbeddedBackend backend(folder);
        if (!backend.open()) std::abort();
    }
    state.counters["first_page_ms"] = firstPage;
    state.counters["rss_MB"] = resident;
    state.SetLabel(route.toStdString());
}
BENCHMARK(BM_ProgramStart)
    ->ArgNames({"year", "killed"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5);

}  // namespace
