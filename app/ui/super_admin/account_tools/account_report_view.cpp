/*
 * Fills a table with account reports and derives its footer, cards and CSV lines from the same
 * typed rows. The table asks for rows through the items stream, which turns the created-at filter
 * into a start and an end for the reports dependency; what comes back is wrapped as rows and
 * handed to the table. One array of counts drives the count columns, the footer, the CSV header
 * and the CSV line, so their order agrees, while the cards name their counts by hand. The
 * constructor completes the settings first and creates the table last, because the settings are
 * moved into it.
 */
#include "app/ui/super_admin/account_tools/account_report_view.h"

#include "app/extensions/custom_date_range.h"
#include "app/extensions/date_time_extensions.h"
#include "app/extensions/string_extensions.h"
#include "app/extensions/timestamp_extensions.h"
#include "app/utils/loc_key.h"
#include "app/widget/table/date_popup.h"
#include "app/widget/table/typed_rows.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kReportPage = u"page_account_report"_s;

QString reportText(const QString& key) { return locText(kReportPage, key); }

const AccountReport& reportAt(const TableRows& rows, int row) { return typed_table::rowAt<AccountReport>(rows, row); }

// Shared by the table cell, the card and the CSV line, so a report's date reads the same in the
// three places.
QString reportDate(const AccountReport& report) {
    return TZDateTimeExtensions::toFriendlyDate(TimestampExtensions::toDateTime(report.createdAt), false);
}

// Pairs a text key with a pointer to the member it labels, so a loop can read the count as
// report.*field. An entry added to the array below reaches the columns, the footer and the CSV by
// itself, but the cards need their own cell.
struct ReportCount {
    const char16_t* key;
    qint64 AccountReport::*field;
};

// The count columns in their order.
constexpr ReportCount kReportCounts[] = {
    {u"number_transactions", &AccountReport::numberOfTransactions},
    {u"number_devices", &AccountReport::usedDevices},
    {u"number_avatars", &AccountReport::activeAvatars},
    {u"number_sessions", &AccountReport::totalSessions},
    {u"activities_created", &AccountReport::activitiesCreated},
    {u"activities_completed", &AccountReport::activitiesCompleted},
    {u"tokens_earned", &AccountReport::tokenEarned},
    {u"gems_earned", &AccountReport::gemsEarned},
};

}  // namespace

// The empty second cell stands under the creation date, so the first sum falls under the first
// count column. Two reports with 3 and 5 transactions give the total text with 2, an empty cell,
// then "8" and the other sums; no reports give zeros.
QStringList AccountReportView::footerOf(const std::vector<const AccountReport*>& shown) {
    QStringList cells{StringExtensions::inject(reportText(u"total"_s), QString::number(shown.size())), QString()};
    for (const ReportCount& count : kReportCounts) {
        qint64 sum = 0;
        for (const AccountReport* report : shown) sum += report->*count.field;
        cells.append(QString::number(sum));
    }
    return cells;
}

// The order must match the CSV header put together in the constructor: id, name, date, then the
// counts as the array has them.
QStringList AccountReportView::csvRowOf(const AccountReport& report) {
    QStringList line{report.accountId, report.accountName, reportDate(report)};
    for (const ReportCount& count : kReportCounts) line.append(QString::number(report.*count.field));
    return line;
}

AccountReportView::AccountReportView(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_account_report_view"_s);
    setAccessibleName(u"AccountReportView"_s);
    // Serves both as the column's name and as the mark by which the stream finds that column's
    // filter, so the two must stay the same string.
    const QString createdLabel = reportText(u"created_at"_s);
    AdvancedTableWidget::Settings settings;
    settings.tableId = u"tid_account_report_table"_s;
    settings.searchBarVisibility = SearchBarVisibilityEnum::EVERYWHERE;
    settings.itemLimit = kRowLimit;
    settings.engine.itemsStream = [this, createdLabel](
                                      const std::vector<TableFilterEntry>& filters,
                                      TableEngine::DataHandler onData) -> std::optional<platform::Subscription> {
        if (!dependencies_.reports) return std::nullopt;
        std::optional<platform::Timestamp> start;
        std::optional<platform::Timestamp> end;
        // Of the filters, just the creation date goes into the query. The search ends at the first
        // entry with that label, even if its value is no date range, and start and end then stay
        // empty.
        for (const TableFilterEntry& entry : filters) {
            if (entry.label != createdLabel) continue;
            if (const auto* range = std::get_if<TableDateRange>(&entry.value)) {
                // Either end may be missing on its own; it is then passed on as none.
                if (range->startMs) start = platform::Timestamp::fromMillisecondsSinceEpoch(*range->startMs);
                if (range->endMs) end = platform::Timestamp::fromMillisecondsSinceEpoch(*range->endMs);
            }
            break;
        }
        return dependencies_.reports(start, end, [onData](std::vector<AccountReport> reports) {
            onData(typed_table::rowsOf(std::move(reports)));
        });
    };
    std::vector<CellWidget> columns;
    CellWidget name;
    name.columnName = reportText(u"account_name"_s);
    name.filterType = FilterTypeEnum::ENUM;
    name.sortable = true;
    name.width = 2;
    name.getValue = typed_table::valueOf<AccountReport>([](const AccountReport& r) { return r.accountName; });
    columns.push_back(std::move(name));
    CellWidget created;
    created.columnName = createdLabel;
    created.filterType = FilterTypeEnum::DATE_DB;
    created.sortable = true;
    // The value is the instant in milliseconds, so it keeps the time of day that the friendly text
    // of cellText may not show.
    created.getValue = [](const TableRows& rows, int row) {
        return TableValue::instantMs(reportAt(rows, row).createdAt.millisecondsSinceEpoch());
    };
    created.cellText = [](const TableRows& rows, int row) { return reportDate(reportAt(rows, row)); };
    // Yesterday, from its midnight to today's, as the corrected clock has it.
    created.defaultFilterValues = [this]() {
        const auto yesterday = CustomDateRange::fromSelectionType(
            DateSelectionType::yesterday, dependencies_.now ? dependencies_.now() : platform::Timestamp());
        return std::vector<TableFilterValue>{DatePopup::toFilterValue(*yesterday)};
    };
    columns.push_back(std::move(created));
    for (const ReportCount& count : kReportCounts) {
        CellWidget column;
        column.columnName = reportText(QString::fromUtf16(count.key));
        column.sortable = true;
        // The member pointer is copied into the function, so the column keeps its own field after
        // the loop has moved on.
        column.getValue = [field = count.field](const TableRows& rows, int row) {
            return TableValue(reportAt(rows, row).*field);
        };
        columns.push_back(std::move(column));
    }
    settings.engine.columns = std::move(columns);
    settings.footerCells = [](const TableRows& rows, const std::vector<int>& shown) {
        std::vector<const AccountReport*> reports;
        // The pointers lead into the table's rows, not into copies, and are used just for this
        // call.
        for (int row : shown) reports.push_back(&reportAt(rows, row));
        return footerOf(reports);
    };
    settings.mobileCardCells = [](const TableRows& rows, int row) {
        const AccountReport& r = reportAt(rows, row);
        // Holds the report by reference, which is fine because the cells are built before this
        // function returns.
        const auto cell = [&r](const char16_t* key, qint64 AccountReport::*field) {
            return CardCell{reportText(QString::fromUtf16(key)), QString::number(r.*field), 1};
        };
        // Four lines of three cells. The two empty cells in the last line push the date to the
        // third place.
        return std::vector<std::vector<CardCell>>{
            {{reportText(u"account_name"_s), r.accountName, 1},
             cell(u"tokens_earned", &AccountReport::tokenEarned),
             cell(u"gems_earned", &AccountReport::gemsEarned)},
            {cell(u"number_transactions", &AccountReport::numberOfTransactions),
             cell(u"number_devices", &AccountReport::usedDevices),
             cell(u"number_avatars", &AccountReport::activeAvatars)},
            {cell(u"number_sessions", &AccountReport::totalSessions),
             cell(u"activities_created", &AccountReport::activitiesCreated),
             cell(u"activities_completed", &AccountReport::activitiesCompleted)},
            {{QString(), QString(), 1}, {QString(), QString(), 1}, {reportText(u"created_at"_s), reportDate(r), 1}}};
    };
    // The texts are read once, here, so the header keeps the wording it had when the view was
    // made.
    QStringList header{u"Account Id"_s, reportText(u"account_name"_s), reportText(u"created_at"_s)};
    for (const ReportCount& count : kReportCounts) header.append(reportText(QString::fromUtf16(count.key)));
    settings.csvExport = AdvancedTableWidget::CsvExport{
        .header = header, .row = [](const TableRows& rows, int row) { return csvRowOf(reportAt(rows, row)); }};
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    table_ = new AdvancedTableWidget(std::move(settings), dependencies_.table, this);
    layout->addWidget(table_);
}
