#include "app/widget/prod/quit_shortcuts.h"

#include <QCoreApplication>
#include <QKeyEvent>

QuitShortcuts::QuitShortcuts(std::function<void()> onQuit, QObject* parent)
    : QObject(parent), onQuit_(std::move(onQuit)) {
    if (auto* app = QCoreApplication::instance()) app->installEventFilter(this);
}

QuitShortcuts::~QuitShortcuts() {
    if (auto* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool QuitShortcuts::matches(const QKeyEvent& event) {
    // Exactly Control and Alt with C (either key of each); with Meta or Shift it is
    // another shortcut.
    constexpr Qt::KeyboardModifiers kWatched =
        Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier;
    return event.key() == Qt::Key_C && (event.modifiers() & kWatched) == (Qt::ControlModifier | Qt::AltModifier);
}

bool QuitShortcuts::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (!matches(*key)) return QObject::eventFilter(watched, event);
    if (type == QEvent::ShortcutOverride) {
        // Ours: no other shortcut takes it, and the press comes as a key event.
        key->accept();
        return true;
    }
    // Held down, the key repeats: still one press.
    if (!key->isAutoRepeat() && onQuit_) onQuit_();
    return true;
}
