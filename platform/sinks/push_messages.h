#pragma once

#include "platform/core/expected.h"
#include "platform/core/subscription.h"
#include "platform/sinks/event_sink.h"
#include "platform/value/value.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <map>

namespace platform {

// Push messages without a push service: this installation has a registration token
// and topics; a message sent to its token or to a topic it follows is delivered to the
// listeners (from the event loop), and every message sent is kept in
// "sinks/push_messages.jsonl": {"time", "token" or "topic", "notification", "data"}.
class PushMessages : public QObject {
    Q_OBJECT
public:
    // The token is made once and kept in `tokenFile`.
    PushMessages(QString path, QString tokenFile, const Clock& clock = Clock::system(), QObject* parent = nullptr);

    Expected<QString> token();
    Expected<void> subscribeToTopic(const QString& topic);
    Expected<void> unsubscribeFromTopic(const QString& topic);

    struct Message {
        QString target;  // the token or "/topics/<topic>"
        ValueMap notification;  // "title", "body"
        ValueMap data;
    };
    Expected<void> sendToToken(const QString& token, ValueMap notification, ValueMap data = {});
    Expected<void> sendToTopic(const QString& topic, ValueMap notification, ValueMap data = {});

    using Listener = std::function<void(const Message&)>;
    Subscription onMessage(Listener listener);

    std::vector<ValueMap> sent() const { return sink_.readAll(); }

    // Its records, for keeping them in a shared database.
    EventSink& eventSink() { return sink_; }

private:
    void deliver(const Message& message);

    EventSink sink_;
    QString tokenFile_;
    QString token_;
    QSet<QString> topics_;
    std::map<int, Listener> listeners_;
    int nextListener_ = 0;
};

}  // namespace platform
