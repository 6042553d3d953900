#pragma once

#include "app/extensions/custom_date_range.h"
#include "app/model/account.h"
#include "app/model/concrete_type.h"
#include "app/model/transaction.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"

#include <QDateTime>
#include <QMetaType>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class GroupedListView;
class NumberedOutlinedButtonNew;
class QLabel;

// One movement as its card shows it.
struct TransactionCardData {
    QString time;
    QString tokens;  // "—", "+3 Tokens", "-5 Tokens"
    QString gems;
    QString money;
    QString description;             // empty when blank
    std::optional<QString> failure;  // the back end's reason when it refused the movement
};
Q_DECLARE_METATYPE(TransactionCardData)

// A child's settled and pending one-off movements, newest first, grouped by day under
// pinned headers with the day's total of the chosen currency: the last 7 days at first,
// one currency at a time. It only reads; the list is one live query of at most 500
// movements (1000 for staff), with a notice when that many came.
class MobileChildStyleTransactions : public QWidget {
    Q_OBJECT
public:
    using OnTransactions = std::function<void(const std::vector<Transaction>&)>;
    struct Dependencies {
        std::function<platform::Timestamp()> now;
        std::function<QDateTime()> dateTimeNow;
        std::function<bool()> isStaff;
        LiveSource<Account> account;  // for its currency
        // The live movements of `avatarId` (every child when none) in the range, of the
        // currencies (any when empty), newest first, at most `limit`; none without an account.
        std::function<std::optional<platform::Subscription>(
            const std::optional<QString>& avatarId, const CustomDateRange& range,
            const std::vector<ConcreteType>& types, qint64 limit, OnTransactions onTransactions)>
            transactions;
    };

    static constexpr qint64 kRowLimit = 500;
    static constexpr qint64 kStaffRowLimit = 1000;
    static inline const QString kPage = QStringLiteral("mobile_child_style_transactions");

    struct DayGroup {
        QString label;
        std::vector<Transaction> transactions;
        std::optional<QString> total;  // of the chosen currency
    };
    static std::vector<DayGroup> groupByDay(const std::vector<Transaction>& transactions, const QDateTime& reference,
                                            std::optional<ConcreteType> currency,
                                            std::optional<CurrencyEnum> currencyCode);
    static TransactionCardData cardOf(const Transaction& transaction, std::optional<CurrencyEnum> currencyCode);

    MobileChildStyleTransactions(Dependencies dependencies, std::optional<QString> avatarId, QWidget* parent = nullptr);
    ~MobileChildStyleTransactions() override;

    qint64 rowLimit() const;
    const std::optional<std::vector<DayGroup>>& groups() const { return groups_; }
    std::optional<ConcreteType> currency() const { return currency_; }
    DateSelectionType rangeType() const { return rangeType_; }
    QString noticeText() const;
    GroupedListView& list() const { return *list_; }

    // One currency at a time; none: all.
    void chooseCurrency(std::optional<ConcreteType> currency);
    void chooseRange(DateSelectionType type);

Q_SIGNALS:
    void closeRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void requery();
    void onTransactions(const std::vector<Transaction>& transactions);
    void refresh();
    void refreshChips();

    Dependencies dependencies_;
    std::optional<QString> avatarId_;
    std::optional<ConcreteType> currency_;
    DateSelectionType rangeType_ = DateSelectionType::last_7_days;
    std::optional<CurrencyEnum> currencyCode_;
    std::optional<std::vector<Transaction>> loaded_;
    std::optional<std::vector<DayGroup>> groups_;
    std::vector<QPointer<NumberedOutlinedButtonNew>> chips_;
    std::optional<std::optional<ConcreteType>> chipsShow_;
    QWidget* chipRow_ = nullptr;
    QLabel* notice_ = nullptr;
    GroupedListView* list_ = nullptr;
    SubscriptionBag subscriptions_;
    std::optional<platform::Subscription> query_;
};
