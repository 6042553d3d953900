#include "app/model/account_report.h"

#include "app/model/record_fields.h"
#include "app/utils/device_clock.h"

using namespace Qt::StringLiterals;
using namespace RecordFields;

AccountReport AccountReport::fromDocumentSnapshot(const QString& id, const platform::ValueMap& map) {
    try {
        AccountReport report;
        report.id = id;
        report.accountName = text(map, u"accountName");
        report.accountId = text(map, u"accountId");
        report.numberOfTransactions = integer(map, u"numberOfTransactions");
        report.usedDevices = integer(map, u"usedDevices");
        report.activeAvatars = integer(map, u"activeAvatars");
        report.activitiesCreated = integer(map, u"activitiesCreated");
        report.activitiesCompleted = integer(map, u"activitiesCompleted");
        report.totalSessions = integer(map, u"totalSessions");
        report.tokenEarned = integer(map, u"tokenEarned");
        report.gemsEarned = integer(map, u"gemsEarned");
        report.createdAt = timestamp(map, u"createdAt");
        return report;
    } catch (const RecordFormatError& error) {
        AccountReport placeholder;
        placeholder.id = id;
        placeholder.accountName = u"Error: "_s + error.message();
        placeholder.createdAt = platform::Timestamp::fromMicrosecondsSinceEpoch(DeviceClock::nowMicros());
        placeholder.parseFailure_ = error.message();
        return placeholder;
    }
}
