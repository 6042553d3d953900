#include "host/quit/quit_gate.h"

#include <QCoreApplication>
#include <QEvent>

#include <cstdio>

using namespace Qt::StringLiterals;

QuitGate::QuitGate(Terminate terminate, QObject* parent) : QObject(parent), terminate_(std::move(terminate)) {
    signalWaitTimer_.setSingleShot(true);
    signalWaitTimer_.setInterval(kSignalWaitForAppMs);
    connect(&signalWaitTimer_, &QTimer::timeout, this, [this] {
        std::fputs("The application did not answer a termination signal: the program ends.\n", stdout);
        endUnanswered();
    });
    sessionEndTimer_.setSingleShot(true);
    sessionEndTimer_.setInterval(kSessionEndGraceMs);
    connect(&sessionEndTimer_, &QTimer::timeout, this, [this] { endUnanswered(); });
}

QuitGate::~QuitGate() {
    if (watching_ && QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

void QuitGate::requestTermination() {
    if (passes()) {
        terminate_();
        return;
    }
    // The session's end is under way and ends the program itself.
    if (sessionEnding_) return;
    if (sendEvent_) sendEvent_(u"quitMenuClick"_s);
}

void QuitGate::requestTerminationBySignal() {
    if (passes()) {
        terminate_();
        return;
    }
    if (sessionEnding_) return;
    // Before the App runs (still starting, or a start-up error shown) nothing could ever
    // answer, even when part of a failed start still listens: ending is the only way the
    // signal is heard.
    if (!appRunning_) {
        endUnanswered();
        return;
    }
    if (appListens_ && appListens_()) {
        if (sendEvent_) sendEvent_(u"quitMenuClick"_s);
        return;
    }
    if (!signalWaitTimer_.isActive()) signalWaitTimer_.start();
}

void QuitGate::endSession(bool appTold) {
    if (sessionEnding_) return;
    sessionEnding_ = true;
    signalWaitTimer_.stop();
    if (!appRunning_) {
        endUnanswered();
        return;
    }
    if (!appTold && sendEvent_) sendEvent_(u"willPowerOff"_s);
    sessionEndTimer_.start();
}

void QuitGate::appStartedListening() {
    if (!signalWaitTimer_.isActive()) return;
    signalWaitTimer_.stop();
    if (passes()) {
        terminate_();
        return;
    }
    if (sendEvent_) sendEvent_(u"quitMenuClick"_s);
}

void QuitGate::endUnanswered() {
    endingUnanswered_ = true;
    terminate_();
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
        if (sendEvent_ && !sessionEnding_) sendEvent_(u"quitMenuClick"_s);
        return true;
    }
    return QObject::eventFilter(watched, event);
}
