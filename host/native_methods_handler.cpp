#include "host/native_methods_handler.h"

#include "host/main_window.h"
#include "platform/embedding/channel_names.h"

#include <QApplication>
#include <QTimer>

using platform::ChannelSide;

NativeMethodsHandler::NativeMethodsHandler(platform::ChannelHub& hub, MainWindow& window, QObject* parent)
    : QObject(parent),
      window_(window),
      methodChannel_(hub, platform::channels::methodChannel(), ChannelSide::Host),
      eventStream_(hub, platform::channels::eventStream(), ChannelSide::Host) {
    methodChannel_.setMethodCallHandler(
        [this](const platform::MethodCall& call, platform::MethodResult result) { handleMethodCall(call, result); });
    window_.setCloseRequestHandler([this] { sendEvent(QStringLiteral("closeWindowClick")); });
}

void NativeMethodsHandler::sendEvent(const QString& event) { eventStream_.send(event); }

void NativeMethodsHandler::handleMethodCall(const platform::MethodCall& call, platform::MethodResult result) {
    if (call.method == u"quit") {
        terminationAllowed_ = true;
        result.success();
        // The reply goes out first; the window then closes and the event loop ends.
        QTimer::singleShot(0, this, [this] {
            window_.allowClose();
            window_.close();
            QApplication::quit();
        });
        return;
    }
    if (call.method == u"checkSudo") {
        result.success(false);
        return;
    }
    result.notImplemented();
}
