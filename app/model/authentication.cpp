/*
 * Carries sign-in material between a stored document and an object. Reading collects the optional
 * fields inside guarded, so a mistyped one ends the read as an Error. Writing takes the current
 * time from the caller and uses it for both the creation time and a missing expiry.
 */
#include "app/model/authentication.h"

#include "app/extensions/timestamp_extensions.h"
#include "app/model/record_fields.h"

using namespace Qt::StringLiterals;
using namespace RecordFields;
using platform::ValueMap;

platform::Expected<Authentication> Authentication::fromDocumentSnapshot(const ValueMap& map) {
    return guarded([&] {
        Authentication a;
        a.customToken = optionalText(map, u"customToken");
        a.accountId = optionalText(map, u"accountId");
        a.accessToken = optionalText(map, u"accessToken");
        a.idToken = optionalText(map, u"idToken");
        a.href = optionalText(map, u"href");
        a.deviceName = optionalText(map, u"deviceName");
        a.platform = optionalText(map, u"platform");
        // Called for its check alone; dropping the line as an unused result would let a mistyped
        // "createdAt" through.
        optionalTimestamp(map, u"createdAt");
        a.ttl = optionalTimestamp(map, u"ttl");
        a.onboarding = optionalMap(map, u"onboarding");
        return a;
    });
}

ValueMap Authentication::forRequest(const platform::Timestamp& now) const {
    // An expiry that was read is kept, so writing the same object back does not extend it. Without
    // one, a write at 12:00:00 expires at 12:10:00.
    const platform::Timestamp expiry = ttl ? *ttl : TimestampExtensions::add(now, std::chrono::seconds(600));
    return ValueMap{{u"customToken"_s, optionalValue(customToken)},
                    {u"accountId"_s, optionalValue(accountId)},
                    {u"accessToken"_s, optionalValue(accessToken)},
                    {u"idToken"_s, optionalValue(idToken)},
                    {u"href"_s, optionalValue(href)},
                    {u"deviceName"_s, optionalValue(deviceName)},
                    {u"platform"_s, optionalValue(platform)},
                    {u"createdAt"_s, now},
                    {u"ttl"_s, expiry},
                    {u"onboarding"_s, optionalValue(onboarding)}};
}

Authentication Authentication::copyWith(const Changes& c) const {
    Authentication copy = *this;
    keepOr(copy.customToken, c.customToken);
    keepOr(copy.accountId, c.accountId);
    keepOr(copy.accessToken, c.accessToken);
    keepOr(copy.idToken, c.idToken);
    keepOr(copy.href, c.href);
    keepOr(copy.deviceName, c.deviceName);
    keepOr(copy.platform, c.platform);
    keepOr(copy.onboarding, c.onboarding);
    // The whole-object copy above brought the old ttl along; left in place, forRequest would reuse
    // it.
    copy.ttl.reset();
    return copy;
}
