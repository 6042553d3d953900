#include "platform/firestore/firestore.h"

#include "platform/firestore/firestore_core.h"
#include "platform/firestore/local_store.h"
#include "platform/firestore/resource_path.h"

#include <QDateTime>
#include <optional>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcFirestoreClient, "kestrova.firestore.client")

namespace platform::firestore {

namespace {
constexpr int kExpirySweepIntervalMs = 60 * 60 * 1000;
}

Expected<std::unique_ptr<Firestore>> Firestore::open(const QString& filePath, Options options) {
    auto store = LocalStore::open(filePath, options.indexes);
    if (!store) return store.error();
    return serve(std::move(*store), std::move(options));
}

QCoro::Task<Expected<std::unique_ptr<Firestore>>> Firestore::openInBackground(QString filePath, Options options) {
    using Opened = Expected<std::unique_ptr<LocalStore>>;
    auto future = QtConcurrent::run([filePath, indexes = options.indexes] {
        return std::make_shared<Opened>(LocalStore::open(filePath, indexes));
    });
    std::shared_ptr<Opened> store = co_await future;
    if (!*store) co_return store->error();
    co_return serve(std::move(**store), std::move(options));
}

std::unique_ptr<Firestore> Firestore::serve(std::unique_ptr<LocalStore> store, Options options) {
    const Clock& clock = options.clock ? *options.clock : Clock::system();
    std::unique_ptr<Firestore> firestore(new Firestore(std::make_shared<FirestoreCore>(std::move(store), clock)));
    if (options.scheduleExpirySweeps) {
        QTimer::singleShot(0, firestore.get(), [f = firestore.get()] { f->sweepExpired(); });
        firestore->expiryTimer_.start();
    }
    return firestore;
}

Firestore::Firestore(std::shared_ptr<FirestoreCore> core) : core_(std::move(core)) {
    expiryTimer_.setInterval(kExpirySweepIntervalMs);
    connect(&expiryTimer_, &QTimer::timeout, this, &Firestore::sweepExpired);
}

Firestore::~Firestore() { core_->close(); }

CollectionReference Firestore::collection(const QString& path) const { return CollectionReference(core_, path); }

DocumentReference Firestore::doc(const QString& path) const { return DocumentReference(core_, path); }

Query Firestore::collectionGroup(const QString& collectionId) const {
    CoreQuery query;
    query.collectionGroup = collectionId;
    if (collectionId.isEmpty() || collectionId.contains(u'/'))
        query.buildError = makeError(codes::kInvalidArgument,
                                     u"Invalid collection id \"%1\": a collection group id must not contain '/'."_s.arg(collectionId));
    return Query(core_, std::move(query));
}

WriteBatch Firestore::batch() const { return WriteBatch(core_); }

QCoro::Task<Expected<void>> Firestore::clearPersistence() { return core_->clearPersistence(); }

QCoro::Task<Expected<void>> Firestore::disableNetwork() { return core_->setNetworkEnabled(false); }

QCoro::Task<Expected<void>> Firestore::enableNetwork() { return core_->setNetworkEnabled(true); }

Expected<int> Firestore::deleteExpiredDocuments() {
    std::optional<Expected<int>> swept;
    auto capture = [](QCoro::Task<Expected<int>> task, std::optional<Expected<int>>& out) -> QCoro::Task<> {
        out.emplace(co_await std::move(task));
    };
    QCoro::waitFor(capture(core_->deleteExpiredDocuments(), swept));
    return std::move(*swept);
}

void Firestore::setAccessPolicy(std::shared_ptr<const AccessPolicy> policy) { core_->setAccessPolicy(std::move(policy)); }

void Firestore::sweepExpired() {
    QCoro::connect(core_->deleteExpiredDocuments(), this, [](const Expected<int>& swept) {
        if (!swept)
            qCWarning(lcFirestoreClient) << "Expiry sweep failed:" << swept.error().message;
        else if (*swept > 0)
            qCInfo(lcFirestoreClient) << "Expiry sweep deleted" << *swept << "documents";
    });
}

}  // namespace platform::firestore
