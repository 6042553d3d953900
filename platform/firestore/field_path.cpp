/*
 * Splits dotted field paths into segments and uses them to read, set or remove values in nested
 * maps. The set and remove helpers recurse one segment per level, and their callers turn away
 * empty paths first because the helpers index the first segment at once.
 */
#include "platform/firestore/field_path.h"

#include "platform/firestore/firestore_error.h"

using namespace Qt::StringLiterals;

namespace platform::firestore {

FieldPath::FieldPath(const QString& dotted) : segments_(dotted.split(u'.')) {
    // Splitting an empty text yields one empty segment; clearing it makes the path count as empty.
    // "a..b" keeps its empty middle segment for validate to refuse.
    if (dotted.isEmpty()) segments_.clear();
}

FieldPath FieldPath::fromSegments(QStringList segments) {
    FieldPath path;
    path.segments_ = std::move(segments);
    return path;
}

FieldPath FieldPath::documentId() { return fromSegments({u"__name__"_s}); }

Expected<void> FieldPath::validate() const {
    if (segments_.isEmpty())
        return makeError(codes::kInvalidArgument, u"Invalid field path: the path is empty."_s);
    for (const QString& segment : segments_)
        if (segment.isEmpty())
            return makeError(codes::kInvalidArgument,
                             u"Invalid field path (%1): paths must not contain empty segments."_s.arg(toString()));
    return {};
}

// Compares whole segments, so "a.b" starts with "a" but "ab" does not; a path also starts with
// itself.
bool FieldPath::startsWith(const FieldPath& other) const {
    if (other.segments_.size() > segments_.size()) return false;
    for (qsizetype i = 0; i < other.segments_.size(); ++i)
        if (segments_[i] != other.segments_[i]) return false;
    return true;
}

const Value* lookupField(const ValueMap& data, const FieldPath& path) {
    const auto& segments = path.segments();
    if (segments.isEmpty()) return nullptr;
    const Value* current = data.find(segments[0]);
    for (qsizetype i = 1; current && i < segments.size(); ++i) current = current->find(segments[i]);
    return current;
}

namespace {
void setIn(ValueMap& map, const QStringList& segments, qsizetype index, Value value) {
    const QString& key = segments[index];
    if (index + 1 == segments.size()) {
        map.insert(key, std::move(value));
        return;
    }
    Value& child = map[key];
    // Anything on the way that is not a map is replaced: setting "a.b" to 1 in {a: 5} gives {a:
    // {b: 1}}.
    if (!child.isMap()) child = ValueMap();
    setIn(child.mutableMap(), segments, index + 1, std::move(value));
}

void removeIn(ValueMap& map, const QStringList& segments, qsizetype index) {
    const QString& key = segments[index];
    if (index + 1 == segments.size()) {
        map.remove(key);
        return;
    }
    // Uses find rather than [], so removing a missing path creates nothing. Emptied parents stay:
    // removing "a.b" from {a: {b: 1}} leaves {a: {}}.
    Value* child = map.find(key);
    if (!child || !child->isMap()) return;
    removeIn(child->mutableMap(), segments, index + 1);
}
}  // namespace

void setField(ValueMap& data, const FieldPath& path, Value value) {
    if (path.isEmpty()) return;
    setIn(data, path.segments(), 0, std::move(value));
}

void removeField(ValueMap& data, const FieldPath& path) {
    if (path.isEmpty()) return;
    removeIn(data, path.segments(), 0);
}

}  // namespace platform::firestore
