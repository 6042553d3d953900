/*
 * Checks how a document store is rebuilt from a damaged file. Each salvage of real data starts
 * from a closed store made by writeStore, and the tests compare the file's bytes, the reported
 * counts and the folder listing before and after. On success the new store takes over the original
 * path and the old file is kept under a name built from the given stamp. On failure the folder
 * must look as it did before.
 */
#include "platform/backend/document_store_salvage.h"
#include "platform/firestore/firestore.h"
#include "tests/support/full_disk.h"
#include "tests/support/store_damage.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace platform;
using testing_support::run;

namespace {

constexpr int kDocuments = 300;

// A closed store of kDocuments documents, enough to fill many pages of the file
// (texts are stored as UTF-8: 400 letters take 400 bytes).
void writeStore(const QString& path) {
    auto store = firestore::Firestore::open(path);
    ASSERT_TRUE(store);
    for (int i = 0; i < kDocuments; ++i) {
        // Numbers are padded to three digits, c000 to c299, and the note's letter cycles through
        // the alphabet: document 27 gets 400 times "b".
        auto written = run((*store)
                               ->doc(u"children/c%1"_s.arg(i, 3, 10, QChar(u'0')))
                               .set({{u"n"_s, i}, {u"note"_s, QString(400, QChar(u'a' + i % 26))}}));
        ASSERT_TRUE(written);
    }
}

// Returns -1 when the query itself fails, so a failed read cannot pass for an empty store.
qint64 countDocuments(firestore::Firestore& store) {
    auto all = run(store.collection(u"children"_s).get());
    return all ? qint64(all->size()) : -1;
}

TEST(DocumentStoreSalvageTest, CopiesEveryReadableDocumentKeepsTheDamagedFileAndCountsTheRest) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"documents.sqlite"_s);
    writeStore(path);
    ASSERT_TRUE(testing_support::damageOneDocumentPage(path));
    QFile damaged(path);
    ASSERT_TRUE(damaged.open(QIODevice::ReadOnly));
    // Taken after the damage and before the salvage, to prove later that the kept file is the
    // damaged one byte for byte.
    const QByteArray damagedBytes = damaged.readAll();
    damaged.close();

    auto salvaged = salvageDocumentStore(path, u"20260314-101500"_s);
    ASSERT_TRUE(salvaged) << salvaged.error().message.toStdString();
    EXPECT_GT(salvaged->unreadable, 0);
    // One damaged page may cost some documents, but more than 150 of the 300 must survive.
    EXPECT_GT(salvaged->copied, kDocuments / 2);
    EXPECT_EQ(salvaged->copied + salvaged->unreadable, kDocuments);  // the indexes still name the lost ones
    EXPECT_EQ(salvaged->keptAs, dir.filePath(u"documents.damaged-20260314-101500.sqlite"_s));
    QFile kept(salvaged->keptAs);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), damagedBytes);

    // The new file is a whole store: it opens, and its queries use rebuilt indexes.
    auto store = firestore::Firestore::open(path);
    ASSERT_TRUE(store) << store.error().message.toStdString();
    EXPECT_EQ(countDocuments(**store), salvaged->copied);
    // An equality filter on a field goes through the index entries, which a plain count of the
    // collection would not prove. Only document c000 has n equal to 0.
    auto first = run((*store)->collection(u"children"_s).where(firestore::FieldPath(u"n"_s), u"==", Value(0)).get());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), 1u);
}

TEST(DocumentStoreSalvageTest, AnUndamagedStoreIsCopiedWhole) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"documents.sqlite"_s);
    writeStore(path);
    auto salvaged = salvageDocumentStore(path, u"20260314-101500"_s);
    ASSERT_TRUE(salvaged);
    EXPECT_EQ(salvaged->copied, kDocuments);
    EXPECT_EQ(salvaged->unreadable, 0);
    EXPECT_TRUE(salvaged->everyDocumentListed);
}

TEST(DocumentStoreSalvageTest, AMissingOrEmptyFileHasNothingToSalvageAndIsLeftAlone) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"documents.sqlite"_s);
    // No file exists at this path yet; the second call below meets one of zero bytes.
    EXPECT_FALSE(salvageDocumentStore(path, u"x"_s));
    QFile empty(path);
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    EXPECT_FALSE(salvageDocumentStore(path, u"x"_s));
    // The listing shows that neither call left a copy, a renamed file or any other trace.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{u"documents.sqlite"_s});
}

TEST(DocumentStoreSalvageTest, ASalvageThatFailsLeavesNoPartialCopyAndTheDamagedFileInPlace) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"documents.sqlite"_s);
    writeStore(path);
    QFile original(path);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray before = original.readAll();
    original.close();

    // Failing late: the name the damaged file would be kept under is taken.
    QFile taken(dir.filePath(u"documents.damaged-x.sqlite"_s));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    EXPECT_FALSE(salvageDocumentStore(path, u"x"_s));
    // Failing early: nothing can be written.
    {
        // The full disk lasts only for this scope, so the checks below run under normal
        // conditions.
        testing_support::FullDisk disk;
        EXPECT_FALSE(salvageDocumentStore(path, u"y"_s));
    }

    EXPECT_EQ(QDir(dir.path()).entryList({u"*salvage*"_s}, QDir::Files), QStringList{});
    // The one match is the file made above as an obstacle; the attempt stamped "y" added none.
    EXPECT_EQ(QDir(dir.path()).entryList({u"documents.damaged*"_s}, QDir::Files),
              QStringList{u"documents.damaged-x.sqlite"_s});
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(original.readAll(), before);
}

}  // namespace
