#include "app/bridge/desktop_native_bridge.h"

#include "app/constants/generated_environment.h"
#include "app/model/web_rules.h"
#include "platform/embedding/channel_names.h"

#include <QDebug>

using namespace Qt::StringLiterals;
using platform::ChannelSide;
using platform::Expected;

namespace {
// The two calls of a debounced lock or unlock are awaited by nobody: a failure is
// only worth a line in the log. The log is copied: the bridge may be gone by the answer.
QCoro::Task<void> desktopBridgeLogFailure(QCoro::Task<Expected<void>> call, QString method,
                                          DesktopNativeBridge::FailureLog log) {
    auto sent = co_await std::move(call);
    if (sent) co_return;
    const QString message = u"Host call failed: "_s + sent.error().code;
    const platform::ValueMap extraInfo{{u"methodName"_s, method}, {u"className"_s, u"DesktopNativeBridge"_s}};
    if (log)
        log(message, extraInfo);
    else
        qWarning().noquote() << message << method;
}

// A developer's build ("local" in the build environment).
bool desktopBridgeIsLocalDev() {
    const platform::Value* buildType = GeneratedEnvironment::environment().find(u"buildType");
    return buildType && !buildType->isNull() && buildType->toString() == u"local";
}
}  // namespace

void DesktopNativeBridge::logFailure(QCoro::Task<Expected<void>> call, QString method) {
    auto running = desktopBridgeLogFailure(std::move(call), std::move(method), failureLog_);
    (void)running;
}

DesktopNativeBridge::DesktopNativeBridge(platform::ChannelHub& hub, QObject* parent)
    : QObject(parent),
      methodChannel_(hub, platform::channels::methodChannel(), ChannelSide::App),
      eventChannel_(hub, platform::channels::eventStream(), ChannelSide::App) {
    lockDebounce_.setSingleShot(true);
    lockDebounce_.setInterval(kLockDebounceMs);
    connect(&lockDebounce_, &QTimer::timeout, this, &DesktopNativeBridge::sendPendingLockRequest);
}

void DesktopNativeBridge::forceLock() { debouncedLockUnlock(true); }

void DesktopNativeBridge::forceUnlock() { debouncedLockUnlock(false); }

void DesktopNativeBridge::debouncedLockUnlock(bool lock) {
    // A later request replaces one that has not gone out yet, and waits its own 500 ms.
    pendingLock_ = lock;
    lockDebounce_.start();
}

void DesktopNativeBridge::sendPendingLockRequest() {
    lockDebounce_.stop();
    const std::optional<bool> pending = std::exchange(pendingLock_, std::nullopt);
    if (!pending) return;
    // A developer's own computer is never locked.
    if (*pending && desktopBridgeIsLocalDev()) return;
    // Sent one after the other without waiting, so the host gets them in this order.
    const QString first = *pending ? u"forceLock"_s : u"forceUnlock"_s;
    const QString second = *pending ? u"disableMinimizeButton"_s : u"enableMinimizeButton"_s;
    auto firstCall = send(first);
    auto secondCall = send(second);
    logFailure(std::move(firstCall), first);
    logFailure(std::move(secondCall), second);
}

QCoro::Task<Expected<void>> DesktopNativeBridge::send(QString method, platform::Value arguments) {
    auto call = callHost(methodChannel_, method, std::move(arguments), callTimeout_, this);
    const platform::MethodReply reply = co_await std::move(call);
    auto value = hostReplyValue(reply, method);
    if (!value) co_return value.error();
    co_return Expected<void>();
}

QCoro::Task<Expected<QString>> DesktopNativeBridge::fetchText(QString method) {
    auto call = callHost(methodChannel_, method, {}, callTimeout_, this);
    const platform::MethodReply reply = co_await std::move(call);
    auto value = hostReplyValue(reply, method);
    if (!value) co_return value.error();
    if (const QString* text = value->asText()) co_return *text;
    co_return platform::Error{QString(kHostBadReply), u"The host's answer to \"%1\" is not a text"_s.arg(method)};
}

QCoro::Task<Expected<void>> DesktopNativeBridge::enableMinimizeButton() { return send(u"enableMinimizeButton"_s); }

QCoro::Task<Expected<void>> DesktopNativeBridge::disableMinimizeButton() { return send(u"disableMinimizeButton"_s); }

QCoro::Task<Expected<QString>> DesktopNativeBridge::fetchDeviceInfo() { return fetchText(u"fetchDeviceInfo"_s); }

QCoro::Task<Expected<QString>> DesktopNativeBridge::fetchRunningApps() { return fetchText(u"getRunningApps"_s); }

QCoro::Task<Expected<QString>> DesktopNativeBridge::fetchInstalledApps() { return fetchText(u"getInstalledApps"_s); }

QCoro::Task<Expected<void>> DesktopNativeBridge::terminateApp(const QString& applicationName) {
    // The bare name, not a map: the host reads the argument as the name.
    return send(u"terminateApp"_s, applicationName);
}

QCoro::Task<bool> DesktopNativeBridge::isVantorelInstalled() {
    auto call = callHost(methodChannel_, u"isVantorelInstalled"_s, nullptr, callTimeout_, this);
    const platform::MethodReply reply = co_await std::move(call);
    // An absent answer, an error or no handler: the extension cannot be counted on.
    co_return reply.isSuccess() && reply.value.asBool().value_or(false);
}

QCoro::Task<void> DesktopNativeBridge::setWebRules(const WebRules& rules) {
    auto call = send(u"setWebRules"_s, rules.toChannelArgs());
    // Dropped quietly: the rules go to the host again with the next change of them.
    (void)co_await std::move(call);
}

QCoro::Task<Expected<void>> DesktopNativeBridge::moveWindowsToFront() { return send(u"moveWindowsToFront"_s); }

QCoro::Task<Expected<void>> DesktopNativeBridge::hideWindow() { return send(u"hideWindow"_s); }

QCoro::Task<Expected<void>> DesktopNativeBridge::quit() { return send(u"quit"_s); }

QCoro::Task<Expected<void>> DesktopNativeBridge::restartDevice() { return send(u"restartDevice"_s); }

QCoro::Task<Expected<void>> DesktopNativeBridge::selfRestart() { return send(u"selfRestart"_s); }

QCoro::Task<Expected<void>> DesktopNativeBridge::shutdownDevice() { return send(u"shutdownDevice"_s); }

QCoro::Task<Expected<void>> DesktopNativeBridge::createMonitoringBackgroundProcess() {
    // A developer's build never installs the agent that would restart it.
    if (desktopBridgeIsLocalDev()) co_return Expected<void>();
    auto call = send(u"createMonitoringBackgroundProcess"_s, relaunchAgentLabel());
    co_return co_await std::move(call);
}

QCoro::Task<Expected<void>> DesktopNativeBridge::stopMonitoringBackgroundProcess() {
    return send(u"stopMonitoringBackgroundProcess"_s, relaunchAgentLabel());
}

platform::Subscription DesktopNativeBridge::nativeEventsStream(std::function<void(const QString& event)> onEvent) {
    return eventChannel_.listen([onEvent = std::move(onEvent)](const platform::Value& event) {
        // Events are bare texts; anything else is not an event of this stream.
        if (const QString* text = event.asText()) onEvent(*text);
    });
}
