#pragma once

#include "app/enum/platform_enum.h"

#include <QColor>
#include <QWidget>

#include <optional>

// A pill with a platform's logo and a number: how many applications of a category
// belong to that platform.
class AppCategoryTag : public QWidget {
    Q_OBJECT
public:
    struct Options {
        PlatformEnum platform = PlatformEnum::ANDROID;
        int count = 0;
        std::optional<QColor> color;    // logo and number; white when absent
        std::optional<QColor> bgColor;  // when absent: `color` at 10 %, or no fill without `color`
    };

    explicit AppCategoryTag(Options options, QWidget* parent = nullptr);

    // The logo's glyph of a platform, none for a platform without a logo.
    static std::optional<char16_t> osGlyph(PlatformEnum platform);
    QColor contentColor() const;
    // No value when the pill has no fill.
    std::optional<QColor> fillColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Options options_;
};
