#include "host/main_window.h"

#include <QCloseEvent>

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), appArea_(new QWidget(this)) {
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Kestrova"));
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint |
                    Qt::WindowMaximizeButtonHint) &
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
