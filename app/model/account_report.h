#pragma once

#include "platform/value/value.h"

#include <QString>
#include <optional>

// A usage report of one family account ("account_reports"), written by the back end
// and read by the back office.
class AccountReport {
public:
    // Never fails: a report that cannot be read gives a placeholder named "Error: " and
    // the failure, with zero counts and `now` (the caller's present time).
    static AccountReport fromDocumentSnapshot(const QString& id, const platform::ValueMap& map,
                                              const platform::Timestamp& now);

    bool isPlaceholder() const { return parseFailure_.has_value(); }

    friend bool operator==(const AccountReport& a, const AccountReport& b);

    QString id;
    QString accountName;
    QString accountId;
    qint64 numberOfTransactions = 0;
    qint64 usedDevices = 0;
    qint64 activeAvatars = 0;
    qint64 activitiesCreated = 0;
    qint64 activitiesCompleted = 0;
    qint64 totalSessions = 0;
    qint64 tokenEarned = 0;
    qint64 gemsEarned = 0;
    platform::Timestamp createdAt;

private:
    std::optional<QString> parseFailure_;
};
