#include "host/power/power_actions.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

using namespace Qt::StringLiterals;

namespace {

QString powerActionMethod(PowerActions::Action action) {
    switch (action) {
    case PowerActions::Action::PowerOff: return u"PowerOff"_s;
    case PowerActions::Action::Reboot: return u"Reboot"_s;
    case PowerActions::Action::Suspend: return u"Suspend"_s;
    }
    return {};
}

platform::Error powerActionError(const QDBusError& error) {
    // A bus that tries to start logind on demand and fails answers Spawn.*.
    const bool absent = error.type() == QDBusError::ServiceUnknown || error.type() == QDBusError::Disconnected ||
                        error.type() == QDBusError::NoReply || error.type() == QDBusError::UnknownObject ||
                        error.name().startsWith(u"org.freedesktop.DBus.Error.Spawn.");
    if (absent) return {PowerActions::kNoLogind, u"logind cannot be reached ("_s + error.name() + u')'};
    return {PowerActions::kRefused, u"logind refused ("_s + error.name() + u')'};
}

// logind answers at once when it takes a request; a longer silence is told to the App
// before its own wait for the host (10 s) ends, so it hears the real outcome.
constexpr int kPowerActionTimeoutMs = 8'000;

}  // namespace

PowerActions::PowerActions(QDBusConnection systemBus, QObject* parent) : QObject(parent), bus_(std::move(systemBus)) {}

void PowerActions::request(Action action, std::function<void(platform::Expected<void>)> done) {
    if (!bus_.isConnected()) {
        done(platform::Error{kNoLogind, u"no system bus: logind cannot be reached"_s});
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(u"org.freedesktop.login1"_s, u"/org/freedesktop/login1"_s,
                                                       u"org.freedesktop.login1.Manager"_s, powerActionMethod(action));
    call.setArguments({false});  // not interactive: no password prompt that could wait for ever
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kPowerActionTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [done = std::move(done)](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<> reply = *w;
        if (reply.isError())
            done(powerActionError(reply.error()));
        else
            done({});
    });
}
