/*
 * Shows a label whose text can be selected and which opens its address on a left click, Enter or
 * Space. Each way of opening goes through UrlOpener::open() with the launcher given at
 * construction. A mouse release reaches QLabel first, so selection keeps working, and only then is
 * judged as a click or not.
 */
#include "app/widget/buttons/link.h"

#include "app/widget/theme/base_theme.h"
#include "app/widget/theme/kit_style.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

Link::Link(const QString& text, const QUrl& url, std::optional<TextStyle> style, UrlOpener::Launcher launcher,
           QWidget* parent)
    : QLabel(parent), url_(url), launcher_(std::move(launcher)) {
    // Plain text keeps markup characters in the text from being read as rich text.
    setTextFormat(Qt::PlainText);
    setText(text);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(text);
    setAccessibleDescription(url.toDisplayString());
    TextStyle shown = style.value_or(TextStyle{.color = baseTheme().primaryColor, .underline = true});
    setFont(shown.font(font()));
    if (shown.color) {
        QPalette colours = palette();
        colours.setColor(QPalette::WindowText, *shown.color);
        setPalette(colours);
    }
}

void Link::mouseReleaseEvent(QMouseEvent* event) {
    // Read before QLabel handles the release, which may change the selection; a selection before
    // or after it means no opening.
    const bool selecting = hasSelectedText();
    QLabel::mouseReleaseEvent(event);
    // A drag that selected text is not a click on the link.
    if (event->button() == Qt::LeftButton && !selecting && !hasSelectedText() && rect().contains(event->pos()))
        UrlOpener::open(url_, launcher_);
}

void Link::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        // Handled ahead of QLabel, which would copy just the selected part.
        QApplication::clipboard()->setText(text());
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        UrlOpener::open(url_, launcher_);
        return;
    }
    QLabel::keyPressEvent(event);
}

void Link::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (!hasFocus()) return;
    QPainter painter(this);
    KitStyle::drawFocusRing(painter, QRectF(rect()), 4);
}
