#include "host/logging/output_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

QByteArray outputLogRead(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

constexpr qint64 kOutputLogBound = 4096;

// Fifty kilobytes of standard error, ending in "the last line", through a log at `path`
// bounded by kOutputLogBound.
void writeManyTimesTheBound(const QString& path) {
    const QByteArray line = QByteArray(99, 'x') + '\n';
    OutputLog log(path, kOutputLogBound);
    ASSERT_TRUE(log.start());
    for (int i = 0; i < 500; ++i) std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fprintf(stderr, "the last line\n");
    log.stop();
}

TEST(OutputLog, KeepsBothStreamsInAnOwnerOnlyFile) {
    QTemporaryDir state;
    const QString path = state.filePath(u"kestrova/kestrova.log"_s);
    {
        OutputLog log(path);
        ASSERT_TRUE(log.start());
        std::fprintf(stdout, "a line on standard output\n");
        std::fprintf(stderr, "a line on standard error\n");
        log.stop();
    }
    const QByteArray text = outputLogRead(path);
    EXPECT_TRUE(text.contains("a line on standard output\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("a line on standard error\n")) << text.toStdString();
    EXPECT_EQ(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions{});
    EXPECT_EQ(QFile::permissions(QFileInfo(path).path()) &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::ExeGroup | QFile::ExeOther),
              QFile::Permissions{});

    // Written after it stopped: not in the file.
    std::fprintf(stdout, "after the log\n");
    std::fflush(stdout);
    EXPECT_FALSE(outputLogRead(path).contains("after the log"));
}

TEST(OutputLog, NeverTakesMoreThanTwiceItsBound) {
    QTemporaryDir state;
    const QString path = state.filePath(u"kestrova.log"_s);
    ASSERT_NO_FATAL_FAILURE(writeManyTimesTheBound(path));
    EXPECT_LE(QFileInfo(path).size(), kOutputLogBound);
    EXPECT_LE(QFileInfo(path + u".1"_s).size(), kOutputLogBound);
    EXPECT_GT(QFileInfo(path + u".1"_s).size(), 0);
    EXPECT_TRUE(outputLogRead(path).endsWith("the last line\n"));
    EXPECT_EQ(QDir(state.path()).entryList(QDir::Files), (QStringList{u"kestrova.log"_s, u"kestrova.log.1"_s}));
}

TEST(OutputLog, AFileThatCannotBeMadeLeavesTheStreamsAlone) {
    QTemporaryDir state;
    QFile blocker(state.filePath(u"not-a-folder"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    OutputLog log(state.filePath(u"not-a-folder/kestrova.log"_s));
    EXPECT_FALSE(log.start());
    log.stop();
}

TEST(OutputLog, KeepsItsBoundWhenTheOlderFileCannotBeReplaced) {
    QTemporaryDir state;
    const QString path = state.filePath(u"kestrova.log"_s);
    // A folder that is not empty cannot be replaced by a file, so every rotation fails.
    ASSERT_TRUE(QDir(state.path()).mkpath(u"kestrova.log.1/kept"_s));
    ASSERT_NO_FATAL_FAILURE(writeManyTimesTheBound(path));
    EXPECT_LE(QFileInfo(path).size(), kOutputLogBound);
    EXPECT_TRUE(outputLogRead(path).endsWith("the last line\n"));
}

TEST(OutputLog, TwoCopiesWritingOneFileKeepItsBound) {
    QTemporaryDir state;
    const QString path = state.filePath(u"kestrova.log"_s);
    const QByteArray line = QByteArray(99, 'y') + '\n';
    {
        // The second copy's output passes through the first, as two programs' output
        // would reach one file: both follow the file through each other's rotations.
        OutputLog first(path, kOutputLogBound);
        ASSERT_TRUE(first.start());
        OutputLog second(path, kOutputLogBound);
        ASSERT_TRUE(second.start());
        // Each copy alone stays under the bound; together they pass it once.
        for (int i = 0; i < 30; ++i) std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        second.stop();
        first.stop();
    }
    EXPECT_LE(QFileInfo(path).size(), kOutputLogBound);
    EXPECT_LE(QFileInfo(path + u".1"_s).size(), kOutputLogBound);
    // Both copies' lines (each line twice) fit in the two files: none was lost.
    EXPECT_EQ(outputLogRead(path).count(line) + outputLogRead(path + u".1"_s).count(line), 60);
    EXPECT_EQ(QDir(state.path()).entryList(QDir::Files), (QStringList{u"kestrova.log"_s, u"kestrova.log.1"_s}));
}

}  // namespace
