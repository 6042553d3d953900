/*
 * Sets up what benchmarks share: one Qt application, temporary folders, and document files filled
 * in bulk. Seeding does not make the application itself, so a caller makes it first through
 * `application()`. A setup step that fails aborts the program, so nothing is measured on partial
 * data.
 */
#include "bench/bench_support.h"

#include "platform/firestore/local_store.h"

#include <QApplication>

#include <algorithm>
#include <memory>

namespace bench {

QCoreApplication& application() {
    // QApplication keeps references to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "kestrova_bench";
    static char* argv[] = {name, nullptr};
    // A widgets application on the offscreen platform, so the table's benchmarks can paint.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QCoreApplication* app = QCoreApplication::instance() ? QCoreApplication::instance()
                                                                 : new QApplication(argc, argv);
    return *app;
}

TemporaryFolder::TemporaryFolder() {
    if (!directory_.isValid()) std::abort();
}

void seedDocuments(const QString& filePath, std::vector<platform::firestore::IndexDefinition> indexes, qint64 count,
                   const std::function<SeedDocument(qint64)>& make) {
    using platform::firestore::Document;
    using platform::firestore::LocalStore;
    auto store = LocalStore::open(filePath, std::move(indexes));
    if (!store) std::abort();
    constexpr qint64 kChunk = 5000;
    // A count of 12,000 gives commits of 5,000, 5,000 and 2,000; the documents of one commit share
    // a version.
    for (qint64 start = 0; start < count; start += kChunk) {
        std::vector<LocalStore::Write> writes;
        const qint64 version = (*store)->nextVersion();
        for (qint64 i = start; i < std::min(count, start + kChunk); ++i) {
            SeedDocument seeded = make(i);
            // The path is copied here because the write below takes the original.
            auto document = std::make_shared<const Document>(Document{seeded.path, std::move(seeded.fields), version});
            writes.push_back({std::move(seeded.path), std::move(document)});
        }
        if (!(*store)->commit(writes)) std::abort();
        // The file, not the memory, holds what is written.
        (*store)->dropCaches();
    }
}

}  // namespace bench
