/*
 * Serves the App's method calls and carries event texts back to it. A call's name is looked up in
 * one table, and the function found there does the work, mostly through a facility, and replies.
 * Facilities that finish later get a callback holding a copy of the result, while window changes,
 * quitting and restarting run from the event loop after the reply. The constructor also ties the
 * close button, the quit gate and the loss of the front to this object, so it has to live as long
 * as the window and the gate may use those callbacks.
 */
#include "host/native_methods_handler.h"

#include "host/apps/device_identity.h"
#include "host/main_window.h"
#include "host/process_memory.h"
#include "host/quit/quit_gate.h"
#include "platform/core/error_codes.h"
#include "platform/embedding/channel_names.h"

#include <QGuiApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;
using platform::ChannelSide;
using platform::MethodResult;
using platform::Value;

namespace {

// The platform every desktop rule keys on; the real system goes into the version text.

// A facility's own channel code (upper case and underscores) goes to the App as it is;
// any other failure gets the method's code.
QString nativeMethodsErrorCode(const platform::Error& error, QLatin1StringView fallback) {
    // A code needs at least one capital and then only capitals and underscores: "TERMINATE_FAILED"
    // passes, while "failed-precondition" or an empty code is replaced by the fallback. Being
    // static, the pattern is built once.
    static const QRegularExpression channelCode(u"^[A-Z][A-Z_]*$"_s);
    return channelCode.match(error.code).hasMatch() ? error.code : QString(fallback);
}

}  // namespace

// Names are compared exactly as the App sends them, so a changed spelling turns that call into
// "not implemented". A new method needs its row here as well as its member function. The header
// leaves the array's size open, so loops over it belong in this file, after the definition.
const NativeMethodsHandler::MethodEntry NativeMethodsHandler::kMethods[] = {
    {QLatin1StringView("forceLock"), &NativeMethodsHandler::forceLock},
    {QLatin1StringView("forceUnlock"), &NativeMethodsHandler::forceUnlock},
    {QLatin1StringView("getDeviceInfo"), &NativeMethodsHandler::getDeviceInfo},
    {QLatin1StringView("getRunningApps"), &NativeMethodsHandler::getRunningApps},
    {QLatin1StringView("getInstalledApps"), &NativeMethodsHandler::getInstalledApps},
    {QLatin1StringView("terminateApp"), &NativeMethodsHandler::terminateApp},
    {QLatin1StringView("quit"), &NativeMethodsHandler::quit},
    {QLatin1StringView("checkSudo"), &NativeMethodsHandler::checkSudo},
    {QLatin1StringView("setWebRules"), &NativeMethodsHandler::setWebRules},
    {QLatin1StringView("isVantorelInstalled"), &NativeMethodsHandler::isVantorelInstalled},
    {QLatin1StringView("fetchDeviceInfo"), &NativeMethodsHandler::fetchDeviceInfo},
    {QLatin1StringView("moveWindowsToFront"), &NativeMethodsHandler::moveWindowsToFront},
    {QLatin1StringView("createMonitoringBackgroundProcess"), &NativeMethodsHandler::createMonitoringBackgroundProcess},
    {QLatin1StringView("stopMonitoringBackgroundProcess"), &NativeMethodsHandler::stopMonitoringBackgroundProcess},
    {QLatin1StringView("requestMemoryUsage"), &NativeMethodsHandler::requestMemoryUsage},
    {QLatin1StringView("selfRestart"), &NativeMethodsHandler::selfRestart},
    {QLatin1StringView("shutdownDevice"), &NativeMethodsHandler::shutdownDevice},
    {QLatin1StringView("restartDevice"), &NativeMethodsHandler::restartDevice},
    {QLatin1StringView("sleepDevice"), &NativeMethodsHandler::sleepDevice},
    {QLatin1StringView("disableMinimizeButton"), &NativeMethodsHandler::disableMinimizeButton},
    {QLatin1StringView("enableMinimizeButton"), &NativeMethodsHandler::enableMinimizeButton},
    {QLatin1StringView("minimizeWindow"), &NativeMethodsHandler::minimizeWindow},
    {QLatin1StringView("hideWindow"), &NativeMethodsHandler::hideWindow},
};

// The facilities struct is copied, but the facilities are reached through plain pointers: their
// objects stay with the caller and must live as long as calls can arrive. The same goes for the
// window and the gate, held by reference.
NativeMethodsHandler::NativeMethodsHandler(platform::ChannelHub& hub, MainWindow& window, QuitGate& quitGate,
                                           HostFacilities facilities, QObject* parent)
    : QObject(parent),
      window_(window),
      quitGate_(quitGate),
      facilities_(facilities),
      methodChannel_(hub, platform::channels::methodChannel(), ChannelSide::Host),
      eventStream_(hub, platform::channels::eventStream(), ChannelSide::Host) {
    methodChannel_.setMethodCallHandler(
        [this](const platform::MethodCall& call, MethodResult result) { handleMethodCall(call, result); });
    // MainWindow has already ignored the close when this runs, so the window stays open until the
    // App reacts to the event.
    window_.setCloseRequestHandler([this] { sendEvent(u"closeWindowClick"_s); });
    quitGate_.setEventSender([this](const QString& event) { sendEvent(event); });
    quitGate_.setListenerCheck([&hub] { return hub.hasListener(ChannelSide::App, platform::channels::eventStream()); });
    // The signal carries a side and a channel; the gate hears only of the App beginning to listen
    // to the event stream, since a text sent before that is dropped.
    connect(&hub, &platform::ChannelHub::listenerAdded, this, [this](ChannelSide side, const QString& channel) {
        if (side == ChannelSide::App && channel == platform::channels::eventStream()) quitGate_.appStartedListening();
    });
    // The cast gives null when the application object is not a GUI one; then no state changes are
    // followed, and method calls are served as usual.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive) onApplicationDeactivated();
        });
}

QStringList NativeMethodsHandler::methodNames() {
    QStringList names;
    for (const MethodEntry& entry : kMethods) names << entry.name;
    return names;
}

void NativeMethodsHandler::sendEvent(const QString& event) { eventStream_.send(event); }

// The result comes by value and goes on to the method by reference. A method that replies later
// has to copy it, because this one ends when the function returns.
void NativeMethodsHandler::handleMethodCall(const platform::MethodCall& call, MethodResult result) {
    const auto entry = std::find_if(std::begin(kMethods), std::end(kMethods),
                                    [&](const MethodEntry& e) { return call.method == e.name; });
    if (entry == std::end(kMethods)) {
        result.notImplemented();
        return;
    }
    (this->*(entry->run))(call.arguments, result);
}

// True means that the reply has been sent, so the caller must return at once or the call would get
// a second one. Without a screen lock, forceLock prints the line with "screen lock" in it and ends
// there.
bool NativeMethodsHandler::lacks(const void* facility, QLatin1StringView facilityName, MethodResult& result) const {
    if (facility) return false;
    std::fprintf(stdout, "This program has no %s facility; the call is not implemented.\n",
                 facilityName.toString().toUtf8().constData());
    result.notImplemented();
    return true;
}

void NativeMethodsHandler::answer(MethodResult& result, QLatin1StringView errorCode,
                                  const platform::Expected<void>& outcome) {
    if (outcome)
        result.success();
    else
        result.error(nativeMethodsErrorCode(outcome.error(), errorCode), outcome.error().message);
}

// The lambda owns a copy of the result because it may run after the call has returned, when the
// reference would be dead. errorCode is only a view, so callers pass string literals, whose text
// lasts as long as the program. mutable lets the copied result send the reply, and nothing of this
// object is captured.
FacilityDone NativeMethodsHandler::answerWhenDone(MethodResult& result, QLatin1StringView errorCode) {
    return [result, errorCode](const platform::Expected<void>& outcome) mutable {
        if (outcome)
            result.success();
        else
            result.error(nativeMethodsErrorCode(outcome.error(), errorCode), outcome.error().message);
    };
}

void NativeMethodsHandler::onApplicationDeactivated() {
    // While locked, the program takes the front back whenever another one takes it.
    if (facilities_.screenLock && facilities_.screenLock->isLocked()) facilities_.screenLock->bringToFront();
}

void NativeMethodsHandler::forceLock(const Value&, MethodResult& result) {
    if (lacks(facilities_.screenLock, "screen lock"_L1, result)) return;
    // Also when locked already: whatever undid a part of the lock (full screen, stacking,
    // grabs) is put back; the frame saved at the first lock is kept.
    facilities_.screenLock->lock();
    result.success();
}

void NativeMethodsHandler::forceUnlock(const Value&, MethodResult& result) {
    if (lacks(facilities_.screenLock, "screen lock"_L1, result)) return;
    // Also when not locked: a lock window left over is closed all the same.
    facilities_.screenLock->unlock();
    result.success();
}

void NativeMethodsHandler::getDeviceInfo(const Value&, MethodResult& result) {
    if (lacks(facilities_.applications, "applications"_L1, result)) return;
    // A missing id is not a failure: the App gets a success with an empty Value.
    const std::optional<QString> id = facilities_.applications->platformId();
    result.success(id ? Value(*id) : Value());
}

void NativeMethodsHandler::getRunningApps(const Value&, MethodResult& result) {
    if (lacks(facilities_.applications, "applications"_L1, result)) return;
    result.success(facilities_.applications->runningAppsJson());
}

void NativeMethodsHandler::getInstalledApps(const Value&, MethodResult& result) {
    if (lacks(facilities_.applications, "applications"_L1, result)) return;
    result.success(facilities_.applications->installedAppsJson());
}

void NativeMethodsHandler::terminateApp(const Value& arguments, MethodResult& result) {
    if (lacks(facilities_.applications, "applications"_L1, result)) return;
    const QString* name = arguments.asText();
    // A null pointer and an empty text end the same way, so terminateByName() is never given an
    // empty name.
    if (!name || name->isEmpty()) {
        result.error(u"INVALID_ARGS"_s, u"The application's name is required"_s);
        return;
    }
    const platform::Expected<void> ended = facilities_.applications->terminateByName(*name);
    // None running by that name is what the App wants: nothing to report.
    if (!ended && ended.error().code == platform::errc::kNotFound) {
        result.success();
        return;
    }
    // Other failures keep their own code only if it has the channel form; "failed-precondition"
    // would reach the App as TERMINATE_FAILED, with the message unchanged.
    answer(result, "TERMINATE_FAILED"_L1, ended);
}

void NativeMethodsHandler::quit(const Value&, MethodResult& result) {
    // The App lets the program go (a parent's PIN, or nobody to guard): no lock is left
    // behind for the next start to put back.
    if (facilities_.screenLock && facilities_.screenLock->isLocked()) facilities_.screenLock->unlock();
    quitGate_.allowTermination();
    result.success();
    // The reply goes out first; the gate then lets the request through.
    afterReply([this] { quitGate_.requestTermination(); });
}

void NativeMethodsHandler::checkSudo(const Value&, MethodResult& result) { result.success(false); }

void NativeMethodsHandler::setWebRules(const Value& arguments, MethodResult& result) {
    if (lacks(facilities_.webRules, "web rules"_L1, result)) return;
    const platform::Expected<void> written = facilities_.webRules->setWebRules(arguments);
    // Unlike answer(), this passes the facility's code on as it is, whatever its form.
    if (written)
        result.success();
    else
        result.error(written.error().code, written.error().message);
}

void NativeMethodsHandler::isVantorelInstalled(const Value&, MethodResult& result) {
    if (lacks(facilities_.webRules, "web rules"_L1, result)) return;
    result.success(facilities_.webRules->isExtensionInstalled());
}

void NativeMethodsHandler::fetchDeviceInfo(const Value&, MethodResult& result) {
    std::optional<QString> id;
    // A missing facility is no reason to refuse here, as it is in getDeviceInfo: the id stays
    // empty and the description is still sent.
    if (facilities_.applications) id = facilities_.applications->platformId();
    result.success(DeviceInfo::ofThisComputer(std::move(id)).toJson());
}

void NativeMethodsHandler::moveWindowsToFront(const Value&, MethodResult& result) {
    // Without a screen lock nothing is ever locked, so there is nothing to do.
    if (facilities_.screenLock && facilities_.screenLock->isLocked()) facilities_.screenLock->bringToFront();
    result.success();
}

void NativeMethodsHandler::createMonitoringBackgroundProcess(const Value& arguments, MethodResult& result) {
    if (lacks(facilities_.relaunch, "relaunch"_L1, result)) return;
    const QString* label = arguments.asText();
    if (!label || label->isEmpty()) {
        result.error(u"INVALID_ARGS"_s, u"The agent's label is required"_s);
        return;
    }
    // The callback carries the reply on this path; a result.success() added here would answer the
    // call twice, and possibly before the outcome is known.
    facilities_.relaunch->install(*label, answerWhenDone(result, "RELAUNCH_FAILED"_L1));
}

void NativeMethodsHandler::stopMonitoringBackgroundProcess(const Value& arguments, MethodResult& result) {
    if (lacks(facilities_.relaunch, "relaunch"_L1, result)) return;
    const QString* label = arguments.asText();
    if (!label || label->isEmpty()) {
        result.error(u"INVALID_ARGS"_s, u"The agent's label is required"_s);
        return;
    }
    facilities_.relaunch->remove(*label, answerWhenDone(result, "RELAUNCH_FAILED"_L1));
}

void NativeMethodsHandler::requestMemoryUsage(const Value&, MethodResult& result) {
    // The figure is in KiB; if it cannot be had, the App gets an empty Value instead of an error.
    const std::optional<qint64> kib = residentMemoryKib();
    result.success(kib ? Value(*kib) : Value());
}

void NativeMethodsHandler::selfRestart(const Value&, MethodResult& result) {
    result.success();
    afterReply([this] { quitGate_.restart(); });
}

void NativeMethodsHandler::shutdownDevice(const Value&, MethodResult& result) {
    powerAction(PowerFacility::Action::PowerOff, true, result);
}

void NativeMethodsHandler::restartDevice(const Value&, MethodResult& result) {
    powerAction(PowerFacility::Action::Reboot, true, result);
}

// Sleep does not end the program, so the quit gate is left as it is.
void NativeMethodsHandler::sleepDevice(const Value&, MethodResult& result) {
    powerAction(PowerFacility::Action::Suspend, false, result);
}

// With termination allowed, the order is open the gate, ask, settle, reply. The gate cannot wait
// for the outcome, since the end of the session may reach the program before the power facility
// reports back.
void NativeMethodsHandler::powerAction(PowerFacility::Action action, bool allowsTermination, MethodResult& result) {
    if (lacks(facilities_.power, "power"_L1, result)) return;
    if (!allowsTermination) {
        facilities_.power->request(action, answerWhenDone(result, "POWER_FAILED"_L1));
        return;
    }
    // The session's end will ask the program to quit; that request must pass.
    quitGate_.openForPowerAction();
    // The gate is held through a QPointer because the outcome may come when it is already
    // destroyed; done() replies to the App either way. For a refused shutdown the gate is told
    // false first, and then the App gets POWER_FAILED or the facility's own channel code.
    facilities_.power->request(
        action, [gate = QPointer<QuitGate>(&quitGate_),
                 done = answerWhenDone(result, "POWER_FAILED"_L1)](const platform::Expected<void>& outcome) mutable {
            if (gate) gate->settlePowerAction(bool(outcome));
            done(outcome);
        });
}

void NativeMethodsHandler::disableMinimizeButton(const Value&, MethodResult& result) {
    result.success();
    afterReply([this] { setMinimizeButton(false); });
}

void NativeMethodsHandler::enableMinimizeButton(const Value&, MethodResult& result) {
    result.success();
    afterReply([this] { setMinimizeButton(true); });
}

void NativeMethodsHandler::setMinimizeButton(bool enabled) {
    window_.setMinimizeButtonEnabled(enabled);
    // While locked, the program keeps the front and its hold on the keyboard and mouse.
    if (facilities_.screenLock && facilities_.screenLock->isLocked()) facilities_.screenLock->bringToFront();
}

void NativeMethodsHandler::minimizeWindow(const Value&, MethodResult& result) {
    result.success();
    afterReply([this] { window_.showMinimized(); });
}

void NativeMethodsHandler::hideWindow(const Value&, MethodResult& result) {
    // A hidden window has no way back on a Linux desktop (no dock to click); it is
    // minimised instead, so the user can bring it back from the task bar.
    result.success();
    afterReply([this] { window_.showMinimized(); });
}

// A single shot of 0 runs the work on a later pass of the event loop, once the current call has
// returned. With this object as its context, the work is dropped if the handler is destroyed
// first, which is why the lambdas may capture it.
void NativeMethodsHandler::afterReply(std::function<void()> work) { QTimer::singleShot(0, this, std::move(work)); }
