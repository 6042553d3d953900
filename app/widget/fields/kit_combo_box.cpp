#include "app/widget/fields/kit_combo_box.h"

#include <QKeyEvent>
#include <QWheelEvent>

KitComboBox::KitComboBox(QWidget* parent) : QComboBox(parent) {
    setFrame(false);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(6);
}

void KitComboBox::showPopup() {
    if (locked_) return;
    QComboBox::showPopup();
}

void KitComboBox::keyPressEvent(QKeyEvent* event) {
    if (locked_ && event->key() != Qt::Key_Tab && event->key() != Qt::Key_Backtab) {
        event->ignore();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void KitComboBox::wheelEvent(QWheelEvent* event) {
    if (locked_) {
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}
