#pragma once

#include "platform/channel/channel_hub.h"

#include <QObject>

class MainWindow;

// The host's end of the channels: answers the App's method calls and sends it the
// host's events.
class NativeMethodsHandler : public QObject {
    Q_OBJECT
public:
    NativeMethodsHandler(platform::ChannelHub& hub, MainWindow& window, QObject* parent = nullptr);

    void sendEvent(const QString& event);
    bool terminationAllowed() const { return terminationAllowed_; }

private:
    void handleMethodCall(const platform::MethodCall& call, platform::MethodResult result);

    MainWindow& window_;
    platform::MethodChannel methodChannel_;
    platform::EventChannel eventStream_;
    bool terminationAllowed_ = false;
};
