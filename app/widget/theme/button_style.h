#pragma once

#include "app/utils/pair.h"
#include "app/widget/theme/text_style.h"

#include <QColor>
#include <QMargins>

#include <optional>

// The look of a raised button: what is absent is the stock look from the palette.
struct ElevatedButtonStyle {
    std::optional<QColor> background;
    std::optional<QColor> disabledBackground;
    std::optional<QColor> foreground;  // icons and the press feedback
    std::optional<QColor> border;      // none: no border
    qreal borderWidth = 0;
    qreal cornerRadius = 100;         // a pill at any height
    std::optional<QMargins> padding;  // none: the stock padding
    bool shrinkWrap = true;           // no extra margin around the button
    qreal elevation = 0;
    std::optional<QColor> pressedOverlay;

    friend bool operator==(const ElevatedButtonStyle&, const ElevatedButtonStyle&) = default;
    QString toString() const;
};

// A named button look: first the button, last its label.
using ButtonStyle = Pair<ElevatedButtonStyle, TextStyle>;

bool operator==(const ButtonStyle& a, const ButtonStyle& b);
