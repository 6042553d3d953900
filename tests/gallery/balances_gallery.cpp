/*
 * Builds four gallery pages around a child's balance: the top bar strip, the change dialog, the
 * exchange dialogs and the child's history. The widgets are fed by one-shot sources that hand over
 * a fixed value on subscribing, with one family, one set of exchange rates and one fixed clock.
 * The dialogs are then driven by their own public calls, such as choosing a kind and entering an
 * amount, to reach the state that is shown.
 */
#include "app/dialogs/transaction/mobile_change_balance.h"
#include "app/dialogs/transaction/mobile_child_style_transactions.h"
#include "app/dialogs/transaction/mobile_exchange.h"
#include "app/ui/mobile_main/dashboard_screen/mobile_new_top_bar_balance.h"
#include "app/widget/theme/kit_colors.h"
#include "tests/gallery/gallery_registry.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {

// The single now of these pages. Movements, the end of the recurrence and the dialogs' clocks are
// counted from it.
const QDateTime kBalancesGalleryNow(QDate(2026, 12, 18), QTime(17, 5), QTimeZone::utc());

// Makes a live source that does not change. A new listener is called once with the stored value,
// before the subscription is returned, and hears nothing more. The value is captured by copy, so
// the source does not depend on the caller's variable.
template <typename T>
LiveSource<T> balancesGalleryFeed(T value) {
    return [value](std::function<void(const std::optional<T>&)> listener) {
        listener(value);
        return platform::Subscription();
    };
}

std::vector<Avatar> balancesGalleryFamily() {
    // Two children, but the dialogs' balances below cover only kid. The second one is there as
    // another choice without a balance.
    return {Avatar().copyWith({.id = u"kid"_s, .name = u"Mia"_s}),
            Avatar().copyWith({.id = u"tim"_s, .name = u"Tim"_s})};
}

Account balancesGalleryAccount() {
    Account account;
    account.currency = CurrencyEnum::EUR;
    // Ten tokens make one gem and five gems make one unit of money, so 50 tokens are worth one
    // euro. The history example follows the same rate: 20 tokens become 2 gems.
    account.rateOptions.tokensIntoOneGem = 10;
    account.rateOptions.gemsIntoOneMoney = 5;
    return account;
}

BalanceDialogDependencies balancesGalleryDependencies() {
    BalanceDialogDependencies made;
    made.avatars = balancesGalleryFeed(balancesGalleryFamily());
    // The reward's last three arguments are gems, money and tokens, in that order: here 12 gems,
    // 9.5 in money and 1250 tokens.
    made.balances =
        balancesGalleryFeed(BalanceDialogDependencies::Balances{{u"kid"_s, ActivityReward(0, 12, 9.5, 1250)}});
    made.account = balancesGalleryFeed(balancesGalleryAccount());
    // The dialogs take the time in two types, and both must name the same instant or the parts of
    // a dialog could disagree on the date.
    made.now = [] { return platform::Timestamp::fromDateTime(kBalancesGalleryNow); };
    made.dateTimeNow = [] { return kBalancesGalleryNow; };
    made.openHistory = [](QWidget*, QString) {};
    return made;
}

// The parent's strip needs a coloured bar behind it.
class BalancesGalleryBar : public QWidget {
public:
    BalancesGalleryBar(QWidget* strip, QColor colour) : colour_(colour) {
        // The layout makes the bar the parent of the strip, so deleting the bar deletes both.
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 10, 16, 10);
        row->addWidget(strip);
        row->addStretch(1);
    }

protected:
    // The painter is a temporary that ends with the statement, so painting is finished before the
    // children draw on top.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour_); }

private:
    QColor colour_;
};

QWidget* balancesGalleryStrip(TopBarStyle style, std::optional<ActivityReward> balance, QColor behind) {
    BalanceDialogDependencies::Balances balances;
    // Without a balance the list stays empty. That is the state before any balance has arrived,
    // which is not the same as a balance of zero.
    if (balance) balances.push_back({u"kid"_s, *balance});
    auto* strip = new MobileNewTopBarBalance({.balances = balancesGalleryFeed(balances),
                                              .account = balancesGalleryFeed(balancesGalleryAccount()),
                                              .avatars = balancesGalleryFeed(balancesGalleryFamily())},
                                             u"kid"_s, style);
    return new BalancesGalleryBar(strip, behind);
}

QWidget* buildBalanceStripGalleryPage() {
    // Shared by the child and member strips. The parent strip uses its own values instead, with
    // negative gems and money and a fractional token amount.
    const ActivityReward balance(0, 12, 9.5, 1250);
    return gallery::page({
        gallery::section(u"Child"_s, {{u"DESKTOP_CHILD"_s,
                                       balancesGalleryStrip(TopBarStyle::DESKTOP_CHILD, balance, KitColors::kPrimary)},
                                      {u"no balance yet"_s, balancesGalleryStrip(TopBarStyle::DESKTOP_CHILD,
                                                                                 std::nullopt, KitColors::kPrimary)}}),
        gallery::section(u"Parent"_s,
                         {{u"PARENT"_s, balancesGalleryStrip(TopBarStyle::PARENT, ActivityReward(0, -3, -3, 7.26),
                                                             KitColors::kPrimary)}}),
        gallery::section(u"Member page"_s, {{u"USER_DETAIL"_s, balancesGalleryStrip(TopBarStyle::USER_DETAIL, balance,
                                                                                    KitColors::kPrimary)}}),
    });
}

QWidget* balancesGallerySized(QWidget* dialog) {
    dialog->setFixedSize(600, 760);
    return dialog;
}

QWidget* buildChangeBalanceGalleryPage() {
    // Three states of the same dialog: no child chosen yet, a new change for a chosen child, and
    // an existing transaction opened for editing.
    auto* none = new MobileChangeBalance(balancesGalleryDependencies(), {.avatarId = std::nullopt});
    auto* deposit = new MobileChangeBalance(balancesGalleryDependencies(), {.avatarId = u"kid"_s});
    // The amounts are set as text, the way a user would type them, so they go through the dialog's
    // own number parsing.
    deposit->setAmountText(BalanceCurrency::tokens, u"5"_s);
    deposit->setAmountText(BalanceCurrency::money, u"2.5"_s);
    Transaction edited;
    edited.id = u"m1"_s;
    edited.action = u"change-balance"_s;
    edited.avatarId = u"kid"_s;
    // The transaction under edit takes away 2 gems and 5 tokens and leaves money alone, so the
    // dialog has negative amounts to show.
    edited.given = ActivityReward(0, -2, 0, -5);
    edited.description = u"Broken window"_s;
    // The weekly recurrence starts at the fixed now and ends 30 days later, on 17 January 2027.
    Calendar weekly =
        Calendar::instance(RecurrenceType::WEEKLY, platform::Timestamp::fromDateTime(kBalancesGalleryNow));
    weekly.endDate = platform::Timestamp::fromDateTime(kBalancesGalleryNow.addDays(30));
    edited.recurringCalendars = {weekly};
    auto* edit = new MobileChangeBalance(balancesGalleryDependencies(),
                                         {.avatarId = u"kid"_s, .transaction = edited, .type = DIALOG_TYPE::DEFAULT});
    return gallery::page({gallery::section(u"Change balance"_s, {{u"no child chosen"_s, balancesGallerySized(none)},
                                                                 {u"deposit"_s, balancesGallerySized(deposit)},
                                                                 {u"edit, weekly"_s, balancesGallerySized(edit)}})});
}

QWidget* buildExchangeGalleryPage() {
    std::vector<std::pair<QString, QWidget*>> parent;
    std::vector<std::pair<QString, QWidget*>> child;
    // The parent's and the child's dialog are built in the same pass, so the two sections list the
    // kinds in the same order and with the same captions.
    for (TransactionAction kind : MobileExchange::kKinds) {
        auto* dialog = new MobileExchange(balancesGalleryDependencies(), {.avatarId = u"kid"_s});
        // The kind is chosen before the amount is entered, so the 6 is given with the right kind
        // already in place.
        dialog->chooseKind(kind);
        dialog->givenEdited(u"6"_s);
        parent.emplace_back(TransactionActionExtension::storedForm(kind), balancesGallerySized(dialog));
        auto* own = new MobileChildStyleExchange(balancesGalleryDependencies(), u"kid"_s);
        own->chooseKind(kind);
        own->givenEdited(u"6"_s);
        child.emplace_back(TransactionActionExtension::storedForm(kind), balancesGallerySized(own));
    }
    return gallery::page(
        {gallery::section(u"Parent's exchange"_s, parent), gallery::section(u"Child's exchange"_s, child)});
}

// Makes one movement dated back from the fixed now. The hour is a number of hours to go back, not
// a time of day: 1 day and 2 hours give 17 December at 15:05 UTC.
Transaction balancesGalleryMovement(const QString& id, int daysAgo, int hour, ActivityReward points,
                                    QString description = {}, std::optional<bool> success = std::nullopt) {
    Transaction made;
    made.id = id;
    made.createdAt = platform::Timestamp::fromDateTime(kBalancesGalleryNow.addDays(-daysAgo).addSecs(-3600 * hour));
    made.resultPoints = points;
    made.description = std::move(description);
    made.success = success;
    // Success has three states. Only an explicit false gets a reason; an unset one and true leave
    // the result text alone.
    if (success && !*success) made.result = u"Not enough tokens"_s;
    return made;
}

QWidget* buildChildHistoryGalleryPage() {
    // The four movements cover an exchange, a plain gain without a description, a spending of
    // money, and a failed attempt that moved nothing.
    const std::vector<Transaction> movements = {
        balancesGalleryMovement(u"a"_s, 0, 1, ActivityReward(0, 2, 0, -20), u"Tokens into gems"_s),
        balancesGalleryMovement(u"b"_s, 0, 3, ActivityReward(0, 0, 0, 5)),
        balancesGalleryMovement(u"c"_s, 1, 2, ActivityReward(0, 0, -3.5, 0), u"Ice cream"_s),
        balancesGalleryMovement(u"d"_s, 1, 5, ActivityReward(), {}, false)};
    // Returns a new set of dependencies on each call, one for each history widget. The movements
    // are copied into the lambda and again into the feed, because the feed is called by widgets
    // that outlive this function.
    const auto dependencies = [movements] {
        MobileChildStyleTransactions::Dependencies made;
        made.now = [] { return platform::Timestamp::fromDateTime(kBalancesGalleryNow); };
        made.dateTimeNow = [] { return kBalancesGalleryNow; };
        made.account = balancesGalleryFeed(balancesGalleryAccount());
        made.transactions = [movements](const std::optional<QString>&, const CustomDateRange&,
                                        const std::vector<ConcreteType>& types, qint64,
                                        MobileChildStyleTransactions::OnTransactions onTransactions) {
            // Stands in for the query: no types means all four movements, and a list that starts
            // with tokens keeps those with a non-zero token amount, which are a and b. Another
            // first type gives an empty list. The child, the date range and the number argument
            // are ignored.
            std::vector<Transaction> shown;
            for (const Transaction& movement : movements)
                if (types.empty() || (types.front() == ConcreteType::TOKENS && movement.resultPoints.tokens != 0))
                    shown.push_back(movement);
            // Delivered even when the list is empty, so the history gets an answer to each
            // request.
            onTransactions(shown);
            return std::optional<platform::Subscription>(platform::Subscription());
        };
        return made;
    };
    auto* all = new MobileChildStyleTransactions(dependencies(), u"kid"_s);
    auto* tokens = new MobileChildStyleTransactions(dependencies(), u"kid"_s);
    // Chosen after construction, so this widget first exists in its unfiltered state and is then
    // switched, as a user would do it.
    tokens->chooseCurrency(ConcreteType::TOKENS);
    for (QWidget* history : {static_cast<QWidget*>(all), static_cast<QWidget*>(tokens)})
        history->setFixedSize(520, 560);
    return gallery::page({gallery::section(u"Child's history"_s, {{u"all"_s, all}, {u"tokens"_s, tokens}})});
}

}  // namespace

KESTROVA_GALLERY_PAGE(balance_strip, buildBalanceStripGalleryPage)
KESTROVA_GALLERY_PAGE(change_balance, buildChangeBalanceGalleryPage)
KESTROVA_GALLERY_PAGE(exchange, buildExchangeGalleryPage)
KESTROVA_GALLERY_PAGE(child_history, buildChildHistoryGalleryPage)
