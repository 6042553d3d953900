/*
 * Each request builds a channel on the given hub, invokes one named method, awaits the reply and
 * returns either a typed result or the error phoneChannelFailure makes of it. The log stream runs
 * the other way: it listens on a second channel and hands events to a callback. The functions
 * share no state, so they may be called in any order.
 */
#include "app/services/family_control.h"

#include "app/services/phone_channel_reply.h"
#include "platform/channel/channel_hub.h"

using namespace Qt::StringLiterals;
using platform::ChannelSide;

// The strings are taken by value so that the coroutine's own frame holds them across the await.
QCoro::Task<platform::Expected<QStringList>> FamilyControl::showAppSelectionDialog(platform::ChannelHub& hub,
                                                                                   QString subtitle,
                                                                                   QStringList tokens) {
    platform::ValueList selected;
    for (const QString& token : tokens) selected.push_back(token);
    platform::MethodChannel channel(hub, QString::fromUtf16(kChannel), ChannelSide::App);
    auto calling = channel.invokeMethod(u"show_app_selection"_s,
                                        platform::ValueMap{{u"subtitle"_s, subtitle}, {u"tokens"_s, selected}});
    const platform::MethodReply reply = co_await std::move(calling);
    if (!reply.isSuccess()) co_return phoneChannelFailure(QString::fromUtf16(kChannel), reply);
    QStringList picked;
    // A reply that is not a list gives an empty result, not an error. Entries that are not text
    // are skipped and the rest keep their order: "a", 5, "b" gives "a", "b".
    if (const platform::ValueList* list = reply.value.asList())
        for (const platform::Value& token : *list)
            if (const QString* text = token.asText()) picked.append(*text);
    co_return picked;
}

QCoro::Task<platform::Expected<void>> FamilyControl::requestAuthorizationForIndividual(platform::ChannelHub& hub) {
    platform::MethodChannel channel(hub, QString::fromUtf16(kChannel), ChannelSide::App);
    auto calling = channel.invokeMethod(u"request_authorization_for_individual"_s);
    const platform::MethodReply reply = co_await std::move(calling);
    // Only the reply's success flag decides the outcome; its value is not read.
    if (!reply.isSuccess()) co_return phoneChannelFailure(QString::fromUtf16(kChannel), reply);
    co_return platform::Expected<void>();
}

QCoro::Task<platform::Expected<void>> FamilyControl::revokeAuthorization(platform::ChannelHub& hub) {
    platform::MethodChannel channel(hub, QString::fromUtf16(kChannel), ChannelSide::App);
    auto calling = channel.invokeMethod(u"revoke_authorization"_s);
    const platform::MethodReply reply = co_await std::move(calling);
    if (!reply.isSuccess()) co_return phoneChannelFailure(QString::fromUtf16(kChannel), reply);
    co_return platform::Expected<void>();
}

platform::Subscription FamilyControl::logStream(platform::ChannelHub& hub,
                                                std::function<void(const std::optional<QString>&)> onMessage) {
    platform::EventChannel channel(hub, QString::fromUtf16(kLogChannel), ChannelSide::App);
    // The callback is moved into the listener, which calls it without a check, so it must not be
    // empty.
    return channel.listen([onMessage = std::move(onMessage)](const platform::Value& event) {
        const platform::ValueMap* map = event.asMap();
        // An event that is not a map is dropped without a call, while a map lacking a text
        // "message" still reaches the callback, as none.
        if (!map) return;
        const platform::Value* message = map->find(u"message"_s);
        const QString* text = message ? message->asText() : nullptr;
        onMessage(text ? std::optional<QString>(*text) : std::nullopt);
    });
}
