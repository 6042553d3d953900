#pragma once

#include "platform/channel/channel_hub.h"
#include "tests/support/test_support.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace bridge_testing {

// The host's end of one method channel: records every call the App makes and answers
// with the reply set for its method (null by default). A method set to hang keeps its
// call open, as a host that never answers would.
class FakeHostChannel {
public:
    FakeHostChannel(platform::ChannelHub& hub, const QString& channel)
        : channel_(hub, channel, platform::ChannelSide::Host) {
        channel_.setMethodCallHandler([this](const platform::MethodCall& call, platform::MethodResult result) {
            calls.push_back(call);
            if (hangs_.contains(call.method)) {
                open.push_back(std::move(result));
                return;
            }
            result.reply(replies_.value(call.method, platform::MethodReply::success()));
        });
    }

    void answer(const QString& method, platform::MethodReply reply) { replies_.insert(method, std::move(reply)); }
    void hang(const QString& method) { hangs_.insert(method, true); }
    // No handler at all: every call is answered "not implemented" by the hub.
    void remove() { channel_.setMethodCallHandler({}); }
    // Calls the App's end of the channel, as the host does.
    void callApp(const QString& method, platform::Value arguments, platform::MethodReplyHandler onReply) {
        channel_.invokeMethodThen(method, std::move(arguments), std::move(onReply));
    }

    QStringList methods() const {
        QStringList names;
        for (const auto& call : calls) names.append(call.method);
        return names;
    }

    std::vector<platform::MethodCall> calls;
    std::vector<platform::MethodResult> open;

private:
    platform::MethodChannel channel_;
    QHash<QString, platform::MethodReply> replies_;
    QHash<QString, bool> hangs_;
};

}  // namespace bridge_testing
