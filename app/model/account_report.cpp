/*
 * Builds a report from a stored map and compares two reports, both through one field table, so a
 * new field has to be entered there to be read and compared. A map that does not fit gives a
 * marked placeholder instead of an exception.
 */
#include "app/model/account_report.h"

#include "app/model/record_table.h"

using namespace Qt::StringLiterals;
using namespace RecordFields;

namespace {

// Read only: the back end writes the report.
#define FIELD(name, ...) \
    field<AccountReport, &AccountReport::name, __VA_ARGS__>(u"" #name, FieldUse::Read | FieldUse::Compare)

// The id has no reader, as it comes in as an argument, but it still counts in the comparison.
constexpr auto kAccountReportFields = std::to_array({
    field<AccountReport, &AccountReport::id, nullptr>(u"id", FieldUse::Compare),
    FIELD(accountName, read::required<QString>),
    FIELD(accountId, read::required<QString>),
    FIELD(numberOfTransactions, read::required<qint64>),
    FIELD(usedDevices, read::required<qint64>),
    FIELD(activeAvatars, read::required<qint64>),
    FIELD(activitiesCreated, read::required<qint64>),
    FIELD(activitiesCompleted, read::required<qint64>),
    FIELD(totalSessions, read::required<qint64>),
    FIELD(tokenEarned, read::required<qint64>),
    FIELD(gemsEarned, read::required<qint64>),
    FIELD(createdAt, read::required<platform::Timestamp>),
});

#undef FIELD

}  // namespace

AccountReport AccountReport::fromDocumentSnapshot(const QString& id, const platform::ValueMap& map,
                                                  const platform::Timestamp& now) {
    try {
        AccountReport report;
        report.id = id;
        readFields(report, map, kAccountReportFields);
        return report;
    } catch (const RecordFormatError& error) {
        // A fresh object, so that fields read before the failure do not stay beside the zero
        // counts.
        AccountReport placeholder;
        placeholder.id = id;
        placeholder.accountName = u"Error: "_s + error.message();
        placeholder.createdAt = now;
        // This is what makes isPlaceholder() true; it has no table entry, so equality does not
        // look at it.
        placeholder.parseFailure_ = error.message();
        return placeholder;
    }
}

bool operator==(const AccountReport& a, const AccountReport& b) { return sameFields(a, b, kAccountReportFields); }
