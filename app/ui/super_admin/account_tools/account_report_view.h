#pragma once

#include "app/model/account_report.h"
#include "app/widget/table/advanced_table_widget.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

// The account tools' first tab: the families' usage reports of a chosen period
// (yesterday's by default), at most 1000 with the table's notice when cut, their counts
// summed under the shown rows, and a CSV download.
class AccountReportView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowLimit = 1000;

    struct Dependencies {
        // The live reports created in the range; none when the query cannot be set up.
        std::function<std::optional<platform::Subscription>(std::optional<platform::Timestamp> start,
                                                            std::optional<platform::Timestamp> end,
                                                            std::function<void(std::vector<AccountReport>)> onReports)>
            reports;
        std::function<platform::Timestamp()> now;  // the corrected clock
        AdvancedTableWidget::Dependencies table;
    };

    explicit AccountReportView(Dependencies dependencies, QWidget* parent = nullptr);

    AdvancedTableWidget* table() const { return table_; }
    // The footer's texts over the shown reports: "total" with their number, then each count's sum.
    static QStringList footerOf(const std::vector<const AccountReport*>& shown);
    // One CSV line of a report.
    static QStringList csvRowOf(const AccountReport& report);

private:
    Dependencies dependencies_;
    QPointer<AdvancedTableWidget> table_;
};
