#pragma once

#include "app/extensions/custom_date_range.h"
#include "app/model/account.h"
#include "app/model/avatar.h"
#include "app/model/calendar/calendar_status.h"
#include "app/model/concrete_type.h"
#include "app/model/transaction.h"
#include "app/widget/base/account_facts.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"
#include "app/widget/table/advanced_table_widget.h"
#include "app/widget/table/table_enums.h"
#include "app/widget/tabs/material_tabs_new.h"
#include "platform/value/value.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class NumberedOutlinedButtonNew;
class QStackedLayout;

// Whose movements a page shows: the child's id, and whether it narrows the query (DB)
// or only presets the user column's filter (DATA_GRID).
struct TransactionsAvatarFilter {
    std::optional<QString> avatarId;
    DataFilterTypeEnum type = DataFilterTypeEnum::DATA_GRID;

    // The pair [avatar id, kind name] the per-child page hands over, or the map
    // {"avatarId", "avatarFilterType"}; none for anything else.
    static std::optional<TransactionsAvatarFilter> fromValue(const platform::Value& value);
    friend bool operator==(const TransactionsAvatarFilter&, const TransactionsAvatarFilter&) = default;
};

// A movement's state as shown: pending until the back end answered.
enum class TransactionShownStatus { pending, success, failed };

// One movement as either tab lists it, worked out once when the rows are built.
struct TransactionsPageRow {
    Transaction transaction;
    QString actionTitle;  // empty for an action text that is none of the known ones
    QString userValue;    // the first named avatar's name, "-" when none
    QString users;        // every named avatar's name, "—" when none
    std::optional<QString> firstAvatarId;
    ActivityReward amounts;  // as shown
    TransactionShownStatus status = TransactionShownStatus::pending;
    QString typeText;
    QString createdDate;
    QString createdTime;
    QString dayLabel;  // the phone layout's day header
    // The recurring tab's.
    CalendarStatus scheduleState = CalendarStatus::EXPIRED;
    QString dateRange;
    QString rule;
};

// The parent's balance movements: the one-off history (every settled, pending and failed
// change of tokens, gems and pocket money in a date range) and the standing orders, each
// a live table with currency buttons, the exchange, withdrawal and deposit dialogs and a
// CSV export. It only reads; new movements arrive through the live queries.
class TransactionsScreenMobileWeb : public QWidget {
    Q_OBJECT
public:
    using OnTransactions = std::function<void(const std::vector<Transaction>&)>;
    struct Dependencies {
        AccountFacts facts;
        LiveSource<Account> account;
        LiveSource<std::vector<Avatar>> avatars;
        std::function<platform::Timestamp()> now;
        // The one-off movements of the avatar (every child when none) created in the
        // range, holding any of the currencies (all when empty), at most `limit`; none
        // without an account. A failed read delivers an empty list.
        std::function<std::optional<platform::Subscription>(
            const std::optional<QString>& avatarId, const CustomDateRange& range,
            const std::vector<ConcreteType>& types, qint64 limit, OnTransactions onTransactions)>
            history;
        std::function<std::optional<platform::Subscription>(const std::optional<QString>& avatarId,
                                                            const std::vector<ConcreteType>& types, qint64 limit,
                                                            OnTransactions onTransactions)>
            recurring;
        // The member chosen in the app: whose exchange a child's Exchange opens on the
        // page without a child of its own.
        std::function<std::optional<QString>()> selectedAvatarId;
        AdvancedTableWidget::Dependencies table;
    };

    static constexpr qint64 kRowLimit = 500;
    static constexpr qint64 kStaffRowLimit = 1000;
    static constexpr int kTabCount = 2;
    static constexpr int kHistoryRowHeight = 52;
    static constexpr int kRecurringRowHeight = 56;
    // Narrower windows get the cards of the phone layout.
    static constexpr int kPhoneWidth = 600;
    static constexpr int kPulsePeriodMs = 3000;
    static constexpr int kPulseFrameMs = 100;

    TransactionsScreenMobileWeb(Dependencies dependencies, std::optional<TransactionsAvatarFilter> avatarFilter = {},
                                QWidget* parent = nullptr);
    ~TransactionsScreenMobileWeb() override;

    MaterialTabsNew* tabs() const { return tabs_; }
    // The table of the tab shown.
    AdvancedTableWidget* table() const { return table_; }
    bool isLoading() const { return !account_; }
    bool isPhoneLayout() const { return phone_; }
    qint64 rowLimit() const;
    // The currency buttons' choice of the table shown (none: All).
    std::optional<ConcreteType> selectedCurrency() const;
    void selectCurrency(std::optional<ConcreteType> currency);

    // The row's state, amounts and texts; `now` for the schedule state.
    static TransactionShownStatus statusOf(const Transaction& transaction);
    static QString statusText(TransactionShownStatus status);
    static ActivityReward shownAmounts(const Transaction& transaction, const std::optional<Account>& account,
                                       bool recurring);
    static CalendarStatus scheduleStatus(const Transaction& transaction, const platform::Timestamp& now);
    static std::vector<TransactionsPageRow> rowsOf(const std::vector<Transaction>& transactions,
                                                   const std::vector<Avatar>& avatars,
                                                   const std::optional<Account>& account,
                                                   const platform::Timestamp& now, const QDateTime& reference,
                                                   bool recurring);
    // The export form of an amount: one decimal (two for money), "+" before a positive one
    // unless `noSign`, "-" for exactly 0.
    static QString toValue(bool noSign, double amount, bool isPocketMoney = false);
    // A table cell's amount: "—" for 0, "+" before a positive one; money with its symbol.
    static QString cellAmount(double amount, std::optional<CurrencyEnum> currency, bool money);
    static QStringList historyCsvRow(const TransactionsPageRow& row);
    static QStringList recurringCsvRow(const TransactionsPageRow& row);
    static QStringList historyCsvHeader();
    static QStringList recurringCsvHeader();
    // The manager's dialog for a standing order: an exchange for these actions, else the
    // balance change.
    static bool editsAsExchange(const QString& action);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Feed;
    void showContent();
    QWidget* buildTab(bool recurring);
    AdvancedTableWidget::Settings historySettings();
    AdvancedTableWidget::Settings recurringSettings();
    std::vector<CellWidget> commonColumns(bool recurring);
    QWidget* buttonRow(QWidget* parent);
    QWidget* currencyRow(QWidget* parent);
    void refreshCurrencyButtons();
    void rebuildRows();
    void openExchange();
    void openChangeBalance(bool withdraw);
    void openEdit(const Transaction& transaction);
    std::optional<QString> exchangeAvatarId() const;
    bool isManager() const { return manager_.value_or(false); }
    void pulse();

    Dependencies dependencies_;
    std::optional<TransactionsAvatarFilter> avatarFilter_;
    std::optional<Account> account_;
    std::vector<Avatar> avatars_;
    std::optional<bool> manager_;
    std::optional<bool> staff_;
    bool phone_ = false;
    int shownTab_ = 0;
    std::shared_ptr<Feed> feed_;
    SubscriptionBag subscriptions_;
    QStackedLayout* stack_ = nullptr;
    QPointer<QWidget> panel_;
    QPointer<MaterialTabsNew> tabs_;
    QPointer<AdvancedTableWidget> table_;
    std::vector<std::pair<std::optional<ConcreteType>, QPointer<NumberedOutlinedButtonNew>>> currencyButtons_;
    QTimer pulseTimer_;
};
