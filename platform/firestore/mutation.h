#pragma once

#include "platform/core/expected.h"
#include "platform/firestore/field_path.h"
#include "platform/value/value.h"

#include <optional>
#include <utility>
#include <vector>

namespace platform::firestore {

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
    std::vector<std::pair<FieldPath, Value>> updates;

    // The field updates of an update call: each key is a dotted path
    // ("desktopData.vantorelInstalled"); invalid-argument for an empty key or segment
    // and for a path given twice or inside another one.
    static Expected<std::vector<std::pair<FieldPath, Value>>> parseUpdates(const ValueMap& fields);
};

// The document after `mutation`, given the stored one (nullptr when missing) and the
// instant that server timestamps take. Absent for a deletion. "not-found" for an update
// of a missing document; "invalid-argument" for a sentinel where it cannot go (inside
// a list, delete in a plain set) or a merge field missing from the data.
Expected<std::optional<ValueMap>> applyMutation(const Mutation& mutation, const ValueMap* existing, Timestamp now);

}  // namespace platform::firestore
