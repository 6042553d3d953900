#pragma once

#include "app/model/image_gallery_picture.h"
#include "app/widget/live_list_model.h"
#include "app/widget/subscription_bag.h"
#include "platform/core/expected.h"
#include "platform/core/subscription.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class InputField;
class PictureGridView;
class ProgressButton;
class QScrollArea;
class QToolButton;

// The staff's page of the public picture gallery: a search by word stems (a picture
// shows when it shares any stem with the search), the pictures most recently used first
// in a grid of two to four columns whose side follows the page's width, and the picture
// dialog to add or edit one. A tile's corner button deletes it after asking.
class ImageGalleryView : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        std::function<platform::Subscription(std::function<void(const std::vector<ImageGalleryPicture>&)>)> pictures;
        std::function<QCoro::Task<platform::Expected<void>>(QString pictureId)> remove;
        std::function<QStringList(const QString& text)> stem;
        // The picture dialog over `from` (none: a new picture), until it closes.
        std::function<QCoro::Task<void>(QWidget* from, std::optional<ImageGalleryPicture> picture)> openDialog;
        std::function<void(const QString& text, bool error)> toast;
    };

    static constexpr int kMargin = 10;
    static constexpr int kMinColumns = 2;
    static constexpr int kMaxColumns = 4;
    // A grid cell: compared by everything it shows (pictures compare by address alone).
    struct Tile {
        ImageGalleryPicture picture;
        friend bool operator==(const Tile& a, const Tile& b) {
            return a.picture.id == b.picture.id && a.picture.url == b.picture.url && a.picture.stems == b.picture.stems;
        }
    };
    // Roles of the grid's model.
    enum Role { UrlRole = Qt::UserRole + 1, StemsRole };

    explicit ImageGalleryView(Dependencies dependencies, QWidget* parent = nullptr);
    ~ImageGalleryView() override;

    // The pictures that pass `stems` (all for none), most recently used first.
    static std::vector<ImageGalleryPicture> filter(const std::vector<ImageGalleryPicture>& all,
                                                   const QStringList& stems);
    // The side of a picture for `width` and `columns`.
    static int pictureSide(int width, int columns);

    const std::vector<ImageGalleryPicture>& shown() const { return shown_; }
    int columns() const { return columns_; }
    int side() const;
    PictureGridView* grid() const { return grid_; }
    LiveListModel<Tile>* model() const { return model_; }

    void setSearch(const QString& text);
    // What toggle `i` (1 to 4) of the column chooser does.
    void chooseColumns(int toggle);
    void openEditor(const std::optional<ImageGalleryPicture>& picture);
    void deletePicture(const ImageGalleryPicture& picture);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyFilter();
    void placeChooser();
    void updateSide();
    void cellChosen(const QModelIndex& index, QPoint at);

    Dependencies dependencies_;
    SubscriptionBag subscriptions_;
    std::vector<ImageGalleryPicture> all_;
    std::vector<ImageGalleryPicture> shown_;
    QString search_;
    int columns_ = kMaxColumns;
    int width_ = 0;
    InputField* searchField_ = nullptr;
    ProgressButton* add_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    PictureGridView* grid_ = nullptr;
    LiveListModel<Tile>* model_ = nullptr;
    QWidget* chooser_ = nullptr;
    std::vector<QToolButton*> toggles_;
};
