#include "app/model/transaction_meta.h"

#include "app/model/record_fields.h"

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;

TransactionMeta TransactionMeta::fromDocumentSnapshot(const Value* value) {
    TransactionMeta meta;
    if (!value || value->isNull()) return meta;
    const ValueMap* map = value->asMap();
    if (!map) RecordFields::failKind(u"meta", u"Map", *value);
    meta.recurrentTransactionId = RecordFields::optionalText(*map, u"recurrentTransactionId");
    meta.activityId = RecordFields::optionalText(*map, u"activityId");
    meta.activityName = RecordFields::optionalText(*map, u"activityName");
    return meta;
}

ValueMap TransactionMeta::forRequest() const {
    return ValueMap{
        {u"recurrentTransactionId"_s, RecordFields::optionalValue(recurrentTransactionId)},
        {u"activityId"_s, RecordFields::optionalValue(activityId)},
        {u"activityName"_s, RecordFields::optionalValue(activityName)},
    };
}

QString TransactionMeta::toString() const {
    return u"TransactionMeta{recurrentTransactionId: "_s + recurrentTransactionId.value_or(u"null"_s) +
           u", activityId: "_s + activityId.value_or(u"null"_s) + u", activityName: "_s +
           activityName.value_or(u"null"_s) + u"}"_s;
}
