/*
 * Checks that nothing in the data folder is open to the group or to other users. The fixture sets
 * a permissive umask, so a file is private only if the back end makes it so. Each test opens a
 * back end, one on a folder that does not exist yet and one on a folder filled beforehand, then
 * walks the tree with openToOthers, which must come back empty.
 */
#include "platform/backend/embedded_backend.h"
#include "platform/firestore/firestore.h"
#include "platform/preferences/async_preferences.h"
#include "platform/storage/storage.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace platform;
using namespace Qt::StringLiterals;
using testing_support::run;

namespace {

// Any one of these six bits is enough to count as open, write and execute included.
constexpr auto kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                         QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

// Every folder and file under `root` (the root too) that someone else may read.
std::vector<QString> openToOthers(const QString& root) {
    std::vector<QString> open;
    // The iterator below yields only what lies inside the root, so the root is checked by itself.
    if (QFile::permissions(root) & kOthers) open.push_back(root);
    QDirIterator entries(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QFileInfo entry(entries.next());
        // Permissions read through a link are those of its target, which may lie outside the
        // folder, so links are skipped.
        if (!entry.isSymLink() && (entry.permissions() & kOthers)) open.push_back(entry.filePath());
    }
    return open;
}

class DataFolderPermissionsTest : public ::testing::Test {
protected:
    // As most sessions start: files readable by all unless a program says otherwise.
    void SetUp() override { previousMask = ::umask(022); }
    // The umask belongs to the whole process, so it is put back for the tests that follow.
    void TearDown() override { ::umask(previousMask); }

    QTemporaryDir dir;
    // A subfolder, because QTemporaryDir creates its own folder private already.
    QString data = QDir(dir.path()).filePath(u"data"_s);
    mode_t previousMask = 0;
};

TEST_F(DataFolderPermissionsTest, EverythingTheBackEndWritesIsItsOwnersAlone) {
    {
        EmbeddedBackend backend(data);
        ASSERT_TRUE(backend.open());
        ASSERT_TRUE(run(backend.firestore()->doc(u"families/f1"_s).set(ValueMap{{u"name"_s, u"Ann"_s}})));
        ASSERT_TRUE(run(backend.storage().put(QString::fromUtf16(EmbeddedBackend::kDefaultBucket), u"a/b.txt"_s,
                                              "blob", std::nullopt)));
        ASSERT_TRUE(run(backend.asyncPreferences().set(u"k"_s, Value(1))));
        // Listed while the back end is still open, so files that exist only during its run are
        // checked too.
        const auto open = openToOthers(data);
        // The streamed text is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(open.empty()) << open.front().toStdString();
    }
}

// A folder an earlier version left readable by all is tightened when the program
// starts; what a link in it points at is not touched.
TEST_F(DataFolderPermissionsTest, AnOpenFolderFromEarlierIsTightenedAtStart) {
    ASSERT_TRUE(QDir().mkpath(QDir(data).filePath(u"outbox"_s)));
    ASSERT_TRUE(QDir().mkpath(QDir(data).filePath(u"storage/kestrova-app/photos"_s)));
    for (const auto& name : {u"outbox/1-001.json"_s, u"storage/kestrova-app/photos/p.jpg"_s, u"preferences.json"_s}) {
        QFile file(QDir(data).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The preferences file gets an empty JSON object rather than a stray letter, so that it
        // parses when the back end opens.
        file.write(name == u"preferences.json" ? "{}" : "x");
    }
    const QString outside = QDir(dir.path()).filePath(u"outside.txt"_s);
    {
        QFile file(outside);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::link(outside, QDir(data).filePath(u"link"_s)));
    // Without this the final check could pass on a folder that was private from the beginning.
    ASSERT_FALSE(openToOthers(data).empty());

    EmbeddedBackend backend(data);
    ASSERT_TRUE(backend.open());
    const auto open = openToOthers(data);
    EXPECT_TRUE(open.empty()) << open.front().toStdString();
    EXPECT_TRUE(QFile::permissions(outside) & QFileDevice::ReadOther);
}

}  // namespace
