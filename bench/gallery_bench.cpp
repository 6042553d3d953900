// The picture gallery's best match as the public gallery grows: 1k, 10k and 100k
// pictures, each tagged with three stems of a 5000-word vocabulary. "Load" makes a new
// service each time, so the figure holds the read of the whole gallery and the stem
// index; "Warm" matches against the cached index, as every match after the first does.
// The files are built once under $KESTROVA_BENCH_DIR (default /tmp/kestrova-gallery-bench).
//
// The staff's gallery page: one keystroke of the search over 1k and 10k pictures, the
// stems of the text, the filter and the grid's model brought to the result (target:
// 10k under 5 ms).
//
//   kestrova_bench --benchmark_filter=Gallery

#include "app/services/firestore_provider.h"
#include "app/services/image_gallery_service.h"
#include "app/services/log_service.h"
#include "app/services/stemmer_service.h"
#include "app/ui/super_admin/account_tools/image_gallery_view.h"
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

void GallerySearchKeystroke(benchmark::State& state) {
    bench::application();
    const int count = int(state.range(0));
    std::vector<ImageGalleryPicture> pictures;
    pictures.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        ImageGalleryPicture picture;
        picture.id = u"p%1"_s.arg(i);
        picture.url = u"avatars/_CAU_001.png#%1"_s.arg(i);  // drawn without the network
        picture.stems = {galleryStem(i * 7), galleryStem(i * 13 + 1), galleryStem(i * 31 + 2)};
        if (i % 4) picture.lastUsedAt = Timestamp{1'700'000'000 + i, 0};
        pictures.push_back(std::move(picture));
    }
    ImageGalleryView view({.pictures =
                               [&pictures](std::function<void(const std::vector<ImageGalleryPicture>&)> on) {
                                   on(pictures);
                                   return platform::Subscription();
                               },
                           .stem = [](const QString& text) { return StemmerService::instance().stem(text); }});
    view.resize(1000, 700);
    // Typing a word letter by letter, then clearing it, as the staff search.
    const QStringList keystrokes{u"s"_s, u"st"_s, u"ste"_s, u"stem"_s, u"stem1"_s, u"stem12"_s, u"stem1"_s, u""_s};
    qsizetype k = 0;
    for (auto _ : state) {
        view.setSearch(keystrokes[k++ % keystrokes.size()]);
        benchmark::DoNotOptimize(view.shown().size());
    }
}
BENCHMARK(GallerySearchKeystroke)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
