// The App's start to its first page painted, as its user waits for it: the back end
// opening its files, every step of the start and the root's first paint. Over an empty
// data folder, and over one holding a year of a family (about a million documents:
// see `seedStartupYear`, with today's family beside it). The history is
// seeded once per run of the program (a minute or two), or once into
// $KESTROVA_FAMILY_DIR (scripts/seed_family.sh).
//
//   kestrova_bench --benchmark_filter=StartToFirstPage

#include "app/services/time_service.h"
#include "bench/bench_support.h"
#include "bench/family_fixture.h"
#include "platform/auth/auth_client.h"
#include "platform/auth/auth_store.h"
#include "platform/backend/document_indexes.h"
#include "platform/backend/embedded_backend.h"
#include "platform/channel/channel_hub.h"
#include "platform/embedding/app_embedding.h"
#include "platform/embedding/device_preferences.h"
#include "platform/preferences/async_preferences.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

extern "C" bool kestrova_app_start(const platform::AppEmbedding* embedding);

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

// Notes the first paint of the App's root once every step of the start is done.
class StartupPaintWatch : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->property("kestrovaStarted").toBool()) painted = true;
        return false;
    }
};

// The first child signed in on the first computer, as the App finds it at its next
// start: the sign-in kept by the back end's client, the family, user, child, mode and
// device in the preferences.
void signInStartupChild(const QString& folder) {
    platform::EmbeddedBackend backend(folder);
    if (!backend.open()) std::abort();
    const QString email = u"child1@family.example"_s;
    const QString password = u"startup-bench-child"_s;
    if (!bench::settled(backend.authStore().setEmailAndPassword(u"u1"_s, email, password))) std::abort();
    // The family the back end's functions find the caller in.
    if (!backend.authStore().setCustomClaims(
            u"u1"_s, platform::ValueMap{{u"account_id"_s, platform::Value(bench::FamilyFixture::accountId())}}))
        std::abort();
    if (!bench::settled(backend.auth().signInWithEmailAndPassword(email, password))) std::abort();
    platform::AsyncPreferences& preferences = backend.clients().preferences->async();
    const std::pair<QString, QString> chosen[] = {{u"account_id"_s, bench::FamilyFixture::accountId()},
                                                  {u"logged_account_id"_s, bench::FamilyFixture::accountId()},
                                                  {u"user_id"_s, u"u1"_s},
                                                  {u"avatar_id"_s, bench::FamilyFixture::avatarId(1)},
                                                  {u"profile_id"_s, u"m0"_s},
                                                  {u"device_id"_s, u"d0"_s}};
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
    const QString seeded = QDir(folder).filePath(u".startup-bench-seeded"_s);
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

void BM_StartToFirstPage(benchmark::State& state) {
    bench::application();
    const bool withHistory = state.range(0) != 0;
    const QString yearFolder = withHistory ? startupYearFolder() : QString();
    for (auto _ : state) {
        std::unique_ptr<bench::TemporaryFolder> empty;
        if (!withHistory) empty = std::make_unique<bench::TemporaryFolder>();
        const QString folder = withHistory ? yearFolder : empty->path();
        QElapsedTimer elapsed;
        elapsed.start();
        {
            platform::EmbeddedBackend backend(folder);
            if (!backend.open()) std::abort();
            platform::ChannelHub hub;
            QWidget window;
            window.resize(1024, 700);
            window.show();
            platform::AppEmbedding embedding{&window, &hub, backend.clients(), folder, u"desktop"_s, {}};
            if (!kestrova_app_start(&embedding)) std::abort();
            auto* root = window.findChild<QWidget*>(u"tid_app_root"_s);
            if (!root) std::abort();
            StartupPaintWatch watch;
            root->installEventFilter(&watch);
            while (!watch.painted)
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            state.SetIterationTime(double(elapsed.nsecsElapsed()) / 1e9);
            root->removeEventFilter(&watch);
        }
        // What the closed App left for the event loop goes before the next start.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_StartToFirstPage)
    ->ArgName("history")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(7);

}  // namespace
