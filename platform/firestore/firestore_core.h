#pragma once

#include "platform/core/clock.h"
#include "platform/core/expected.h"
#include "platform/core/subscription.h"
#include "platform/firestore/access_policy.h"
#include "platform/firestore/core_query.h"
#include "platform/firestore/listener_callbacks.h"
#include "platform/firestore/mutation.h"
#include "platform/firestore/store_engine.h"
#include "platform/firestore/store_worker.h"

#include <QHash>
#include <QObject>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <functional>
#include <memory>

namespace platform::firestore {

class LocalStore;

// The engine behind the client classes, on the UI thread. The file and everything
// that reads it live on one worker thread (StoreEngine on StoreWorker); each
// operation is a job handed to it in the order of the calls, so writes apply in the
// order they were issued and a read sees every write issued before it. Answers and
// listener snapshots come back to the UI thread in the same order: a task resumes
// when its answer arrives, and the snapshots a job made are delivered in the turn of
// the loop after the caller has its answer (never inside the caller's call).
// References and snapshots share this object, so it outlives the Firestore object
// that opened it; once closed every operation fails cleanly.
class FirestoreCore : public std::enable_shared_from_this<FirestoreCore> {
public:
    // `worker`: the thread that opened `store` (one is started when absent).
    FirestoreCore(std::unique_ptr<DocumentStore> store, const Clock& clock,
                  std::unique_ptr<StoreWorker> worker = nullptr);
    ~FirestoreCore();

    // Ends every listener with an error, lets the jobs already handed over finish and
    // closes the file: the one call that waits for the worker.
    void close();
    bool isClosed() const { return closed_; }

    Timestamp now() const { return Timestamp::fromMicrosecondsSinceEpoch(clock_.nowMicros()); }
    // Applies to the operations issued from now on.
    void setAccessPolicy(std::shared_ptr<const AccessPolicy> policy);

    // Every operation below is judged by `issuer` when one is given (a client of the
    // store with a policy of its own), else by the store's policy as the issuer sees it
    // at the call.
    using PolicyPtr = std::shared_ptr<const AccessPolicy>;

    // Reads, each checked by the access policy.
    QCoro::Task<Expected<DocumentRead>> getDocument(QString path, PolicyPtr issuer = nullptr);
    QCoro::Task<Expected<QueryRead>> runQuery(CoreQuery query, PolicyPtr issuer = nullptr);

    // Applies the mutations as one all-or-nothing commit, stamped with the time of
    // this call. `expectedVersions` (path → the version read, 0 when the document was
    // missing) makes the commit fail with "aborted" when a document changed since it
    // was read.
    QCoro::Task<Expected<void>> commit(std::vector<Mutation> mutations, QHash<QString, qint64> expectedVersions = {},
                                       PolicyPtr issuer = nullptr);

    // Live listeners; the callbacks run on the event loop, never inside the caller. Each
    // document a snapshot would deliver is judged as the caller is then (the issuer's
    // forListener policy): one the caller may not read is left out of a query's result
    // and ends a document listener with "permission-denied".
    using QueryResult = ListenerCallbacks::QueryCallback;
    using DocumentResult = ListenerCallbacks::DocumentCallback;
    Subscription listenQuery(const CoreQuery& query, QueryResult callback, PolicyPtr issuer = nullptr);
    Subscription listenDocument(const QString& path, DocumentResult callback, PolicyPtr issuer = nullptr);

    QCoro::Task<Expected<void>> setNetworkEnabled(bool enabled);
    QCoro::Task<Expected<void>> clearPersistence();

    // The paths of the collections below the document at `documentPath`, at any depth,
    // that the issuer may list (the back end's own work finds a document's
    // sub-collections this way).
    QCoro::Task<Expected<std::vector<QString>>> collectionsUnder(QString documentPath, PolicyPtr issuer = nullptr);

    // Deletes the documents whose top-level "ttl" timestamp has passed; the number deleted.
    QCoro::Task<Expected<int>> deleteExpiredDocuments();

    // Checks the whole file when it was not closed cleanly (LocalStore::checkFile), on a
    // thread and connection of its own, so the store keeps answering meanwhile; at once
    // when there is nothing to check. Closing the store stops a check under way.
    QCoro::Task<Expected<void>> checkFile();
    // Indexes are built on the worker a step at a time, each step handed over after the
    // last one's answer, so the jobs issued meanwhile run between them.
    void continueIndexWork();
    // Whether the store had such work when it was handed over (a declared index new to
    // the file, a build cut short by the last close).
    bool hadIndexWorkAtOpen() const { return indexWorkAtOpen_; }
    QCoro::Task<Expected<void>> finishIndexWork();
    // Starts hearing, on the worker, what other processes sharing the store change; their
    // listeners' snapshots are delivered like a commit's (nothing for an embedded file).
    void watchOtherWriters();

private:
    // A job runs on the worker; what it returns runs on the UI thread once the
    // snapshots it made have been handed on.
    using Job = std::function<std::function<void()>(StoreEngine&, Deliveries&)>;

    Error closedError() const;
    PolicyPtr judge(PolicyPtr issuer) const;
    // The same for a listener, which is judged again at every snapshot.
    PolicyPtr judgeListener(PolicyPtr issuer) const;
    // Hands `job` to the worker. `answersCaller`: a task waits for it (its answer
    // releases the snapshots made so far).
    void issue(Job job, bool answersCaller);
    template <typename R>
    QCoro::Task<R> ask(std::function<R(StoreEngine&, Deliveries&)> job);
    // On the UI thread, in the order the jobs ran.
    void receive(Deliveries deliveries, bool answersCaller);
    // Snapshots of another process's commit: with the next answer, or at once when none is due.
    void receiveOtherWrites(Deliveries deliveries);
    void stopListening(quint64 id);

    const Clock& clock_;
    std::shared_ptr<const AccessPolicy> policy_;
    std::unique_ptr<StoreEngine> engine_;  // used only by jobs on the worker
    std::unique_ptr<StoreWorker> worker_;
    QObject* inbox_;  // on the UI thread: where answers are posted
    ListenerCallbacks listeners_;
    Deliveries held_;  // snapshots waiting for the next answer or for the queue to empty
    int unanswered_ = 0;
    bool closed_ = false;
    // Read by answers in flight: false once the store closed.
    std::shared_ptr<std::atomic<bool>> open_ = std::make_shared<std::atomic<bool>>(true);
    std::shared_ptr<std::atomic<bool>> stopCheck_ = std::make_shared<std::atomic<bool>>(false);
    bool indexStepIssued_ = false;
    // Jobs handed to the worker that have not started: an index step gives way to them.
    std::shared_ptr<std::atomic<int>> waitingJobs_ = std::make_shared<std::atomic<int>>(0);
    bool indexWorkAtOpen_ = false;
};

}  // namespace platform::firestore
