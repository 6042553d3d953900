/*
 * Checks that a data folder belongs to one running program at a time. The claim is a file,
 * data-folder.lock, inside the folder. One test writes such a claim for a real child process and
 * opens back ends against it; the other takes the lock twice within this process.
 */
#include "platform/backend/data_folder_lock.h"
#include "platform/backend/embedded_backend.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace platform;

namespace {

// A lock file as another running program leaves it: its process, its name, this host.
void claimForProcess(const QString& folder, qint64 pid, const QString& application) {
    QFile file(QDir(folder).filePath(u"data-folder.lock"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(u"%1\n%2\n%3\n"_s.arg(pid).arg(application, QSysInfo::machineHostName()).toUtf8());
}

TEST(DataFolderLockTest, ASecondProgramIsRefusedUntilTheOwnerIsGone) {
    QTemporaryDir dir;
    QProcess owner;
    // A real process is started because a claim holds only while its process is alive.
    owner.start(u"sleep"_s, {u"30"_s});
    ASSERT_TRUE(owner.waitForStarted());
    claimForProcess(dir.path(), owner.processId(), u"sleep"_s);

    {
        EmbeddedBackend backend(dir.path());
        auto opened = backend.open();
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().code, QString::fromUtf16(DataFolderLock::kInUse));
        EXPECT_TRUE(opened.error().message.contains(QString::number(owner.processId())))
            << opened.error().message.toStdString();
        EXPECT_FALSE(QFile::exists(QDir(dir.path()).filePath(u"documents.sqlite"_s)));  // nothing touched
    }

    // The owner crashes: its lock does not stay in the way.
    owner.kill();
    // Waiting also reaps the child; until then a killed process still occupies its process id.
    owner.waitForFinished();
    EmbeddedBackend backend(dir.path());
    ASSERT_TRUE(backend.open());
}

TEST(DataFolderLockTest, BackEndsOfOneProgramShareTheClaimAndReleaseIt) {
    QTemporaryDir dir;
    auto first = DataFolderLock::acquire(dir.path());
    ASSERT_TRUE(first);
    // The same folder spelled another way must find the claim already held.
    auto second = DataFolderLock::acquire(dir.path() + u"/."_s);
    ASSERT_TRUE(second);
    EXPECT_EQ(first->get(), second->get());
    // Overwriting a result with an error drops its share of the lock; the file goes once both
    // shares are gone.
    first = Error{};
    second = Error{};
    EXPECT_FALSE(QFile::exists(QDir(dir.path()).filePath(u"data-folder.lock"_s)));
}

}  // namespace

