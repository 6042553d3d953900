/*
 * Reads, writes, copies and hashes one application entry, with a single field table behind the
 * first three so that they agree on keys and order.
 */
#include "app/model/app_identifier.h"

#include "app/model/record_table.h"

#include <QHashFunctions>

using namespace Qt::StringLiterals;
using namespace RecordFields;
using platform::ValueMap;

namespace {

// In the order of the stored map.
constexpr auto kAppIdentifierFields = std::to_array({
    RECORD_FIELD(AppIdentifier, name, read::optional<QString>),
    RECORD_FIELD(AppIdentifier, identifier, read::textOrEmpty),
    RECORD_FIELD(AppIdentifier, deviceId, read::optional<QString>),
});

}  // namespace

AppIdentifier AppIdentifier::fromDocumentSnapshot(const ValueMap& map) { return readRecord(map, kAppIdentifierFields); }

ValueMap AppIdentifier::forRequest() const { return writeFields(*this, kAppIdentifierFields); }

AppIdentifier AppIdentifier::copyWith(const Changes& changes) const { return copyFields(*this, changes, kAppIdentifierFields); }

QString AppIdentifier::toString() const {
    return u"AppIdentifier(name: "_s + name.value_or(u"null"_s) + u", identifier: "_s + identifier +
           u", deviceId: "_s + deviceId.value_or(u"null"_s) + u")"_s;
}

// A missing name or device id hashes like an empty one, though operator== tells them apart. That
// only adds collisions: equal objects still hash equal, as QHash requires.
size_t qHash(const AppIdentifier& app, size_t seed) noexcept { return qHashMulti(seed, app.identifier, app.name.value_or(QString()), app.deviceId.value_or(QString())); }
