#pragma once

#include "app/model/image_gallery_picture.h"

#include <QAbstractListModel>
#include <QHash>

#include <functional>
#include <optional>
#include <vector>

class NetworkPicture;

// One grid of the image picker: an optional add tile, then pictures. The selection and
// which pictures may be deleted are roles, so choosing another picture changes two rows.
class ImagePickerModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        UrlRole = Qt::UserRole + 1,
        SelectedRole,
        DeletableRole,
        AddTileRole,
    };

    explicit ImagePickerModel(QObject* parent = nullptr);
    ~ImagePickerModel() override;

    // Replaces the rows (the filter's result is a new list, not a change of the old).
    void setPictures(std::vector<ImageGalleryPicture> pictures, bool withAddTile);
    void setSelectedUrl(const std::optional<QString>& url);
    // Which pictures carry the delete button (the family's own, for a manager).
    void setDeletable(std::function<bool(const QString& url)> deletable);

    const std::vector<ImageGalleryPicture>& pictures() const { return pictures_; }
    bool hasAddTile() const { return addTile_; }
    // The picture of `row`; null for the add tile.
    const ImageGalleryPicture* pictureAt(int row) const;
    // The row of the picture with `url`, or -1.
    int rowOf(const QString& url) const;
    // The picture at `row` as its address loads (made when first asked, for drawn cells only).
    const NetworkPicture* networkPicture(int row) const;

    static QString cellName(const ImageGalleryPicture& picture) { return QStringLiteral("tid_image_") + picture.id; }
    static inline const QString kAddTileName = QStringLiteral("tid_image_add");

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    int offset() const { return addTile_ ? 1 : 0; }
    void changed(int row);

    std::vector<ImageGalleryPicture> pictures_;
    QHash<QString, int> rows_;
    bool addTile_ = false;
    std::optional<QString> selected_;
    std::function<bool(const QString&)> deletable_;
    mutable QHash<QString, NetworkPicture*> network_;
};
