#include "platform/firestore/firestore_core.h"

#include "platform/core/background_work.h"
#include "platform/core/callback_awaiter.h"
#include "platform/firestore/firestore_error.h"
#include "platform/firestore/local_store.h"

#include <QMetaObject>
#include <QThread>

#include <iterator>

using namespace Qt::StringLiterals;

namespace platform::firestore {

FirestoreCore::FirestoreCore(std::unique_ptr<DocumentStore> store, const Clock& clock,
                             std::unique_ptr<StoreWorker> worker)
    : clock_(clock),
      policy_(std::make_shared<AllowAllPolicy>()),
      engine_(std::make_unique<StoreEngine>(std::move(store))),
      worker_(worker ? std::move(worker) : std::make_unique<StoreWorker>()),
      inbox_(new QObject) {
    // No job runs yet: the engine is this thread's to ask.
    indexWorkAtOpen_ = engine_->hasIndexWork();
}

FirestoreCore::~FirestoreCore() {
    close();
    // Answers still queued for it find the core gone; the inbox goes after them.
    inbox_->deleteLater();
}

void FirestoreCore::close() {
    if (closed_) return;
    closed_ = true;
    open_->store(false);
    stopCheck_->store(true);
    // A caller waiting on a listener hears that it ended instead of waiting forever.
    listeners_.closeAll(closedError());
    held_.clear();
    // The file is closed (and marked closed cleanly) on its own thread, after every
    // write already issued.
    worker_->post([engine = engine_.release()] { delete engine; });
    worker_->stop();
}

void FirestoreCore::setAccessPolicy(std::shared_ptr<const AccessPolicy> policy) {
    policy_ = policy ? std::move(policy) : std::make_shared<AllowAllPolicy>();
}

FirestoreCore::PolicyPtr FirestoreCore::judge(PolicyPtr issuer) const {
    return issuer ? std::move(issuer) : policy_->forIssuer();
}

FirestoreCore::PolicyPtr FirestoreCore::judgeListener(PolicyPtr issuer) const {
    return issuer ? std::move(issuer) : policy_->forListener();
}

Error FirestoreCore::closedError() const {
    return makeError(codes::kFailedPrecondition, u"The client has already been terminated."_s);
}

void FirestoreCore::issue(Job job, bool answersCaller) {
    ++unanswered_;
    BackgroundWork::started();
    ++*waitingJobs_;
    worker_->post([engine = engine_.get(), job = std::move(job), inbox = inbox_, weak = weak_from_this(), answersCaller,
                   waiting = waitingJobs_, open = open_] {
        --*waiting;
        Deliveries out;
        std::function<void()> answer = job(*engine, out);
        const bool indexWork = engine->hasIndexWork();
        QMetaObject::invokeMethod(
            inbox,
            [weak, out = std::move(out), answer = std::move(answer), answersCaller, indexWork, open]() mutable {
                if (auto core = weak.lock()) {
                    core->receive(std::move(out), answersCaller);
                    if (indexWork) core->continueIndexWork();
                }
                // An answer that arrives after the store closed is dropped: its caller
                // belongs to a program being taken down, whose services (the log, the
                // back end's stores) may already be gone, so resuming it would use them.
                if (answer && open->load()) answer();
            },
            Qt::QueuedConnection);
        BackgroundWork::answered();
    });
}

namespace {

// One step of index work on the worker, which then queues the next one behind the jobs
// handed over meanwhile: the build goes on whenever the worker has time, with no turn
// of the UI thread between steps (a busy start left them seconds apart). Steps stop
// once the store is closing: the close is queued after `open` turns false.
void postFirestoreIndexStep(StoreWorker* worker, StoreEngine* engine, QObject* inbox,
                            std::shared_ptr<std::atomic<int>> waiting, std::shared_ptr<std::atomic<bool>> open,
                            std::function<void()> idle) {
    worker->post([=] {
        if (!open->load()) return;
        engine->indexStep([waiting] { return waiting->load() > 0; });
        if (engine->hasIndexWork())
            postFirestoreIndexStep(worker, engine, inbox, waiting, open, idle);
        else
            QMetaObject::invokeMethod(inbox, idle, Qt::QueuedConnection);
    });
}

}  // namespace

void FirestoreCore::continueIndexWork() {
    if (closed_ || indexStepIssued_) return;
    indexStepIssued_ = true;
    // Posted from this thread first, so it never lands after the job that closes the engine.
    postFirestoreIndexStep(worker_.get(), engine_.get(), inbox_, waitingJobs_, open_, [weak = weak_from_this()] {
        if (auto core = weak.lock()) core->indexStepIssued_ = false;
    });
}

QCoro::Task<Expected<void>> FirestoreCore::finishIndexWork() {
    return ask<Expected<void>>([](StoreEngine& engine, Deliveries&) { return engine.finishIndexWork(); });
}

void FirestoreCore::watchOtherWriters() {
    if (closed_) return;
    worker_->post([engine = engine_.get(), inbox = inbox_, weak = weak_from_this(), open = open_] {
        if (!open->load()) return;
        auto watching = engine->watchOtherWriters([inbox, weak](Deliveries out) {
            QMetaObject::invokeMethod(
                inbox,
                [weak, out = std::move(out)]() mutable {
                    if (auto core = weak.lock()) core->receiveOtherWrites(std::move(out));
                },
                Qt::QueuedConnection);
        });
        if (!watching) qWarning("Cannot hear other servers' changes: %s", qPrintable(watching.error().message));
    });
}

void FirestoreCore::receiveOtherWrites(Deliveries deliveries) {
    if (closed_) return;
    std::move(deliveries.begin(), deliveries.end(), std::back_inserter(held_));
    if (held_.empty() || unanswered_ > 0) return;
    QMetaObject::invokeMethod(
        inbox_,
        [weak = weak_from_this(), batch = std::exchange(held_, {})] {
            if (auto core = weak.lock()) core->listeners_.deliver(batch);
        },
        Qt::QueuedConnection);
}

void FirestoreCore::receive(Deliveries deliveries, bool answersCaller) {
    --unanswered_;
    if (closed_) return;  // every listener has heard that the store closed
    std::move(deliveries.begin(), deliveries.end(), std::back_inserter(held_));
    // Snapshots go out with the next answer, or once nothing is outstanding: a caller
    // gets its answer first and sees the snapshots in the next turn of the loop, as
    // from a store that answers at once.
    if (held_.empty() || (!answersCaller && unanswered_ > 0)) return;
    QMetaObject::invokeMethod(
        inbox_,
        [weak = weak_from_this(), batch = std::exchange(held_, {})] {
            if (auto core = weak.lock()) core->listeners_.deliver(batch);
        },
        Qt::QueuedConnection);
}

template <typename R>
QCoro::Task<R> FirestoreCore::ask(std::function<R(StoreEngine&, Deliveries&)> job) {
    if (closed_) co_return R(closedError());
    // The answer comes back to this object, so it stays until then.
    const auto self = shared_from_this();
    auto answered = awaitCallback<R>([this, &job](std::function<void(R)> done) {
        issue(
            [job = std::move(job), done = std::move(done)](StoreEngine& engine,
                                                           Deliveries& out) -> std::function<void()> {
                auto result = std::make_shared<R>(job(engine, out));
                return [done, result] { done(std::move(*result)); };
            },
            true);
    });
    R result = co_await answered;
    co_return result;
}

QCoro::Task<Expected<DocumentRead>> FirestoreCore::getDocument(QString path, PolicyPtr issuer) {
    return ask<Expected<DocumentRead>>([path = std::move(path), policy = judge(std::move(issuer))](
                                           StoreEngine& engine, Deliveries&) { return engine.get(path, *policy); });
}

QCoro::Task<Expected<QueryRead>> FirestoreCore::runQuery(CoreQuery query, PolicyPtr issuer) {
    if (auto valid = query.validate(); !valid) co_return valid.error();
    auto task =
        ask<Expected<QueryRead>>([query = std::move(query), policy = judge(std::move(issuer))](
                                     StoreEngine& engine, Deliveries&) { return engine.runQuery(query, *policy); });
    co_return co_await std::move(task);
}

QCoro::Task<Expected<void>> FirestoreCore::commit(std::vector<Mutation> mutations,
                                                  QHash<QString, qint64> expectedVersions, PolicyPtr issuer) {
    return ask<Expected<void>>([mutations = std::move(mutations), expectedVersions = std::move(expectedVersions),
                                now = now(), policy = judge(std::move(issuer))](StoreEngine& engine, Deliveries& out) {
        return engine.commit(mutations, expectedVersions, now, *policy, out);
    });
}

Subscription FirestoreCore::listenQuery(const CoreQuery& query, QueryResult callback, PolicyPtr issuer) {
    auto fail = [&](Error error) {
        return postUnlessCancelled([callback, error = std::move(error)] { callback(error); });
    };
    if (closed_) return fail(closedError());
    if (auto valid = query.validate(); !valid) return fail(valid.error());
    auto handle = std::make_shared<int>();
    const quint64 id = listeners_.addQuery(std::move(callback), handle);
    issue(
        [id, query, policy = judgeListener(std::move(issuer))](StoreEngine& engine,
                                                               Deliveries& out) -> std::function<void()> {
            engine.listenQuery(id, query, policy, out);
            return {};
        },
        false);
    return Subscription([weak = weak_from_this(), id, handle] {
        if (auto core = weak.lock()) core->stopListening(id);
    });
}

Subscription FirestoreCore::listenDocument(const QString& path, DocumentResult callback, PolicyPtr issuer) {
    if (closed_) return postUnlessCancelled([callback, error = closedError()] { callback(error, false, false); });
    auto handle = std::make_shared<int>();
    const quint64 id = listeners_.addDocument(std::move(callback), handle);
    issue(
        [id, path, policy = judgeListener(std::move(issuer))](StoreEngine& engine,
                                                              Deliveries& out) -> std::function<void()> {
            engine.listenDocument(id, path, policy, out);
            return {};
        },
        false);
    return Subscription([weak = weak_from_this(), id, handle] {
        if (auto core = weak.lock()) core->stopListening(id);
    });
}

void FirestoreCore::stopListening(quint64 id) {
    listeners_.remove(id);
    if (closed_) return;
    issue(
        [id](StoreEngine& engine, Deliveries&) -> std::function<void()> {
            engine.stopListening(id);
            return {};
        },
        false);
}

QCoro::Task<Expected<void>> FirestoreCore::setNetworkEnabled(bool enabled) {
    return ask<Expected<void>>([enabled](StoreEngine& engine, Deliveries&) {
        engine.setNetworkEnabled(enabled);
        return Expected<void>();
    });
}

QCoro::Task<Expected<void>> FirestoreCore::clearPersistence() {
    return ask<Expected<void>>([](StoreEngine& engine, Deliveries&) { return engine.clearPersistence(); });
}

QCoro::Task<Expected<void>> FirestoreCore::checkFile() {
    if (closed_) co_return closedError();
    // The answers come back to this object, so it stays until then.
    const auto self = shared_from_this();
    using Pending = Expected<std::optional<QString>>;
    auto asking = ask<Pending>([](StoreEngine& engine, Deliveries&) -> Pending {
        LocalStore* file = engine.localFile();
        if (!file || !file->needsCheck()) return std::optional<QString>();
        return std::optional<QString>(file->filePath());
    });
    const Pending pending = co_await std::move(asking);
    if (!pending) co_return pending.error();
    if (!*pending) co_return Expected<void>();
    const std::optional<QString> filePath = *pending;
    if (closed_) co_return closedError();
    auto checking = awaitCallback<Expected<void>>([&](std::function<void(Expected<void>)> done) {
        BackgroundWork::started();
        auto* thread = QThread::create([path = *filePath, stop = stopCheck_, inbox = inbox_, done] {
            auto verdict = std::make_shared<Expected<void>>(LocalStore::checkFile(path, stop.get()));
            QMetaObject::invokeMethod(
                inbox, [done, verdict] { done(std::move(*verdict)); }, Qt::QueuedConnection);
            BackgroundWork::answered();
        });
        QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        thread->start(QThread::LowPriority);
    });
    Expected<void> verdict = co_await std::move(checking);
    if (closed_) co_return verdict;
    auto recording = ask<Expected<void>>([verdict](StoreEngine& engine, Deliveries&) {
        if (LocalStore* file = engine.localFile()) file->recordCheck(verdict);
        return Expected<void>();
    });
    (void)co_await std::move(recording);
    co_return verdict;
}

QCoro::Task<Expected<std::vector<QString>>> FirestoreCore::collectionsUnder(QString documentPath, PolicyPtr issuer) {
    return ask<Expected<std::vector<QString>>>(
        [path = std::move(documentPath), policy = judge(std::move(issuer))](StoreEngine& engine, Deliveries&) {
            return engine.collectionsUnder(path, *policy);
        });
}

QCoro::Task<Expected<int>> FirestoreCore::deleteExpiredDocuments() {
    return ask<Expected<int>>(
        [now = now()](StoreEngine& engine, Deliveries& out) { return engine.deleteExpired(now, out); });
}

}  // namespace platform::firestore
