/*
 * Works out in memory the field map a document holds after one mutation; nothing here stores it.
 * applyMutation picks the starting map (empty for a set, a copy of the existing one for merges and
 * updates) and resolve turns each incoming value, sentinels included, into what is stored. Merges
 * and updates reach resolve through writeAt, which hands it the field's current value. Since
 * applyMutation does not check update paths itself, parseUpdates or checkUpdates has to run on
 * them first.
 */
#include "platform/firestore/mutation.h"

#include "platform/firestore/firestore_error.h"
#include "platform/firestore/value_order.h"

#include <limits>

using namespace Qt::StringLiterals;

namespace platform::firestore {

namespace {

// Searches lists and maps to any depth, so a sentinel buried in a map inside a list is found too.
bool containsSentinel(const Value& value) {
    if (value.isSentinel()) return true;
    if (const ValueList* list = value.asList())
        for (const Value& v : *list)
            if (containsSentinel(v)) return true;
    if (const ValueMap* map = value.asMap())
        for (const auto& [key, v] : *map)
            if (containsSentinel(v)) return true;
    return false;
}

// A missing or non-number field counts as absent, so the operand itself becomes the value. Two
// integers stay an integer; any double makes the sum a double: 1 plus 0.5 gives 1.5.
Value increment(const Value* current, const Value& by) {
    if (!current || !current->isNumber()) return by;
    if (current->isInteger() && by.isInteger()) {
        qint64 sum;
        // Integer addition overflows only when both sides share a sign, so the operand's sign
        // tells which end to clamp to: the largest qint64 plus 1 stays the largest.
        if (__builtin_add_overflow(*current->asInteger(), *by.asInteger(), &sum))
            sum = *by.asInteger() > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
        return sum;
    }
    return *current->asNumber() + *by.asNumber();
}

// Each element is compared with the growing result, so repeats among the new elements are added
// once: [1] with [2, 2] gives [1, 2]. Repeats already stored stay, and a field that is no list is
// replaced.
Value arrayUnion(const Value* current, const ValueList& elements) {
    ValueList result = current && current->isList() ? *current->asList() : ValueList();
    for (const Value& element : elements) {
        bool present = false;
        for (const Value& existing : result) present = present || queryEquals(existing, element);
        if (!present) result.push_back(element);
    }
    return result;
}

// Drops every occurrence, not just the first: [1, 2, 1] without [1] gives [2]. A missing or
// non-list field becomes an empty list.
Value arrayRemove(const Value* current, const ValueList& elements) {
    ValueList result;
    if (current && current->isList())
        for (const Value& existing : *current->asList()) {
            bool removed = false;
            for (const Value& element : elements) removed = removed || queryEquals(existing, element);
            if (!removed) result.push_back(existing);
        }
    return result;
}

// The stored value for `value` written over `current`; absent when the field goes.
Expected<std::optional<Value>> resolve(const Value& value, const Value* current, Timestamp now, bool deleteAllowed) {
    using K = Value::Kind;
    switch (value.kind()) {
    case K::DeleteField:
        if (!deleteAllowed)
            return makeError(codes::kInvalidArgument,
                             u"FieldValue.delete() can only be used with update() and set() with merge."_s);
        return std::optional<Value>();
    case K::ServerTimestamp: return std::optional<Value>(Value(now));
    case K::Increment: {
        const Value& by = value.incrementOperand();
        if (!by.isNumber())
            return makeError(codes::kInvalidArgument, u"FieldValue.increment() takes an integer or a double."_s);
        return std::optional<Value>(increment(current, by));
    }
    case K::ArrayUnion:
    case K::ArrayRemove:
        for (const Value& element : value.sentinelElements())
            if (containsSentinel(element))
                return makeError(codes::kInvalidArgument, u"Write sentinels cannot be used inside lists."_s);
        return std::optional<Value>(value.kind() == K::ArrayUnion ? arrayUnion(current, value.sentinelElements())
                                                                  : arrayRemove(current, value.sentinelElements()));
    case K::List:
        if (containsSentinel(value))
            return makeError(codes::kInvalidArgument, u"Write sentinels cannot be used inside lists."_s);
        return std::optional<Value>(value);
    case K::Map: {
        // The new map replaces the old one; `current` only supplies operands to the sentinels
        // inside. {a: increment(1)} over {a: 4, b: 2} gives {a: 5}, without b.
        if (!containsSentinel(value)) return std::optional<Value>(value);
        ValueMap resolved;
        for (const auto& [key, v] : *value.asMap()) {
            const Value* inner = current ? current->find(key) : nullptr;
            // Deletion is refused below the written field even in an update: a nested key goes by
            // naming its own path, or by a merge, which walks down to it.
            auto r = resolve(v, inner, now, false);
            if (!r) return r.error();
            if (*r) resolved.insert(key, std::move(**r));
        }
        return std::optional<Value>(Value(std::move(resolved)));
    }
    default: return std::optional<Value>(value);
    }
}

Expected<void> writeAt(ValueMap& document, const FieldPath& path, const Value& value, Timestamp now, bool deleteAllowed) {
    // The value is resolved in full before the document changes, because the lookup points into
    // that same document. On an error the field is left as it was.
    auto resolved = resolve(value, lookupField(document, path), now, deleteAllowed);
    if (!resolved) return resolved.error();
    if (*resolved)
        setField(document, path, std::move(**resolved));
    else
        removeField(document, path);
    return {};
}

// Every leaf of `data` (maps are walked into, empty maps and other values are leaves).
Expected<void> mergeLeaves(ValueMap& document, const ValueMap& data, QStringList& prefix, Timestamp now) {
    for (const auto& [key, value] : data) {
        prefix.append(key);
        Expected<void> done;
        // An empty map is written as a value: {a: {}} over {a: {b: 1}} empties a, while {a: {c:
        // 2}} keeps b beside c.
        if (value.isMap() && !value.asMap()->isEmpty())
            done = mergeLeaves(document, *value.asMap(), prefix, now);
        else
            done = writeAt(document, FieldPath::fromSegments(prefix), value, now, true);
        // One prefix list serves the whole recursion, so the segment comes off before an error can
        // return.
        prefix.removeLast();
        if (!done) return done;
    }
    return {};
}

}  // namespace

Expected<FieldUpdates> Mutation::parseUpdates(const ValueMap& fields) {
    FieldUpdates updates;
    updates.reserve(size_t(fields.size()));
    for (const auto& [key, value] : fields) updates.emplace_back(FieldPath(key), value);
    return checkUpdates(std::move(updates));
}

Expected<FieldUpdates> Mutation::checkUpdates(FieldUpdates fields) {
    for (size_t i = 0; i < fields.size(); ++i) {
        const FieldPath& path = fields[i].first;
        if (auto valid = path.validate(); !valid) return valid.error();
        // Each path is compared with all earlier ones in both directions: "a" and "a.b" conflict
        // whichever comes first, "a.b" and "a.c" do not. Without overlap, the order of the updates
        // cannot change the result.
        for (size_t j = 0; j < i; ++j) {
            const FieldPath& other = fields[j].first;
            if (path.startsWith(other) || other.startsWith(path))
                return makeError(codes::kInvalidArgument, u"Field \"%1\" conflicts with field \"%2\" in the same update."_s.arg(
                                                              path.toString(), other.toString()));
        }
    }
    return fields;
}

Expected<std::optional<ValueMap>> applyMutation(const Mutation& mutation, const ValueMap* existing, Timestamp now) {
    using Kind = Mutation::Kind;
    switch (mutation.kind) {
    case Kind::Delete: return std::optional<ValueMap>();
    case Kind::Set: {
        ValueMap document;
        for (const auto& [key, value] : mutation.data) {
            // A set ignores the stored document, so increment(3) stores 3 whatever was there
            // before.
            auto r = resolve(value, nullptr, now, false);
            if (!r) return r.error();
            if (*r) document.insert(key, std::move(**r));
        }
        return std::optional<ValueMap>(std::move(document));
    }
    case Kind::Merge: {
        // Changes go to a copy, so an error halfway leaves the caller's map untouched.
        ValueMap document = existing ? *existing : ValueMap();
        QStringList prefix;
        if (auto done = mergeLeaves(document, mutation.data, prefix, now); !done) return done.error();
        return std::optional<ValueMap>(std::move(document));
    }
    case Kind::MergeFields: {
        ValueMap document = existing ? *existing : ValueMap();
        for (const FieldPath& field : mutation.fields) {
            if (auto valid = field.validate(); !valid) return valid.error();
            const Value* value = lookupField(mutation.data, field);
            if (!value)
                return makeError(codes::kInvalidArgument,
                                 u"Field \"%1\" is specified in your field mask but missing from your input data."_s.arg(
                                     field.toString()));
            // A masked field is written whole: a map here replaces the stored map instead of
            // merging into it.
            if (auto done = writeAt(document, field, *value, now, true); !done) return done.error();
        }
        return std::optional<ValueMap>(std::move(document));
    }
    case Kind::Update: {
        if (!existing)
            return makeError(codes::kNotFound, u"Some requested document was not found: %1"_s.arg(mutation.path));
        ValueMap document = *existing;
        for (const auto& [field, value] : mutation.updates)
            if (auto done = writeAt(document, field, value, now, true); !done) return done.error();
        return std::optional<ValueMap>(std::move(document));
    }
    }
    return std::optional<ValueMap>();
}

}  // namespace platform::firestore
