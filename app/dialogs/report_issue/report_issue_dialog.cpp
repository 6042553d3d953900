/*
 * Builds one report in a form, uploads its attachments and hands the result to the injected
 * addReport. Typed text flows straight into report_, while picked files pass through addFiles and
 * refusal into attachments_, whose rows are rebuilt after a change. save() validates, turns to the
 * progress page, uploads file by file and then stores a copy of report_ extended with the returned
 * URLs. uploading_ is the shared lock: while it is set, cancel, attach, removeAttachment and a
 * second save return at once. The coroutines hold the dialog through a QPointer, since it may be
 * gone when a wait ends.
 */
#include "app/dialogs/report_issue/report_issue_dialog.h"

#include "app/extensions/string_extensions.h"
#include "app/utils/loc_key.h"
#include "app/widget/material_icons.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"report_issue_dialog"_s;
// Looks the key up on this dialog's own page unless another page is named.
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

constexpr char16_t kReportPictureGlyph = 0xe3f4;  // image
constexpr char16_t kReportVideoGlyph = 0xe04b;    // videocam

// The text format is set to plain before the text, so a file name or message that holds markup is
// shown literally instead of being read as rich text.
QLabel* reportPlainLabel(const QString& text, QWidget* parent, int size = 13, bool bold = false) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(bold ? KitFonts::bold(size) : KitFonts::regular(size));
    return label;
}

// QLabel paints its text with the WindowText role. The palette is copied, changed and set back,
// which keeps the label's other colours.
void reportErrorColour(QLabel* label) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, KitColors::kSystemError);
    label->setPalette(palette);
}

QString reportDialogTitle(IssueType kind) {
    switch (kind) {
    case IssueType::BUG: return locText(u"ideas_issues_view"_s, u"report_an_issue"_s);
    case IssueType::IMPROVEMENT: return locText(u"ideas_issues_view"_s, u"improvement"_s);
    case IssueType::FEATURE_REQUEST: return locText(u"ideas_issues_view"_s, u"request_feature"_s);
    }
    // The switch has no default, so the compiler can warn about an enumerator without a case; this
    // line answers for a value outside the enum.
    return {};
}

}  // namespace

// The order here is the order of the check boxes. The names are not translated: they go as they
// are into affectedPlatforms and into the object names of the boxes.
const QStringList& ReportIssueDialog::platformNames() {
    static const QStringList names{u"Web"_s, u"Android"_s, u"iOS"_s, u"macOS"_s, u"Windows"_s, u"Kestrova Box"_s};
    return names;
}

// Lower case and without a dot, because addFiles compares them with the lower-cased suffix of the
// path. The same list is handed to the picker.
const QStringList& ReportIssueDialog::imageExtensions() {
    static const QStringList extensions{u"jpg"_s, u"jpeg"_s, u"jfif"_s, u"pjpeg"_s,
                                        u"pjp"_s, u"png"_s,  u"svg"_s,  u"webp"_s};
    return extensions;
}

const QStringList& ReportIssueDialog::videoExtensions() {
    static const QStringList extensions{u"mp4"_s, u"mov"_s, u"m4v"_s, u"webm"_s, u"avi"_s, u"mkv"_s};
    return extensions;
}

// Each limit belongs to the larger unit: 1023 gives "1023 B", 1536 gives "1.5 KB" and 1048576
// gives "1.0 MB". Megabytes come last, as what remains once the other ranges are ruled out.
QString ReportIssueDialog::formatFileSize(qint64 bytes) {
    constexpr double kKib = 1024.0;
    if (bytes < 1024) return QString::number(bytes) + u" B"_s;
    if (bytes < 1024 * 1024) return QString::number(double(bytes) / kKib, 'f', 1) + u" KB"_s;
    if (bytes >= 1024LL * 1024 * 1024) return QString::number(double(bytes) / (kKib * kKib * kKib), 'f', 1) + u" GB"_s;
    return QString::number(double(bytes) / (kKib * kKib), 'f', 1) + u" MB"_s;
}

QString ReportIssueDialog::nextAttachmentName(const std::vector<Attachment>& held, bool video) {
    // Compares what follows the '#', so pictures and videos share one numbering: "Video #2" also
    // blocks "Image #2".
    const auto taken = [&](int n) {
        for (const Attachment& a : held)
            if (a.name.section(u'#', 1) == QString::number(n)) return true;
        return false;
    };
    // Counting starts one past the number held and moves up while the number is in use. With #1
    // and #3 held it starts at 3, finds that taken and gives 4; the gap at 2 is not filled.
    int n = int(held.size()) + 1;
    while (taken(n)) ++n;
    return (video ? u"Video #"_s : u"Image #"_s) + QString::number(n);
}

// The checks run in a fixed order and the first that fails gives the reason: the count, then
// readability, then the size. held is the count before this file is added, so with ten held the
// eleventh is refused.
std::optional<QString> ReportIssueDialog::refusal(const QString& fileName, qint64 size, qint64 maxBytes, int held) {
    // The name leads, whatever the translation does with its placeholders.
    const auto named = [&](const QString& why) -> QString { return fileName + u": "_s + why; };
    if (held >= kMaxAttachments) return named(StringExtensions::inject(loc(u"too_many_files"_s), kMaxAttachments));
    // addFiles passes -1 for a path that is not an existing regular file. An empty file has size 0
    // and passes.
    if (size < 0) return named(loc(u"file_unreadable"_s));
    // A limit of zero or less means no limit. A file of exactly maxBytes is accepted.
    if (maxBytes > 0 && size > maxBytes)
        return named(StringExtensions::inject(loc(u"file_too_large"_s), formatFileSize(maxBytes)));
    return std::nullopt;
}

// The index keeps two files of the same name apart: "/home/u/cat.png" as the second attachment
// ends in "2_cat.png". save() passes the position plus one, so the same list gives the same paths
// on another try.
QString ReportIssueDialog::storagePath(const QString& accountId, const QString& reportId, int index,
                                       const QString& fileName) {
    // Callers may pass a whole local path, so it is cut to its last part first. What separates
    // folders depends on the platform, hence both kinds of slash are removed from the rest.
    QString base = QFileInfo(fileName).fileName();
    base.remove(u'/');
    base.remove(u'\\');
    // A path that ends in a slash leaves nothing, and "." or ".." would name a folder rather than
    // a file.
    if (base.isEmpty() || base == u"."_s || base == u".."_s) base = u"file"_s;
    return u"report_issue/"_s + accountId + u'/' + reportId + u'/' + QString::number(index) + u'_' + base;
}

QPixmap ReportIssueDialog::thumbnail(const QString& path) {
    QImageReader reader(path);
    // Applies the orientation stored in the picture, so a photo taken with the camera turned is
    // shown upright.
    reader.setAutoTransform(true);
    // The reader gives the size without decoding the pixels. The check below it stops on an
    // unreadable picture and also keeps the width from being zero in the division.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) return {};
    // Decoded at 112 wide by the reader itself: the whole picture is never held.
    reader.setScaledSize(QSize(kThumbPixels, std::max(1, int(std::lround(double(size.height()) * kThumbPixels / size.width())))));
    const QImage image = reader.read();
    if (image.isNull()) return {};
    // Cuts the centred square out of the decoded image: from 112 by 84 a square of 84 that starts
    // 14 pixels in. The sides are taken from the image and not from the size above, because the
    // orientation may have swapped them.
    const int side = std::min(image.width(), image.height());
    return QPixmap::fromImage(image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side));
}

// report_ is copied from dependencies_.initial, not from the parameter, which has been moved from
// by then. This relies on dependencies_ being declared before report_ in the class.
ReportIssueDialog::ReportIssueDialog(IssueType kind, Dependencies dependencies, QWidget* parent)
    : DialogFrame(parent), kind_(kind), dependencies_(std::move(dependencies)), report_(dependencies_.initial) {
    setObjectName(u"tid_report_issue_dialog"_s);
    // Kind, status and votes are fixed here whatever the initial report held, so a new report
    // starts under review with no votes.
    report_.category = kind;
    report_.status = IssueStatus::UNDER_REVIEW;
    report_.votes = 0;
    setTitle(reportDialogTitle(kind));
    setPreferredWidth(560);
    setEscapeAction([this] { cancel(); });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 16);
    auto* head = new QHBoxLayout;
    head->addWidget(titleLabel(u"tid_report_issue_title"_s, reportDialogTitle(kind), 18, this), 1);
    head->addWidget(makeCloseButton([this] { cancel(); }, u"report_issue_close"_s));
    column->addLayout(head);
    // save() switches these pages by index, so the form must be added first (0) and the progress
    // page second (1).
    pages_ = new QStackedWidget(this);
    column->addWidget(pages_, 1);

    // The form.
    auto* scroll = new QScrollArea(pages_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* form = new QWidget(scroll);
    auto* fields = new QVBoxLayout(form);
    fields->addWidget(reportPlainLabel(locText(u"global"_s, u"title"_s), form, 12));
    title_ = new QLineEdit(form);
    title_->setObjectName(u"tid_title"_s);
    title_->setMaxLength(kMaxTitle + 1);  // one over: the check names the limit
    // report_ takes the title exactly as typed. The spaces around it are cut by save() in the copy
    // it sends, so the field is not changed under the user's hands.
    connect(title_, &QLineEdit::textChanged, this, [this](const QString& text) { report_.title = text; });
    fields->addWidget(title_);
    titleError_ = reportPlainLabel(QString(), form, 12);
    titleError_->setObjectName(u"tid_title_error"_s);
    reportErrorColour(titleError_);
    titleError_->hide();
    fields->addWidget(titleError_);
    fields->addWidget(reportPlainLabel(locText(u"global"_s, u"description"_s), form, 12));
    description_ = new QPlainTextEdit(form);
    description_->setObjectName(u"tid_description"_s);
    description_->setPlaceholderText(loc(u"description"_s));
    // Room for six lines of text for a bug and sixteen for the other kinds, plus 12 pixels for the
    // frame and margins.
    description_->setMinimumHeight(description_->fontMetrics().lineSpacing() * (kind == IssueType::BUG ? 6 : 16) + 12);
    connect(description_, &QPlainTextEdit::textChanged, this,
            [this] { report_.description = description_->toPlainText(); });
    fields->addWidget(description_);
    attachedHeading_ = reportPlainLabel(loc(u"attached_images"_s), form, 13, true);
    fields->addWidget(attachedHeading_);
    attachmentList_ = new QVBoxLayout;
    fields->addLayout(attachmentList_);
    auto* buttons = new QHBoxLayout;
    auto* image = new QPushButton(MaterialIcons::glyph(kReportPictureGlyph) + u"  "_s + locText(u"global"_s, u"attach_an_image"_s), form);
    image->setObjectName(u"tid_btn_report_issue_dialog"_s);
    connect(image, &QPushButton::clicked, this, [this] {
        // A QCoro task starts at once and runs on after its handle is dropped, so the click
        // handler need not wait. The named variable and the cast keep the compiler quiet about the
        // unused result.
        auto attaching = attach(false);
        (void)attaching;
    });
    auto* video = new QPushButton(MaterialIcons::glyph(kReportVideoGlyph) + u"  "_s + locText(u"global"_s, u"attach_video"_s), form);
    video->setObjectName(u"tid_btn_report_issue_dialog_video"_s);
    connect(video, &QPushButton::clicked, this, [this] {
        auto attaching = attach(true);
        (void)attaching;
    });
    buttons->addWidget(image);
    buttons->addWidget(video);
    buttons->addStretch(1);
    fields->addLayout(buttons);
    // The other kinds get no boxes, and save() asks for a platform just for a bug.
    if (kind == IssueType::BUG) {
        fields->addWidget(reportPlainLabel(loc(u"affected_platforms"_s), form, 13, true));
        auto* boxes = new QHBoxLayout;
        for (const QString& name : platformNames()) {
            auto* box = new QCheckBox(name, form);
            box->setObjectName(u"tid_checkbox_"_s + name);
            connect(box, &QCheckBox::toggled, this, [this, name](bool on) {
                // Removing before adding keeps a name from being listed twice, even if the initial
                // report already held it. The list ends up in the order of ticking, not in the
                // order of the boxes.
                report_.affectedPlatforms.removeAll(name);
                if (on) report_.affectedPlatforms.append(name);
                // Takes away the "select a platform" message once the user reacts to it; other
                // text in the same label goes with it.
                setError(QString());
            });
            platforms_.push_back(box);
            boxes->addWidget(box);
        }
        boxes->addStretch(1);
        fields->addLayout(boxes);
    }
    error_ = reportPlainLabel(QString(), form, 13);
    error_->setObjectName(u"tid_report_issue_error"_s);
    error_->setWordWrap(true);
    reportErrorColour(error_);
    error_->hide();
    fields->addWidget(error_);
    fields->addStretch(1);
    scroll->setWidget(form);
    pages_->addWidget(scroll);

    // The progress page.
    auto* progress = new QWidget(pages_);
    progress->setObjectName(u"tid_report_issue_progress"_s);
    auto* progressColumn = new QVBoxLayout(progress);
    progressColumn->addStretch(1);
    progressColumn->addWidget(reportPlainLabel(loc(u"submitting_report"_s), progress, 15, true), 0, Qt::AlignHCenter);
    progressText_ = reportPlainLabel(QString(), progress);
    progressText_->setObjectName(u"tid_report_issue_progress_text"_s);
    progressColumn->addWidget(progressText_, 0, Qt::AlignHCenter);
    progressBar_ = new QProgressBar(progress);
    // The percentage has its own label below the bar, filled by showProgress.
    progressBar_->setTextVisible(false);
    progressColumn->addWidget(progressBar_);
    progressPercent_ = reportPlainLabel(QString(), progress);
    progressPercent_->setObjectName(u"tid_report_issue_percent"_s);
    progressColumn->addWidget(progressPercent_, 0, Qt::AlignHCenter);
    QLabel* hint = reportPlainLabel(loc(u"upload_large_hint"_s), progress, 12);
    hint->setWordWrap(true);
    progressColumn->addWidget(hint);
    progressColumn->addStretch(1);
    pages_->addWidget(progress);

    // This row lies below the stack, so Cancel and Submit stay in sight on the progress page;
    // there Submit is disabled and Cancel has no effect.
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* cancelButton = new QPushButton(locText(u"global"_s, u"cancel"_s), this);
    cancelButton->setObjectName(u"global::cancel"_s);
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    actions->addWidget(cancelButton);
    submit_ = new QPushButton(locText(u"global"_s, u"submit"_s), this);
    submit_->setObjectName(u"global::submit"_s);
    connect(submit_, &QPushButton::clicked, this, [this] {
        auto saving = save();
        (void)saving;
    });
    actions->addWidget(submit_);
    column->addLayout(actions);
    setSubmitButton(submit_);
    setFirstField(title_);
    // Nothing is attached yet, so this first call just hides the heading.
    rebuildAttachments();
}

// isHidden tells whether the label itself was hidden. isVisible would also be false while the
// dialog is not shown or the progress page covers the form, and the message would be lost.
QString ReportIssueDialog::errorText() const { return error_->isHidden() ? QString() : error_->text(); }

void ReportIssueDialog::setError(const QString& text) {
    error_->setText(text);
    error_->setVisible(!text.isEmpty());
}

// The Escape key, the close button and the Cancel button all end here. None of them closes the
// dialog during an upload.
void ReportIssueDialog::cancel() {
    if (uploading_) return;
    Q_EMIT finished(false);
    closeWith();
}

QCoro::Task<void> ReportIssueDialog::attach(bool video) {
    if (uploading_ || !dependencies_.pickFiles) co_return;
    QPointer<ReportIssueDialog> self(this);
    auto picking = dependencies_.pickFiles(video ? videoExtensions() : imageExtensions());
    auto picked = co_await std::move(picking);
    // The dialog can be closed while the picker is open. From here on members are touched, so this
    // check must come first after the wait.
    if (!self) co_return;
    // A picker that fails puts its message in the form and leaves the attachments as they are.
    if (!picked) {
        setError(picked.error().message);
        co_return;
    }
    addFiles(*picked, video);
}

// Files are judged one by one: the good ones are added even when others in the same choice are
// refused.
void ReportIssueDialog::addFiles(const std::vector<PlatformFile>& files, bool video) {
    QStringList refused;
    for (const PlatformFile& file : files) {
        // Only the extensions the picker offered; a video picked as a picture is refused.
        const QString extension = QFileInfo(file.path).suffix().toLower();
        // The name for messages. The extension is taken from the path instead, since the picker
        // may leave the name empty.
        const QString shown = file.name.isEmpty() ? QFileInfo(file.path).fileName() : file.name;
        if (!(video ? videoExtensions() : imageExtensions()).contains(extension)) {
            refused.append(shown + u": "_s + loc(u"file_wrong_type"_s));
            continue;
        }
        const QFileInfo info(file.path);
        const qint64 size = info.isFile() ? info.size() : -1;
        // The count is read afresh for each file, so those just added count too: with eight held
        // and four chosen, two go in and two are refused.
        if (const auto why = refusal(shown, size, dependencies_.maxFileBytes, int(attachments_.size()))) {
            refused.append(*why);
            continue;
        }
        // The name is worked out before the list grows, so it counts the attachments held without
        // this one.
        attachments_.push_back({nextAttachmentName(attachments_, video), file, size, video});
    }
    // One line for each refused file. If none was refused the text is empty, which clears an
    // earlier message.
    setError(refused.join(u'\n'));
    rebuildAttachments();
}

// The remaining attachments keep their names: taking the second of three leaves #1 and #3, which
// nextAttachmentName allows for.
void ReportIssueDialog::removeAttachment(int index) {
    if (uploading_ || index < 0 || index >= int(attachments_.size())) return;
    attachments_.erase(attachments_.begin() + index);
    rebuildAttachments();
}

void ReportIssueDialog::rebuildAttachments() {
    while (QLayoutItem* item = attachmentList_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    attachedHeading_->setVisible(!attachments_.empty());
    for (int i = 0; i < int(attachments_.size()); ++i) {
        const Attachment& a = attachments_[std::size_t(i)];
        auto* row = new QWidget(this);
        row->setObjectName(u"tid_report_attachment"_s);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 2, 0, 2);
        auto* thumb = new QLabel(row);
        thumb->setFixedSize(56, 56);
        thumb->setAlignment(Qt::AlignCenter);
        // An SVG may be attached, but it is shown as the picture glyph and not decoded. A picture
        // that thumbnail cannot read gets the same glyph.
        const bool svg = a.file.path.endsWith(u".svg"_s, Qt::CaseInsensitive);
        const QPixmap picture = a.video || svg ? QPixmap() : thumbnail(a.file.path);
        if (picture.isNull()) {
            thumb->setFont(MaterialIcons::font(28));
            thumb->setText(MaterialIcons::glyph(a.video ? kReportVideoGlyph : kReportPictureGlyph));
        } else {
            thumb->setPixmap(picture.scaled(56, 56, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
        }
        line->addWidget(thumb);
        auto* text = new QVBoxLayout;
        // If the picker gave no file name, the attachment's own name stands in for it.
        const QString name = a.file.name.isEmpty() ? a.name : a.file.name;
        QLabel* title = reportPlainLabel(a.name + u": "_s + name, row, 13, true);
        title->setObjectName(u"tid_report_attachment_name"_s);
        text->addWidget(title);
        QLabel* size = reportPlainLabel(formatFileSize(a.size), row, 12);
        size->setObjectName(u"tid_report_attachment_size"_s);
        text->addWidget(size);
        line->addLayout(text, 1);
        auto* remove = new QToolButton(row);
        remove->setObjectName(u"tid_cancel"_s);
        remove->setAutoRaise(true);
        remove->setFont(MaterialIcons::font(18));
        remove->setText(MaterialIcons::glyph(0xe5cd));
        // The button remembers its row number. That holds because both places that change
        // attachments_, addFiles and removeAttachment, rebuild the rows afterwards; a new place
        // must do the same.
        connect(remove, &QToolButton::clicked, this, [this, i] { removeAttachment(i); });
        line->addWidget(remove);
        attachmentList_->addWidget(row);
    }
}

// Draws the state from uploaded_, toUpload_ and progress_, so it must be called after a change to
// one of them. Once the uploads are done the text turns to sending the report.
void ReportIssueDialog::showProgress() {
    if (uploaded_ < toUpload_) {
        QString text = loc(u"uploading_attachment"_s);
        // The number of the current file goes in first and the total second.
        text = StringExtensions::inject(text, uploaded_ + 1);
        text = StringExtensions::inject(text, toUpload_);
        progressText_->setText(text);
    } else {
        progressText_->setText(loc(u"sending_report"_s));
    }
    if (toUpload_ == 0) {
        // A range of 0 to 0 makes QProgressBar show a busy animation. Returning here also avoids
        // dividing by zero below.
        progressBar_->setRange(0, 0);
        progressPercent_->clear();
        return;
    }
    // Files count equally, whatever their size. With two of four done and the third half way, 2.5
    // / 4 gives 0.625: the bar stands at 625 and the label says 63%. The clamp covers an uploader
    // that reports more than 1.
    const double fraction = std::clamp((uploaded_ + progress_) / toUpload_, 0.0, 1.0);
    progressBar_->setRange(0, 1000);
    progressBar_->setValue(int(std::lround(fraction * 1000)));
    progressPercent_->setText(QString::number(std::lround(fraction * 100)) + u"%"_s);
}

// Returns false without a message if a save is running or the upload or store function is not set.
// The problems found by the checks are shown in the form before anything is sent.
QCoro::Task<bool> ReportIssueDialog::save() {
    if (uploading_) co_return false;
    const QString title = title_->text();
    QString titleProblem;
    // Spaces alone count as empty. The length is measured with the spaces around the title, so 100
    // characters pass and 101 do not.
    if (title.trimmed().isEmpty())
        titleProblem = locText(u"app_constants"_s, u"error_message_required"_s);
    else if (title.size() > kMaxTitle)
        titleProblem = StringExtensions::inject(locText(u"app_constants"_s, u"error_message_max_length"_s), kMaxTitle);
    titleError_->setText(titleProblem);
    titleError_->setVisible(!titleProblem.isEmpty());
    if (!titleProblem.isEmpty()) co_return false;
    if (kind_ == IssueType::BUG && report_.affectedPlatforms.isEmpty()) {
        setError(locText(u"global"_s, u"select_one_platform"_s));
        co_return false;
    }
    if (!dependencies_.upload || !dependencies_.addReport) co_return false;
    // One id per report: the files of a second try go to the same folder.
    if (!reportId_) reportId_ = dependencies_.newId ? dependencies_.newId() : QString();
    // Set before the first wait, so a second submit meanwhile is turned away at the top. The
    // counters start again from zero because a repeated try uploads the whole list anew.
    uploading_ = true;
    uploaded_ = 0;
    toUpload_ = int(attachments_.size());
    progress_ = 0;
    submit_->setEnabled(false);
    pages_->setCurrentIndex(1);
    showProgress();
    QPointer<ReportIssueDialog> self(this);
    QStringList urls;
    // A copy that lives in the coroutine, so the reference taken in the loop stays valid across
    // the waits whatever happens to attachments_.
    const std::vector<Attachment> files = attachments_;
    std::optional<QString> failure;
    for (int i = 0; i < int(files.size()); ++i) {
        const Attachment& a = files[std::size_t(i)];
        auto uploading = dependencies_.upload(a.file.path,
                                              storagePath(report_.accountId, *reportId_, i + 1,
                                                          a.file.name.isEmpty() ? a.file.path : a.file.name),
                                              [self](double fraction) {
                                                  // The callback holds its own QPointer: progress
                                                  // reported after the dialog is gone is dropped.
                                                  if (!self) return;
                                                  self->progress_ = fraction;
                                                  self->showProgress();
                                              });
        auto url = co_await std::move(uploading);
        if (!self) co_return false;
        // The first failure ends the loop, and the report is not stored with a part of its files.
        if (!url) {
            failure = url.error().message;
            break;
        }
        urls.append(*url);
        ++uploaded_;
        // Must go back to zero together with the count. Left at 1.0 after the first of four files,
        // the bar would show 2 / 4 instead of 1 / 4.
        progress_ = 0;
        showProgress();
    }
    if (!failure) {
        // The title is trimmed and the URLs are added in a copy. report_ stays untouched, so a
        // retry after a failed store does not send the URLs twice.
        ReportIssue report = report_;
        report.title = report.title.trimmed();
        report.attachedImages += urls;
        auto adding = dependencies_.addReport(report);
        auto added = co_await std::move(adding);
        if (!self) co_return false;
        if (added) {
            // Cleared before the signal, so that a listener that asks isUploading gets the
            // finished state. The signal goes out before the dialog closes.
            uploading_ = false;
            Q_EMIT finished(true);
            closeWith(QVariant(true));
            co_return true;
        }
        failure = added.error().message;
    }
    // The form comes back as it was, with its files, for another try.
    uploading_ = false;
    submit_->setEnabled(true);
    pages_->setCurrentIndex(0);
    setError(loc(u"upload_failed"_s));
    co_return false;
}
