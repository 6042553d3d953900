/*
 * Checks that a lock kept on disk counts only for its own session and only when the file looks as
 * this program would have left it. Each call to file() builds a new LockStateFile on the same
 * path, so state passes between calls through the disk and not through a shared object. The
 * parameterised cases write a file by hand and expect it to be read as no lock. The path and
 * session-key tests need no fixture, since they look only at what the static functions return.
 */
#include "host/lock/lock_state_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Boot and log-in session are joined by a slash. The tests change one half at a time, to "/5" or
// to "9d00aa11-boot", to show that both halves must match.
const QString kLockStateSession = u"0c7a1f2e-boot/4"_s;

class LockStateFileTest : public testing::Test {
protected:
    QString folderPath() const { return QDir(root.path()).filePath(u"kestrova"_s); }
    QString filePath() const { return QDir(folderPath()).filePath(u"lock-state"_s); }
    LockStateFile file(const QString& session = kLockStateSession) const { return LockStateFile(filePath(), session); }
    static mode_t modeOf(const QString& path) {
        // lstat describes a link itself, not its target. The zeroed struct makes a missing path
        // come out as mode 0, which fails the comparison instead of reading stray memory.
        struct stat status {};
        ::lstat(QFile::encodeName(path).constData(), &status);
        // Drops the file-type bits, so a regular file's 0100600 is compared as 0600.
        return status.st_mode & 07777;
    }
    // Writes the file by hand, as something other than this program might have.
    void writeRaw(const QByteArray& content, QFileDevice::Permissions permissions) const {
        QDir().mkpath(folderPath());
        QFile raw(filePath());
        ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
        raw.write(content);
        raw.close();
        // Set after creation, because the umask filters the mode of a new file and could strip the
        // very bit a case needs.
        raw.setPermissions(permissions);
    }

    QTemporaryDir root;
};

TEST_F(LockStateFileTest, ALockIsKeptForItsOwnSessionOnlyInAFileOnlyItsOwnerCanRead) {
    // Neither folder nor file exists yet: that reads as unlocked, and the next call has to create
    // both.
    EXPECT_FALSE(file().lockedInThisSession());
    ASSERT_TRUE(file().setLocked(true));
    EXPECT_TRUE(file().lockedInThisSession());
    EXPECT_EQ(modeOf(folderPath()), mode_t(0700));
    EXPECT_EQ(modeOf(filePath()), mode_t(0600));
    // A new log-in, or a new boot, does not start locked.
    EXPECT_FALSE(file(u"0c7a1f2e-boot/5"_s).lockedInThisSession());
    EXPECT_FALSE(file(u"9d00aa11-boot/4"_s).lockedInThisSession());

    ASSERT_TRUE(file().setLocked(false));
    EXPECT_FALSE(QFileInfo::exists(filePath()));
    EXPECT_FALSE(file().lockedInThisSession());
    EXPECT_TRUE(file().setLocked(false));  // nothing to remove is no failure
}

// Each data folder has its own file, found again by every spelling of the folder.
TEST(LockStatePath, IsOneFilePerDataFolderWhateverItsSpelling) {
    QTemporaryDir root;
    const QDir base(root.path());
    ASSERT_TRUE(base.mkpath(u"family"_s));
    ASSERT_TRUE(base.mkpath(u"other"_s));
    // Only resolving the link, not tidying the text of the path, can bring "shortcut" and "family"
    // to the same name.
    ASSERT_TRUE(QFile::link(base.filePath(u"family"_s), base.filePath(u"shortcut"_s)));
    const QString runtime = base.filePath(u"run"_s);
    const QString family = LockStateFile::pathFor(runtime, base.filePath(u"family"_s));

    EXPECT_EQ(QFileInfo(family).absolutePath(), runtime);
    EXPECT_FALSE(QFileInfo(family).fileName().contains(u"family"_s)) << "the name says nothing of the folder";
    for (const QString& spelling : {base.filePath(u"family/"_s), base.filePath(u"other/../family"_s),
                                    base.filePath(u"shortcut"_s), base.filePath(u"./family"_s)})
        EXPECT_EQ(LockStateFile::pathFor(runtime, spelling), family) << spelling.toStdString();
    EXPECT_NE(LockStateFile::pathFor(runtime, base.filePath(u"other"_s)), family);
    EXPECT_NE(LockStateFile::pathFor(runtime, base.filePath(u"not made yet"_s)), family);
    // A folder not made yet is named as it will be once made.
    const QString later = base.filePath(u"later"_s);
    // The trailing slash is there before the folder exists and gone afterwards, so the name may
    // depend neither on the slash nor on the folder being present.
    const QString beforeMade = LockStateFile::pathFor(runtime, later + u"/"_s);
    ASSERT_TRUE(base.mkpath(u"later"_s));
    EXPECT_EQ(LockStateFile::pathFor(runtime, later), beforeMade);
}

TEST(LockStateSession, IsTheBootAndTheLogInSession) {
    QFile bootId(u"/proc/sys/kernel/random/boot_id"_s);
    if (!bootId.open(QIODevice::ReadOnly)) GTEST_SKIP() << "this system names no boot";
    const QString boot = QString::fromLatin1(bootId.readAll()).trimmed();
    ASSERT_FALSE(boot.isEmpty());
    // Without XDG_SESSION_ID the variable reads as empty and the expected key ends in the slash.
    EXPECT_EQ(LockStateFile::currentSessionKey(), boot + u'/' + qEnvironmentVariable("XDG_SESSION_ID"));
}

// Files this program would not have written are not believed.
struct ForeignLockStateCase {
    // Ends the generated test name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    QByteArray content;
    QFileDevice::Permissions permissions;
};

class ForeignLockStateTest : public LockStateFileTest, public testing::WithParamInterface<ForeignLockStateCase> {};

TEST_P(ForeignLockStateTest, IsNotTakenForALock) {
    writeRaw(GetParam().content, GetParam().permissions);
    EXPECT_FALSE(file().lockedInThisSession());
}

const auto kLockStateOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// Built from kLockStateSession, which has to stay above it: constants in one file are initialised
// in order of declaration.
const QByteArray kLockStateSound = "locked\n" + kLockStateSession.toUtf8() + '\n';

// The first two cases pair sound content with one permission too many, so only the mode can reject
// them. "unlocked" contains "locked", which catches a loose text match. TooLong starts with the 23
// sound bytes and ends up 23 bytes over the maximum.
INSTANTIATE_TEST_SUITE_P(
    Files, ForeignLockStateTest,
    testing::Values(
        ForeignLockStateCase{"WritableByOthers", kLockStateSound, kLockStateOwnerOnly | QFileDevice::WriteOther},
        ForeignLockStateCase{"ReadableByTheGroup", kLockStateSound, kLockStateOwnerOnly | QFileDevice::ReadGroup},
        ForeignLockStateCase{"Empty", QByteArray(), kLockStateOwnerOnly},
        ForeignLockStateCase{"SomethingElse", "unlocked\n" + kLockStateSession.toUtf8(), kLockStateOwnerOnly},
        ForeignLockStateCase{"TooLong", kLockStateSound + QByteArray(LockStateFile::kMaximumSize, ' '),
                             kLockStateOwnerOnly}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LockStateFileTest, ALinkInPlaceOfTheFileIsNotFollowed) {
    // Starts from a real lock, so the link's target has the right content and mode and only the
    // link itself can be the reason for refusal.
    ASSERT_TRUE(file().setLocked(true));
    const QString elsewhere = QDir(root.path()).filePath(u"elsewhere"_s);
    ASSERT_TRUE(QFile::rename(filePath(), elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere, filePath()));
    EXPECT_FALSE(file().lockedInThisSession());
}

TEST_F(LockStateFileTest, AFolderOthersCanEnterIsNotWrittenTo) {
    ASSERT_TRUE(QDir().mkpath(folderPath()));
    // Amounts to mode 0705: the owner has full access, and others can list and enter the folder.
    ASSERT_TRUE(QFile::setPermissions(folderPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                        QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                        QFileDevice::ExeOther));
    const auto kept = file().setLocked(true);
    EXPECT_FALSE(kept);
    EXPECT_FALSE(QFileInfo::exists(filePath()));
}

}  // namespace
