/*
 * Checks saving bytes to a place picked by a callback, the cleaning of file names, the reading of
 * the system's time zone and the lookup tables for uploads. The picker is a lambda, so no dialog
 * opens.
 */
#include "app/utils/file_helpers.h"
#include "app/services/image_upload_utils.h"
#include "tests/support/test_support.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::run;

namespace {

TEST(SaveJsonBytes, SuggestsACleanNameAndWritesWhereChosen) {
    QTemporaryDir dir;
    QString suggested;
    const QString target = dir.filePath(u"backup.json"_s);
    const auto saved = run(saveJsonBytes("{\"a\":1}", u"a/b:c?.json"_s, [&](const QString& name) {
        // The picker receives the cleaned name but may answer with another path; the bytes go to
        // the path it returns.
        suggested = name;
        return std::optional(target);
    }));
    ASSERT_TRUE(saved);
    // Two layers: the outer result tells whether saving failed, the inner bool whether a place was
    // chosen.
    EXPECT_TRUE(*saved);
    EXPECT_EQ(suggested, u"a-b-c-.json"_s);
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("{\"a\":1}"));
    // Each forbidden character becomes its own dash, with no merging: three in a row after x give
    // three dashes.
    EXPECT_EQ(cleanFileName(u"<x>|\"y\"\\*"_s), u"-x---y---"_s);
}

TEST(SaveJsonBytes, CancellingGivesFalseAndAnUnwritablePlaceAnError) {
    const auto cancelled = run(saveJsonBytes("x", u"n.json"_s, [](const QString&) { return std::optional<QString>(); }));
    ASSERT_TRUE(cancelled);
    EXPECT_FALSE(*cancelled);
    // The parent directory does not exist, so the file cannot be opened.
    const auto refused =
        run(saveJsonBytes("x", u"n.json"_s, [](const QString&) { return std::optional(u"/nonexistent/dir/n.json"_s); }));
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().message.startsWith(u"Can't save file: "_s));
}

TEST(SystemTimezoneUtils, ReadsTheSystemZoneName) {
    const auto zone = run(SystemTimezoneUtils::read());
    ASSERT_TRUE(zone);
    EXPECT_FALSE(zone->isEmpty());
}

TEST(ImageUploadUtils, TablesKeepTheirOrder) {
    EXPECT_EQ(ImageUploadUtils::extImages().first(), u"jpg"_s);
    EXPECT_EQ(ImageUploadUtils::extVideos().size(), 12);
    EXPECT_EQ(ImageUploadUtils::extContentTypes().size(), 21);
    EXPECT_EQ(ImageUploadUtils::extContentTypes().first().first, u"html"_s);
}

}  // namespace
