/*
 * Shows one picture's preview above a text field inside a framed dialog, and saves through the
 * functions passed in. A tap on the preview runs pickFile, which keeps the chosen file and has
 * drawPreview rebuild the preview. Save passes the frame's blank-text check, then save() turns the
 * text into stems and write() uploads a picked file before it adds or updates the picture. The
 * dialog may be gone while a write is waiting, so write() works on copies and reaches the dialog
 * through a QPointer.
 */
#include "app/dialogs/gallery/image_gallery_dialog.h"

#include "app/utils/loc_key.h"
#include "app/widget/dialogs/basic_dialog_headless.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/guarded.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/user_card/activity_image_widget.h"
#include "app/widget/user_card/picture_painter.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QString imageGalleryDialogText(const QString& key) { return locText(u"image_gallery_dialog"_s, key); }

// The picked file's picture in the preview's rounded square; a tap picks another.
class ImageGalleryDialogPreview : public QWidget {
public:
    ImageGalleryDialogPreview(QImage image, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), image_(std::move(image)), onTap_(std::move(onTap)) {
        setFixedSize(ImageGalleryDialog::kPreviewSide, ImageGalleryDialog::kPreviewSide);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // The clip cuts the picture's corners to the rounded shape too. A null image, from no pick or
    // from a file that could not be read, gets the glyph.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath rounded;
        rounded.addRoundedRect(QRectF(rect()), 16, 16);
        painter.setClipPath(rounded);
        painter.fillPath(rounded, ActivityImageWidget::kTileFill);
        if (!image_.isNull()) PicturePainter::drawCover(painter, QRectF(rect()), image_);
        else PicturePainter::drawGlyph(painter, QRectF(rect()), PicturePainter::kImageGlyph, 48, KitColors::kOnColour);
    }
    // A press that is dragged off the square and released outside does not count as a tap.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (rect().contains(event->position().toPoint()) && onTap_) onTap_();
    }
    void keyPressEvent(QKeyEvent* event) override {
        if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) && onTap_) onTap_();
        else QWidget::keyPressEvent(event);
    }

private:
    QImage image_;
    std::function<void()> onTap_;
};

}  // namespace

ImageGalleryDialog::ImageGalleryDialog(Dependencies dependencies, std::optional<ImageGalleryPicture> picture,
                                       QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)), picture_(std::move(picture)) {
    setObjectName(u"tid_image_gallery_dialog"_s);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 8, 24, 8);
    column->setSpacing(12);
    preview_ = new QWidget(body);
    auto* previewBox = new QVBoxLayout(preview_);
    previewBox->setContentsMargins(0, 0, 0, 0);
    column->addWidget(preview_, 0, Qt::AlignHCenter);
    // When editing, the field starts with the stored stems, so "cat" and "dog" show as "cat, dog",
    // and saving stems that text anew. Changing the text clears an error set by save().
    text_ = new InputField({.id = u"tid_related_text"_s,
                            .label = imageGalleryDialogText(u"related_text"_s),
                            .initialValue = picture_ ? picture_->stems.join(u", "_s) : QString(),
                            .onChanged = [this](const QString&) { text_->setErrorText(std::nullopt); },
                            .maxLength = kMaxTextLength,
                            .minLines = 3,
                            .maxLines = 3},
                           body);
    column->addWidget(text_);

    const QPointer<ImageGalleryDialog> self(this);
    // The save and validate callbacks hold the QPointer, not this: with the dialog gone, onSave
    // returns true without writing and onValidate refuses. onSave does not touch self after its
    // await.
    frame_ = new BasicDialogHeadless(
        body,
        {.title = imageGalleryDialogText(picture_ ? u"edit_image_title"_s : u"add_image_title"_s),
         .onSave = [self]() -> QCoro::Task<bool> {
             if (!self) co_return true;
             auto saving = self->save();
             co_return co_await std::move(saving);
         },
         // A blank text is refused without a message.
         .onValidate = [self] { return self && !self->relatedText().trimmed().isEmpty(); },
         .saveText = locText(u"global"_s, u"save"_s),
         .saveStyle = ButtonStyles::PRIMARY(),
         .cancelText = locText(u"global"_s, u"cancel"_s),
         .id = u"tid_image_gallery"_s},
        this);
    frame_->setFirstField(text_->editor());
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame_);
    drawPreview();
}

QString ImageGalleryDialog::relatedText() const { return text_ ? text_->text() : QString(); }

// Empties the holder and builds a new preview in it. An item taken from the layout belongs to the
// caller, and deleting it does not delete its widget. The widget goes through deleteLater because
// a tap on it may have led here, with its own event handler still running.
void ImageGalleryDialog::drawPreview() {
    QLayout* box = preview_->layout();
    while (QLayoutItem* item = box->takeAt(0)) {
        if (QWidget* old = item->widget()) old->deleteLater();
        delete item;
    }
    auto* shown = new ImageGalleryDialogPreview(pickedImage_, [this] { pickFile(); }, preview_);
    // A picked file takes precedence over the stored picture, even when its bytes could not be
    // read; the glyph then shows.
    if (!picked_ && picture_) {
        // The stored picture, through the shared image cache; the tap goes to the preview.
        auto* tile = new ActivityImageWidget(picture_->url, kPreviewSide, shown);
        tile->setAttribute(Qt::WA_TransparentForMouseEvents);
        tile->setGeometry(shown->rect());
    }
    shown->setObjectName(u"tid_image_gallery_preview"_s);
    shown->setAccessibleName(imageGalleryDialogText(u"pick_picture"_s));
    shown->setFocusPolicy(Qt::StrongFocus);
    box->addWidget(shown);
}

void ImageGalleryDialog::pickFile() {
    if (!dependencies_.pickFile) return;
    // A failure is reported and a pick that chose nothing is ignored; both leave an earlier pick
    // in place.
    guarded(this, dependencies_.pickFile(), [this](const platform::Expected<std::optional<PlatformFile>>& chosen) {
        if (!chosen) {
            showError(chosen.error().message);
            return;
        }
        if (!*chosen) return;
        picked_ = **chosen;
        // Clearing the image first means an unreadable file shows the glyph and not the previous
        // pick's picture.
        pickedImage_ = QImage();
        if (dependencies_.readFile)
            if (const auto bytes = dependencies_.readFile(*picked_)) pickedImage_.loadFromData(*bytes);
        // A new picture is named by its file until the staff say otherwise.
        if (adding()) {
            // With extension "png", "cat.png" puts "cat" in the field, replacing whatever was
            // there. When editing, the text is left alone.
            QString name = picked_->name;
            if (!picked_->extension.isEmpty()) name.remove(u"."_s + picked_->extension);
            text_->setText(name);
        }
        drawPreview();
    });
}

void ImageGalleryDialog::showError(const QString& text) {
    if (dependencies_.toast) dependencies_.toast(text, true);
}

// Repeats the blank check because this method is public and can be called without the frame's
// validation. Each refusal returns false before anything is uploaded or written. Having no stem
// function counts as finding no stems.
QCoro::Task<bool> ImageGalleryDialog::save() {
    const QString text = relatedText().trimmed();
    if (text.isEmpty()) co_return false;
    const QStringList stems = dependencies_.stem ? dependencies_.stem(text) : QStringList{};
    if (stems.isEmpty()) {
        text_->setErrorText(imageGalleryDialogText(u"error_no_stems"_s));
        co_return false;
    }
    if (adding() && !picked_) {
        showError(imageGalleryDialogText(u"error_pick_picture"_s));
        co_return false;
    }
    auto writing = write(picture_, picked_, stems);
    co_return co_await std::move(writing);
}

// The arguments are taken by value and dependencies_ is copied, so they live in the coroutine and
// stay valid across the awaits even if the dialog is destroyed. Members are reached only through
// self, checked after each wait.
QCoro::Task<bool> ImageGalleryDialog::write(std::optional<ImageGalleryPicture> picture,
                                            std::optional<PlatformFile> file, QStringList stems) {
    const QPointer<ImageGalleryDialog> self(this);
    const Dependencies dependencies = dependencies_;
    std::optional<QString> url = picture ? std::optional(picture->url) : std::nullopt;
    if (file) {
        const QString name = dependencies.newTimeBasedId ? dependencies.newTimeBasedId() : QString();
        auto uploading = dependencies.upload(*file, name);
        const platform::Expected<QString> uploaded = co_await std::move(uploading);
        // An upload failure is shown only while the dialog exists, whereas a failed add or update
        // below is reported through the copied toast either way.
        if (!uploaded) {
            if (self) self->showError(uploaded.error().message);
            co_return false;
        }
        url = *uploaded;
    }
    // Stops without a message when there is neither a stored picture nor a file, or when the
    // address is empty.
    if (!url || url->isEmpty()) co_return false;
    platform::Expected<void> written;
    if (picture) {
        // Without a new file, url is still the stored address, so the update carries the same file
        // with new stems.
        auto updating = dependencies.update(picture->copyWith({.url = *url, .stems = stems}));
        written = co_await std::move(updating);
    } else {
        ImageGalleryPicture added;
        added.url = *url;
        added.stems = stems;
        auto adding = dependencies.add(added);
        written = co_await std::move(adding);
    }
    if (!written) {
        if (dependencies.toast) dependencies.toast(written.error().message, true);
        co_return false;
    }
    // The success toast does not need the dialog; closing does, so the next step checks both the
    // dialog and its frame.
    if (dependencies.toast)
        dependencies.toast(imageGalleryDialogText(picture ? u"image_updated_toast"_s : u"image_added_toast"_s), false);
    if (self && self->frame_) self->frame_->closeWith();
    co_return true;
}
