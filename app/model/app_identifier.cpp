#include "app/model/app_identifier.h"

#include "app/model/record_fields.h"

#include <QHashFunctions>

using namespace Qt::StringLiterals;
using namespace RecordFields;
using platform::ValueMap;

AppIdentifier AppIdentifier::fromDocumentSnapshot(const ValueMap& map) {
    return AppIdentifier{textOr(map, u"identifier", QString()), optionalText(map, u"name"), optionalText(map, u"deviceId")};
}

ValueMap AppIdentifier::forRequest() const {
    return ValueMap{{u"name"_s, optionalValue(name)}, {u"identifier"_s, identifier}, {u"deviceId"_s, optionalValue(deviceId)}};
}

AppIdentifier AppIdentifier::copyWith(const Changes& c) const {
    AppIdentifier copy = *this;
    keepOr(copy.name, c.name);
    keepOr(copy.identifier, c.identifier);
    keepOr(copy.deviceId, c.deviceId);
    return copy;
}

QString AppIdentifier::toString() const {
    return u"AppIdentifier(name: "_s + name.value_or(u"null"_s) + u", identifier: "_s + identifier +
           u", deviceId: "_s + deviceId.value_or(u"null"_s) + u")"_s;
}

size_t qHash(const AppIdentifier& app, size_t seed) noexcept { return qHashMulti(seed, app.identifier, app.name.value_or(QString()), app.deviceId.value_or(QString())); }
