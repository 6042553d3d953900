/*
 * Checks that a backend whose folder has lost a store refuses to open instead of starting afresh
 * with an empty one. The fixture fills the document, object and account stores through one
 * EmbeddedBackend and lets it close; each test then opens a second backend on the same folder. The
 * parameterized test damages one database file in between and expects the same error on repeated
 * opens. A last test calls checkFolderContents directly on a new folder and on one whose record
 * cannot be parsed.
 */
#include "platform/auth/auth_store.h"
#include "platform/backend/embedded_backend.h"
#include "platform/backend/folder_contents.h"
#include "platform/firestore/firestore.h"
#include "platform/storage/storage.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace platform;
using testing_support::run;

namespace {

enum class Loss { Deleted, Emptied };
struct LossCase {
    const char* file;
    Loss loss;
};
void PrintTo(const LossCase& lost, std::ostream* out) { *out << lost.file << (lost.loss == Loss::Deleted ? " deleted" : " emptied"); }

// A folder whose every store holds data, closed cleanly.
class FolderContentsTest : public ::testing::TestWithParam<LossCase> {
protected:
    void SetUp() override {
        // A local, so it is destroyed when SetUp returns: the test bodies touch the files only
        // after this backend has gone.
        EmbeddedBackend backend(dir.path());
        ASSERT_TRUE(backend.open());
        auto written = run(backend.firestore()->doc(u"families/f1"_s).set({{u"name"_s, u"Ash"_s}}));
        ASSERT_TRUE(written);
        ASSERT_TRUE(backend.storage().putNow(u"kestrova-app"_s, u"a.txt"_s, "bytes", std::nullopt, {}));
        ASSERT_TRUE(run(backend.authStore().createUser(u"parent@example.com"_s, u"a long password"_s)));
    }
    QString path(const char* file) const { return QDir(dir.path()).filePath(QString::fromUtf8(file)); }

    QTemporaryDir dir;
};

// TEST_F on a parameterized fixture runs without a parameter, so this body must not call
// GetParam().
TEST_F(FolderContentsTest, AFolderThatKeptItsDataOpensAgain) {
    EmbeddedBackend backend(dir.path());
    EXPECT_TRUE(backend.open());
}

TEST_P(FolderContentsTest, AStoreThatHeldDataAndIsNowGoneIsReportedNotRecreated) {
    const LossCase lost = GetParam();
    if (lost.loss == Loss::Deleted) {
        ASSERT_TRUE(QFile::remove(path(lost.file)));
    } else {
        QFile file(path(lost.file));
        // Truncate cuts the file to zero bytes at open; nothing needs to be written.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    }
    // If the first attempt had put a fresh store in place, the second would find it and open.
    for (int attempt = 0; attempt < 2; ++attempt) {  // and it stays reported: nothing was recreated
        EmbeddedBackend backend(dir.path());
        auto opened = backend.open();
        ASSERT_FALSE(opened) << lost.file;
        EXPECT_EQ(opened.error().code, u"data-loss"_s);
        EXPECT_TRUE(opened.error().message.contains(QString::fromUtf8(lost.file))) << opened.error().message.toStdString();
    }
    // A deleted file must still be absent and an emptied one still present after both attempts.
    EXPECT_EQ(QFile::exists(path(lost.file)), lost.loss == Loss::Emptied);
}

INSTANTIATE_TEST_SUITE_P(Losses, FolderContentsTest,
                         ::testing::Values(LossCase{"documents.sqlite", Loss::Deleted},
                                           LossCase{"documents.sqlite", Loss::Emptied},
                                           LossCase{"auth/accounts.sqlite", Loss::Deleted},
                                           LossCase{"auth/accounts.sqlite", Loss::Emptied},
                                           LossCase{"storage/index.sqlite", Loss::Deleted},
                                           LossCase{"storage/index.sqlite", Loss::Emptied}));

TEST(FolderContentsRecordTest, ANewFolderOpensAndAnUnreadableRecordIsNotActedOn) {
    QTemporaryDir dir;
    EXPECT_TRUE(checkFolderContents(dir.path()));
    QFile record(QDir(dir.path()).filePath(QString::fromUtf16(kFolderContentsFile)));
    // WriteOnly replaces the whole record, so the text below is all the next check finds.
    ASSERT_TRUE(record.open(QIODevice::WriteOnly));
    record.write("{ not json");
    record.close();
    EXPECT_TRUE(checkFolderContents(dir.path()));
}

}  // namespace
