/*
 * Shows the issue report dialog and the report preview in fixed states. The dialog is filled by
 * finding its fields by object name and by adding files, which are real pictures written to the
 * temporary folder. The uploading state starts a save whose upload stub reports progress and then
 * sleeps. The preview gets its report and votes from stub sources that call back once, at
 * subscription.
 */
#include "app/dialogs/report_issue/report_issue_dialog.h"
#include "app/dialogs/report_issue/report_issue_preview.h"
#include "tests/gallery/gallery_registry.h"

#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QStandardPaths>

#include <qcoro/qcorotimer.h>

#include <chrono>

using namespace Qt::StringLiterals;

namespace {

// Pictures to attach, drawn once into the gallery's temporary folder.
QString reportGalleryPicture(const QString& name, const QColor& colour) {
    // The path depends only on the name, so a later call with that name overwrites the file.
    // Callers pair each name with one colour, which keeps the content the same. The name needs its
    // extension, because save() picks the image format from it.
    const QString path = QDir(QDir::tempPath()).filePath(u"kestrova_gallery_"_s + name);
    QImage image(640, 400, QImage::Format_RGB32);
    image.fill(colour);
    image.save(path);
    return path;
}

ReportIssueDialog* reportGalleryDialog(IssueType kind, bool withFiles, bool withError) {
    ReportIssueDialog::Dependencies d;
    d.initial.accountId = u"fam"_s;
    // Ten mebibytes, 10 * 1024 * 1024 = 10,485,760 bytes, far more than a 640 by 400 picture of
    // one colour needs, so the sample pictures are not refused for size.
    d.maxFileBytes = 10 * 1024 * 1024;
    auto* dialog = new ReportIssueDialog(kind, std::move(d));
    dialog->findChild<QLineEdit*>(u"tid_title"_s)->setText(u"The timer stops when the laptop sleeps"_s);
    // The platform checkbox is optional here: if the dialog has none by this name, the state is
    // simply shown without the tick.
    if (auto* mac = dialog->findChild<QCheckBox*>(u"tid_checkbox_macOS"_s)) mac->setChecked(true);
    if (withFiles)
        dialog->addFiles({PlatformFile::fromPath(reportGalleryPicture(u"shot1.png"_s, QColor(0x19, 0x76, 0xD2))),
                          PlatformFile::fromPath(reportGalleryPicture(u"shot2.png"_s, QColor(0xF5, 0x8F, 0x00)))},
                         false);
    if (withError)
        dialog->addFiles({PlatformFile::fromPath(QDir(QDir::tempPath()).filePath(u"missing-video.mp4"_s))}, true);
    dialog->setFixedSize(620, 720);
    return dialog;
}

// The progress page: the first of two uploads at 40 %, an upload that never ends.
ReportIssueDialog* reportGalleryUploading() {
    ReportIssueDialog::Dependencies d;
    d.initial.accountId = u"fam"_s;
    d.maxFileBytes = 10 * 1024 * 1024;
    d.upload = [](QString, QString,
                  std::function<void(double)> onProgress) -> QCoro::Task<platform::Expected<QString>> {
        // Progress is reported before the sleep, so the bar already stands at 0.4 when the upload
        // stalls. The error after it would come only a day later.
        onProgress(0.4);
        co_await QCoro::sleepFor(std::chrono::hours(24));
        co_return platform::Error{u"unavailable"_s, u"never"_s};
    };
    d.addReport = [](ReportIssue) -> QCoro::Task<platform::Expected<QString>> { co_return u"r1"_s; };
    d.newId = [] { return u"r1"_s; };
    auto* dialog = new ReportIssueDialog(IssueType::IMPROVEMENT, std::move(d));
    dialog->findChild<QLineEdit*>(u"tid_title"_s)->setText(u"Bigger buttons on the child's home"_s);
    // Both files must be added before save(), which works on the attachments present when it
    // starts.
    dialog->addFiles({PlatformFile::fromPath(reportGalleryPicture(u"shot1.png"_s, QColor(0x19, 0x76, 0xD2))),
                      PlatformFile::fromPath(reportGalleryPicture(u"shot2.png"_s, QColor(0xF5, 0x8F, 0x00)))},
                     false);
    auto saving = dialog->save();
    (void)saving;
    dialog->setFixedSize(620, 420);
    return dialog;
}

ReportIssuePreview* reportGalleryPreview(bool staff, IssueStatus status, bool voted) {
    ReportIssue report;
    report.id = u"r1"_s;
    report.title = u"Dark mode for the child's home"_s;
    report.description = u"The bright page is hard on the eyes in the evening. A dark look would help."_s;
    // Staff see a bug and members a feature request, so the two variants differ in category as
    // well as in layout.
    report.category = staff ? IssueType::BUG : IssueType::FEATURE_REQUEST;
    report.status = status;
    // The total is a fixed sample number and does not follow the voted flag, which only decides
    // whether this account's own vote is in the list below.
    report.votes = 12;
    report.affectedPlatforms = {u"macOS"_s, u"Windows"_s};
    report.tags = {u"theme"_s, u"child"_s};
    report.avatarName = u"Ann"_s;
    report.accountName = u"The Smiths"_s;
    report.createdAt = platform::Timestamp{1'765'000'000, 0};
    ReportIssuePreview::Dependencies d;
    d.reportId = u"r1"_s;
    d.staff = staff;
    // The report is captured by copy, since the preview can call this after the builder has
    // returned.
    d.watchIssue = [report](ReportIssuePreview::IssueCallback onIssue) {
        onIssue(report);
        return platform::Subscription();
    };
    d.watchAccountVotes = [voted](ReportIssuePreview::VotesCallback onVotes) {
        std::vector<ReportVote> votes;
        if (voted) votes.push_back({.issueId = u"r1"_s, .accountId = u"fam"_s});
        onVotes(votes);
        return platform::Subscription();
    };
    // A fixed text that matches createdAt in UTC: the seconds past the last midnight are 20,800,
    // which is 5:46:40. The page thus does not change with the machine's time zone or locale.
    d.friendlyDate = [](const platform::Timestamp&) { return u"Dec 6, 2025 at 5:46 AM"_s; };
    auto* preview = new ReportIssuePreview(std::move(d));
    // The staff variant gets more than twice the height, 1000 against 460.
    preview->setFixedSize(620, staff ? 1000 : 460);
    return preview;
}

QWidget* buildReportIssueGalleryPage() {
    return gallery::page(
        {gallery::section(u"Report dialog"_s,
                          {{u"bug with attachments"_s, reportGalleryDialog(IssueType::BUG, true, false)},
                           {u"refused file"_s, reportGalleryDialog(IssueType::FEATURE_REQUEST, false, true)},
                           {u"uploading"_s, reportGalleryUploading()}}),
         gallery::section(u"Report preview"_s,
                          {{u"member, open, voted"_s, reportGalleryPreview(false, IssueStatus::OPEN_FOR_VOTING, true)},
                           {u"member, scheduled"_s, reportGalleryPreview(false, IssueStatus::SCHEDULED, false)},
                           {u"staff"_s, reportGalleryPreview(true, IssueStatus::OPEN_FOR_VOTING, false)}})});
}

}  // namespace

KESTROVA_GALLERY_PAGE(report_issue, buildReportIssueGalleryPage)
