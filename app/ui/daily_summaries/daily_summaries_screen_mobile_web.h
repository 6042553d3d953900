#pragma once

#include "app/extensions/custom_date_range.h"
#include "app/model/account.h"
#include "app/model/avatar.h"
#include "app/model/daily_summary.h"
#include "app/widget/base/account_facts.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"
#include "app/widget/table/advanced_table_widget.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QStackedLayout;

// One summary as the table lists it, worked out when the rows are built.
struct DailySummariesPageRow {
    DailySummary summary;
    QString firstAvatar;  // the first value of `avatarMap`: what the user column filters and sorts by
    QString users;        // the names of the family's avatars it names, "—" when none
    QString date;         // "d MMM", with the year for another year's day
};

// The family's daily summaries: per child and day the balances at the start with what
// was earned and spent, the free and token time, the day's activities and sessions. It
// only reads; a row opens the day's full preview.
class DailySummariesScreenMobileWeb : public QWidget {
    Q_OBJECT
public:
    using OnSummaries = std::function<void(const std::vector<DailySummary>&)>;
    struct Dependencies {
        AccountFacts facts;
        LiveSource<Account> account;
        LiveSource<std::vector<Avatar>> avatars;
        std::function<platform::Timestamp()> now;
        // The summaries dated in the range, newest first, at most `limit`; none without an
        // account. A failed read delivers an empty list.
        std::function<std::optional<platform::Subscription>(const CustomDateRange& range, qint64 limit,
                                                            OnSummaries onSummaries)>
            summaries;
        // Shows the day's preview over `from`; none: rows open nothing.
        std::function<void(QWidget* from, const DailySummary& summary)> openPreview;
        AdvancedTableWidget::Dependencies table;
    };

    static constexpr qint64 kRowLimit = 500;
    static constexpr qint64 kStaffRowLimit = 1000;
    static constexpr int kRowHeight = 76;
    static constexpr int kPhoneWidth = 600;

    explicit DailySummariesScreenMobileWeb(Dependencies dependencies, QWidget* parent = nullptr);
    ~DailySummariesScreenMobileWeb() override;

    AdvancedTableWidget* table() const { return table_; }
    bool isLoading() const { return !account_; }
    qint64 rowLimit() const;

    static std::vector<DailySummariesPageRow> rowsOf(const std::vector<DailySummary>& summaries,
                                                     const std::vector<Avatar>& avatars);
    // An amount of a balance line: as formatted on the start line, "—" for 0 on the others.
    static QString amountText(double amount, bool money, bool startLine, std::optional<CurrencyEnum> currency);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showContent();
    void rebuildRows();
    AdvancedTableWidget::Settings settings();

    Dependencies dependencies_;
    std::optional<Account> account_;
    std::vector<Avatar> avatars_;
    std::optional<bool> staff_;
    bool phone_ = false;
    std::vector<DailySummary> raw_;
    bool received_ = false;
    int generation_ = 0;  // of the latest query; older deliveries are dropped
    TableEngine::DataHandler onData_;
    SubscriptionBag subscriptions_;
    QStackedLayout* stack_ = nullptr;
    QPointer<QWidget> panel_;
    QPointer<AdvancedTableWidget> table_;
};
