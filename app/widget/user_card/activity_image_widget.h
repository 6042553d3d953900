#pragma once

#include "app/widget/theme/kit_colors.h"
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

    static inline const QColor kTileFill = KitColors::withAlpha(KitColors::kPrimary, 0.2);
    static inline const QColor kBrokenIcon = KitColors::withAlpha(KitColors::kOnColour, 179 / 255.0);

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
