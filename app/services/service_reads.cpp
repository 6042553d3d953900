/*
 * Finds a named collection under one account's document and runs a single awaited update or delete
 * in such a collection. The lookup's empty result can be passed straight into the write, which
 * then answers with a reason and sends nothing.
 */
#include "app/services/service_reads.h"

#include "platform/firestore/firestore.h"

using namespace Qt::StringLiterals;

namespace service_reads {

std::optional<platform::firestore::CollectionReference> familyCollection(platform::firestore::Firestore& db,
                                                                         const std::optional<QString>& accountId,
                                                                         const QString& name) {
    if (!accountId || !isDocumentId(*accountId)) return std::nullopt;
    return db.collection(u"accounts"_s).doc(*accountId).collection(name);
}

// The values are taken by copy because the coroutine still needs them after it suspends; `log` is
// a reference and must outlive the task.
QCoro::Task<std::optional<QString>> writeAndWait(std::optional<platform::firestore::CollectionReference> collection,
                                                 QString id, DocumentWrite write, platform::ValueMap fields,
                                                 QString subject, RecordLog& log, QString what,
                                                 platform::ValueMap origin) {
    if (!collection) co_return std::optional<QString>(u"no family account is selected"_s);
    if (!isDocumentId(id)) co_return std::optional<QString>(u"the "_s + subject + u" has no valid id"_s);
    const platform::firestore::DocumentReference document = collection->doc(id);
    // `fields` counts for Update only; Remove ignores it.
    auto writing = write == DocumentWrite::Update ? document.update(fields) : document.remove();
    const auto written = co_await std::move(writing);
    if (written) co_return std::nullopt;
    log.error(what + u": "_s + written.error().message, origin);
    // A filled result means failure here, so callers must not read it as success.
    std::optional<QString> failure = written.error().message;
    co_return failure;
}

}  // namespace service_reads
