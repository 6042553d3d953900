/*
 * Checks the report dialog at two levels: its static helpers are called directly, and the whole
 * dialog then runs with fake upload and store callbacks. A submit goes through validation, then
 * the upload of the attachments, then addReport, and the fixture records the calls to the last
 * two. Switches in the fixture make an upload or the store fail, so tests can check that the form,
 * its files and a message remain. A submit that succeeds also emits finished, while a refused one
 * leaves that signal silent.
 */
#include "app/dialogs/report_issue/report_issue_dialog.h"

#include "app/utils/loc_key.h"
#include "tests/support/screen_test.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// ---- Sizes, names and limits -------------------------------------------------------------

TEST(ReportIssueFileSize, WritesUnitsOf1024) {
    // Each change of unit is tried one byte below and at the boundary. The unit is chosen before
    // rounding: 1'048'575 bytes are just under 1024 KB and round to 1024.0 KB, and one byte more
    // gives 1.0 MB.
    const std::pair<qint64, const char16_t*> sizes[] = {
        {0, u"0 B"},          {1023, u"1023 B"},           {1024, u"1.0 KB"},
        {1536, u"1.5 KB"},    {1'048'575, u"1024.0 KB"},   {1'048'576, u"1.0 MB"},
        {1'073'741'823, u"1024.0 MB"}, {1'073'741'824, u"1.0 GB"}};
    for (const auto& [bytes, text] : sizes) EXPECT_EQ(ReportIssueDialog::formatFileSize(bytes), QString::fromUtf16(text)) << bytes;
}

// These cases depend on the names alone, so the other fields keep their defaults.
ReportIssueDialog::Attachment reportAttachment(const QString& name) { return {.name = name}; }

// The next name is the count plus one, or the next number not held after a removal.
TEST(ReportIssueAttachmentNames, TakeTheNextFreeNumber) {
    // Images and videos share one run of numbers. With Image #1 and Video #3 held, the count plus
    // one is 3, which the video has, so the next image is #4. The gap at 2 stays unused, since the
    // search starts from the count.
    const struct {
        std::vector<QString> held;
        bool video;
        QString next;
    } cases[] = {{{}, false, u"Image #1"_s},
                 {{u"Image #1"_s, u"Image #2"_s, u"Image #3"_s}, true, u"Video #4"_s},
                 {{u"Image #2"_s, u"Image #3"_s}, false, u"Image #4"_s},  // #1 removed: 3 is held
                 {{u"Image #1"_s, u"Video #3"_s}, false, u"Image #4"_s}};
    for (const auto& c : cases) {
        std::vector<ReportIssueDialog::Attachment> held;
        for (const QString& name : c.held) held.push_back(reportAttachment(name));
        EXPECT_EQ(ReportIssueDialog::nextAttachmentName(held, c.video), c.next);
    }
}

// A refusal names the file; files go to the family's folder under the report's id.
TEST(ReportIssueAttachmentNames, RefusalsNameTheFileAndPathsStayInTheFolder) {
    // After the name come the file's size, the size limit and the number of files already held.
    // Nine held lets a tenth in and ten refuses it; 1001 is one byte over the limit, and a size of
    // -1 is refused as well.
    EXPECT_FALSE(ReportIssueDialog::refusal(u"a.png"_s, 100, 1000, 9));
    EXPECT_TRUE(ReportIssueDialog::refusal(u"a.png"_s, 100, 1000, 10)->contains(u"a.png"_s));
    EXPECT_TRUE(ReportIssueDialog::refusal(u"big.mov"_s, 1001, 1000, 0)->contains(u"big.mov"_s));
    EXPECT_TRUE(ReportIssueDialog::refusal(u"gone.png"_s, -1, 1000, 0)->contains(u"gone.png"_s));
    // The directories are dropped and the number goes in front, which keeps two files with the
    // same name apart.
    EXPECT_EQ(ReportIssueDialog::storagePath(u"fam"_s, u"r1"_s, 2, u"/home/ann/shot.png"_s),
              u"report_issue/fam/r1/2_shot.png"_s);
    // This name has no usable last part, so the word file takes its place and the dots stay out of
    // the path.
    EXPECT_EQ(ReportIssueDialog::storagePath(u"fam"_s, u"r1"_s, 1, u"../.."_s), u"report_issue/fam/r1/1_file"_s);
}

// ---- The dialog --------------------------------------------------------------------------

// A free coroutine: a lambda's captures would go with its closure while it waits.
QCoro::Task<void> reportIssueSubmit(ReportIssueDialog* dialog, std::optional<bool>* result) {
    // The task sits in the coroutine's frame, so it lives until the await is over. The result is
    // empty until then, and submit waits for it to be set.
    auto saving = dialog->save();
    *result = co_await std::move(saving);
}

struct ReportUploadCall {
    QString local;
    QString storage;
};

class ReportIssueDialogTest : public testing_support::ScreenTest {
protected:
    // Writes a real image; the suffix of the name picks the format, so a .jpg name gives JPEG
    // data.
    QString picture(const QString& name, int width = 400) {
        const QString path = files.filePath(name);
        QImage image(width, 300, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        EXPECT_TRUE(image.save(path));
        return path;
    }
    // The content is one repeated letter, which is enough where size and name count and serves as
    // a picture that will not decode. The file is closed on return, so the dialog sees its full
    // size.
    QString video(const QString& name, qint64 bytes) {
        const QString path = files.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(bytes, 'v'));
        return path;
    }
    // Builds a fresh dialog and points the dialog member at it. The recorded calls, the id counter
    // and finished carry over, so a test that opens twice must allow for what the first dialog
    // left.
    ReportIssueDialog* open(IssueType kind) {
        ReportIssueDialog::Dependencies d;
        d.initial.accountId = u"fam"_s;
        d.initial.accountName = u"Family"_s;
        d.upload = [this](QString local, QString storage,
                          std::function<void(double)> onProgress) -> QCoro::Task<platform::Expected<QString>> {
            uploads.push_back({local, storage});
            onProgress(0.5);
            // failUploadAt counts calls from 1 over the whole test. The call is recorded first, so
            // the count is at least 1 here and the default 0 never matches.
            if (failUploadAt == int(uploads.size())) co_return platform::Error{u"unavailable"_s, u"down"_s};
            co_return QString(u"https://storage.test/"_s + storage);
        };
        d.addReport = [this](ReportIssue report) -> QCoro::Task<platform::Expected<QString>> {
            // Recorded before a refusal, so added holds attempts and not just stored reports.
            added.push_back(report);
            if (refuseAdd) co_return platform::Error{u"permission-denied"_s, u"refused"_s};
            co_return u"new-report"_s;
        };
        // Ids run id1, id2 and so on, so a second request for an id would show in the storage
        // paths.
        d.newId = [this] { return QString(u"id"_s + QString::number(++ids)); };
        // Low enough for a small generated file to exceed, while the one-colour pictures compress
        // to less.
        d.maxFileBytes = 5000;
        dialog = show(new ReportIssueDialog(kind, std::move(d)));
        QObject::connect(dialog, &ReportIssueDialog::finished, dialog, [this](bool ok) { finished = ok; });
        return dialog;
    }
    PlatformFile file(const QString& path) { return PlatformFile::fromPath(path); }
    // A wait that runs out fails the test and also gives false, so false means a refusal just when
    // no such failure is reported.
    bool submit() {
        std::optional<bool> result;
        auto task = reportIssueSubmit(dialog, &result);
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        return result.value_or(false);
    }
    QStringList names() const {
        QStringList shown;
        for (const auto& a : dialog->attachments()) shown.append(a.name);
        return shown;
    }

    // The folder is deleted with the fixture, so a path from picture or video is good for one
    // test.
    QTemporaryDir files;
    ReportIssueDialog* dialog = nullptr;
    std::vector<ReportUploadCall> uploads;
    std::vector<ReportIssue> added;
    int failUploadAt = 0;
    bool refuseAdd = false;
    int ids = 0;
    // Empty until the signal arrives, which keeps "no answer yet" apart from a cancel, reported as
    // false.
    std::optional<bool> finished;
};

// Three pictures at once are Images #1 to #3, a video next is Video #4; a removal frees
// its number for nobody but the next count; a wrong type or a file over the limit is
// refused by name.
TEST_F(ReportIssueDialogTest, NamesAndChecksAttachments) {
    open(IssueType::IMPROVEMENT);
    dialog->addFiles({file(picture(u"a.png"_s)), file(picture(u"b.png"_s)), file(picture(u"c.jpg"_s))}, false);
    dialog->addFiles({file(video(u"clip.mp4"_s, 1000))}, true);
    EXPECT_EQ(names(), (QStringList{u"Image #1"_s, u"Image #2"_s, u"Image #3"_s, u"Video #4"_s}));
    EXPECT_EQ(dialog->attachments()[3].size, 1000);
    EXPECT_TRUE(dialog->errorText().isEmpty());
    // Leaves #2, #3 and #4. The count plus one is then 4, which is held, so the next picture
    // becomes #5.
    dialog->removeAttachment(0);
    dialog->addFiles({file(picture(u"d.png"_s))}, false);
    EXPECT_EQ(names().last(), u"Image #5"_s);
    // 6000 bytes exceed the limit of 5000, and .exe is refused although .png stands before it.
    // Both names must appear in the one error text, so the second refusal may not replace the
    // first.
    dialog->addFiles({file(video(u"huge.mp4"_s, 6000)), file(video(u"fake.png.exe"_s, 10))}, true);
    EXPECT_EQ(dialog->attachments().size(), 4u);
    EXPECT_TRUE(dialog->errorText().contains(u"huge.mp4"_s));
    EXPECT_TRUE(dialog->errorText().contains(u"fake.png.exe"_s));
    // Thumbnails are decoded small; a picture that is no picture has none.
    const QPixmap thumb = ReportIssueDialog::thumbnail(picture(u"wide.png"_s, 2000));
    // The source is 2000 by 300, yet the thumbnail is square.
    EXPECT_EQ(thumb.width(), thumb.height());
    EXPECT_LE(thumb.width(), ReportIssueDialog::kThumbPixels);
    EXPECT_TRUE(ReportIssueDialog::thumbnail(video(u"broken.png"_s, 50)).isNull());
    grab(*dialog, u"report_issue_dialog_attachments"_s);
}

// A report may hold at most ten files; the eleventh is refused by name.
TEST_F(ReportIssueDialogTest, TakesAtMostTenFiles) {
    open(IssueType::FEATURE_REQUEST);
    std::vector<PlatformFile> many;
    for (int i = 0; i < 11; ++i) many.push_back(file(video(u"v"_s + QString::number(i) + u".mp4"_s, 10)));
    // All eleven come in one call, so the limit has to be checked for each file and not once for
    // the batch. The first ten, v0 to v9, are kept.
    dialog->addFiles(many, true);
    EXPECT_EQ(dialog->attachments().size(), std::size_t(ReportIssueDialog::kMaxAttachments));
    EXPECT_TRUE(dialog->errorText().contains(u"v10.mp4"_s));
}

// A bug needs a title and a platform; the platform boxes never list one twice.
TEST_F(ReportIssueDialogTest, ABugNeedsATitleAndAPlatform) {
    open(IssueType::BUG);
    EXPECT_FALSE(submit());
    EXPECT_TRUE(get(u"tid_title_error"_s).isVisible());
    type(get(u"tid_title"_s), u"Timer stops"_s);
    // With the title filled in, the missing platform is what stops the submit.
    EXPECT_FALSE(submit());
    EXPECT_EQ(dialog->errorText(), locText(u"global"_s, u"select_one_platform"_s));
    auto& mac = static_cast<QCheckBox&>(get(u"tid_checkbox_macOS"_s));
    // Going on, off and on again would leave two entries if unchecking did not take the first one
    // out.
    mac.setChecked(true);
    mac.setChecked(false);
    mac.setChecked(true);
    EXPECT_EQ(dialog->report().affectedPlatforms, QStringList{u"macOS"_s});
    // Ticking a platform clears the earlier message without another submit.
    EXPECT_TRUE(dialog->errorText().isEmpty());
    EXPECT_TRUE(submit());
    // One record after three submits: the two that validation refused did not reach addReport.
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].title, u"Timer stops"_s);
    EXPECT_EQ(added[0].category, IssueType::BUG);
    EXPECT_EQ(added[0].accountId, u"fam"_s);
    EXPECT_EQ(finished, true);
}

// Enter in the form submits it; Esc cancels without storing anything.
TEST_F(ReportIssueDialogTest, EnterSubmitsAndEscapeCancels) {
    open(IssueType::FEATURE_REQUEST);
    type(get(u"tid_title"_s), u"Dark mode"_s);
    QTest::keyClick(&get(u"tid_title"_s), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return finished.has_value(); }));
    EXPECT_EQ(finished, true);
    EXPECT_EQ(added.size(), 1u);
    closeWindow();
    // Otherwise the next wait would be met at once by the first dialog's result.
    finished.reset();
    open(IssueType::IMPROVEMENT);
    type(get(u"tid_title"_s), u"Bigger buttons"_s);
    QTest::keyClick(&get(u"tid_title"_s), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return finished.has_value(); }));
    EXPECT_EQ(finished, false);
    // Still the first dialog's report; added is not cleared between the two.
    EXPECT_EQ(added.size(), 1u);
}

// A failed upload brings the form back with its files and message; the next submit
// uploads every file again into the same report folder and stores their addresses.
TEST_F(ReportIssueDialogTest, AFailedUploadKeepsTheFormAndFiles) {
    open(IssueType::IMPROVEMENT);
    type(get(u"tid_title"_s), u"Dark mode"_s);
    dialog->addFiles({file(picture(u"a.png"_s)), file(picture(u"b.png"_s))}, false);
    // a.png has gone up by the time b.png fails.
    failUploadAt = 2;
    EXPECT_FALSE(submit());
    EXPECT_EQ(dialog->errorText(), locText(u"report_issue_dialog"_s, u"upload_failed"_s));
    EXPECT_EQ(dialog->attachments().size(), 2u);
    EXPECT_FALSE(dialog->isUploading());
    // The failure ends the submit before addReport, so no report is stored with a picture missing.
    EXPECT_TRUE(added.empty());
    EXPECT_EQ(static_cast<QLineEdit&>(get(u"tid_title"_s)).text(), u"Dark mode"_s);
    failUploadAt = 0;
    EXPECT_TRUE(submit());
    // Two calls from the failed submit and two from the next, which are entries 2 and 3. Their
    // paths still say id1: the report's id is kept across tries, as a new one would be id2.
    ASSERT_EQ(uploads.size(), 4u);
    EXPECT_EQ(uploads[2].storage, u"report_issue/fam/id1/1_a.png"_s);
    EXPECT_EQ(uploads[3].storage, u"report_issue/fam/id1/2_b.png"_s);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].attachedImages, (QStringList{u"https://storage.test/report_issue/fam/id1/1_a.png"_s,
                                                    u"https://storage.test/report_issue/fam/id1/2_b.png"_s}));
}

// The report's write is awaited: a refused write keeps the dialog open with its message.
TEST_F(ReportIssueDialogTest, ARefusedWriteKeepsTheDialogOpen) {
    open(IssueType::FEATURE_REQUEST);
    type(get(u"tid_title"_s), u"Widgets"_s);
    refuseAdd = true;
    EXPECT_FALSE(submit());
    // A refused write shows the same translated message as a failed upload, not the back end's own
    // text.
    EXPECT_EQ(dialog->errorText(), locText(u"report_issue_dialog"_s, u"upload_failed"_s));
    EXPECT_FALSE(finished.has_value());
    grab(*dialog, u"report_issue_dialog_error"_s);
}

}  // namespace
