/*
 * Keeps a registration token, a set of topics and the listeners, and hands a sent message to the
 * listeners when its target is this object's own token or a followed topic. Sending writes the
 * record first, and a failed write stops the delivery. Topics and listeners live in memory only,
 * while the token is also saved to a file.
 */
#include "platform/sinks/push_messages.h"

#include "platform/core/error_codes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include "platform/core/file_saving.h"
#include <QTimer>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace platform {

PushMessages::PushMessages(QString path, QString tokenFile, const Clock& clock, QObject* parent)
    : QObject(parent), sink_(std::move(path), clock), tokenFile_(std::move(tokenFile)) {}

// Looks in memory, then in the file, then makes a fresh token. The fresh one enters `token_` only
// after it is saved, so a failed save returns an error and the next call starts over. A blank file
// counts as no token.
Expected<QString> PushMessages::token() {
    if (!token_.isEmpty()) return token_;
    QFile file(tokenFile_);
    if (file.open(QIODevice::ReadOnly)) {
        token_ = QString::fromUtf8(file.readAll()).trimmed();
        if (!token_.isEmpty()) return token_;
    }
    const QString fresh = QUuid::createUuid().toString(QUuid::Id128);
    QDir().mkpath(QFileInfo(tokenFile_).absolutePath());
    if (!saveFile(tokenFile_, fresh.toUtf8(), FileAccess::OwnerOnly))
        return Error{errc::kUnavailable, u"Cannot keep the push registration token"_s};
    token_ = fresh;
    return token_;
}

namespace {
Expected<void> checkTopic(const QString& topic) {
    static const QRegularExpression valid(u"^[a-zA-Z0-9-_.~%]{1,900}$"_s);
    if (!valid.match(topic).hasMatch()) return Error{errc::kInvalidArgument, u"\"%1\" is not a valid topic"_s.arg(topic)};
    return {};
}
}  // namespace

Expected<void> PushMessages::subscribeToTopic(const QString& topic) {
    if (auto ok = checkTopic(topic); !ok) return ok;
    topics_.insert(topic);
    return {};
}

Expected<void> PushMessages::unsubscribeFromTopic(const QString& topic) {
    if (auto ok = checkTopic(topic); !ok) return ok;
    topics_.remove(topic);
    return {};
}

Expected<void> PushMessages::sendToToken(const QString& target, ValueMap notification, ValueMap data) {
    if (target.isEmpty()) return Error{errc::kInvalidArgument, u"A message needs a registration token"_s};
    if (auto kept = sink_.append(ValueMap{{u"token"_s, target},
                                          {u"notification"_s, Value(notification)},
                                          {u"data"_s, Value(data)}});
        !kept)
        return kept;
    // This may create the token on first use. A failure here is not passed on, since the message
    // is already recorded.
    auto own = token();
    if (own && *own == target) deliver(Message{target, std::move(notification), std::move(data)});
    return {};
}

Expected<void> PushMessages::sendToTopic(const QString& topic, ValueMap notification, ValueMap data) {
    if (auto ok = checkTopic(topic); !ok) return ok;
    if (auto kept = sink_.append(ValueMap{{u"topic"_s, topic},
                                          {u"notification"_s, Value(notification)},
                                          {u"data"_s, Value(data)}});
        !kept)
        return kept;
    if (topics_.contains(topic)) deliver(Message{u"/topics/"_s + topic, std::move(notification), std::move(data)});
    return {};
}

void PushMessages::deliver(const Message& message) {
    for (const auto& entry : listeners_) {
        const int id = entry.first;
        // Each call looks its listener up again by id, so one removed in the meantime is not
        // called. The message is copied into the timer, and having this object as context drops
        // the call if the object is destroyed first.
        QTimer::singleShot(0, this, [this, id, message] {
            auto it = listeners_.find(id);
            if (it != listeners_.end()) it->second(message);
        });
    }
}

Subscription PushMessages::onMessage(Listener listener) {
    const int id = nextListener_++;
    listeners_[id] = std::move(listener);
    // The subscription may outlive this object; the guarded pointer then makes ending it do
    // nothing.
    QPointer<PushMessages> self(this);
    return Subscription([self, id] {
        if (self) self->listeners_.erase(id);
    });
}

}  // namespace platform
