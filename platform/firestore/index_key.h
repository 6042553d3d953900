#pragma once

#include "platform/value/value.h"

#include <QByteArray>

namespace platform::firestore {

// An order-preserving byte form of stored values: comparing two encodings byte by
// byte (memcmp, as SQLite compares blobs) gives the order of `compareValues`, kinds
// included. Every encoding is self-delimiting, so encodings placed one after another
// (a composite index's key) still compare field by field.
void appendIndexValue(QByteArray& out, const Value& value);
QByteArray indexValue(const Value& value);

// The same for a descending field: every byte inverted, which reverses the order of
// self-delimiting encodings.
void appendDescendingIndexValue(QByteArray& out, const Value& value);

// The first and one-past-the-last key of the kind of `value` (all numbers, all
// texts, …): comparisons in queries only match values of the operand's kind.
QByteArray kindLowerBound(const Value& value);
QByteArray kindUpperBound(const Value& value);

// The smallest key greater than every key that starts with `prefix`; empty when
// there is none (the prefix is all 0xFF bytes).
QByteArray prefixSuccessor(QByteArray prefix);

// Keys longer than this are cut: the entry still exists (so no document is missed by
// a scan) and orders by its first bytes; the documents' own values decide the rest.
inline constexpr qsizetype kMaxIndexValueBytes = 1024;

}  // namespace platform::firestore
