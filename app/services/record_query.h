#pragma once

#include "app/model/record_log.h"
#include "app/utils/firestore_listener_tracker.h"
#include "platform/core/expected.h"
#include "platform/core/subscription.h"
#include "platform/firestore/references.h"
#include "platform/firestore/snapshots.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

// The one way services read records from the document store: a reader turns a
// document into a record or refuses it, and the record's failure kind decides what a
// refusal does to the whole read. Every read and listener goes through the listener
// tracker under its name ("SessionService.todaySessions").
namespace record_query {

// What a refused document does: logged under the read's name and left out, or the
// whole read fails with the reader's error.
enum class OnFailure { LogAndSkip, PassOn };

template <typename Record>
using Reader = std::function<platform::Expected<Record>(const QString& id, const platform::ValueMap& data)>;

template <typename Record>
using Records = platform::Expected<std::vector<Record>>;

// A single document: absent when it does not exist.
template <typename Record>
using MaybeRecord = platform::Expected<std::optional<Record>>;

template <typename Record>
Records<Record> fromSnapshot(const platform::firestore::QuerySnapshot& snapshot, const Reader<Record>& read,
                             RecordLog& log, const QString& name, OnFailure onFailure) {
    std::vector<Record> records;
    records.reserve(snapshot.docs().size());
    for (const auto& document : snapshot.docs()) {
        auto record = read(document.id(), document.data());
        if (record) {
            records.push_back(std::move(*record));
            continue;
        }
        if (onFailure == OnFailure::PassOn) return record.error();
        log.error(name + u": skipped document " + document.id() + u": " + record.error().message);
    }
    return records;
}

template <typename Record>
MaybeRecord<Record> fromSnapshot(const platform::firestore::DocumentSnapshot& snapshot, const Reader<Record>& read) {
    if (!snapshot.exists()) return std::optional<Record>();
    auto record = read(snapshot.id(), snapshot.data());
    if (!record) return record.error();
    return std::optional<Record>(std::move(*record));
}

// A one-time read of a query.
template <typename Record>
QCoro::Task<Records<Record>> get(platform::firestore::Query query, QString name, Reader<Record> read, RecordLog& log,
                                 OnFailure onFailure) {
    auto tracked = FirestoreListenerTracker::trackFuture<platform::firestore::QuerySnapshot>(name, query.get());
    auto snapshot = co_await std::move(*tracked);
    if (!snapshot) co_return snapshot.error();
    co_return fromSnapshot(*snapshot, read, log, name, onFailure);
}

// A one-time read of a document.
template <typename Record>
QCoro::Task<MaybeRecord<Record>> get(platform::firestore::DocumentReference document, QString name,
                                     Reader<Record> read) {
    auto tracked = FirestoreListenerTracker::trackFuture<platform::firestore::DocumentSnapshot>(name, document.get());
    auto snapshot = co_await std::move(*tracked);
    if (!snapshot) co_return snapshot.error();
    co_return fromSnapshot(*snapshot, read);
}

// A live query: the records now, then again on every change, until the handle goes.
template <typename Record>
[[nodiscard]] platform::Subscription listen(const platform::firestore::Query& query, const QString& name,
                                            Reader<Record> read, RecordLog& log, OnFailure onFailure,
                                            std::function<void(const Records<Record>&)> onRecords) {
    using platform::firestore::QuerySnapshot;
    auto source = FirestoreListenerTracker::track<QuerySnapshot>(
        name, [query](FirestoreListenerTracker::Callback<QuerySnapshot> callback) {
            return query.snapshots(std::move(callback));
        });
    return source([read = std::move(read), &log, name, onFailure,
                   onRecords = std::move(onRecords)](const platform::Expected<QuerySnapshot>& snapshot) {
        if (!snapshot) return onRecords(snapshot.error());
        onRecords(fromSnapshot(*snapshot, read, log, name, onFailure));
    });
}

// A live document: absent while it does not exist.
template <typename Record>
[[nodiscard]] platform::Subscription listen(const platform::firestore::DocumentReference& document,
                                            const QString& name, Reader<Record> read,
                                            std::function<void(const MaybeRecord<Record>&)> onRecord) {
    using platform::firestore::DocumentSnapshot;
    auto source = FirestoreListenerTracker::track<DocumentSnapshot>(
        name, [document](FirestoreListenerTracker::Callback<DocumentSnapshot> callback) {
            return document.snapshots(std::move(callback));
        });
    return source([read = std::move(read), onRecord = std::move(onRecord)](
                      const platform::Expected<DocumentSnapshot>& snapshot) {
        if (!snapshot) return onRecord(snapshot.error());
        onRecord(fromSnapshot(*snapshot, read));
    });
}

}  // namespace record_query
