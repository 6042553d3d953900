/*
 * Sets up a document store and hands out the references, queries and batches that work on it. The
 * ways of opening a store here meet in serve, which wraps it in a shared FirestoreCore, starts
 * index work and the watch for other writers, and schedules expiry sweeps. Operations then go
 * through client_, or straight to core_ where they concern the store as a whole. An object made by
 * overClient has no core_, so the methods that need one test for it first. Only the object made by
 * serve closes the store.
 */
#include "platform/firestore/firestore.h"

#include "platform/core/background_work.h"
#include "platform/core/callback_awaiter.h"
#include "platform/firestore/firestore_client.h"
#include "platform/firestore/local_store.h"
#include "platform/firestore/resource_path.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QMetaObject>

#include <optional>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcFirestoreClient, "kestrova.firestore.client")

namespace platform::firestore {

namespace {
// 60 * 60 * 1000 = 3,600,000 ms, one hour.
constexpr int kExpirySweepIntervalMs = 60 * 60 * 1000;
}

Expected<std::unique_ptr<Firestore>> Firestore::open(const QString& filePath, Options options) {
    auto store = LocalStore::open(filePath, options.indexes,
                                  options.buildAtOnceRows.value_or(LocalStore::kBuildAtOnceRows), options.openProgress);
    if (!store) return store.error();
    return serve(std::move(*store), std::move(options));
}

QCoro::Task<Expected<std::unique_ptr<Firestore>>> Firestore::openInBackground(QString filePath, Options options) {
    // Opened by the thread that will own the connection; the answer comes back here.
    auto worker = std::make_unique<StoreWorker>();
    // Lives on the calling thread, so the call queued to it by the worker runs there and resumes
    // this coroutine on that thread.
    auto* here = new QObject;
    using Opened = std::shared_ptr<Expected<std::unique_ptr<LocalStore>>>;
    auto opening = awaitCallback<Opened>([&](std::function<void(Opened)> done) {
        BackgroundWork::started();
        worker->post([here, done, filePath, indexes = options.indexes,
                      atOnce = options.buildAtOnceRows.value_or(LocalStore::kBuildAtOnceRows),
                      progress = options.openProgress] {
            // Held by shared_ptr because the result contains a unique_ptr and cannot be copied,
            // while the callbacks that carry it are std::function objects, which must be copyable.
            auto opened = std::make_shared<Expected<std::unique_ptr<LocalStore>>>(
                LocalStore::open(filePath, indexes, atOnce, progress));
            QMetaObject::invokeMethod(
                here, [done, opened] { done(opened); }, Qt::QueuedConnection);
            BackgroundWork::answered();
        });
    });
    Opened store = co_await opening;
    here->deleteLater();  // not inside its own call
    if (!*store) co_return store->error();
    co_return serve(std::move(**store), std::move(options), std::move(worker));
}

// A null `worker` makes the core create its own; openInBackground passes the one that opened the
// file, so the connection stays on its thread. Index work and the watch start here rather than in
// the core's constructor because both use weak_from_this, which is empty until the shared_ptr
// exists.
std::unique_ptr<Firestore> Firestore::serve(std::unique_ptr<DocumentStore> store, Options options,
                                            std::unique_ptr<StoreWorker> worker) {
    const Clock& clock = options.clock ? *options.clock : Clock::system();
    std::unique_ptr<Firestore> firestore(
        new Firestore(std::make_shared<FirestoreCore>(std::move(store), clock, std::move(worker)), nullptr, true));
    // A declared index new to the file is built from the start, not at the first job.
    if (firestore->core_->hadIndexWorkAtOpen()) firestore->core_->continueIndexWork();
    firestore->core_->watchOtherWriters();
    if (options.scheduleExpirySweeps) {
        // Runs on the next turn of the event loop, after the caller has received the store. With
        // the Firestore as context object, the call is dropped if it is destroyed before then.
        QTimer::singleShot(0, firestore.get(), [f = firestore.get()] { f->sweepExpired(); });
        firestore->expiryTimer_.start();
    }
    return firestore;
}

// Of the options, serve reads just `clock` and `scheduleExpirySweeps`; the index and progress
// settings have no effect on a store passed in ready-made.
std::unique_ptr<Firestore> Firestore::overStore(std::unique_ptr<DocumentStore> store, Options options) {
    return serve(std::move(store), std::move(options));
}

// client_ is built from the member core_, so core_ must stay declared before it. A null `policy`
// leaves the client's operations to be judged by the store's policy. The timer is only prepared
// here; serve starts it, so clients from clientWith run no sweeps of their own.
Firestore::Firestore(std::shared_ptr<FirestoreCore> core, std::shared_ptr<const AccessPolicy> policy, bool ownsStore)
    : core_(std::move(core)),
      client_(std::make_shared<FirestoreClient>(core_, std::move(policy))),
      ownsStore_(ownsStore) {
    expiryTimer_.setInterval(kExpirySweepIntervalMs);
    connect(&expiryTimer_, &QTimer::timeout, this, &Firestore::sweepExpired);
}

Firestore::Firestore(std::shared_ptr<FirestoreClient> client) : client_(std::move(client)), ownsStore_(false) {}

std::unique_ptr<Firestore> Firestore::overClient(std::shared_ptr<FirestoreClient> client) {
    return std::unique_ptr<Firestore>(new Firestore(std::move(client)));
}

Firestore::~Firestore() {
    // Clients from clientWith may still hold the core, so it is closed explicitly instead of
    // waiting for the last reference to go. Operations they issue afterwards fail with
    // failed-precondition.
    if (ownsStore_ && core_) core_->close();
}

std::unique_ptr<Firestore> Firestore::clientWith(std::shared_ptr<const AccessPolicy> policy) const {
    Q_ASSERT_X(core_, "Firestore::clientWith", "a store reached over a client has no policies here");
    return std::unique_ptr<Firestore>(new Firestore(core_, std::move(policy), false));
}

QCoro::Task<Expected<std::vector<QString>>> Firestore::collectionsUnder(QString documentPath) const {
    // This copy keeps the client alive while the task waits, even if this object is destroyed
    // meanwhile.
    const std::shared_ptr<FirestoreClient> client = client_;
    if (!client->core())
        co_return makeError(codes::kFailedPrecondition, u"Listing collections needs the store itself"_s);
    auto listing = client->collectionsUnder(std::move(documentPath));
    co_return co_await std::move(listing);
}

CollectionReference Firestore::collection(const QString& path) const { return CollectionReference(client_, path); }

DocumentReference Firestore::doc(const QString& path) const { return DocumentReference(client_, path); }

Query Firestore::collectionGroup(const QString& collectionId) const {
    CoreQuery query;
    query.collectionGroup = collectionId;
    // A Query is returned, not an Expected, so the error travels inside it. "posts" is accepted;
    // "users/u1/posts" and an empty id are not.
    if (collectionId.isEmpty() || collectionId.contains(u'/'))
        query.buildError =
            makeError(codes::kInvalidArgument,
                      u"Invalid collection id \"%1\": a collection group id must not contain '/'."_s.arg(collectionId));
    return Query(client_, std::move(query));
}

WriteBatch Firestore::batch() const { return WriteBatch(client_); }

QCoro::Task<Expected<void>> Firestore::clearPersistence() {
    // Another client's listeners (the back end's own work on the same file) do not stand
    // in the way: clearing drops only what is held in memory, not what they listen to.
    if (client_->activeListeners() > 0)
        co_return makeError(codes::kFailedPrecondition,
                            u"Persistence can only be cleared while no listener of this client is active."_s);
    if (!core_) co_return Expected<void>();  // nothing of a store elsewhere is kept here
    auto clearing = core_->clearPersistence();
    co_return co_await std::move(clearing);
}

// For a store held here the switch reaches the one engine behind the core, so it applies to the
// clients made by clientWith as well.
QCoro::Task<Expected<void>> Firestore::disableNetwork() { return client_->setNetworkEnabled(false); }

QCoro::Task<Expected<void>> Firestore::enableNetwork() { return client_->setNetworkEnabled(true); }

Expected<int> Firestore::deleteExpiredDocuments() {
    if (!core_)
        return makeError(codes::kFailedPrecondition, u"Expired documents are swept by the server that holds them."_s);
    std::optional<Expected<int>> swept;
    // Stores the task's result in `swept`, which starts empty and is filled before waitFor
    // returns. The worker's answer arrives as a queued call on this thread, so the wait has to
    // keep the event loop running; plain blocking would never receive it.
    auto capture = [](QCoro::Task<Expected<int>> task, std::optional<Expected<int>>& out) -> QCoro::Task<> {
        out.emplace(co_await std::move(task));
    };
    QCoro::waitFor(capture(core_->deleteExpiredDocuments(), swept));
    return std::move(*swept);
}

void Firestore::setAccessPolicy(std::shared_ptr<const AccessPolicy> policy) {
    // Each operation takes its policy when it is issued, so those already queued keep the earlier
    // one. Clients with a policy of their own are not affected, and null brings back allow-all.
    if (core_) core_->setAccessPolicy(std::move(policy));  // a store elsewhere judges by its own
}

void Firestore::sweepExpired() {
    if (!core_) return;
    // The expiry instant is read when the sweep is issued, not when the worker gets to it. With
    // `this` as context, the result is not reported once this object is gone; a sweep that deletes
    // nothing logs nothing.
    QCoro::connect(core_->deleteExpiredDocuments(), this, [](const Expected<int>& swept) {
        if (!swept)
            qCWarning(lcFirestoreClient) << "Expiry sweep failed:" << swept.error().message;
        else if (*swept > 0)
            qCInfo(lcFirestoreClient) << "Expiry sweep deleted" << *swept << "documents";
    });
}

}  // namespace platform::firestore
