#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <optional>

// How a piece of text is drawn: what is absent comes from the widget's own font and
// palette. Sizes are logical pixels; the font families are the three weights of
// `KitFonts` under the names the styles are written with ("NunitoBold", …).
struct TextStyle {
    std::optional<QColor> color;
    std::optional<qreal> fontSize;
    std::optional<QString> fontFamily;
    std::optional<int> fontWeight;  // 100…900, as QFont::Weight
    bool italic = false;
    bool underline = false;
    std::optional<qreal> letterSpacing;  // logical pixels

    struct Changes {
        std::optional<QColor> color;
        std::optional<qreal> fontSize;
        std::optional<QString> fontFamily;
        std::optional<int> fontWeight;
        std::optional<bool> italic;
        std::optional<bool> underline;
    };
    TextStyle copyWith(const Changes& changes) const;

    // The font of this style over `base` (the widget's font).
    QFont font(const QFont& base = QFont()) const;

    friend bool operator==(const TextStyle&, const TextStyle&) = default;
    QString toString() const;
};
