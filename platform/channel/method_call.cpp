/*
 * Answers a method call through state that all copies of a result share: either the first explicit
 * reply or the end of the last copy reaches the deliver function.
 */
#include "platform/channel/method_call.h"

#include "platform/channel/channel_log.h"

namespace platform {

struct MethodResult::State {
    QString method;
    Deliver deliver;
    bool replied = false;

    ~State() {
        if (!replied && deliver)
            deliver(MethodReply::error(QStringLiteral("NO_REPLY"),
                                       QStringLiteral("The handler of \"%1\" did not answer").arg(method)));
    }
};

MethodResult::MethodResult(QString method, Deliver deliver) : state_(std::make_shared<State>()) {
    state_->method = std::move(method);
    state_->deliver = std::move(deliver);
}

void MethodResult::reply(MethodReply reply) {
    if (state_->replied) {
        qCWarning(channelLog) << "Dropped a second reply to" << state_->method;
        return;
    }
    // Set before delivering, so a deliver function that calls back into reply() meets the check
    // above.
    state_->replied = true;
    state_->deliver(std::move(reply));
}

bool MethodResult::hasReplied() const { return state_->replied; }

}  // namespace platform
