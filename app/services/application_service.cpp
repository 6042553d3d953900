/*
 * Uploads a device's application list to Firestore in batches, reads such lists back, and looks up
 * Android packages in a shared catalogue through an in-memory cache. Writes of a failed batch wait
 * in pending_, which the next upload drains and refills, so uploads affect one another through it.
 * Catalogue lookups share androidCache_; single-package callers also share androidLookups_, where
 * one running read answers all who wait for it. The work runs in coroutines, so another call may
 * change these members at each co_await.
 */
#include "app/services/application_service.h"

#include "app/model/device.h"
#include "app/services/firestore_provider.h"
#include "app/services/log_service.h"
#include "app/services/service_reads.h"
#include "platform/core/callback_awaiter.h"
#include "platform/firestore/firestore.h"

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;
using platform::Expected;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;
using service_reads::origin;

namespace {

const QString kApplicationServiceClass = u"ApplicationService"_s;

}  // namespace

// Both services are held by reference and must outlive this object. The object in turn must
// outlive its running coroutines, which use its members again after they resume.
ApplicationService::ApplicationService(FirestoreProvider& firestore, LogService& log) : firestore_(firestore), log_(log) {}

// Fresh writes come first, then kept ones whose path is not already taken. With 3 applications and
// 2 kept writes, one of them for the same document, 4 writes go out and retried is 1.
QCoro::Task<ApplicationService::UploadReport> ApplicationService::uploadDesktopApplications(
    std::vector<DesktopApplication> applications, Device device, QString accountId) {
    UploadReport report;
    const auto method = origin(kApplicationServiceClass, u"uploadDesktopApplications"_s);
    // This check stands before pending_ is touched, so a call with an unusable device id returns a
    // report of zeros and leaves the kept writes for a later upload.
    if (!service_reads::isDocumentId(device.id)) {
        log_.error(kApplicationServiceClass + u".uploadDesktopApplications: the device has no usable id", method);
        co_return report;
    }
    const QString base = u"devices/"_s + device.id + u"/applications/"_s;
    std::vector<PendingWrite> writes;
    writes.reserve(applications.size() + pending_.size());
    QSet<QString> paths;
    for (const DesktopApplication& application : applications) {
        if (!service_reads::isDocumentId(application.id)) {
            log_.error(kApplicationServiceClass + u".uploadDesktopApplications: skipped an application without a usable id", method);
            continue;
        }
        writes.push_back({base + application.id, application.toMap(accountId, device)});
        paths.insert(writes.back().path);
    }
    // What earlier uploads could not write, unless this one writes it afresh.
    for (PendingWrite& earlier : pending_) {
        // Paths include the device id, so a kept write gives way only to the same application on
        // the same device. Sending the older data after the fresh one would overwrite it.
        if (paths.contains(earlier.path)) continue;
        paths.insert(earlier.path);
        writes.push_back(std::move(earlier));
        ++report.retried;
    }
    // Emptied before the first co_await: an upload that starts while this one is suspended must
    // not find these entries, whose contents have been moved out.
    pending_.clear();

    platform::firestore::Firestore& store = firestore_.instance();
    std::vector<PendingWrite> failed;
    // 1000 writes make batches of 490, 490 and 20. A failed batch does not stop the loop: if only
    // the second fails, the report ends with batches 3, written 510 and failed 490.
    for (std::size_t start = 0; start < writes.size(); start += kBatchWrites) {
        const std::size_t end = std::min(writes.size(), start + std::size_t(kBatchWrites));
        platform::firestore::WriteBatch batch = store.batch();
        for (std::size_t i = start; i < end; ++i) batch.set(store.doc(writes[i].path), writes[i].data);
        ++report.batches;
        auto commit = batch.commit();
        auto committed = co_await std::move(commit);
        const int count = int(end - start);
        if (committed) {
            report.written += count;
            continue;
        }
        report.failed += count;
        log_.error(kApplicationServiceClass + u".uploadDesktopApplications: a batch of %1 applications failed and is kept for the next upload: "_s.arg(count) +
                       committed.error().message,
                   method);
        // A Firestore batch is applied as a whole or not at all, so the full range is kept. Moving
        // the entries out is possible because the loop does not come back to this range.
        failed.insert(failed.end(), std::make_move_iterator(writes.begin() + qsizetype(start)),
                      std::make_move_iterator(writes.begin() + qsizetype(end)));
    }
    keepPending(std::move(failed));
    co_return report;
}

// New failures go to the end, which keeps pending_ ordered from oldest to newest, so trimming from
// the front drops the oldest. With 4900 kept and 490 added, 5390 exceeds 5000 and the first 390
// go.
void ApplicationService::keepPending(std::vector<PendingWrite> failed) {
    // Appended: an upload that ran meanwhile may have kept failures of its own.
    pending_.insert(pending_.end(), std::make_move_iterator(failed.begin()), std::make_move_iterator(failed.end()));
    if (pending_.size() <= std::size_t(kMaxPendingWrites)) return;
    const auto dropped = qsizetype(pending_.size()) - kMaxPendingWrites;
    pending_.erase(pending_.begin(), pending_.begin() + dropped);
    log_.error(kApplicationServiceClass + u": dropped %1 failed application writes beyond the kept %2"_s.arg(dropped).arg(kMaxPendingWrites),
               origin(kApplicationServiceClass, u"uploadDesktopApplications"_s));
}

QCoro::Task<Expected<std::vector<Application>>> ApplicationService::desktopApplicationsFuture(QString deviceId) {
    // An unusable id gives an empty list as a success, not an error, so the caller sees the same
    // result as for a device without applications.
    if (!service_reads::isDocumentId(deviceId)) {
        log_.error(kApplicationServiceClass + u".desktopApplicationsFuture: no usable device id", origin(kApplicationServiceClass, u"desktopApplicationsFuture"_s));
        co_return std::vector<Application>{};
    }
    auto read = record_query::get<Application>(
        firestore_.instance().collection(u"devices/"_s + deviceId + u"/applications"_s),
        kApplicationServiceClass + u".desktopApplicationsFuture",
        [deviceId](const QString& id, const ValueMap& data) { return Application::fromDocumentSnapshot(id, data, deviceId); },
        log_, record_query::OnFailure::LogAndSkip);
    co_return co_await std::move(read);
}

QCoro::Task<Expected<std::vector<MobileApplication>>> ApplicationService::mobileApplicationsFuture(QString deviceId) {
    if (!service_reads::isDocumentId(deviceId)) {
        log_.error(kApplicationServiceClass + u".mobileApplicationsFuture: no usable device id", origin(kApplicationServiceClass, u"mobileApplicationsFuture"_s));
        co_return std::vector<MobileApplication>{};
    }
    // Unlike the desktop read, the document's own id is not passed on here: the record is built
    // from its data and the device id alone.
    auto read = record_query::get<MobileApplication>(
        firestore_.instance().collection(u"devices/"_s + deviceId + u"/mobile_applications"_s),
        kApplicationServiceClass + u".mobileApplicationsFuture",
        [deviceId](const QString&, const ValueMap& data) { return MobileApplication::fromJson(data, deviceId); }, log_,
        record_query::OnFailure::LogAndSkip);
    co_return co_await std::move(read);
}

QCoro::Task<std::map<QString, AndroidAppInfo>> ApplicationService::androidAppsInfoFuture(QSet<QString> packageIds) {
    std::map<QString, AndroidAppInfo> result;
    QStringList missing;
    for (const QString& id : packageIds) {
        // Each id takes one of three ways: a cached one is answered at once, a usable uncached one
        // is queried, and an unusable one is silently absent from the result.
        if (auto cached = androidCache_.constFind(id); cached != androidCache_.cend()) result.emplace(id, *cached);
        // An id that cannot name a document cannot be in the catalogue.
        else if (service_reads::isDocumentId(id)) missing.append(id);
    }
    if (missing.isEmpty()) co_return result;

    const QString name = kApplicationServiceClass + u".androidAppsInfoFuture";
    const auto catalogue = firestore_.instance().collection(u"android_apps"_s);
    const record_query::Reader<AndroidAppInfo> read = AndroidAppInfo::fromJson;
    std::vector<QCoro::Task<record_query::Records<AndroidAppInfo>>> queries;
    // 65 missing ids give queries of 30, 30 and 5; mid() stops at the end of the list.
    for (qsizetype start = 0; start < missing.size(); start += kIdsPerQuery) {
        ValueList ids;
        for (const QString& id : missing.mid(start, kIdsPerQuery)) ids.push_back(Value(id));
        auto query = record_query::get<AndroidAppInfo>(
            catalogue.where(platform::firestore::FieldPath::documentId(), u"in", Value(std::move(ids))), name, read,
            log_, record_query::OnFailure::LogAndSkip);
        // QCoro tasks start when called, not when awaited, so collecting them first lets the
        // queries overlap instead of running one after another.
        queries.push_back(std::move(query));
        ++androidCatalogueQueries_;
    }
    for (auto& query : queries) {
        auto found = co_await std::move(query);
        // The first failure ends the call: results of earlier queries are returned and stay
        // cached, while those of later ones are not looked at.
        if (!found) {
            log_.error(name + u": " + found.error().message, origin(kApplicationServiceClass, u"androidAppsInfoFuture"_s));
            co_return result;
        }
        for (AndroidAppInfo& info : *found) {
            // The cache takes its copy first, because the next line moves the record into the
            // result.
            androidCache_.insert(info.id, info);
            result.insert_or_assign(info.id, std::move(info));
        }
    }
    co_return result;
}

// A package missing from the catalogue and a failed query both come back as nullopt; only the log
// tells them apart.
QCoro::Task<std::optional<AndroidAppInfo>> ApplicationService::androidAppInfoFuture(QString packageId) {
    auto lookup = androidAppsInfoFuture(QSet<QString>{packageId});
    auto found = co_await std::move(lookup);
    if (auto entry = found.find(packageId); entry != found.end()) co_return entry->second;
    co_return std::nullopt;
}

QCoro::Task<std::optional<AndroidAppInfo>> ApplicationService::sharedAndroidAppInfo(QString packageId) {
    if (auto cached = androidCache_.constFind(packageId); cached != androidCache_.cend()) {
        const AndroidAppInfo found = *cached;
        co_return found;
    }
    auto waiting = platform::awaitCallback<std::optional<AndroidAppInfo>>(
        [this, packageId](std::function<void(std::optional<AndroidAppInfo>)> done) {
            // value() gives a null pointer for an unknown key, so null means that no read of this
            // package is under way.
            std::shared_ptr<AndroidLookup> lookup = androidLookups_.value(packageId);
            const bool first = !lookup;
            if (first) {
                lookup = std::make_shared<AndroidLookup>();
                androidLookups_.insert(packageId, lookup);
            }
            // The waiter must be in the list before the read starts: a read that finishes without
            // suspending answers the list at once, and a callback added later would never be
            // called.
            lookup->waiters.push_back(std::move(done));
            if (first) {
                // Runs on by itself and answers every waiter when the read ends.
                auto running = runAndroidLookup(packageId, lookup);
                (void)running;
            }
        });
    co_return co_await waiting;
}

// Holds its own share of the lookup, so the waiters live on after the entry has left
// androidLookups_.
QCoro::Task<void> ApplicationService::runAndroidLookup(QString packageId, std::shared_ptr<AndroidLookup> lookup) {
    auto read = androidAppInfoFuture(packageId);
    const std::optional<AndroidAppInfo> found = co_await std::move(read);
    // A found entry is in the cache now; a missing one is asked for again next time.
    if (androidLookups_.value(packageId) == lookup) androidLookups_.remove(packageId);
    // The list is swapped out before the calls, and the lookup is already unregistered. A waiter
    // that asks for the same package again therefore hits the cache or starts a new read, and
    // cannot join this finished one.
    for (auto& waiter : std::exchange(lookup->waiters, {})) waiter(found);
}
