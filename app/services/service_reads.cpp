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

}  // namespace service_reads
