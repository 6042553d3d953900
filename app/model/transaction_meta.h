#pragma once

#include "platform/value/value.h"

#include <QString>

#include <optional>

// Where a balance movement came from: the standing order that produced it, or the
// activity that earned it.
struct TransactionMeta {
    std::optional<QString> recurrentTransactionId;
    std::optional<QString> activityId;
    std::optional<QString> activityName;

    // A null or absent map gives all three none. Strict otherwise: a value of another
    // kind throws RecordFormatError for the enclosing reader.
    static TransactionMeta fromDocumentSnapshot(const platform::Value* map);
    platform::ValueMap forRequest() const;

    QString toString() const;

    friend bool operator==(const TransactionMeta&, const TransactionMeta&) = default;
};
