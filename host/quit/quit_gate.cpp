#include "host/quit/quit_gate.h"

#include <QCoreApplication>
#include <QEvent>

using namespace Qt::StringLiterals;

QuitGate::QuitGate(Terminate terminate, QObject* parent) : QObject(parent), terminate_(std::move(terminate)) {}

QuitGate::~QuitGate() {
    if (watching_ && QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

void QuitGate::requestTermination() {
    if (passes()) {
        terminate_();
        return;
    }
    if (sendEvent_) sendEvent_(u"quitMenuClick"_s);
}

void QuitGate::settlePowerAction(bool taken) {
    if (powerActionsUnderWay_ > 0) --powerActionsUnderWay_;
    if (taken) terminationAllowed_ = true;
}

void QuitGate::restart() {
    restartRequested_ = true;
    terminate_();
}

void QuitGate::watchApplication() {
    if (watching_ || !QCoreApplication::instance()) return;
    QCoreApplication::instance()->installEventFilter(this);
    watching_ = true;
}

bool QuitGate::eventFilter(QObject* watched, QEvent* event) {
    // The platform's quit requests (a session ending, a desktop's quit action) arrive as
    // the application's Quit event; ours pass once the App allowed them.
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance() && !passes()) {
        event->ignore();
        if (sendEvent_) sendEvent_(u"quitMenuClick"_s);
        return true;
    }
    return QObject::eventFilter(watched, event);
}
