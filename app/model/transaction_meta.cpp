/*
 * Reads, writes and prints the origin of a balance movement, three optional texts held in a nested
 * map. Reading settles the absent and wrong-kind cases by hand, then leaves the keys to the same
 * field table that forRequest writes by.
 */
#include "app/model/transaction_meta.h"

#include "app/model/record_table.h"

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;

namespace {

constexpr auto kTransactionMetaFields = std::to_array({
    RecordFields::field<TransactionMeta, &TransactionMeta::recurrentTransactionId,
                        RecordFields::read::optional<QString>>(u"recurrentTransactionId"),
    RecordFields::field<TransactionMeta, &TransactionMeta::activityId, RecordFields::read::optional<QString>>(
        u"activityId"),
    RecordFields::field<TransactionMeta, &TransactionMeta::activityName, RecordFields::read::optional<QString>>(
        u"activityName"),
});

}  // namespace

TransactionMeta TransactionMeta::fromDocumentSnapshot(const Value* value) {
    // The pointer is tested before it is used: a missing key arrives as a null pointer, a stored
    // null as a null Value, and both give an empty meta.
    if (!value || value->isNull()) return TransactionMeta();
    const ValueMap* map = value->asMap();
    // failKind has to throw, since the next line dereferences `map`. The Transaction reader calls
    // this inside guarded, which turns the throw into an Error.
    if (!map) RecordFields::failKind(u"meta", u"Map", *value);
    return RecordFields::readRecord(*map, kTransactionMetaFields);
}

ValueMap TransactionMeta::forRequest() const { return RecordFields::writeFields(*this, kTransactionMetaFields); }

QString TransactionMeta::toString() const {
    return u"TransactionMeta{recurrentTransactionId: "_s + recurrentTransactionId.value_or(u"null"_s) +
           u", activityId: "_s + activityId.value_or(u"null"_s) + u", activityName: "_s +
           activityName.value_or(u"null"_s) + u"}"_s;
}
