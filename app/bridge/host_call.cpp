/*
 * Gives the callback-style method channel an awaitable form with a time limit, and turns a reply
 * into either a value or an error. callHost hands the same settle function to a timer and to the
 * channel, and the coroutine resumes with the reply that reaches it first.
 */
#include "app/bridge/host_call.h"

#include "platform/core/callback_awaiter.h"

#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

QCoro::Task<platform::MethodReply> callHost(platform::MethodChannel& channel, QString method, platform::Value arguments,
                                            std::chrono::milliseconds timeout, QObject* context) {
    // Whichever comes first, the answer or the time-out, settles the call; the other
    // finds it settled and does nothing.
    struct Race {
        std::function<void(platform::MethodReply)> done;
        QPointer<QTimer> timer;
    };
    auto race = std::make_shared<Race>();
    auto settle = [race](platform::MethodReply reply) {
        if (!race->done) return;
        // The callback is taken out and the field cleared before it runs, so a second settle, even
        // one made from inside done, returns at the check above.
        auto done = std::move(race->done);
        race->done = nullptr;
        // Deleted later, not at once, because on a time-out this runs inside the timer's own
        // signal.
        if (race->timer) race->timer->deleteLater();
        done(std::move(reply));
    };
    auto answered = platform::awaitCallback<platform::MethodReply>(
        [&channel, race, settle, method, arguments = std::move(arguments), timeout,
         context](std::function<void(platform::MethodReply)> done) mutable {
            race->done = std::move(done);
            // Without a context there is no timer, and the wait ends only with the host's answer.
            if (context) {
                auto* timer = new QTimer(context);
                timer->setSingleShot(true);
                QObject::connect(timer, &QTimer::timeout, timer, [settle, method] {
                    settle(platform::MethodReply::error(QString(kHostTimeout),
                                                        u"The host did not answer \"%1\" in time"_s.arg(method)));
                });
                race->timer = timer;
                timer->start(timeout);
            }
            // Sent last: an answer given during this very call already finds done and the timer in
            // place.
            channel.invokeMethodThen(method, std::move(arguments), settle);
        });
    co_return co_await std::move(answered);
}

platform::Expected<platform::Value> hostReplyValue(const platform::MethodReply& reply, const QString& method) {
    switch (reply.kind) {
    case platform::MethodReply::Kind::Success: return reply.value;
    case platform::MethodReply::Kind::Error: return platform::Error{reply.errorCode, reply.errorMessage};
    case platform::MethodReply::Kind::NotImplemented: break;
    }
    return platform::Error{QString(kHostNotImplemented), u"The host does not implement \"%1\""_s.arg(method)};
}
