#pragma once

#include "platform/value/value.h"

#include <QString>

#include <functional>
#include <memory>

namespace platform {

struct MethodCall {
    QString method;
    Value arguments;
};

// The one answer a method call gets.
struct MethodReply {
    enum class Kind { Success, Error, NotImplemented };

    Kind kind = Kind::Success;
    Value value;           // Success
    QString errorCode;     // Error: upper case with underscores ("BAD_ARGS")
    QString errorMessage;  // Error

    static MethodReply success(Value value = {}) { return {Kind::Success, std::move(value), {}, {}}; }
    static MethodReply error(QString code, QString message) {
        return {Kind::Error, {}, std::move(code), std::move(message)};
    }
    static MethodReply notImplemented() { return {Kind::NotImplemented, {}, {}, {}}; }

    bool isSuccess() const { return kind == Kind::Success; }
    bool isError() const { return kind == Kind::Error; }
    bool isNotImplemented() const { return kind == Kind::NotImplemented; }
};

// Handed to a method handler to answer its call. Copies share one reply: the first
// answer is delivered, a second is a programming error that is logged and dropped.
// A call whose every copy is dropped unanswered is answered with the error
// "NO_REPLY", so the caller never waits forever.
class MethodResult {
public:
    using Deliver = std::function<void(MethodReply)>;
    explicit MethodResult(QString method, Deliver deliver);

    void success(Value value = {}) { reply(MethodReply::success(std::move(value))); }
    void error(QString code, QString message) { reply(MethodReply::error(std::move(code), std::move(message))); }
    void notImplemented() { reply(MethodReply::notImplemented()); }
    void reply(MethodReply reply);

    bool hasReplied() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

using MethodCallHandler = std::function<void(const MethodCall& call, MethodResult result)>;
using MethodReplyHandler = std::function<void(MethodReply reply)>;

}  // namespace platform
