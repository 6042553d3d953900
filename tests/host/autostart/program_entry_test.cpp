/*
 * Writes a desktop entry into a temporary folder and checks its path, its text, its permissions,
 * that a repeated write leaves it alone, and that a bare program name is refused.
 */
#include "host/autostart/program_entry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(ProgramEntry, IsAnOwnerOnlyEntryOutOfMenusUnderTheNameTheNotificationsGive) {
    QTemporaryDir data;
    const QString folder = QDir(data.path()).filePath(u"applications"_s);
    ProgramEntry entry(folder, u"/opt/kestrova/kestrova"_s, u"/home/kid/family"_s);
    ASSERT_TRUE(entry.write());
    EXPECT_EQ(entry.entryPath(), QDir(folder).filePath(u"kestrova.desktop"_s));

    QFile file(entry.entryPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\nType=Application\nName=Kestrova\n"));
    EXPECT_TRUE(text.contains("\nExec=\"/opt/kestrova/kestrova\" --data-dir \"/home/kid/family\"\n"));
    EXPECT_TRUE(text.contains("\nNoDisplay=true\n"));
    // The mask picks out read and write for group and others; none of these bits may be set.
    EXPECT_EQ(file.permissions() & (QFile::WriteGroup | QFile::WriteOther | QFile::ReadGroup | QFile::ReadOther),
              QFile::Permissions{});

    const auto written = QFileInfo(entry.entryPath()).fileTime(QFileDevice::FileModificationTime);
    ASSERT_TRUE(entry.write());
    // The content has not changed, so the second write() must succeed without touching the file,
    // which would move its modification time.
    EXPECT_EQ(QFileInfo(entry.entryPath()).fileTime(QFileDevice::FileModificationTime), written);

    // A program name without its path makes write() return false.
    EXPECT_FALSE(ProgramEntry(folder, u"kestrova"_s).write());
}

}  // namespace
