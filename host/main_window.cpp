#include "host/main_window.h"

#include <QCloseEvent>

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), appArea_(new QWidget(this)) {
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Kestrova"));
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    setWindowFlags(
        (windowFlags() | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint) &
        ~Qt::WindowMinimizeButtonHint);
    appArea_->setObjectName(QStringLiteral("appArea"));
    setCentralWidget(appArea_);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (closeAllowed_) {
        event->accept();
        return;
    }
    event->ignore();
    if (onCloseRequest_) onCloseRequest_();
}

void MainWindow::setMinimizeButtonEnabled(bool enabled) {
    if (windowFlags().testFlag(Qt::WindowMinimizeButtonHint) == enabled) return;
    // Changing the flags of a shown window hides it; show it again where it was.
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowMinimizeButtonHint, enabled);
    if (visible) show();
}
