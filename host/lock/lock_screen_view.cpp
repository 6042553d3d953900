/*
 * Paints the still picture shown on one locked screen and makes the window that carries it. The
 * constructor fits the window to the screen it is given; each paint event then draws the gradient
 * and stacks icon, sentence and bar downwards from one running top position. Nothing is kept
 * between paints except the icon font's id, so a resized window is laid out afresh.
 */
#include "host/lock/lock_screen_view.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

using namespace Qt::StringLiterals;

namespace {

constexpr int kLockIconSize = 240;
constexpr int kLockGapAfterIcon = 40;
constexpr int kLockGapAfterText = 20;
const QSize kLockBarSize(80, 5);

// The program's icon when it has one; otherwise a lock drawn from the Material Icons font.
void paintLockIcon(QPainter& painter, const QRect& area) {
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull()) {
        icon.paint(&painter, area);
        return;
    }
    // Being static, the font is registered once for the process, not at each repaint. If loading
    // fails the id is -1 and the family list is empty: no icon is drawn, but its space stays
    // reserved.
    static const int fontId = QFontDatabase::addApplicationFont(
        u"/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"_s);
    const QStringList families = QFontDatabase::applicationFontFamilies(fontId);
    if (families.isEmpty()) return;
    QFont glyphs(families.first());
    glyphs.setPixelSize(area.height());
    painter.setFont(glyphs);
    painter.setPen(QColor(0, 140, 234));
    painter.drawText(area, Qt::AlignCenter, QString(QChar(0xE897)));  // "lock"
}

}  // namespace

LockScreenView::LockScreenView(QScreen* screen)
    : QWidget(nullptr,
              Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint) {
    // Closing only hides the window; with no parent either, whoever made it must delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setObjectName(u"tid_lock_screen_view"_s);
    setScreen(screen);
    // `screen` must not be null. The geometry is taken once, here.
    setGeometry(screen->geometry());
    setCursor(Qt::ArrowCursor);
}

void LockScreenView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    gradient.setColorAt(0, QColor(255, 255, 255));
    gradient.setColorAt(0.55, QColor(222, 240, 252));
    gradient.setColorAt(1, QColor(168, 214, 247));
    painter.fillRect(rect(), gradient);

    // Copied before paintLockIcon, which may leave its own font and pen on the painter; both are
    // set again before the sentence is drawn.
    QFont font = painter.font();
    font.setPixelSize(40);
    font.setWeight(QFont::DemiBold);
    const QString text = u"Screen locked by Kestrova"_s;
    const QFontMetrics metrics(font);
    const int textHeight = metrics.height();
    const int total = kLockIconSize + kLockGapAfterIcon + textHeight + kLockGapAfterText + kLockBarSize.height();
    // With a text height of 47, the total is 240 + 40 + 47 + 20 + 5 = 352, so a window 1080 high
    // starts at 364. A window lower than the total gives a negative top and loses both ends.
    int top = (height() - total) / 2;

    paintLockIcon(painter, QRect((width() - kLockIconSize) / 2, top, kLockIconSize, kLockIconSize));
    top += kLockIconSize + kLockGapAfterIcon;
    painter.setFont(font);
    painter.setPen(QColor(31, 42, 55));
    painter.drawText(QRect(0, top, width(), textHeight), Qt::AlignCenter, text);
    top += textHeight + kLockGapAfterText;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 140, 234));
    painter.drawRoundedRect(QRect(QPoint((width() - kLockBarSize.width()) / 2, top), kLockBarSize), 2, 2);
}
