/*
 * Reads the error entries out of the shared log buffer and passes a map through a throwaway SQLite
 * store, so that record tests can check what was reported and what storage gives back.
 */
#include "tests/app/model/records2_test_support.h"

#include "platform/firestore/firestore.h"
#include "tests/support/test_support.h"

#include <QTemporaryDir>

namespace records2_test {

QStringList LoggingTest::loggedErrors() const {
    QStringList errors;
    for (const LogLocalEntity& entry : LogService::instance().buffer())
        if (entry.level == LogLevel::error) errors.append(entry.message);
    return errors;
}

std::vector<platform::ValueMap> LoggingTest::loggedExtras() const {
    std::vector<platform::ValueMap> extras;
    for (const LogLocalEntity& entry : LogService::instance().buffer())
        if (entry.level == LogLevel::error) extras.push_back(entry.extraInfo.value_or(platform::ValueMap{}));
    return extras;
}

platform::ValueMap LoggingTest::storeRoundTrip(const QString& path, const platform::ValueMap& data) {
    using platform::firestore::Firestore;
    // Declared before the store, so it is destroyed after it and the database is closed before its
    // folder is removed.
    QTemporaryDir dir;
    EXPECT_TRUE(dir.isValid());
    auto opened = Firestore::open(dir.filePath(QStringLiteral("store.sqlite")), Firestore::Options{{}, false});
    EXPECT_TRUE(opened);
    // EXPECT_TRUE does not stop the function, so this return keeps a failed open from being
    // dereferenced.
    if (!opened) return {};
    std::unique_ptr<Firestore> store = std::move(*opened);
    const auto written = testing_support::run(store->doc(path).set(data));
    EXPECT_TRUE(written);
    const auto snapshot = testing_support::run(store->doc(path).get());
    EXPECT_TRUE(snapshot && snapshot->exists());
    return snapshot ? snapshot->data() : platform::ValueMap();
}

}  // namespace records2_test
