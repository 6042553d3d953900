#pragma once

#include "app/enum/toast_type.h"
#include "app/model/report_issue.h"
#include "app/widget/subscription_bag.h"
#include "app/widget/table/advanced_table_widget.h"
#include "platform/core/expected.h"
#include "platform/core/subscription.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QLabel;
class QPainter;
class QVBoxLayout;

// The ideas and issues board: the reports of every family that staff took out of review
// (and the family's own), for staff every report with its creation date, in one table.
// A family votes on those open for voting within its open votes, sees how many it has
// left and files a new report; a row opens the report's preview.
class IdeasAndIssuesScreenMobileWeb : public QWidget {
    Q_OBJECT
public:
    using IssuesCallback = std::function<void(std::vector<ReportIssue>)>;
    struct Dependencies {
        bool staff = false;
        // The board's reports, live (the family's view or, for staff, all).
        std::function<std::optional<platform::Subscription>(IssuesCallback)> issues;
        // The account's open votes, live.
        std::function<platform::Subscription(std::function<void(const std::vector<ReportVote>&)>)> accountVotes;
        // The account's vote on the report withdrawn when it holds one, else cast.
        std::function<QCoro::Task<platform::Expected<void>>(QString reportId)> toggleVote;
        std::function<void(QWidget* from, const QString& reportId)> openPreview;
        // The report dialog for a kind: true once the report was stored.
        std::function<QCoro::Task<bool>(QWidget* from, IssueType kind)> openReport;
        std::function<void(const QString& text, ToastType type)> showToast;
        std::function<QString(const platform::Timestamp&)> friendlyDate;
        AdvancedTableWidget::Dependencies table;
    };

    static constexpr int kRowHeight = 64;
    // Narrower than this the board shows the phone's cards instead of the grid.
    static constexpr int kPhoneWidth = 600;

    explicit IdeasAndIssuesScreenMobileWeb(Dependencies dependencies, QWidget* parent = nullptr);
    ~IdeasAndIssuesScreenMobileWeb() override;

    AdvancedTableWidget* table() const { return table_; }
    bool isPhoneLayout() const { return phone_; }
    // Open votes the account still has: max(5 − held, 0); none before the list arrived.
    std::optional<int> votesLeft() const;
    bool hasVoted(const QString& reportId) const;
    // A tap on a report's vote pill.
    void tapVote(const ReportIssue& report);
    // A report button: the dialog for the kind, then the thank-you toast when stored.
    QCoro::Task<void> fileReport(IssueType kind);

    // Where a phone card (`card`) holds its vote pill.
    static QRect cardPillArea(const QRect& card);

    static QString kindTitle(IssueType kind);
    static QString statusTitle(IssueStatus status);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showTable();
    AdvancedTableWidget::Settings settings();
    void paintCard(QPainter& painter, const QRect& card, const ReportIssue& report) const;
    QWidget* headerActions(QWidget* parent);
    void refreshVotes();

    Dependencies dependencies_;
    SubscriptionBag subscriptions_;
    std::optional<std::vector<ReportVote>> openVotes_;
    AdvancedTableWidget* table_ = nullptr;
    QWidget* card_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    bool phone_ = false;
    QPointer<QLabel> votesLeft_;
};
