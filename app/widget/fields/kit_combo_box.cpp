/*
 * Measures and paints a frameless combo box by hand: the current text, shortened with an ellipsis
 * when too long, and an arrow glyph in a fixed square at the right. While locked_ is set, three
 * overrides hold back the popup, the keys and the wheel; code can still change the current index.
 */
#include "app/widget/fields/kit_combo_box.h"

#include "app/widget/material_icons.h"
#include "app/widget/theme/kit_colors.h"

#include <QKeyEvent>
#include <QPainter>
#include <QWheelEvent>

KitComboBox::KitComboBox(QWidget* parent) : QComboBox(parent) {
    setFrame(false);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(6);
}

namespace {
constexpr char16_t kKitComboArrowGlyph = 0xe313;  // keyboard_arrow_down
constexpr int kKitComboArrowSize = 24;
}  // namespace

// Makes room for the widest item, measured afresh on each call: a widest text of 120 gives 120 +
// 24 + 8 = 152. With no items, the six x's of the minimum length decide.
QSize KitComboBox::sizeHint() const {
    const QFontMetrics metrics(font());
    int widest = metrics.horizontalAdvance(QString(minimumContentsLength(), u'x'));
    for (int i = 0; i < count(); ++i) widest = std::max(widest, metrics.horizontalAdvance(itemText(i)));
    return {widest + kKitComboArrowSize + 8, std::max(metrics.height(), kKitComboArrowSize)};
}

QSize KitComboBox::minimumSizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(QString(minimumContentsLength(), u'x')) + kKitComboArrowSize + 8,
            std::max(metrics.height(), kKitComboArrowSize)};
}

void KitComboBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect arrow(width() - kKitComboArrowSize, (height() - kKitComboArrowSize) / 2, kKitComboArrowSize,
                      kKitComboArrowSize);
    // Without a choice the index is -1 and only the arrow is drawn.
    if (currentIndex() >= 0) {
        painter.setPen(palette().color(QPalette::Text));
        painter.setFont(font());
        const QRect text = rect().adjusted(0, 0, -kKitComboArrowSize - 4, 0);
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(font()).elidedText(currentText(), Qt::ElideRight, text.width()));
    }
    painter.setPen(KitColors::withAlpha(KitColors::kTextLabel, 179 / 255.0));
    painter.setFont(MaterialIcons::font(kKitComboArrowSize));
    painter.drawText(arrow, Qt::AlignCenter, MaterialIcons::glyph(kKitComboArrowGlyph));
}

void KitComboBox::showPopup() {
    if (locked_) return;
    QComboBox::showPopup();
}

void KitComboBox::keyPressEvent(QKeyEvent* event) {
    // Tab and Backtab still go to Qt, so a locked field does not trap the keyboard.
    if (locked_ && event->key() != Qt::Key_Tab && event->key() != Qt::Key_Backtab) {
        event->ignore();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void KitComboBox::wheelEvent(QWheelEvent* event) {
    if (locked_) {
        // An ignored event passes to the parent, so a scrolling page around the field can still
        // use the wheel.
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}
