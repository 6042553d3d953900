/*
 * Converts a release note between its stored map and a record, and builds the texts for its
 * version and platform. Reading runs inside guarded, so a field of the wrong kind reaches the
 * caller as an Error, not as a half-filled note. The document id travels beside the map: read
 * takes it as an argument and forRequest leaves it out.
 */
#include "app/model/release_note.h"

#include "app/model/record_fields.h"
#include "app/utils/platforms.h"

#include <limits>

using namespace Qt::StringLiterals;
using namespace RecordFields;
using platform::Value;
using platform::ValueMap;

QString releasePlatformName(qint64 platformId) {
    // A stored id beyond int must not wrap onto a known platform.
    const bool fits = platformId >= std::numeric_limits<int>::min() && platformId <= std::numeric_limits<int>::max();
    // Without the range check 4294967297 (2^32 + 1) would narrow to 1 and take that platform's
    // name; it is looked up as -1 instead.
    return Platforms::getNameForId(fits ? int(platformId) : -1);
}

platform::Expected<ReleaseNote> ReleaseNote::read(const QString& id, const ValueMap& data) {
    return guarded([&] {
        ReleaseNote note;
        note.id = id;
        note.platformId = integerOr(data, u"platformId", 1);
        note.version = textOr(data, u"version", QString());
        note.build = integerOr(data, u"build", 0);
        note.preamble = textOr(data, u"preamble", QString());
        note.items = textList(data, u"items");
        note.postscript = textOr(data, u"postscript", QString());
        return note;
    });
}

ValueMap ReleaseNote::forRequest() const {
    ValueMap data;
    data.insert(u"platformId"_s, Value(platformId));
    data.insert(u"version"_s, Value(version));
    data.insert(u"build"_s, Value(build));
    data.insert(u"preamble"_s, Value(preamble));
    data.insert(u"items"_s, Value(toValueList(items)));
    data.insert(u"postscript"_s, Value(postscript));
    return data;
}

QString ReleaseNote::versionWithBuild() const { return version + u" ("_s + QString::number(build) + u')'; }

QString ReleaseNote::getPlatformName() const { return releasePlatformName(platformId); }
