// The image picker as the galleries grow: 1k, 10k and 100k pictures, each tagged with
// three stems of a 5000-word vocabulary, a tenth of them the family's own.
//
//   filtering    one filtering as the picker runs it: the family's pictures and the
//                shared ones joined, matched against a two-word query's stems, the
//                matches ordered by last use and the rest kept in order
//   first paint  the grid given the other pictures and painted for the first time
//                (a grab of the dialog's 5-column grid at its size in a window)
//
// Targets: one filtering under 20 ms and the grid's first paint under 30 ms at 10k.
//
//   kestrova_bench --benchmark_filter=ImagePicker
//
// RelWithDebInfo build, offscreen, on the shared 8-core machine (load average 19, other
// builds running), wall-clock ms:
//
//   ms              1000    10000    100000
//   filtering      0.235     3.73      54.6
//   first paint    0.361     1.21      32.6
//
// Both stay well under their targets at 10k. The grid lays its cells out in batches, so
// its first paint grows slowly with the gallery; the filtering is linear in it.

#include "app/dialogs/image_picker_dialog.h"
#include "app/dialogs/image_picker_filter.h"
#include "app/dialogs/image_picker_model.h"
#include "app/widget/user_card/picture_grid_view.h"
#include "bench/bench_support.h"

#include <QPixmap>

#include <benchmark/benchmark.h>

#include <random>

using namespace Qt::StringLiterals;

namespace {

constexpr int kImagePickerVocabulary = 5000;

std::vector<ImageGalleryPicture> imagePickerPictures(int count, const QString& prefix, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> word(0, kImagePickerVocabulary - 1);
    std::vector<ImageGalleryPicture> pictures;
    pictures.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        ImageGalleryPicture picture;
        picture.id = prefix + QString::number(i);
        // Built-in pictures: the paint measures the grid, not a network.
        picture.url = u"avatars/_CAU_%1.png#%2"_s.arg(i % 24 + 1, 3, 10, QLatin1Char('0')).arg(picture.id);
        picture.stems = {u"w"_s + QString::number(word(random)), u"w"_s + QString::number(word(random)),
                         u"w"_s + QString::number(word(random))};
        if (i % 3 == 0) picture.lastUsedAt = platform::Timestamp{qint64(i), 0};
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

void ImagePickerFiltering(benchmark::State& state) {
    const int count = int(state.range(0));
    const auto account = imagePickerPictures(count / 10, u"a"_s, 1);
    const auto shared = imagePickerPictures(count - count / 10, u"s"_s, 2);
    const QStringList stems{u"w17"_s, u"w4242"_s};
    for (auto _ : state) {
        std::vector<ImageGalleryPicture> all = account;
        all.insert(all.end(), shared.begin(), shared.end());
        ImagePickerFilter result = ImagePickerFilter::run(all, stems);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(ImagePickerFiltering)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void ImagePickerFirstPaint(benchmark::State& state) {
    bench::application();
    const auto pictures = imagePickerPictures(int(state.range(0)), u"s"_s, 3);
    QWidget window;
    window.resize(620, 700);
    auto* grid = new PictureGridView(ImagePickerDialog::kColumns, 96, ImagePickerDialog::kCellSpacing, &window);
    window.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        state.PauseTiming();
        auto* model = new ImagePickerModel(grid);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        model->setPictures(pictures, true);
        grid->setModel(model);
        const QPixmap painted = grid->grab(QRect(0, 0, 620, 500));
        benchmark::DoNotOptimize(painted);
        state.PauseTiming();
        grid->setModel(nullptr);
        delete model;
        state.ResumeTiming();
    }
}
BENCHMARK(ImagePickerFirstPaint)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
