#pragma once

#include "app/model/desktop_application.h"
#include "app/model/mobile_application.h"
#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class Device;
class FirestoreProvider;
class LogService;

// Moves the lists of installed applications between the devices and the parents'
// mode editor: a computer uploads its applications into
// "devices/{id}/applications", the editor reads them (or a phone's
// "mobile_applications"), and Android package names come from the shared catalogue
// "android_apps", cached for the life of the process.
class ApplicationService {
public:
    // The most writes one upload batch holds.
    static constexpr int kBatchWrites = 490;
    // The most ids one catalogue query asks for.
    static constexpr int kIdsPerQuery = 30;
    // Failed writes kept for the next upload at most; beyond, the oldest are dropped
    // (and logged): the next upload of the full list rewrites them anyway.
    static constexpr int kMaxPendingWrites = 5000;

    // What one upload did.
    struct UploadReport {
        int batches = 0;         // batches committed or tried
        int written = 0;         // documents written
        int failed = 0;          // documents of failed batches, kept for the next upload
        int retried = 0;         // documents of earlier failed batches written again in this one
    };

    ApplicationService(FirestoreProvider& firestore, LogService& log);

    // Writes every application as a whole document of the device's "applications",
    // in batches of at most 490 writes, each committed and checked. A batch that fails
    // is logged and its writes are tried again by the next upload (unless that upload
    // writes the same applications afresh). Applications no longer installed are not
    // deleted.
    QCoro::Task<UploadReport> uploadDesktopApplications(std::vector<DesktopApplication> applications, Device device,
                                                        QString accountId);
    int pendingWrites() const { return int(pending_.size()); }

    // The device's uploaded applications in the read's order; documents that cannot be
    // read are logged and left out. A failed read is passed on.
    QCoro::Task<platform::Expected<std::vector<Application>>> desktopApplicationsFuture(QString deviceId);
    QCoro::Task<platform::Expected<std::vector<MobileApplication>>> mobileApplicationsFuture(QString deviceId);

    // The catalogue entries of the given packages: from the cache, then the rest asked
    // for in queries of at most 30 ids. Packages the catalogue lacks are in neither;
    // a failed query is logged and what was found so far is given.
    QCoro::Task<std::map<QString, AndroidAppInfo>> androidAppsInfoFuture(QSet<QString> packageIds);
    QCoro::Task<std::optional<AndroidAppInfo>> androidAppInfoFuture(QString packageId);
    // The same for the views that show a package's icon: while a read of the package
    // runs, every further caller waits for that read instead of starting its own. An
    // entry found stays for the run (whatever its status); a package the read did not
    // give (none in the catalogue, or a failed read) is read again at the next call.
    QCoro::Task<std::optional<AndroidAppInfo>> sharedAndroidAppInfo(QString packageId);
    // Catalogue queries sent so far.
    int androidCatalogueQueries() const { return androidCatalogueQueries_; }

private:
    struct PendingWrite {
        QString path;
        platform::ValueMap data;
    };
    void keepPending(std::vector<PendingWrite> failed);
    struct AndroidLookup {
        std::vector<std::function<void(std::optional<AndroidAppInfo>)>> waiters;
    };
    QCoro::Task<void> runAndroidLookup(QString packageId, std::shared_ptr<AndroidLookup> lookup);

    FirestoreProvider& firestore_;
    LogService& log_;
    std::vector<PendingWrite> pending_;  // oldest first
    QHash<QString, AndroidAppInfo> androidCache_;
    QHash<QString, std::shared_ptr<AndroidLookup>> androidLookups_;  // reads under way
    int androidCatalogueQueries_ = 0;
};
