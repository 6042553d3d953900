#pragma once

#include "app/model/avatar.h"
#include "app/utils/pin_set.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

// What the tracking engine asks of the screens: an error toast at the top of the
// window and the PIN popup after an idle lock. Bound late by the shell once the
// window is up; until then there is no navigator, so nothing is shown.
class TrackingScreens {
public:
    virtual ~TrackingScreens() = default;
    virtual bool hasNavigator() const { return false; }
    virtual void showStyledToast(const QString& message) { (void)message; }
    // True when one of the accepted PINs was typed; false however else it closed.
    virtual QCoro::Task<bool> verifyPin(PinSet acceptedPins, Avatar avatar) {
        (void)acceptedPins;
        (void)avatar;
        co_return false;
    }
};
