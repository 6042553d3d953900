#pragma once

#include "app/widget/user_card/picture_painter.h"

#include <QWidget>

#include <optional>

class NetworkPicture;

// The square tile of a gallery picture: a built-in picture ("avatars/…") or a cloud
// picture; the placeholder for none and the broken-image icon when loading fails.
class ActivityImageWidget : public QWidget {
    Q_OBJECT
public:
    using Content = PicturePainter::TileContent;

    static inline const QColor kTileFill = QColor::fromRgba(0x33008CEA);
    static inline const QColor kBrokenIcon = QColor::fromRgba(0xB3FFFFFF);

    ActivityImageWidget(std::optional<QString> image, qreal size, QWidget* parent = nullptr);

    Content content() const;
    QSize sizeHint() const override { return size(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QString> image_;
    qreal size_;
    NetworkPicture* network_ = nullptr;
};
