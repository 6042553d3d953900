#pragma once

#include "platform/core/expected.h"
#include "platform/firestore/field_path.h"
#include "platform/value/value.h"

#include <optional>
#include <utility>
#include <vector>

namespace platform::firestore {

// Field updates by path: segments are taken as they are, so a key that holds a dot
// (an e-mail address) is one field, not a path into nested maps.
using FieldUpdates = std::vector<std::pair<FieldPath, Value>>;

// One write to one document, as set, set-with-merge, update or delete describe it.
// Values may hold write sentinels; they are resolved when the write applies.
struct Mutation {
    enum class Kind {
        Set,          // replace the whole document
        Merge,        // set with merge: every leaf of `data` is written, the rest kept
        MergeFields,  // set with merge fields: only `fields` are taken from `data`
        Update,       // `updates` at their paths; the document must exist
        Delete,
    };
    Kind kind = Kind::Set;
    QString path;
    ValueMap data;
    std::vector<FieldPath> fields;
    FieldUpdates updates;

    // The field updates of an update call: each key is a dotted path
    // ("desktopData.vantorelInstalled"); invalid-argument for an empty key or segment
    // and for a path given twice or inside another one.
    static Expected<FieldUpdates> parseUpdates(const ValueMap& fields);
    // The same checks for updates given by field paths.
    static Expected<FieldUpdates> checkUpdates(FieldUpdates fields);
};

// The document after `mutation`, given the stored one (nullptr when missing) and the
// instant that server timestamps take. Absent for a deletion. "not-found" for an update
// of a missing document; "invalid-argument" for a sentinel where it cannot go (inside
// a list, delete in a plain set) or a merge field missing from the data.
Expected<std::optional<ValueMap>> applyMutation(const Mutation& mutation, const ValueMap* existing, Timestamp now);

}  // namespace platform::firestore
