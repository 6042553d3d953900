/*
 * Builds live Firestore queries over the selected account's breadcrumbs and turns their records
 * into what the listeners expect. Both queries take the account id once, when they are called, so
 * a later change of selection does not move a running subscription. They share a reader that
 * yields an absent record for a document it refuses, which keeps one bad document from failing the
 * whole result. Each listener then deals with absent records in its own way.
 */
#include "app/services/avatar_location_service.h"

#include "app/services/firestore_provider.h"
#include "app/services/global_data_holder.h"
#include "app/services/log_service.h"
#include "app/services/record_query.h"
#include "platform/firestore/firestore.h"

using namespace Qt::StringLiterals;
using platform::firestore::Direction;
using record_query::OnFailure;

namespace {

using MaybeBreadcrumb = std::optional<AvatarBreadcrumb>;

// The record's reader logs what it cannot read and refuses it silently without its
// times; either way the query keeps the refusal as an absent record.
record_query::Reader<MaybeBreadcrumb> breadcrumbReader(LogService& log) {
    // Captures the log by reference, so the log must outlive every subscription that uses this
    // reader.
    return [&log](const QString& id, const platform::ValueMap& data) -> platform::Expected<MaybeBreadcrumb> {
        return AvatarBreadcrumb::fromDocumentSnapshot(id, data, log);
    };
}

platform::ValueMap avatarLocationFailure(const QString& method) {
    return {{u"methodName"_s, method}, {u"className"_s, u"AvatarLocationService"_s}};
}

}  // namespace

AvatarLocationService::AvatarLocationService(FirestoreProvider& firestore, GlobalDataHolder& holder, LogService& log)
    : firestore_(firestore), holder_(holder), log_(log) {}

std::optional<QString> AvatarLocationService::selectedAccount() const {
    // An id such as "a/b" would give accounts/a/b/avatar_location_breadcrumbs, whose four segments
    // name a document and not a collection.
    const auto& id = holder_.accountId.currentValue();
    // An id that could reach into another path is no account.
    if (!id || id->isEmpty() || id->contains(u'/')) return std::nullopt;
    return id;
}

std::optional<platform::Subscription> AvatarLocationService::avatarBreadcrumbs(
    const QString& avatarId, platform::Timestamp since, std::function<void(const Breadcrumbs&)> onBreadcrumbs) {
    const auto account = selectedAccount();
    if (!account) return std::nullopt;
    // The range filter and the ordering use the same field, as the two belong together in
    // Firestore; combined with the equality on avatarId they need a composite index.
    const auto query = firestore_.instance()
                           .collection(u"accounts/"_s + *account + u"/avatar_location_breadcrumbs"_s)
                           .where(u"avatarId"_s, u"==", platform::Value(avatarId))
                           .where(u"lastRecordedAt"_s, u">=", platform::Value(since))
                           .orderBy(u"lastRecordedAt"_s, Direction::Descending);
    // The callback uses this for logging, so the service has to outlive the returned subscription.
    return record_query::listen<MaybeBreadcrumb>(
        query, u"AvatarLocationService.avatarBreadcrumbs"_s, breadcrumbReader(log_), log_, OnFailure::PassOn,
        [this, onBreadcrumbs = std::move(onBreadcrumbs)](const record_query::Records<MaybeBreadcrumb>& records) {
            if (!records) {
                log_.error(records.error().message, avatarLocationFailure(u"avatarBreadcrumbs"_s));
                return onBreadcrumbs(records.error());
            }
            // Absent records are dropped and the order is kept: three records with the middle one
            // absent give two breadcrumbs. If none remain, the listener gets an empty list, not an
            // error.
            std::vector<AvatarBreadcrumb> breadcrumbs;
            breadcrumbs.reserve(records->size());
            for (const MaybeBreadcrumb& b : *records)
                if (b) breadcrumbs.push_back(*b);
            onBreadcrumbs(breadcrumbs);
        });
}

std::optional<platform::Subscription> AvatarLocationService::lastAvatarBreadcrumb(
    const QString& avatarId, std::function<void(const LastBreadcrumb&)> onBreadcrumb) {
    const auto account = selectedAccount();
    if (!account) return std::nullopt;
    // Ordered by start and not by last recording, so a long stay that is still being updated ranks
    // behind one that started later.
    const auto query = firestore_.instance()
                           .collection(u"accounts/"_s + *account + u"/avatar_location_breadcrumbs"_s)
                           .where(u"avatarId"_s, u"==", platform::Value(avatarId))
                           .orderBy(u"startAt"_s, Direction::Descending)
                           .limit(1);
    return record_query::listen<MaybeBreadcrumb>(
        query, u"AvatarLocationService.lastAvatarBreadcrumb"_s, breadcrumbReader(log_), log_, OnFailure::PassOn,
        [onBreadcrumb = std::move(onBreadcrumb)](const record_query::Records<MaybeBreadcrumb>& records) {
            if (!records) return onBreadcrumb(records.error());
            // None can mean two things here: no document matched, or the one that did was refused
            // by the reader. With a limit of 1 there is no older record to fall back on.
            onBreadcrumb(records->empty() ? std::nullopt : records->front());
        });
}
