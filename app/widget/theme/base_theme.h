#pragma once

#include "app/widget/theme/text_style.h"

#include <QColor>
#include <QPalette>

// The application's one light theme: the colour scheme and the text styles by role.
// Both roots draw with it; `baseTheme()` builds it anew on each call.
struct BaseTheme {
    struct ColorScheme {
        QColor primary, onPrimary;
        QColor secondary, onSecondary;
        QColor error, onError;
        QColor surface, onSurface;
        QColor surfaceTint;
        QColor background, onBackground;
    };
    struct TextTheme {
        TextStyle displayLarge, displayMedium, displaySmall;
        TextStyle headlineMedium, headlineSmall;
        TextStyle titleLarge, titleMedium, titleSmall;
        TextStyle bodyLarge, bodyMedium, bodySmall;
        TextStyle labelLarge, labelSmall;
    };

    ColorScheme colorScheme;
    QColor primaryColor;
    QString fontFamily;  // the default family of every text style
    TextTheme textTheme;

    // The palette that stock widgets draw with under this theme.
    QPalette palette() const;
    // The font of body text.
    QFont defaultFont() const;
};

BaseTheme baseTheme();
