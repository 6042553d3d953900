/*
 * Each call builds its own app-side channel on the given hub, sends one method without arguments
 * and awaits the reply, so no state is kept between calls.
 */
#include "app/services/android_only_bridge.h"

#include "app/services/phone_channel_reply.h"
#include "platform/channel/channel_hub.h"

using namespace Qt::StringLiterals;

QCoro::Task<platform::Expected<bool>> AndroidOnlyBridge::isVantorelInstalled(platform::ChannelHub& hub) {
    platform::MethodChannel channel(hub, QString::fromUtf16(kChannel), platform::ChannelSide::App);
    auto calling = channel.invokeMethod(u"isVantorelInstalled"_s);
    const platform::MethodReply reply = co_await std::move(calling);
    if (reply.isError()) co_return false;
    if (reply.isNotImplemented()) co_return phoneChannelFailure(QString::fromUtf16(kChannel), reply);
    // Comparing with true makes a missing or non-boolean value read as false, because asBool then
    // gives an empty optional.
    co_return reply.value.asBool() == true;
}

QCoro::Task<platform::MethodReply> AndroidOnlyBridge::openWiFiSettings(platform::ChannelHub& hub) {
    platform::MethodChannel channel(hub, QString::fromUtf16(kChannel), platform::ChannelSide::App);
    auto calling = channel.invokeMethod(u"openWiFiSettings"_s);
    co_return co_await std::move(calling);
}
