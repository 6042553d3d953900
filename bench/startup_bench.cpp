// The App's start to its first page painted, as its user waits for it: the back end
// opening its files, every step of the start and the root's first paint. Over an empty
// data folder, and over one holding a family's past (a million records of history, as
// `seedFamilyHistory` writes them, with today's family beside it). The history is
// seeded once per run of the program (a minute or two), or once into
// $KESTROVA_FAMILY_DIR (scripts/seed_family.sh).
//
//   kestrova_bench --benchmark_filter=StartToFirstPage

#include "bench/bench_support.h"
#include "bench/family_fixture.h"
#include "platform/backend/embedded_backend.h"
#include "platform/channel/channel_hub.h"
#include "platform/embedding/app_embedding.h"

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

extern "C" bool kestrova_app_start(const platform::AppEmbedding* embedding);

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kStartupHistoryRecords = 1'000'000;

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
    const QString store = QDir(folder).filePath(QString::fromUtf16(platform::EmbeddedBackend::kDocumentStoreFile));
    if (!QFile::exists(store)) {
        QElapsedTimer seeding;
        seeding.start();
        bench::seedFamilyHistory(folder, kStartupHistoryRecords);
        bench::FamilyFixture today(folder);  // writes today's family beside the past
        std::fprintf(stderr, "Seeded a family's past in %s in %.1f s\n", qPrintable(folder),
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
