#pragma once

// The field table of a record: each stored field declared once, with its key and how it
// is read; writing, copying and equality follow from the table. Include it only from a
// record's .cpp file: the tables are built there and nothing here belongs in a header
// that others include.
#include "app/model/record_fields.h"
#include "app/utils/enum_support.h"

#include <array>
#include <concepts>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <stdexcept>
#include <vector>

class RecordLog;

namespace RecordFields {

// ---- Writing one field's value --------------------------------------------------------

inline platform::Value toValue(const QString& text) { return text; }
inline platform::Value toValue(bool flag) { return flag; }
inline platform::Value toValue(qint64 number) { return number; }
inline platform::Value toValue(double number) { return number; }
inline platform::Value toValue(const platform::Timestamp& instant) { return instant; }
inline platform::Value toValue(const platform::ValueMap& map) { return map; }
inline platform::Value toValue(const platform::ValueList& list) { return list; }
inline platform::Value toValue(const platform::Value& value) { return value; }
inline platform::Value toValue(const QStringList& texts) { return toValueList(texts); }
template <typename E>
    requires std::is_enum_v<E>
platform::Value toValue(E value) {
    return enumName(value);
}
// An embedded part writes its own map.
template <typename T>
    requires requires(const T& part) {
        { part.forRequest() } -> std::same_as<platform::ValueMap>;
    }
platform::Value toValue(const T& part) {
    return part.forRequest();
}
template <typename T>
platform::Value toValue(const std::optional<T>& value) {
    return value ? toValue(*value) : platform::Value();
}
template <typename T>
platform::Value toValue(const std::shared_ptr<const T>& part) {
    return part ? toValue(*part) : platform::Value();
}
// A list whose elements are written by `WriteElement`.
template <auto WriteElement, typename T>
platform::ValueList mapListValue(const std::vector<T>& elements) {
    platform::ValueList list;
    list.reserve(elements.size());
    for (const T& element : elements) list.emplace_back(WriteElement(element));
    return list;
}
template <typename T>
platform::Value toValue(const std::vector<T>& elements) {
    platform::ValueList list;
    list.reserve(elements.size());
    for (const T& element : elements) list.push_back(toValue(element));
    return list;
}

// ---- Reading one field's value --------------------------------------------------------
// Each read gives the member's value from the stored map; a strict read fails with
// RecordFormatError. They are the `Read` of a table entry.
namespace read {

// Present, not null and of the member's kind.
template <typename T>
T required(const platform::ValueMap& map, QStringView key) {
    if constexpr (std::is_same_v<T, QString>) return text(map, key);
    else if constexpr (std::is_same_v<T, bool>) return boolean(map, key);
    else if constexpr (std::is_same_v<T, qint64>) return integer(map, key);
    else if constexpr (std::is_same_v<T, platform::Timestamp>) return timestamp(map, key);
    else if constexpr (std::is_same_v<T, platform::ValueMap>) return RecordFields::map(map, key);
    else if constexpr (std::is_same_v<T, platform::ValueList>) return list(map, key);
    else if constexpr (std::is_same_v<T, QStringList>) return textList(map, key);
    else static_assert(sizeof(T) == 0, "no strict read for this kind");
}

// An embedded part that must be present: its own reader of the map.
template <typename T>
T part(const platform::ValueMap& map, QStringView key) {
    return T::fromJson(RecordFields::map(map, key));
}
// A list whose every element is an embedded part's map.
template <typename T>
std::vector<T> partList(const platform::ValueMap& map, QStringView key) {
    std::vector<T> parts;
    for (const platform::Value& element : list(map, key)) parts.push_back(T::fromJson(elementMap(key, element)));
    return parts;
}
// An embedded part that may be missing or null (then the member's default).
template <typename T>
T partOr(const platform::ValueMap& map, QStringView key) {
    const auto stored = optionalMap(map, key);
    return stored ? T::fromJson(*stored) : T();
}

// An embedded part that may be missing or null (then none).
template <typename T>
std::optional<T> optionalPart(const platform::ValueMap& map, QStringView key) {
    const auto stored = optionalMap(map, key);
    return stored ? std::optional<T>(T::fromJson(*stored)) : std::nullopt;
}
// The same, for a part held shared.
template <typename T>
std::shared_ptr<const T> sharedPart(const platform::ValueMap& map, QStringView key) {
    const auto stored = optionalMap(map, key);
    return stored ? std::make_shared<const T>(T::fromJson(*stored)) : nullptr;
}

// Missing or null gives none; another kind fails.
template <typename T>
std::optional<T> optional(const platform::ValueMap& map, QStringView key) {
    if constexpr (std::is_same_v<T, QString>) return optionalText(map, key);
    else if constexpr (std::is_same_v<T, bool>) return optionalBool(map, key);
    else if constexpr (std::is_same_v<T, qint64>) return optionalInteger(map, key);
    else if constexpr (std::is_same_v<T, double>) return optionalDouble(map, key);
    else if constexpr (std::is_same_v<T, platform::Timestamp>) return optionalTimestamp(map, key);
    else if constexpr (std::is_same_v<T, platform::ValueMap>) return optionalMap(map, key);
    else static_assert(sizeof(T) == 0, "no optional read for this kind");
}

// A list of maps, each read by `ReadElement`; missing or null gives an empty list.
template <auto ReadElement>
auto mapList(const platform::ValueMap& map, QStringView key) {
    std::vector<std::decay_t<decltype(ReadElement(std::declval<const platform::ValueMap&>()))>> elements;
    if (auto stored = optionalList(map, key))
        for (const platform::Value& element : *stored) elements.push_back(ReadElement(elementMap(key, element)));
    return elements;
}

// Missing or null gives the fallback; another kind fails.
template <bool Fallback>
bool boolOr(const platform::ValueMap& map, QStringView key) {
    return RecordFields::boolOr(map, key, Fallback);
}
template <qint64 Fallback>
qint64 integerOr(const platform::ValueMap& map, QStringView key) {
    return RecordFields::integerOr(map, key, Fallback);
}
inline QString textOrEmpty(const platform::ValueMap& map, QStringView key) { return textOr(map, key, QString()); }
inline QStringList textListOrEmpty(const platform::ValueMap& map, QStringView key) { return textListOr(map, key, {}); }
inline platform::ValueMap mapOrEmpty(const platform::ValueMap& map, QStringView key) {
    return optionalMap(map, key).value_or(platform::ValueMap());
}
// A list of parts whose reader takes the stored list itself (and leaves out, with an
// entry in the reader's log, the elements that fail).
template <typename T>
std::vector<T> listOf(const platform::ValueMap& map, QStringView key, RecordLog& log) {
    return T::fromDocumentSnapshotAsList(map.value(key), log);
}

// A set of texts in first-seen order; missing gives an empty set.
inline QStringList textSet(const platform::ValueMap& map, QStringView key) {
    QStringList set;
    if (!map.contains(key)) return set;
    for (const QString& text : textList(map, key))
        if (!set.contains(text)) set.append(text);
    return set;
}

// The stored value as it is, null when missing.
inline platform::Value anyValue(const platform::ValueMap& map, QStringView key) { return map.value(key); }
inline platform::ValueList listOrEmpty(const platform::ValueMap& map, QStringView key) {
    return optionalList(map, key).value_or(platform::ValueList());
}

// Lenient numbers: the value's text form, the fallback when it is not a number.
template <qint64 Fallback>
qint64 lenientInt(const platform::ValueMap& map, QStringView key) {
    return RecordFields::lenientInt(map, key, Fallback);
}
template <double Fallback>
double lenientDouble(const platform::ValueMap& map, QStringView key) {
    return RecordFields::lenientDouble(map, key, Fallback);
}

}  // namespace read

// ---- The table ------------------------------------------------------------------------

// Kept out of RecordFields itself, which record sources bring in with a using-directive.
namespace table_detail {
template <typename M>
struct MemberTraits;
template <typename R, typename T>
struct MemberTraits<T R::*> {
    using Type = T;
};

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};
}  // namespace table_detail

// The record's Changes (the struct of optionals its copyWith takes), if it has one.
struct NoChanges {};
template <typename R>
struct ChangesOf {
    using Type = NoChanges;
};
template <typename R>
    requires requires { typename R::Changes; }
struct ChangesOf<R> {
    using Type = typename R::Changes;
};

// What a field takes part in; a field of a table takes part in all unless told.
enum FieldUse : unsigned { Read = 1, Write = 2, Compare = 4, Copy = 8, All = 15 };

template <typename R>
struct Field {
    using Changes = typename ChangesOf<R>::Type;
    QStringView key;
    void (*read)(R&, const platform::ValueMap&, QStringView key) = nullptr;
    // A read that reports parts it leaves out to the reader's log.
    void (*readLogged)(R&, const platform::ValueMap&, QStringView key, RecordLog&) = nullptr;
    platform::Value (*write)(const R&) = nullptr;
    bool (*same)(const R&, const R&) = nullptr;
    void (*copy)(R&, const Changes&) = nullptr;
};

// A table entry of record R for `Member` under `key`. `Read` is either a value read
// (`T(const ValueMap&, QStringView)`) or a hook that sets the field itself
// (`void(R&, const ValueMap&, QStringView)`), for a field whose stored form has a quirk;
// either may also take the reader's `RecordLog&` last, for a field whose parts are
// left out with a log entry when they fail; nullptr when the table does not read it. `Change` is the matching member of R's
// Changes, or nullptr when a copy cannot change the field. `Write` replaces the plain
// writer of the member's value.
template <typename R, auto Member, auto Read, auto Change = nullptr, auto Write = nullptr>
constexpr Field<R> field(QStringView key, unsigned use = All) {
    using C = typename Field<R>::Changes;
    Field<R> entry{key};
    if constexpr (!std::is_null_pointer_v<decltype(Read)>) {
        if (use & FieldUse::Read) {
            if constexpr (std::is_invocable_v<decltype(Read), R&, const platform::ValueMap&, QStringView>)
                entry.read = Read;
            else if constexpr (std::is_invocable_v<decltype(Read), R&, const platform::ValueMap&, QStringView,
                                                   RecordLog&>)
                entry.readLogged = Read;
            else if constexpr (std::is_invocable_v<decltype(Read), const platform::ValueMap&, QStringView, RecordLog&>)
                entry.readLogged = [](R& record, const platform::ValueMap& map, QStringView k, RecordLog& log) {
                    record.*Member = Read(map, k, log);
                };
            else
                entry.read = [](R& record, const platform::ValueMap& map, QStringView k) {
                    record.*Member = Read(map, k);
                };
        }
    }
    // A member with no written form (in a table that never writes) needs no writer.
    if constexpr (!std::is_null_pointer_v<decltype(Write)>) {
        if (use & FieldUse::Write) entry.write = [](const R& record) { return toValue(Write(record.*Member)); };
    } else if constexpr (requires(const R& record) { toValue(record.*Member); }) {
        if (use & FieldUse::Write) entry.write = [](const R& record) { return toValue(record.*Member); };
    }
    if (use & FieldUse::Compare) entry.same = [](const R& a, const R& b) { return bool(a.*Member == b.*Member); };
    if constexpr (!std::is_null_pointer_v<decltype(Change)>) {
        if (use & FieldUse::Copy)
            entry.copy = [](R& record, const C& changes) {
                // A change is an optional of the new value, or a shared part that is set.
                if (!(changes.*Change)) return;
                if constexpr (table_detail::IsOptional<typename table_detail::MemberTraits<decltype(Change)>::Type>::value)
                    record.*Member = *(changes.*Change);
                else
                    record.*Member = changes.*Change;
            };
    }
    return entry;
}

// A written key that no member holds: its value derives from the record.
template <typename R, auto Derive>
constexpr Field<R> derived(QStringView key) {
    Field<R> entry{key};
    entry.write = [](const R& record) { return toValue(Derive(record)); };
    return entry;
}

// Reads the table in order. A table with logged reads needs the reader's log.
template <typename R, std::size_t N>
void readFields(R& record, const platform::ValueMap& map, const std::array<Field<R>, N>& table) {
    for (const auto& entry : table) {
        if (entry.readLogged) throw std::logic_error("a table with logged reads is read without a log");
        if (entry.read) entry.read(record, map, entry.key);
    }
}

template <typename R, std::size_t N>
void readFields(R& record, const platform::ValueMap& map, const std::array<Field<R>, N>& table, RecordLog& log) {
    for (const auto& entry : table) {
        if (entry.read) entry.read(record, map, entry.key);
        if (entry.readLogged) entry.readLogged(record, map, entry.key, log);
    }
}

// A part read by its table alone, from its default.
template <typename R, std::size_t N>
R readRecord(const platform::ValueMap& map, const std::array<Field<R>, N>& table) {
    R record{};
    readFields(record, map, table);
    return record;
}

// The written map, in table order; `into` may already hold keys written before.
template <typename R, std::size_t N>
platform::ValueMap writeFields(const R& record, const std::array<Field<R>, N>& table, platform::ValueMap into = {}) {
    for (const auto& entry : table)
        if (entry.write) into.insert(entry.key.toString(), entry.write(record));
    return into;
}

template <typename R, std::size_t N>
bool sameFields(const R& a, const R& b, const std::array<Field<R>, N>& table) {
    for (const auto& entry : table)
        if (entry.same && !entry.same(a, b)) return false;
    return true;
}

template <typename R, std::size_t N>
R copyFields(R copy, const typename Field<R>::Changes& changes, const std::array<Field<R>, N>& table) {
    for (const auto& entry : table)
        if (entry.copy) entry.copy(copy, changes);
    return copy;
}

}  // namespace RecordFields

// One entry whose key is the member's name, changed by the Changes member of that name.
#define RECORD_FIELD(Record, name, ...) \
    RecordFields::field<Record, &Record::name, __VA_ARGS__, &Record::Changes::name>(u"" #name)
