#pragma once

#include "app/utils/text_form.h"

#include <QHashFunctions>
#include <QString>

#include <optional>

// The outcome of a check, returned instead of throwing: whether it passed, a
// message for people, the computed value and a short reason code callers branch on
// ("out_mode_time", "out_avatar_max_time" …).
template <typename T>
struct Result {
    bool isSucceed = false;
    QString message;
    std::optional<T> body;
    std::optional<QString> errorBody;

    Result() = default;
    Result(bool isSucceed, QString message, std::optional<T> body = std::nullopt,
           std::optional<QString> errorBody = std::nullopt)
        : isSucceed(isSucceed), message(std::move(message)), body(std::move(body)), errorBody(std::move(errorBody)) {}

    friend bool operator==(const Result&, const Result&) = default;

    QString toString() const {
        return u"Result{isSucceed: " + textForm(isSucceed) + u", message: " + message + u", body: " + textForm(body) +
               u", errorBody: " + textForm(errorBody) + u'}';
    }
};

template <typename T>
size_t qHash(const Result<T>& r, size_t seed = 0) noexcept {
    return qHashMulti(seed, r.isSucceed, r.message, r.body ? qHash(*r.body) : size_t(0), r.errorBody.value_or(QString()));
}
