/*
 * Serves one picture grid as a flat list in which an optional add tile takes row 0 and shifts the
 * pictures down by one. Positions in pictures_ and rows_ ignore that tile; offset() converts
 * between them and the view's rows. Network pictures are created when a cell first asks, kept by
 * address across resets, and report back through changed() to repaint their cell.
 */
#include "app/dialogs/image_picker_model.h"

#include "app/utils/loc_key.h"
#include "app/widget/user_card/picture_grid_view.h"
#include "app/widget/user_card/picture_painter.h"

using namespace Qt::StringLiterals;

ImagePickerModel::ImagePickerModel(QObject* parent) : QAbstractListModel(parent) {}

ImagePickerModel::~ImagePickerModel() = default;

void ImagePickerModel::setPictures(std::vector<ImageGalleryPicture> pictures, bool withAddTile) {
    beginResetModel();
    pictures_ = std::move(pictures);
    addTile_ = withAddTile;
    rows_.clear();
    rows_.reserve(qsizetype(pictures_.size()));
    // If an address is listed twice, the later position replaces the earlier one, so rowOf() gives
    // the last.
    for (int i = 0; i < int(pictures_.size()); ++i) rows_.insert(pictures_[std::size_t(i)].url, i);
    // Pictures no longer listed stop being followed.
    for (auto it = network_.begin(); it != network_.end();) {
        if (rows_.contains(it.key())) {
            ++it;
        } else {
            delete it.value();
            it = network_.erase(it);
        }
    }
    endResetModel();
}

void ImagePickerModel::setSelectedUrl(const std::optional<QString>& url) {
    if (url == selected_) return;
    // The old row is looked up before selected_ is overwritten, since both the cell losing the
    // mark and the one gaining it need a repaint. An address not in this grid gives -1 and emits
    // nothing.
    const int before = selected_ ? rowOf(*selected_) : -1;
    selected_ = url;
    const int after = selected_ ? rowOf(*selected_) : -1;
    if (before >= 0) changed(before + offset());
    if (after >= 0) changed(after + offset());
}

void ImagePickerModel::setDeletable(std::function<bool(const QString& url)> deletable) {
    deletable_ = std::move(deletable);
    if (rowCount() > 0) Q_EMIT dataChanged(index(0), index(rowCount() - 1), {DeletableRole});
}

const ImageGalleryPicture* ImagePickerModel::pictureAt(int row) const {
    // With the add tile, row 0 gives -1 and so null, and row 1 gives picture 0.
    const int at = row - offset();
    if (at < 0 || at >= int(pictures_.size())) return nullptr;
    return &pictures_[std::size_t(at)];
}

int ImagePickerModel::rowOf(const QString& url) const { return rows_.value(url, -1); }

const NetworkPicture* ImagePickerModel::networkPicture(int row) const {
    const ImageGalleryPicture* picture = pictureAt(row);
    if (!picture || PicturePainter::isInAppImage(picture->url)) return nullptr;
    if (NetworkPicture* known = network_.value(picture->url)) return known;
    const QString url = picture->url;
    auto* self = const_cast<ImagePickerModel*>(this);
    auto* network = new NetworkPicture(
        [self, url] {
            // The row is looked up when the callback runs, because a reset may have moved or
            // dropped the address since.
            const int at = self->rowOf(url);
            if (at >= 0) self->changed(at + self->offset());
        },
        self);
    // Stored before follow() starts, so a repaint caused by an early callback finds this object
    // instead of making a second one.
    network_.insert(url, network);
    network->follow(url);
    return network;
}

void ImagePickerModel::changed(int row) { Q_EMIT dataChanged(index(row), index(row)); }

int ImagePickerModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(pictures_.size()) + offset();
}

QVariant ImagePickerModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const ImageGalleryPicture* picture = pictureAt(index.row());
    switch (role) {
    case AddTileRole: return picture == nullptr;
    case PictureGridView::kCellNameRole: return picture ? cellName(*picture) : kAddTileName;
    case Qt::AccessibleTextRole:
    case Qt::ToolTipRole:
        // Numbers pictures from 1 whether or not the tile is there: row 3 is picture 3 with it and
        // picture 4 without.
        return picture ? locText(u"image_picker"_s, u"picture_cell"_s).arg(index.row() - offset() + 1)
                       : locText(u"image_picker"_s, u"add_image"_s);
    case UrlRole: return picture ? QVariant(picture->url) : QVariant();
    case SelectedRole: return picture && selected_ && *selected_ == picture->url;
    case DeletableRole: return picture && deletable_ && deletable_(picture->url);
    default: return {};
    }
}

Qt::ItemFlags ImagePickerModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
