#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

// One compact chip of a name list: a small picture and a name that shrinks (cut with an
// ellipsis) to the room its line leaves. With a tap action it is a focusable button named
// by its text, tinted on hover; without one it only shows.
class NameChip : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString objectName;
        QWidget* picture = nullptr;  // taken over; none: the name alone
        QString text;
        QFont font;
        QColor color;
        std::function<void()> onTap;  // none: not tappable
    };

    static constexpr int kPictureSize = 20;
    static constexpr int kNameFontSize = 14;

    // A Material Icons glyph as a chip's picture.
    static QWidget* glyph(char16_t codePoint, const QColor& color);
    // What a list with no item shows: a dash.
    static QLabel* emptyList(bool bold, QWidget* parent);

    explicit NameChip(Options options, QWidget* parent = nullptr);

    bool isTappable() const { return bool(options_.onTap); }
    const QString& text() const { return options_.text; }
    // The name as drawn at the chip's width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect textRect() const;

    Options options_;
};
