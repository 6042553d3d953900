#include "app/dialogs/report_issue/report_issue_dialog.h"
#include "tests/gallery/gallery_registry.h"

#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

// Pictures to attach, drawn once into the gallery's temporary folder.
QString reportGalleryPicture(const QString& name, const QColor& colour) {
    const QString path = QDir(QDir::tempPath()).filePath(u"kestrova_gallery_"_s + name);
    QImage image(640, 400, QImage::Format_RGB32);
    image.fill(colour);
    image.save(path);
    return path;
}

ReportIssueDialog* reportGalleryDialog(IssueType kind, bool withFiles, bool withError) {
    ReportIssueDialog::Dependencies d;
    d.initial.accountId = u"fam"_s;
    d.maxFileBytes = 10 * 1024 * 1024;
    auto* dialog = new ReportIssueDialog(kind, std::move(d));
    dialog->findChild<QLineEdit*>(u"tid_title"_s)->setText(u"The timer stops when the laptop sleeps"_s);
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

QWidget* buildReportIssueGalleryPage() {
    return gallery::page({gallery::section(
        u"Report dialog"_s, {{u"bug with attachments"_s, reportGalleryDialog(IssueType::BUG, true, false)},
                             {u"refused file"_s, reportGalleryDialog(IssueType::FEATURE_REQUEST, false, true)}})});
}

}  // namespace

KESTROVA_GALLERY_PAGE(report_issue, buildReportIssueGalleryPage)
