/*
 * Wraps one content widget in a frameless window: the constructor sets the layout and size limits,
 * and painting fills the rounded surface behind the content.
 */
#include "app/widget/wrappers/kit_dialog.h"

#include "app/widget/theme/base_theme.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

KitDialog::KitDialog(QWidget* content, QWidget* screenContext, const QMargins& padding)
    : QDialog(screenContext ? screenContext->window() : nullptr), content_(content) {
    // The rounded corners are painted here, so the window itself draws nothing.
    setWindowFlag(Qt::FramelessWindowHint);
    // Keeps the pixels outside the rounded shape see-through; without it the corners would look
    // square.
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding);
    // Reparents the content to this dialog, which then deletes it.
    layout->addWidget(content);
    const QScreen* screen = screenContext ? screenContext->screen() : QGuiApplication::primaryScreen();
    const int screenHeight = screen ? screen->availableGeometry().height() : 0;
    setMaximumWidth(kMaxWidth);
    // An available height of 1001 gives 800, the fraction dropped; with no screen, no height limit
    // is set.
    if (screenHeight > 0) setMaximumHeight(int(screenHeight * kMaxHeightShare));
}

void KitDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.fillPath(shape, baseTheme().colorScheme.surface);
}
