#pragma once

#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QString>
#include <QStringList>

namespace platform::firestore {

// A path to a field inside a document: "desktopData.vantorelInstalled" addresses the
// key "vantorelInstalled" of the map under "desktopData". The special path
// `documentId()` stands for the document's own id in filters and orders.
class FieldPath {
public:
    FieldPath() = default;
    // A dotted path, as written in queries and updates. Validity is checked by `validate`.
    FieldPath(const QString& dotted);  // NOLINT(google-explicit-constructor)
    FieldPath(const char16_t* dotted) : FieldPath(QString::fromUtf16(dotted)) {}  // NOLINT
    // A path from separate segments, for keys that themselves contain dots.
    static FieldPath fromSegments(QStringList segments);
    static FieldPath documentId();

    const QStringList& segments() const { return segments_; }
    bool isDocumentId() const { return segments_.size() == 1 && segments_[0] == u"__name__"; }
    bool isEmpty() const { return segments_.isEmpty(); }
    QString toString() const { return segments_.join(u'.'); }

    // invalid-argument for an empty path or an empty segment ("a..b", ".a").
    Expected<void> validate() const;

    // True when this path is `other` or lies inside it ("a.b" is within "a").
    bool startsWith(const FieldPath& other) const;

    friend bool operator==(const FieldPath&, const FieldPath&) = default;

private:
    QStringList segments_;
};

// The value at `path` inside `data`, or nullptr when any step is missing or not a map.
const Value* lookupField(const ValueMap& data, const FieldPath& path);

// Sets `value` at `path`, creating (or replacing non-map values by) maps on the way.
void setField(ValueMap& data, const FieldPath& path, Value value);

// Removes the field at `path`; nothing happens when it is missing.
void removeField(ValueMap& data, const FieldPath& path);

}  // namespace platform::firestore
