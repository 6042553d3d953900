#pragma once

#include "app/model/report_issue.h"
#include "app/services/file_picker.h"
#include "app/widget/dialogs/dialog_frame.h"

#include <QPixmap>
#include <QPointer>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// One report for the ideas and issues board: a title, a description, for a bug the
// affected platforms, and pictures and videos. On submit the attachments are uploaded one
// after the other (under the family's folder, with a fresh id per report) and the report
// is stored; the dialog closes with true only once the store took it. A failure brings the
// form back with its message, keeping what was typed and attached.
class ReportIssueDialog : public DialogFrame {
    Q_OBJECT
public:
    using Upload = std::function<QCoro::Task<platform::Expected<QString>>(
        QString localPath, QString storagePath, std::function<void(double)> onProgress)>;
    struct Dependencies {
        ReportIssue initial;  // the sender's context, composed by the route
        std::function<QCoro::Task<platform::Expected<std::vector<PlatformFile>>>(QStringList extensions)> pickFiles;
        Upload upload;
        std::function<QCoro::Task<platform::Expected<QString>>(ReportIssue report)> addReport;
        std::function<QString()> newId;
        qint64 maxFileBytes = 0;  // the "maxUploadBytes" setting
    };
    struct Attachment {
        QString name;  // "Image #n" or "Video #n"
        PlatformFile file;
        qint64 size = 0;
        bool video = false;
    };

    static constexpr int kMaxTitle = 100;
    static constexpr int kMaxAttachments = 10;
    static constexpr int kThumbPixels = 112;
    static const QStringList& platformNames();
    static const QStringList& imageExtensions();
    static const QStringList& videoExtensions();

    ReportIssueDialog(IssueType kind, Dependencies dependencies, QWidget* parent = nullptr);

    // "n B", "x.y KB", "x.y MB", "x.y GB" in units of 1024.
    static QString formatFileSize(qint64 bytes);
    // The name of the next attachment: the count held plus one, or the next free number
    // when an earlier one was removed.
    static QString nextAttachmentName(const std::vector<Attachment>& held, bool video);
    // Why the file cannot be attached (naming it), or none.
    static std::optional<QString> refusal(const QString& fileName, qint64 size, qint64 maxBytes, int held);
    // "report_issue/<account>/<report id>/<index>_<base name>", path separators removed.
    static QString storagePath(const QString& accountId, const QString& reportId, int index, const QString& fileName);
    // A picture's thumbnail decoded at 112 pixels wide (never the whole file); a null
    // pixmap when it cannot be decoded.
    static QPixmap thumbnail(const QString& path);

    const ReportIssue& report() const { return report_; }
    const std::vector<Attachment>& attachments() const { return attachments_; }
    QString errorText() const;
    bool isUploading() const { return uploading_; }
    int uploaded() const { return uploaded_; }

    // Adds chosen files (the picker's answer); refused files are named in the error text.
    void addFiles(const std::vector<PlatformFile>& files, bool video);
    void removeAttachment(int index);
    QCoro::Task<void> attach(bool video);
    // Validates, uploads and stores; true once the store took the report.
    QCoro::Task<bool> save();

Q_SIGNALS:
    void finished(bool submitted);

private:
    void rebuildAttachments();
    void setError(const QString& text);
    void showProgress();
    void cancel();

    IssueType kind_;
    Dependencies dependencies_;
    ReportIssue report_;
    std::vector<Attachment> attachments_;
    bool uploading_ = false;
    int uploaded_ = 0;
    int toUpload_ = 0;
    double progress_ = 0;
    std::optional<QString> reportId_;

    QStackedWidget* pages_ = nullptr;
    QLineEdit* title_ = nullptr;
    QLabel* titleError_ = nullptr;
    QPlainTextEdit* description_ = nullptr;
    QVBoxLayout* attachmentList_ = nullptr;
    QLabel* attachedHeading_ = nullptr;
    std::vector<QCheckBox*> platforms_;
    QLabel* error_ = nullptr;
    QLabel* progressText_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QLabel* progressPercent_ = nullptr;
    QPushButton* submit_ = nullptr;
};
