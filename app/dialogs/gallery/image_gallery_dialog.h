#pragma once

#include "app/model/image_gallery_picture.h"
#include "app/services/file_picker.h"
#include "app/widget/dialogs/basic_dialog_headless.h"
#include "platform/core/expected.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class InputField;
class QLabel;

// The staff's dialog of one public gallery picture: its file and its related text, whose
// word stems the picture is found by. Adding uploads the picked file as
// "activity/<time-based uuid>.<extension>"; editing keeps the file unless another one is
// picked (the old one stays in storage). Save awaits its write: the dialog closes with a
// toast when it went through and stays open, saying why, when it did not.
class ImageGalleryDialog : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        // A picture file chosen among the image extensions; none when nothing was.
        std::function<QCoro::Task<platform::Expected<std::optional<PlatformFile>>>()> pickFile;
        // The file's bytes for the preview (none when it cannot be read).
        std::function<std::optional<QByteArray>(const PlatformFile& file)> readFile;
        // Stores the file as "activity/<name>.<extension>" and gives its download address.
        std::function<QCoro::Task<platform::Expected<QString>>(PlatformFile file, QString name)> upload;
        std::function<QString()> newTimeBasedId;
        std::function<QStringList(const QString& text)> stem;
        std::function<QCoro::Task<platform::Expected<void>>(ImageGalleryPicture picture)> add;
        std::function<QCoro::Task<platform::Expected<void>>(ImageGalleryPicture picture)> update;
        std::function<void(const QString& text, bool error)> toast;
    };

    static constexpr int kMaxTextLength = 1000;
    static constexpr int kPreviewSide = 200;

    ImageGalleryDialog(Dependencies dependencies, std::optional<ImageGalleryPicture> picture,
                       QWidget* parent = nullptr);

    bool adding() const { return !picture_; }
    const std::optional<PlatformFile>& pickedFile() const { return picked_; }
    QString relatedText() const;
    // What a tap on the preview does.
    void pickFile();
    // What Save does once the text is not blank: true when the picture was written.
    QCoro::Task<bool> save();

private:
    QCoro::Task<bool> write(std::optional<ImageGalleryPicture> picture, std::optional<PlatformFile> file,
                            QStringList stems);
    void showError(const QString& text);
    void drawPreview();

    Dependencies dependencies_;
    std::optional<ImageGalleryPicture> picture_;
    std::optional<PlatformFile> picked_;
    QImage pickedImage_;
    QPointer<BasicDialogHeadless> frame_;
    InputField* text_ = nullptr;
    QWidget* preview_ = nullptr;
};
