// The picture gallery's best match as the public gallery grows: 1k, 10k and 100k
// pictures, each tagged with three stems of a 5000-word vocabulary. "Load" makes a new
// service each time, so the figure holds the read of the whole gallery and the stem
// index; "Warm" matches against the cached index, as every match after the first does.
// The files are built once under $KESTROVA_BENCH_DIR (default /tmp/kestrova-gallery-bench).
//
//   kestrova_bench --benchmark_filter=Gallery

#include "app/services/firestore_provider.h"
#include "app/services/image_gallery_service.h"
#include "app/services/log_service.h"
#include "bench/bench_support.h"
#include "platform/firestore/firestore.h"

#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;
using namespace platform;
using namespace platform::firestore;
using bench::settled;

namespace {

constexpr int kVocabulary = 5000;

QString galleryDirectory() {
    const QString dir = qEnvironmentVariableIsSet("KESTROVA_BENCH_DIR") ? qEnvironmentVariable("KESTROVA_BENCH_DIR")
                                                                        : u"/tmp/kestrova-gallery-bench"_s;
    QDir().mkpath(dir);
    return dir;
}

QString galleryStem(qint64 i) { return u"stem%1"_s.arg(i % kVocabulary); }

QString galleryPath(qint64 n) { return QDir(galleryDirectory()).filePath(u"gallery-%1.sqlite"_s.arg(n)); }

std::unique_ptr<Firestore> openGallery(qint64 n) {
    bench::application();
    if (!QFile::exists(galleryPath(n) + u".done"_s)) {
        for (const QString& suffix : {u""_s, u"-wal"_s, u"-shm"_s}) QFile::remove(galleryPath(n) + suffix);
        bench::seedDocuments(galleryPath(n), {}, n, [](qint64 i) {
            const ValueList stems{Value(galleryStem(i * 7)), Value(galleryStem(i * 13 + 1)),
                                  Value(galleryStem(i * 31 + 2))};
            return bench::SeedDocument{u"image_gallery/p%1"_s.arg(i, 8, 10, QChar(u'0')),
                                       ValueMap{{u"url"_s, u"https://pictures.test/%1.svg"_s.arg(i)},
                                                {u"stems"_s, Value(stems)},
                                                {u"lastUsedAt"_s, Value(Timestamp{1'700'000'000 + i, 0})}}};
        });
        QFile done(galleryPath(n) + u".done"_s);
        done.open(QIODevice::WriteOnly);
    }
    Firestore::Options options;
    options.scheduleExpirySweeps = false;
    auto opened = Firestore::open(galleryPath(n), options);
    if (!opened) std::abort();
    return std::move(*opened);
}

QStringList galleryQuery(qint64 k) { return {galleryStem(k * 7), galleryStem(k * 13 + 1)}; }

void GalleryMatchLoad(benchmark::State& state) {
    auto store = openGallery(state.range(0));
    FirestoreProvider provider(*store);
    qint64 k = 0;
    for (auto _ : state) {
        ImageGalleryService gallery(provider, LogService::instance());
        auto best = settled(gallery.findBestMatch(galleryQuery(k++)));
        benchmark::DoNotOptimize(best);
    }
}
BENCHMARK(GalleryMatchLoad)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

void GalleryMatchWarm(benchmark::State& state) {
    auto store = openGallery(state.range(0));
    FirestoreProvider provider(*store);
    ImageGalleryService gallery(provider, LogService::instance());
    (void)settled(gallery.findBestMatch(galleryQuery(0)));
    qint64 k = 1;
    for (auto _ : state) {
        auto best = settled(gallery.findBestMatch(galleryQuery(k++)));
        benchmark::DoNotOptimize(best);
    }
}
BENCHMARK(GalleryMatchWarm)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

}  // namespace
