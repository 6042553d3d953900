#pragma once

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

// A wide card that opens one section of an editor (tags, schedule, checklist,
// rewards): a coloured icon square, the content column and, when it opens
// something, a trailing arrow; an optional widget follows under it, indented.
class StyledSectionButton : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString testId;
        char16_t glyph = 0;
        std::optional<QColor> iconColor;
        std::optional<QColor> fallbackColor;
        std::vector<QWidget*> content;  // usually a title and a subtitle; taken over
        std::function<void()> onTap;
        QWidget* below = nullptr;  // taken over
    };

    explicit StyledSectionButton(Options options, QWidget* parent = nullptr);

    // The tappable card (carries the test id).
    QWidget* card() const { return card_; }

private:
    QWidget* card_ = nullptr;
};
