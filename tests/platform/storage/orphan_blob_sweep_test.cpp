#include "platform/storage/storage.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace platform;

namespace {

void writeFile(const QString& path, QByteArrayView bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes.data(), bytes.size());
}

// What a crash leaves between an object's bytes and its index row: files no row names.
TEST(OrphanBlobSweepTest, OpeningRemovesUnnamedObjectFilesAndKeepsEverythingElse) {
    QTemporaryDir dir;
    const QString root = dir.filePath(u"storage"_s);
    {
        Storage storage(root, u"bucket"_s);
        ASSERT_TRUE(storage.open());
        ASSERT_TRUE(storage.putNow(u"bucket"_s, u"kept/a.txt"_s, "kept bytes", std::nullopt, {}));
    }
    const QDir bucket(QDir(root).filePath(u"bucket"_s));
    const QStringList named = bucket.entryList(QDir::Files);
    ASSERT_EQ(named.size(), 1);
    const QString orphan = u"0123456789abcdef0123456789abcdef"_s;
    writeFile(bucket.filePath(orphan), "written, never indexed");
    writeFile(bucket.filePath(orphan + u".aBc123"_s), "half written");  // a save cut short
    writeFile(bucket.filePath(u"notes.txt"_s), "not ours to remove");
    writeFile(QDir(root).filePath(u".in-use"_s), "");  // the crashed run never closed the storage

    Storage storage(root, u"bucket"_s);
    ASSERT_TRUE(storage.open());
    EXPECT_FALSE(QFile::exists(bucket.filePath(orphan)));
    EXPECT_FALSE(QFile::exists(bucket.filePath(orphan + u".aBc123"_s)));
    EXPECT_TRUE(QFile::exists(bucket.filePath(u"notes.txt"_s)));
    EXPECT_TRUE(QFile::exists(bucket.filePath(named.first())));
    auto bytes = storage.getNow(u"bucket"_s, u"kept/a.txt"_s, 1024);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, "kept bytes");
}

// The sweep reads every row and lists every file, so a storage that was closed does
// not pay for it at the next start.
TEST(OrphanBlobSweepTest, AStorageThatWasClosedIsNotSweptAtTheNextOpen) {
    QTemporaryDir dir;
    const QString root = dir.filePath(u"storage"_s);
    { Storage storage(root, u"bucket"_s); ASSERT_TRUE(storage.open()); }
    const QString unnamed = QDir(root).filePath(u"bucket/0123456789abcdef0123456789abcdef"_s);
    ASSERT_TRUE(QDir().mkpath(QDir(root).filePath(u"bucket"_s)));
    writeFile(unnamed, "not looked for");
    Storage storage(root, u"bucket"_s);
    ASSERT_TRUE(storage.open());
    EXPECT_TRUE(QFile::exists(unnamed));
    EXPECT_TRUE(QFile::exists(QDir(root).filePath(u".in-use"_s)));
}

}  // namespace
