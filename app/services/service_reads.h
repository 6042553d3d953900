#pragma once

#include "app/services/record_query.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace platform::firestore {
class Firestore;
}

// How the family services read and log: a failure is logged with the service's class
// and method ({"methodName", "className"}) and the caller gets a neutral value.
namespace service_reads {

inline platform::ValueMap origin(const QString& className, const QString& methodName) {
    return platform::ValueMap{{QStringLiteral("methodName"), methodName}, {QStringLiteral("className"), className}};
}

// An id that names one document: not empty and without a path separator, so an id
// from outside cannot address another collection.
inline bool isDocumentId(const QString& id) {
    return !id.isEmpty() && !id.contains(u'/') && id != u"." && id != u"..";
}

// The collection `name` of the family `accountId`; none without an account or with an id
// that is not one document's.
std::optional<platform::firestore::CollectionReference> familyCollection(platform::firestore::Firestore& db,
                                                                         const std::optional<QString>& accountId,
                                                                         const QString& name);

// An awaited write of one document of a family collection: none once stored, else the
// reason. Nothing is written without a collection or with an id that is not one
// document's (`subject` names the record in that message); a refused write is logged as
// "<what>: <message>" under `origin`.
enum class DocumentWrite { Update, Remove };
QCoro::Task<std::optional<QString>> writeAndWait(std::optional<platform::firestore::CollectionReference> collection,
                                                 QString id, DocumentWrite write, platform::ValueMap fields,
                                                 QString subject, RecordLog& log, QString what,
                                                 platform::ValueMap origin);

template <typename Record>
using ListCallback = std::function<void(const std::vector<Record>&)>;

// A live list: documents the reader refuses are logged and left out; a failure of the
// query is logged under `origin` and not passed on (the listener keeps its last list).
template <typename Record>
[[nodiscard]] platform::Subscription listenList(const platform::firestore::Query& query, const QString& trackerName,
                                                record_query::Reader<Record> read, RecordLog& log,
                                                platform::ValueMap origin, ListCallback<Record> onRecords) {
    return record_query::listen<Record>(
        query, trackerName, std::move(read), log, record_query::OnFailure::LogAndSkip,
        [&log, trackerName, origin = std::move(origin),
         onRecords = std::move(onRecords)](const record_query::Records<Record>& records) {
            if (!records) return log.error(trackerName + u": " + records.error().message, origin);
            onRecords(*records);
        });
}

}  // namespace service_reads
