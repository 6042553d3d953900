#pragma once

#include <QString>

#include <functional>
#include <type_traits>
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

template <typename T>
class Expected;
template <>
class Expected<void>;

namespace detail {
// Reading the side an Expected does not hold is a programming error. It stops the
// program in every build, logging the error that went unlooked-at, rather than
// throwing: an exception leaving a Qt event handler ends the program anyway, only
// without saying which error was ignored, and a catch-all on the way would hide it.
[[noreturn]] void valueOfError(const Error& error);
[[noreturn]] void errorOfValue();
}  // namespace detail

// Either a value or the Error that prevented it. Used where failure is an expected
// outcome (bad input, a missing document), so callers must look before using the value;
// one that is dropped unlooked-at is a warning (a failure that nobody hears of).
template <typename T>
class [[nodiscard]] Expected {
public:
    Expected(T value) : state_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
    Expected(Error error) : state_(std::move(error)) {}  // NOLINT(google-explicit-constructor)

    bool hasValue() const { return state_.index() == 0; }
    explicit operator bool() const { return hasValue(); }

    const T& value() const& { return checked(); }
    T& value() & { return const_cast<T&>(checked()); }
    T&& value() && { return std::move(const_cast<T&>(checked())); }
    const T& operator*() const& { return value(); }
    T& operator*() & { return value(); }
    const T* operator->() const { return &value(); }
    T* operator->() { return &value(); }

    const Error& error() const {
        if (hasValue()) detail::errorOfValue();
        return std::get<1>(state_);
    }

    // The value, or the fallback when this holds an error.
    template <typename U>
    T value_or(U&& fallback) const& {
        return hasValue() ? std::get<0>(state_) : static_cast<T>(std::forward<U>(fallback));
    }
    template <typename U>
    T value_or(U&& fallback) && {
        return hasValue() ? std::get<0>(std::move(state_)) : static_cast<T>(std::forward<U>(fallback));
    }

    // The next step, f(value) giving an Expected of its own; the error passes on
    // without calling f.
    template <typename F>
    auto and_then(F&& f) const& {
        using Next = std::remove_cvref_t<std::invoke_result_t<F, const T&>>;
        if (!hasValue()) return Next(std::get<1>(state_));
        return std::invoke(std::forward<F>(f), std::get<0>(state_));
    }
    template <typename F>
    auto and_then(F&& f) && {
        using Next = std::remove_cvref_t<std::invoke_result_t<F, T&&>>;
        if (!hasValue()) return Next(std::get<1>(std::move(state_)));
        return std::invoke(std::forward<F>(f), std::get<0>(std::move(state_)));
    }

    // Expected<U> of f(value) (Expected<void> when f returns nothing); the error passes on.
    template <typename F>
    auto transform(F&& f) const& {
        using U = std::remove_cv_t<std::invoke_result_t<F, const T&>>;
        if (!hasValue()) return Expected<U>(std::get<1>(state_));
        if constexpr (std::is_void_v<U>) {
            std::invoke(std::forward<F>(f), std::get<0>(state_));
            return Expected<U>();
        } else {
            return Expected<U>(std::invoke(std::forward<F>(f), std::get<0>(state_)));
        }
    }
    template <typename F>
    auto transform(F&& f) && {
        using U = std::remove_cv_t<std::invoke_result_t<F, T&&>>;
        if (!hasValue()) return Expected<U>(std::get<1>(std::move(state_)));
        if constexpr (std::is_void_v<U>) {
            std::invoke(std::forward<F>(f), std::get<0>(std::move(state_)));
            return Expected<U>();
        } else {
            return Expected<U>(std::invoke(std::forward<F>(f), std::get<0>(std::move(state_))));
        }
    }

private:
    const T& checked() const {
        if (!hasValue()) detail::valueOfError(std::get<1>(state_));
        return std::get<0>(state_);
    }

    std::variant<T, Error> state_;
};

// The no-value form: success, or the Error.
template <>
class [[nodiscard]] Expected<void> {
public:
    Expected() = default;
    Expected(Error error) : error_(std::move(error)), failed_(true) {}  // NOLINT(google-explicit-constructor)

    bool hasValue() const { return !failed_; }
    explicit operator bool() const { return hasValue(); }
    const Error& error() const {
        if (!failed_) detail::errorOfValue();
        return error_;
    }

    template <typename F>
    auto and_then(F&& f) const {
        using Next = std::remove_cvref_t<std::invoke_result_t<F>>;
        if (failed_) return Next(error_);
        return std::invoke(std::forward<F>(f));
    }
    template <typename F>
    auto transform(F&& f) const {
        using U = std::remove_cv_t<std::invoke_result_t<F>>;
        if (failed_) return Expected<U>(error_);
        if constexpr (std::is_void_v<U>) {
            std::invoke(std::forward<F>(f));
            return Expected<U>();
        } else {
            return Expected<U>(std::invoke(std::forward<F>(f)));
        }
    }

private:
    Error error_;
    bool failed_ = false;
};

}  // namespace platform
