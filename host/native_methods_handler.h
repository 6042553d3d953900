#pragma once

#include "host/host_facilities.h"
#include "platform/channel/channel_hub.h"

#include <QObject>

class MainWindow;
class QuitGate;

// The host's end of the method channel and the event stream: one table from method
// name to what the host does, most of it handed to the facility that owns the work.
// Every call gets exactly one reply; a facility the program lacks leaves its methods
// answering "not implemented".
class NativeMethodsHandler : public QObject {
    Q_OBJECT
public:
    NativeMethodsHandler(platform::ChannelHub& hub, MainWindow& window, QuitGate& quitGate,
                         HostFacilities facilities = {}, QObject* parent = nullptr);

    // Sends an event-stream text; dropped while the App does not listen.
    void sendEvent(const QString& event);

    // The method names, in table order.
    static QStringList methodNames();

private:
    using Method = void (NativeMethodsHandler::*)(const platform::Value& arguments, platform::MethodResult& result);
    struct MethodEntry {
        QLatin1StringView name;
        Method run;
    };

    void handleMethodCall(const platform::MethodCall& call, platform::MethodResult result);
    // Answers "not implemented" (and says why) when the facility is missing.
    bool lacks(const void* facility, QLatin1StringView facilityName, platform::MethodResult& result) const;
    void answer(platform::MethodResult& result, QLatin1StringView errorCode, const platform::Expected<void>& outcome);
    FacilityDone answerWhenDone(platform::MethodResult& result, QLatin1StringView errorCode);
    void onApplicationDeactivated();

    void forceLock(const platform::Value&, platform::MethodResult& result);
    void forceUnlock(const platform::Value&, platform::MethodResult& result);
    void getDeviceInfo(const platform::Value&, platform::MethodResult& result);
    void getRunningApps(const platform::Value&, platform::MethodResult& result);
    void getInstalledApps(const platform::Value&, platform::MethodResult& result);
    void terminateApp(const platform::Value& arguments, platform::MethodResult& result);
    void quit(const platform::Value&, platform::MethodResult& result);
    void checkSudo(const platform::Value&, platform::MethodResult& result);
    void setWebRules(const platform::Value& arguments, platform::MethodResult& result);
    void isVantorelInstalled(const platform::Value&, platform::MethodResult& result);
    void fetchDeviceInfo(const platform::Value&, platform::MethodResult& result);
    void moveWindowsToFront(const platform::Value&, platform::MethodResult& result);
    void createMonitoringBackgroundProcess(const platform::Value& arguments, platform::MethodResult& result);
    void stopMonitoringBackgroundProcess(const platform::Value& arguments, platform::MethodResult& result);
    void requestMemoryUsage(const platform::Value&, platform::MethodResult& result);
    void selfRestart(const platform::Value&, platform::MethodResult& result);
    void shutdownDevice(const platform::Value&, platform::MethodResult& result);
    void restartDevice(const platform::Value&, platform::MethodResult& result);
    void sleepDevice(const platform::Value&, platform::MethodResult& result);
    void disableMinimizeButton(const platform::Value&, platform::MethodResult& result);
    void enableMinimizeButton(const platform::Value&, platform::MethodResult& result);
    void minimizeWindow(const platform::Value&, platform::MethodResult& result);
    void hideWindow(const platform::Value&, platform::MethodResult& result);

    void setMinimizeButton(bool enabled);
    void powerAction(PowerFacility::Action action, bool allowsTermination, platform::MethodResult& result);
    // Runs window work after the reply has gone.
    void afterReply(std::function<void()> work);

    static const MethodEntry kMethods[];

    MainWindow& window_;
    QuitGate& quitGate_;
    HostFacilities facilities_;
    platform::MethodChannel methodChannel_;
    platform::EventChannel eventStream_;
};
