#pragma once

#include "app/model/avatar.h"
#include "app/utils/enum_support.h"
#include "platform/core/expected.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class AvatarImageWidgetNew;
class NetworkPicture;
class PictureGridView;
class QStandardItemModel;
class QVBoxLayout;

// INLINE: the chooser sits in the caller's page and reports every change; POPUP: the
// caller shows the picture with a pencil badge that opens the chooser in a panel, which
// reports only on Save.
KESTROVA_ENUM(AvatarImageEditViewType, INLINE, POPUP)

// The chooser of a member's look: a preview, a grid of the twelve colours and a grid of
// no picture, the member's own uploaded picture and the 24 built-in pictures. Colour and
// picture are chosen independently; it edits a copy and writes nothing itself.
class AvatarEditGrid : public QWidget {
    Q_OBJECT
public:
    // Uploads the file the user chose: the picture's download address, or why not.
    using Upload = std::function<QCoro::Task<platform::Expected<QString>>()>;
    struct Dependencies {
        // Asks the user for a picture file of the member `memberId`; none when nothing was
        // chosen. Gives the step that uploads it.
        std::function<QCoro::Task<std::optional<Upload>>(QString memberId)> pickImage;
    };
    using OnChanged = std::function<QCoro::Task<void>(Avatar)>;

    static constexpr int kColorColumns = 9;
    static constexpr int kPictureColumns = 7;
    static constexpr int kSideInset = 24;
    static constexpr int kSpacing = 8;

    AvatarEditGrid(Avatar avatar, AvatarImageEditViewType viewType, OnChanged onChanged, Dependencies dependencies,
                   QWidget* parent = nullptr);
    ~AvatarEditGrid() override;

    const Avatar& avatar() const { return avatar_; }
    const std::optional<QString>& selectedPicture() const { return selected_; }
    const std::optional<QString>& customUrl() const { return customUrl_; }
    bool uploading() const { return uploading_; }
    PictureGridView* colorGrid() const { return colors_; }
    PictureGridView* pictureGrid() const { return pictures_; }
    AvatarImageWidgetNew* preview() const { return preview_; }

    // The names of the 24 built-in pictures, in the grid's order.
    static const QStringList& builtInPictures();
    // Cell names: "tid_avatar_color_" + index, "tid_avatar_no_picture",
    // "tid_avatar_custom_picture", "tid_avatar_picture_" + name.
    static QString colorCellName(int index);
    static QString pictureCellName(const QString& reference);

    // What the cells do.
    void chooseColor(const QColor& color);
    void changePicture(const std::optional<QString>& reference);
    // Opens the file picker and uploads the chosen picture; does nothing while an upload runs.
    void pickImage();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void report();
    void refresh();
    void rebuildPreview();
    void onPictureChosen(int row, QPoint at);

    Avatar avatar_;
    AvatarImageEditViewType viewType_;
    OnChanged onChanged_;
    Dependencies dependencies_;
    std::optional<QString> selected_;
    std::optional<QString> customUrl_;
    bool uploading_ = false;
    bool picking_ = false;
    QVBoxLayout* layout_ = nullptr;
    AvatarImageWidgetNew* preview_ = nullptr;
    PictureGridView* colors_ = nullptr;
    PictureGridView* pictures_ = nullptr;
    QStandardItemModel* colorModel_ = nullptr;
    QStandardItemModel* pictureModel_ = nullptr;
    NetworkPicture* custom_ = nullptr;
};
