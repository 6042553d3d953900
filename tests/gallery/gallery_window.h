#pragma once

#include <QSize>

class QWidget;

namespace gallery {

// A small window stacked as the service container stacks the App's: `page` at the
// bottom, the popup host above it and, when asked, the toast layer on top.
struct LayeredWindow {
    QWidget* frame;
    QWidget* popups;
    QWidget* toasts;  // null without the toast layer
};

LayeredWindow layeredWindow(QSize size, QWidget* page, bool withToasts = false);

}  // namespace gallery
