/*
 * Carries method calls and events between two sides by channel name, inside one hub that holds the
 * handlers and listeners. Both are stored under the receiving side and the channel, so a send
 * looks up the side opposite the sender. Calls, replies and events are each queued on the hub's
 * event loop, so a sender returns before its receiver runs. MethodChannel and EventChannel only
 * bind a name and a side to the hub; registering the same pair on two MethodChannel objects
 * therefore replaces the handler.
 */
#include "platform/channel/channel_hub.h"

#include "platform/channel/channel_log.h"
#include "platform/core/callback_awaiter.h"

#include <QPointer>

namespace platform {

ChannelHub::ChannelHub(QObject* parent) : QObject(parent) {}
ChannelHub::~ChannelHub() = default;

void ChannelHub::setMethodHandler(ChannelSide receiver, const QString& channel, MethodCallHandler handler) {
    // An empty handler unregisters; a second one for the same key takes the place of the first.
    if (handler)
        handlers_.insert({receiver, channel}, std::move(handler));
    else
        handlers_.remove({receiver, channel});
}

void ChannelHub::invokeMethod(ChannelSide caller, const QString& channel, MethodCall call, MethodReplyHandler onReply) {
    const Key receiver{other(caller), channel};
    QPointer<ChannelHub> self(this);
    // The reply travels back through the event loop too, so a handler that answers at
    // once still never runs the caller's continuation inside its own stack frame.
    auto deliver = [self, onReply = std::move(onReply)](MethodReply reply) mutable {
        // With the hub gone, the reply is dropped and onReply does not run. An empty onReply is
        // allowed, for a caller that wants no answer.
        if (!self || !onReply) return;
        QMetaObject::invokeMethod(
            self, [onReply = std::move(onReply), reply = std::move(reply)]() mutable { onReply(std::move(reply)); },
            Qt::QueuedConnection);
    };
    QMetaObject::invokeMethod(
        this,
        [this, receiver, call = std::move(call), deliver = std::move(deliver)]() mutable {
            MethodResult result(call.method, std::move(deliver));
            // Looked up when the queued call runs, not when it was made, so a handler registered
            // in between still gets the call.
            auto it = handlers_.constFind(receiver);
            if (it == handlers_.constEnd()) {
                result.notImplemented();
                return;
            }
            // Copy: the handler may replace itself while running.
            MethodCallHandler handler = it.value();
            handler(call, std::move(result));
        },
        Qt::QueuedConnection);
}

Subscription ChannelHub::listen(ChannelSide listener, const QString& channel, EventListener onEvent) {
    const Key key{listener, channel};
    const quint64 id = nextListenerId_++;
    auto& listeners = listeners_[key];
    const bool first = listeners.empty();
    listeners.emplace(id, std::move(onEvent));
    // Emitted after the listener is stored, so a directly connected slot already sees
    // hasListener() return true. The `listeners` reference must not be used past this point, as a
    // slot may change the table.
    if (first) Q_EMIT listenerAdded(listener, channel);
    QPointer<ChannelHub> self(this);
    // Cancelling after the hub is gone does nothing.
    return Subscription([self, key, id] {
        if (!self) return;
        auto it = self->listeners_.find(key);
        if (it == self->listeners_.end()) return;
        it->erase(id);
        // An entry exists only while it has a listener: hasListener() relies on that, and the next
        // listen() counts as the first again and emits listenerAdded.
        if (it->empty()) self->listeners_.erase(it);
    });
}

bool ChannelHub::hasListener(ChannelSide listener, const QString& channel) const {
    return listeners_.contains(Key{listener, channel});
}

void ChannelHub::sendEvent(ChannelSide sender, const QString& channel, Value event) {
    const Key key{other(sender), channel};
    QMetaObject::invokeMethod(
        this,
        [this, key, event = std::move(event)] {
            // Events are not kept for later: one that finds no listener when its turn comes is
            // lost, even if a listener existed at the time of sending.
            auto it = listeners_.constFind(key);
            if (it == listeners_.constEnd()) {
                qCDebug(channelLog) << "Dropped an event on" << key.channel << "with no listener";
                return;
            }
            // A listener may cancel itself or others while running: walk a snapshot of
            // ids and skip those that are gone.
            std::vector<quint64> ids;
            // A listener added while the walk runs is not in the snapshot and first hears the next
            // event.
            for (const auto& entry : *it) ids.push_back(entry.first);
            for (quint64 id : ids) {
                // Found anew each time, because the listener before may have changed the table and
                // left older iterators invalid.
                auto current = listeners_.constFind(key);
                if (current == listeners_.constEnd()) return;
                auto listener = current->find(id);
                if (listener == current->end()) continue;
                // The copy keeps the callback alive if it cancels its own subscription while it
                // runs.
                EventListener copy = listener->second;
                copy(event);
            }
        },
        Qt::QueuedConnection);
}

MethodChannel::MethodChannel(ChannelHub& hub, QString name, ChannelSide side)
    : hub_(hub), name_(std::move(name)), side_(side) {}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) {
    hub_.setMethodHandler(side_, name_, std::move(handler));
}

void MethodChannel::invokeMethodThen(const QString& method, Value arguments, MethodReplyHandler onReply) {
    hub_.invokeMethod(side_, name_, MethodCall{method, std::move(arguments)}, std::move(onReply));
}

QCoro::Task<MethodReply> MethodChannel::invokeMethod(const QString& method, Value arguments) {
    // Bridges the callback form to a coroutine: `done` goes in as the reply handler, and its call
    // resumes the caller with the reply. The method name is captured by copy, so the closure does
    // not depend on the caller's string.
    auto reply = awaitCallback<MethodReply>([this, method, arguments = std::move(arguments)](auto done) mutable {
        invokeMethodThen(method, std::move(arguments), std::move(done));
    });
    co_return co_await std::move(reply);
}

EventChannel::EventChannel(ChannelHub& hub, QString name, ChannelSide side)
    : hub_(hub), name_(std::move(name)), side_(side) {}

Subscription EventChannel::listen(ChannelHub::EventListener onEvent) {
    return hub_.listen(side_, name_, std::move(onEvent));
}

void EventChannel::send(Value event) { hub_.sendEvent(side_, name_, std::move(event)); }

}  // namespace platform
