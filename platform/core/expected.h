#pragma once

#include <QString>

#include <cassert>
#include <utility>
#include <variant>

namespace platform {

// A failure as the back end and the embedding report it: a machine-readable code
// ("not-found", "invalid-argument", "BAD_ARGS", …) and a message for people.
struct Error {
    QString code;
    QString message;

    friend bool operator==(const Error&, const Error&) = default;
};

// Either a value or the Error that prevented it. Used where failure is an expected
// outcome (bad input, a missing document), so callers must look before using the value.
template <typename T>
class Expected {
public:
    Expected(T value) : state_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
    Expected(Error error) : state_(std::move(error)) {}  // NOLINT(google-explicit-constructor)

    bool hasValue() const { return state_.index() == 0; }
    explicit operator bool() const { return hasValue(); }

    const T& value() const& { assert(hasValue()); return std::get<0>(state_); }
    T& value() & { assert(hasValue()); return std::get<0>(state_); }
    T&& value() && { assert(hasValue()); return std::get<0>(std::move(state_)); }
    const T& operator*() const& { return value(); }
    T& operator*() & { return value(); }
    const T* operator->() const { return &value(); }
    T* operator->() { return &value(); }

    const Error& error() const { assert(!hasValue()); return std::get<1>(state_); }

private:
    std::variant<T, Error> state_;
};

// The no-value form: success, or the Error.
template <>
class Expected<void> {
public:
    Expected() = default;
    Expected(Error error) : error_(std::move(error)), failed_(true) {}  // NOLINT(google-explicit-constructor)

    bool hasValue() const { return !failed_; }
    explicit operator bool() const { return hasValue(); }
    const Error& error() const { assert(failed_); return error_; }

private:
    Error error_;
    bool failed_ = false;
};

}  // namespace platform
