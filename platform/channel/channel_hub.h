#pragma once

#include "platform/channel/method_call.h"
#include "platform/core/subscription.h"
#include "platform/value/value.h"

#include <qcoro/qcorotask.h>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <map>

namespace platform {

// The two ends of every channel: the App (the application library) and the Host
// (the program that embeds it).
enum class ChannelSide { App, Host };

// The in-process messenger between the App and the host. Calls and events cross from
// one side to the other; everything is delivered asynchronously on the thread that
// owns the hub (the UI thread), in the order it was sent.
class ChannelHub : public QObject {
    Q_OBJECT
public:
    using EventListener = std::function<void(const Value& event)>;

    explicit ChannelHub(QObject* parent = nullptr);
    ~ChannelHub() override;

    // The handler answering calls that the other side makes on `channel`; an empty
    // handler removes it (calls are then answered "not implemented").
    void setMethodHandler(ChannelSide receiver, const QString& channel, MethodCallHandler handler);
    void invokeMethod(ChannelSide caller, const QString& channel, MethodCall call, MethodReplyHandler onReply);

    // Events the other side sends on `channel`. Events sent while nobody listens are dropped.
    [[nodiscard]] Subscription listen(ChannelSide listener, const QString& channel, EventListener onEvent);
    void sendEvent(ChannelSide sender, const QString& channel, Value event);
    // True while someone on `listener`'s side listens on `channel`.
    bool hasListener(ChannelSide listener, const QString& channel) const;

Q_SIGNALS:
    // The first listener on `listener`'s side started listening on `channel`.
    void listenerAdded(platform::ChannelSide listener, const QString& channel);

private:
    struct Key {
        ChannelSide side;
        QString channel;
        friend bool operator==(const Key&, const Key&) = default;
        friend size_t qHash(const Key& k, size_t seed = 0) noexcept { return qHashMulti(seed, int(k.side), k.channel); }
    };

    static ChannelSide other(ChannelSide side) {
        return side == ChannelSide::App ? ChannelSide::Host : ChannelSide::App;
    }

    QHash<Key, MethodCallHandler> handlers_;
    QHash<Key, std::map<quint64, EventListener>> listeners_;
    quint64 nextListenerId_ = 1;
};

// One named method channel seen from one side.
class MethodChannel {
public:
    MethodChannel(ChannelHub& hub, QString name, ChannelSide side);

    const QString& name() const { return name_; }
    void setMethodCallHandler(MethodCallHandler handler);
    // Calls the other side; onReply runs once, later, on the UI thread.
    void invokeMethodThen(const QString& method, Value arguments, MethodReplyHandler onReply);
    QCoro::Task<MethodReply> invokeMethod(const QString& method, Value arguments = {});

private:
    ChannelHub& hub_;
    QString name_;
    ChannelSide side_;
};

// One named event channel seen from one side.
class EventChannel {
public:
    EventChannel(ChannelHub& hub, QString name, ChannelSide side);

    const QString& name() const { return name_; }
    [[nodiscard]] Subscription listen(ChannelHub::EventListener onEvent);
    void send(Value event);

private:
    ChannelHub& hub_;
    QString name_;
    ChannelSide side_;
};

}  // namespace platform
