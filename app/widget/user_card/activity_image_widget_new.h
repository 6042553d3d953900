#pragma once

#include <QColor>
#include "app/widget/theme/kit_colors.h"
#include "app/widget/user_card/picture_painter.h"

#include <QWidget>

#include <optional>

class NetworkPicture;

// The square, rounded picture tile of an activity, template, goal or bonus: a built-in
// picture ("avatars/…"), a cloud picture through the shared image cache, or the image
// placeholder when there is none. The caller gives the size and the corner radius.
class ActivityImageWidgetNew : public QWidget {
    Q_OBJECT
public:
    using Content = PicturePainter::TileContent;

    struct Options {
        std::optional<QString> imageUrl;
        qreal radius = 16;
        int size = 48;
        // The border is blue when selected, white otherwise.
        bool isSelected = false;
        bool noBorder = false;
        std::optional<QColor> backgroundColor;  // the brand blue at 20 % when absent
    };

    static inline const QColor kDefaultFill = KitColors::withAlpha(KitColors::kPrimary, 0.2);
    static inline const QColor kSelectedBorder = KitColors::kPrimary;
    static constexpr int kPlaceholderIconSize = 28;

    explicit ActivityImageWidgetNew(Options options, QWidget* parent = nullptr);

    Content content() const;
    const Options& options() const { return options_; }
    QSize sizeHint() const override { return {options_.size, options_.size}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Options options_;
    NetworkPicture* network_ = nullptr;
};
