#pragma once

#include <QString>
#include <QWidget>

#include <optional>

// A help icon (or the caller's view) that shows a tool tip text, which stays three
// seconds. The forms' fields put it behind their info icon.
class AdvancedTooltip : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::optional<QString> id;
        QString message;
        QWidget* view = nullptr;  // shown instead of the help icon; taken over
        int showDurationMs = 3000;
        // The default icon's glyph and colour (the fields use the info icon in the primary colour).
        std::optional<char16_t> glyph;
        std::optional<QColor> color;
    };

    static constexpr char16_t kHelpOutlineGlyph = 0xe8fd;
    static constexpr int kIconSize = 20;

    explicit AdvancedTooltip(Options options, QWidget* parent = nullptr);

    const QString& message() const { return options_.message; }
    // The icon or view shown.
    QWidget* view() const { return view_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    Options options_;
    QWidget* view_ = nullptr;
};
