#pragma once

#include "platform/core/expected.h"

#include <QDBusConnection>
#include <QObject>

#include <functional>

// Shuts down, restarts or suspends the computer by asking logind over D-Bus
// (org.freedesktop.login1.Manager on the system bus). The answer comes when logind has
// answered: a refusal or a missing logind is reported, never taken for success.
class PowerActions : public QObject {
    Q_OBJECT
public:
    enum class Action { PowerOff, Reboot, Suspend };

    // logind is not on this bus (or there is no bus).
    static constexpr QLatin1StringView kNoLogind{"NO_LOGIND"};
    // logind answered with an error, for example because the user may not do this.
    static constexpr QLatin1StringView kRefused{"POWER_ACTION_REFUSED"};

    explicit PowerActions(QDBusConnection systemBus, QObject* parent = nullptr);

    // Asks logind without an interactive authentication prompt; done is called once, on
    // this object's thread, with logind's answer.
    void request(Action action, std::function<void(platform::Expected<void>)> done);

private:
    QDBusConnection bus_;
};
