#pragma once

#include "app/model/profile.h"

#include <QColor>
#include <QWidget>

#include <optional>

class QPainter;

// The round icon of a mode: the mode's icon in white on its colour (or on `color`),
// `size` across. Its accessible name is the mode's name.
class ModeImageWidget : public QWidget {
    Q_OBJECT
public:
    struct Options {
        qreal size = 40;
        std::optional<Profile> mode;
        std::optional<QColor> color;  // overrides the mode's colour
    };

    explicit ModeImageWidget(Options options, QWidget* parent = nullptr);

    QColor fillColor() const;
    int iconPixelSize() const { return int(options_.size / 2); }
    // The installed font's glyph drawn for the mode's stored icon, if any.
    std::optional<char16_t> glyph() const;
    QSize sizeHint() const override { return size(); }
    // Paints the icon into `disc` as the widget does, for lists that paint their rows.
    static void paint(QPainter& painter, const QRectF& disc, const Profile* mode, const QColor& fill);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Options options_;
};
