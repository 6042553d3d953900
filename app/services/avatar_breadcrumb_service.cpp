#include "app/services/avatar_breadcrumb_service.h"

#include "app/services/app_shared_preferences.h"
#include "app/services/time_service.h"

#include <cmath>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;

namespace {

std::optional<QString> anchorText(const ValueMap& record, QStringView key) {
    const QString* text = record.value(key).asText();
    if (!text) return std::nullopt;
    return *text;
}

// A number of either kind; anything else (a text holding digits too) is none.
std::optional<double> anchorNumber(const ValueMap& record, QStringView key) {
    const Value* value = record.find(key);
    if (!value) return std::nullopt;
    if (const auto i = value->asInteger()) return double(*i);
    if (const auto d = value->asDouble()) return *d;
    return std::nullopt;
}

// Milliseconds as an integer; a double is cut to its whole part when it fits.
std::optional<qint64> anchorMillis(const ValueMap& record, QStringView key) {
    const Value* value = record.find(key);
    if (!value) return std::nullopt;
    if (const auto i = value->asInteger()) return *i;
    const auto d = value->asDouble();
    if (!d || !(std::abs(*d) < 9.0e15)) return std::nullopt;  // NaN and the unrepresentable fail
    return qint64(*d);
}

std::optional<QString> selectedId(const std::optional<QString>& id) {
    if (!id || id->trimmed().isEmpty()) return std::nullopt;
    return id;
}

}  // namespace

AvatarBreadcrumbService::AvatarBreadcrumbService(FirestoreProvider& firestore, AppSharedPreferences& preferences,
                                                 TimeService& time)
    : firestore_(firestore), preferences_(preferences), time_(time) {
    hydrateAnchorFromPersistence();
}

void AvatarBreadcrumbService::hydrateAnchorFromPersistence() {
    const auto stored = preferences_.getBreadcrumbAnchor();
    if (!stored || !*stored) return;  // absent, or not a JSON object
    const ValueMap& record = **stored;
    const auto avatarId = selectedId(preferences_.getAvatarId());
    const auto deviceId = selectedId(preferences_.getDeviceId());
    const auto accountId = selectedId(preferences_.getAccountId());
    if (!avatarId || !deviceId || !accountId) return;
    if (anchorText(record, u"avatarId") != avatarId || anchorText(record, u"deviceId") != deviceId ||
        anchorText(record, u"accountId") != accountId)
        return;
    const auto lat = anchorNumber(record, u"lat");
    const auto lon = anchorNumber(record, u"lon");
    const auto docId = anchorText(record, u"docId");
    const auto confirmedAt = anchorMillis(record, u"confirmedAtMs");
    if (!lat || !lon || !docId || !confirmedAt) return;
    // A document id that would reach into another path is no anchor.
    if (docId->isEmpty() || docId->contains(u'/')) return;
    const qint64 confirmedAtMs = *confirmedAt;
    const qint64 nowMs = time_.clock().now().millisecondsSinceEpoch();
    // A confirmation in the future counts as valid.
    if (confirmedAtMs < nowMs - kAnchorValidMs) return;
    anchor_ = Anchor{*lat, *lon, anchorNumber(record, u"accuracy"),
                     u"accounts/"_s + *accountId + u"/avatar_location_breadcrumbs/"_s + *docId, confirmedAtMs};
}
