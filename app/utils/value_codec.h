/*
 * Maps each declared type to a read from and a write to platform::Value. An empty result from read
 * signals a mismatch, and the caller can then pass the same value and its key to mismatch for the
 * error text. The primary template is only declared, so using a type without a specialisation does
 * not compile.
 */
#pragma once

#include "platform/value/value.h"

#include <QString>

#include <optional>

// Strict conversion between a declared type and the dynamic value: a value of
// another kind reads as absent, so callers can report a type error.
template <typename T>
struct ValueCodec;

namespace value_codec_detail {
QString kindName(const platform::Value& value);
}

// Gives every codec the same mismatch, so a specialisation supplies just read and write.
template <typename T>
struct ValueCodecBase {
    // An integer under "first" gives: type 'int' of "first" is not the declared type. Both
    // arguments go into one arg call, so a "%1" inside the key is not replaced in turn.
    static QString mismatch(const platform::Value& value, QStringView key) {
        return QStringLiteral("type '%1' of \"%2\" is not the declared type").arg(value_codec_detail::kindName(value), key);
    }
};

template <>
struct ValueCodec<QString> : ValueCodecBase<QString> {
    static std::optional<QString> read(const platform::Value& v) { return v.asText() ? std::optional(*v.asText()) : std::nullopt; }
    static platform::Value write(const QString& s) { return s; }
};
template <>
struct ValueCodec<bool> : ValueCodecBase<bool> {
    static std::optional<bool> read(const platform::Value& v) { return v.asBool(); }
    static platform::Value write(bool b) { return b; }
};
template <>
struct ValueCodec<qint64> : ValueCodecBase<qint64> {
    static std::optional<qint64> read(const platform::Value& v) { return v.asInteger(); }
    static platform::Value write(qint64 i) { return i; }
};
template <>
struct ValueCodec<int> : ValueCodecBase<int> {
    static std::optional<int> read(const platform::Value& v) {
        auto i = v.asInteger();
        return i ? std::optional<int>(int(*i)) : std::nullopt;
    }
    static platform::Value write(int i) { return i; }
};
template <>
struct ValueCodec<double> : ValueCodecBase<double> {
    static std::optional<double> read(const platform::Value& v) { return v.asDouble(); }
    static platform::Value write(double d) { return d; }
};
template <>
struct ValueCodec<platform::Timestamp> : ValueCodecBase<platform::Timestamp> {
    static std::optional<platform::Timestamp> read(const platform::Value& v) { return v.asTimestamp(); }
    static platform::Value write(platform::Timestamp t) { return t; }
};
// "Any value": everything passes, null included.
template <>
struct ValueCodec<platform::Value> : ValueCodecBase<platform::Value> {
    static std::optional<platform::Value> read(const platform::Value& v) { return v; }
    static platform::Value write(const platform::Value& v) { return v; }
};
// A nullable declared type: null reads as absent, any other value must be a T.
template <typename T>
struct ValueCodec<std::optional<T>> : ValueCodecBase<std::optional<T>> {
    // The outer optional tells whether the type fits, the inner one whether there is a value. For
    // an optional qint64, null gives a present outer holding an empty inner, the integer 5 gives
    // one holding 5, and text gives an empty outer.
    static std::optional<std::optional<T>> read(const platform::Value& v) {
        // Returning std::nullopt here would empty the outer optional and report null as a type
        // error.
        if (v.isNull()) return std::optional<T>();
        auto inner = ValueCodec<T>::read(v);
        if (!inner) return std::nullopt;
        return std::optional<T>(std::move(*inner));
    }
    static platform::Value write(const std::optional<T>& v) { return v ? ValueCodec<T>::write(*v) : platform::Value(); }
};
