#pragma once

#include <QWidget>

// Takes `widget` out of the tree now and frees it once the event loop is back: it may be
// the sender of what replaces it, still inside one of its own handlers.
inline void retireWidget(QWidget* widget) {
    if (!widget) return;
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}
