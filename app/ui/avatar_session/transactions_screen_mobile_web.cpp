/*
 * Builds the page that lists an avatar's or a family's balance movements in two tabs, history and
 * recurring, and opens the exchange, withdraw, deposit and edit dialogs. The page waits behind a
 * spinner until an account arrives; then showContent builds the tabs, and the shown tab's table
 * asks the store through its itemsStream. What the store delivers is kept in the current Feed, and
 * rebuildRows turns it into display rows with the known avatars and account rates, so a change in
 * either needs no new query. A change of role, staff state or phone width rebuilds the whole panel
 * instead. Only one Feed is current at a time: buildTab and showContent drop it, and a delivery
 * for an older one is ignored.
 */
#include "app/ui/avatar_session/transactions_screen_mobile_web.h"

#include "app/enum/transaction_action.h"
#include "app/extensions/date_time_extensions.h"
#include "app/extensions/string_extensions.h"
#include "app/extensions/timestamp_extensions.h"
#include "app/model/friendly_token_gems.h"
#include "app/routing/openers.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/numbered_outlined_button_new.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/labels/balance_pictures.h"
#include "app/widget/material_icons.h"
#include "app/widget/prod/waiting_screen.h"
#include "app/widget/table/date_popup.h"
#include "app/widget/table/table_page_card.h"
#include "app/widget/table/typed_rows.h"
#include "app/widget/tabs/material_tabs_new.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStyleOptionViewItem>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

namespace {

const QString kTransactionsGlobal = u"global"_s;
const QString kTransactionsPages = u"transaction_pages"_s;
// Stands for an amount of zero and for a row without users. transactionsNamesAndTypes compares
// against it to tell "no users" from a real name, so rowsOf has to write exactly this value.
const QString kTransactionsDash = u"—"_s;

// Looks the key up on the global text page unless another page is named; the tab titles and the
// recurrence rule come from the transaction pages.
QString transactionsText(const QString& key, const QString& page = kTransactionsGlobal) { return locText(page, key); }

constexpr char16_t kTransactionsExchangeGlyph = 0xeb70;  // currency_exchange
constexpr char16_t kTransactionsMoneyGlyph = 0xe57d;     // money (payments)
constexpr char16_t kTransactionsAddCardGlyph = 0xe8f7;   // add_card
constexpr char16_t kTransactionsErrorGlyph = 0xe000;     // error
constexpr char16_t kTransactionsCheckGlyph = 0xe5ca;     // check
constexpr char16_t kTransactionsTimerOffGlyph = 0xe426;  // timer_off
constexpr char16_t kTransactionsClockGlyph = 0xe8b5;     // schedule
// Side of a currency picture in pixels. The rewards painter also derives the text offset from it:
// 16 plus a gap of 4 puts the amount 20 pixels into its part.
constexpr int kTransactionsSymbol = 16;

// Reads the typed row back out of the table's generic rows. The row must have come from
// rebuildRows, which fills both tables with TransactionsPageRow.
const TransactionsPageRow& transactionsRow(const TableRows& rows, int row) {
    return typed_table::rowAt<TransactionsPageRow>(rows, row);
}

QColor transactionsCurrencyColour(BalanceCurrency currency) { return BalancePictures::colour(currency); }

double transactionsAmountOf(const ActivityReward& amounts, BalanceCurrency currency) {
    switch (currency) {
    case BalanceCurrency::tokens: return amounts.tokens;
    case BalanceCurrency::gems: return amounts.gems;
    case BalanceCurrency::money: return amounts.poketMoney;
    }
    // Reached only for a value that is none of the enumerators; without it the function would end
    // with no return value.
    return 0;
}

// Links the balance currency, which picks colours and pictures, with the concrete type, which the
// filters and the query use. Buttons, phone cards and day totals go through it so that the two
// stay in step.
ConcreteType transactionsConcreteOf(BalanceCurrency currency) {
    switch (currency) {
    case BalanceCurrency::tokens: return ConcreteType::TOKENS;
    case BalanceCurrency::gems: return ConcreteType::GEMS;
    case BalanceCurrency::money: return ConcreteType::MONEY;
    }
    return ConcreteType::TOKENS;
}

// The order in which currencies appear in the filter buttons, the rewards cell, the phone cards
// and the day totals. The rewards painter walks it from left to right, so a new entry would also
// need a share of the cell's width.
constexpr BalanceCurrency kTransactionsCurrencies[] = {BalanceCurrency::tokens, BalanceCurrency::gems,
                                                       BalanceCurrency::money};

// The state's badge: by the state, in the order ACTIVE, EXPIRED, PLANNED (a check, a
// timer-off icon, a clock).
std::pair<char16_t, QColor> transactionsScheduleLook(CalendarStatus status) {
    switch (status) {
    case CalendarStatus::ACTIVE: return {kTransactionsCheckGlyph, KitColors::kTransactionSucceeded};
    case CalendarStatus::EXPIRED: return {kTransactionsTimerOffGlyph, KitColors::kApprovalPink};
    case CalendarStatus::PLANNED: return {kTransactionsClockGlyph, KitColors::kFilterBlue};
    }
    return {kTransactionsClockGlyph, KitColors::kFilterBlue};
}

// Turns the table's date filter into the range object the history query takes. Without a filter
// the range stays as constructed. An end that is absent is passed on as absent, so a range can be
// open on either side.
std::unique_ptr<CustomDateRange> transactionsRangeOf(const std::optional<TableDateRange>& dates) {
    auto range = std::make_unique<CustomDateRange>();
    if (!dates) return range;
    range->setTempSelectionType(dates->choice);
    range->setTempStartDate(dates->startMs
                                ? std::optional(platform::Timestamp::fromMillisecondsSinceEpoch(*dates->startMs))
                                : std::nullopt);
    range->setTempEndDate(dates->endMs ? std::optional(platform::Timestamp::fromMillisecondsSinceEpoch(*dates->endMs))
                                       : std::nullopt);
    // Comes after the selection type and both ends are set, since those go in as temporary values
    // and this call is what takes them over.
    range->onSaveFilter();
    return range;
}

// Draws one line, cut with an ellipsis at the rectangle's width. The font is set before the text
// is measured, because the metrics come from the painter's current font. Font and pen stay changed
// afterwards, so the cell painters wrap their calls in save and restore.
void transactionsPaintLine(QPainter& painter, const QRect& rect, const QString& text, const QFont& font,
                           const QColor& colour, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(rect, align, painter.fontMetrics().elidedText(text, Qt::ElideRight, rect.width()));
}

}  // namespace

// What the shown table's query delivered last, kept so that new names or rates rebuild
// the rows without asking the store again.
struct TransactionsScreenMobileWeb::Feed {
    std::vector<Transaction> raw;
    // Tells an empty answer from no answer yet: rebuildRows does nothing until this is set, so a
    // change of names cannot hand the table an empty list while its query is still running.
    bool received = false;
    // Chooses how rowsOf reads the movements: expected amounts and a schedule state for the
    // recurring table, settled amounts and a success state for history.
    bool recurring = false;
    // The table's own receiver for this query. It is kept so that rows can be delivered again
    // later, outside the store's callback.
    TableEngine::DataHandler onData;
};

namespace {
// Starts on first use and is shared by every painted dot, so that all pending rows brighten and
// fade together.
QElapsedTimer& transactionsPulseClock() {
    // Only the pending dot's brightness reads it.
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock;
}
}  // namespace

// Reads the filter from either of two shapes: a list of exactly two entries, avatar id first and
// filter type second, or a map with the keys avatarId and avatarFilterType. The type is required
// and an unknown one rejects the whole value. The id is optional: if it is missing or not text,
// the filter comes back without one.
std::optional<TransactionsAvatarFilter> TransactionsAvatarFilter::fromValue(const platform::Value& value) {
    const auto kindOf = [](const platform::Value* v) -> std::optional<DataFilterTypeEnum> {
        if (!v || !v->isText()) return std::nullopt;
        // The name has to match an enumerator letter for letter, case included; anything else
        // counts as no type.
        return parseEnumByName<DataFilterTypeEnum>(*v->asText(), Qt::CaseSensitive);
    };
    if (const platform::ValueList* pair = value.asList()) {
        if (pair->size() != 2) return std::nullopt;
        const std::optional<DataFilterTypeEnum> kind = kindOf(&(*pair)[1]);
        if (!kind) return std::nullopt;
        TransactionsAvatarFilter filter{.type = *kind};
        if ((*pair)[0].isText()) filter.avatarId = *(*pair)[0].asText();
        return filter;
    }
    const std::optional<DataFilterTypeEnum> kind = kindOf(value.find(u"avatarFilterType"_s));
    if (!kind) return std::nullopt;
    TransactionsAvatarFilter filter{.type = *kind};
    const platform::Value* avatar = value.find(u"avatarId"_s);
    if (avatar && avatar->isText()) filter.avatarId = *avatar->asText();
    return filter;
}

// Sets up the waiting page and subscribes to the facts the page depends on. No table exists yet;
// the first account creates it. A source that was not supplied is skipped, which leaves its member
// at the initial value.
TransactionsScreenMobileWeb::TransactionsScreenMobileWeb(Dependencies dependencies,
                                                         std::optional<TransactionsAvatarFilter> avatarFilter,
                                                         QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)), avatarFilter_(std::move(avatarFilter)) {
    setObjectName(u"tid_transactions_page"_s);
    stack_ = new QStackedLayout(this);
    auto* waiting = new QWidget(this);
    waiting->setObjectName(u"tid_transactions_loading"_s);
    auto* waitingColumn = new QVBoxLayout(waiting);
    waitingColumn->addWidget(WaitingScreen::makeSpinner(WaitingScreen::kSpinnerBlue, waiting), 0, Qt::AlignCenter);
    // The first widget added to a stacked layout becomes the current one, so the spinner shows
    // until showContent switches to the panel.
    stack_->addWidget(waiting);
    // Only the interval is set here. rebuildRows starts and stops the timer, depending on whether
    // a pending row is listed.
    pulseTimer_.setInterval(kPulseFrameMs);
    connect(&pulseTimer_, &QTimer::timeout, this, [this] { pulse(); });

    if (dependencies_.facts.isManager)
        subscriptions_.add(dependencies_.facts.isManager([this](const std::optional<bool>& manager) {
            // A repeated value must not go further, because showContent throws the table away and
            // builds a new one that queries again. An unknown role and a known "not a manager" are
            // different values here, so the first answer does count as a change.
            if (manager == manager_) return;
            manager_ = manager;
            // The button row and the row taps follow the role.
            if (panel_) showContent();
        }));
    if (dependencies_.facts.isSuperAdmin)
        subscriptions_.add(dependencies_.facts.isSuperAdmin([this](const std::optional<bool>& staff) {
            // The same guard as for the role. Going from unknown to false also rebuilds, although
            // rowLimit gives the same number for both.
            if (staff == staff_) return;
            staff_ = staff;
            // The row limit changes the query.
            if (panel_) showContent();
        }));
    if (dependencies_.avatars)
        subscriptions_.add(dependencies_.avatars([this](const std::optional<std::vector<Avatar>>& list) {
            // An answer without a list leaves the names known so far in place.
            if (!list) return;
            avatars_ = *list;
            // With the panel up, only the rows are made again from the kept Feed; the table with
            // its filters stays as it is.
            if (panel_)
                rebuildRows();
            else if (account_)
                showContent();
        }));
    if (dependencies_.account)
        subscriptions_.add(dependencies_.account([this](const std::optional<Account>& account) {
            // An account once received is never replaced by nothing, so code that runs after the
            // panel exists can count on account_ being set.
            if (!account) return;
            account_ = account;
            // The first account opens the page. Later ones can only change the rates and the
            // currency, for which new rows are enough.
            if (panel_)
                rebuildRows();
            else
                showContent();
        }));
}

// The order matters: the subscriptions end first, since their callbacks would call showContent or
// rebuildRows on a page being torn down. Then the timer stops, and last the panel goes, while
// feed_ and the other members its table refers to still exist.
TransactionsScreenMobileWeb::~TransactionsScreenMobileWeb() {
    subscriptions_.clear();
    pulseTimer_.stop();
    // The table's query ends first, while the page's members exist.
    delete panel_.data();
}

// As long as the staff state is unknown the ordinary limit applies. When the state turns out to be
// true, the subscription in the constructor rebuilds the panel so that the larger limit reaches
// the query.
qint64 TransactionsScreenMobileWeb::rowLimit() const { return staff_.value_or(false) ? kStaffRowLimit : kRowLimit; }

// The success flag has three states: absent means the movement is not settled yet, true and false
// are the final outcomes.
TransactionShownStatus TransactionsScreenMobileWeb::statusOf(const Transaction& transaction) {
    if (!transaction.success) return TransactionShownStatus::pending;
    return *transaction.success ? TransactionShownStatus::success : TransactionShownStatus::failed;
}

QString TransactionsScreenMobileWeb::statusText(TransactionShownStatus status) {
    switch (status) {
    case TransactionShownStatus::pending: return transactionsText(u"label_pending"_s);
    case TransactionShownStatus::success: return transactionsText(u"label_success"_s);
    case TransactionShownStatus::failed: return transactionsText(u"label_failed"_s);
    }
    return {};
}

// Picks the amounts a row shows. Only a settled, successful history movement shows what was really
// booked. Pending, failed and recurring ones show the effect computed from the account's rates, or
// with rates of 0 and 0 when no account is given.
ActivityReward TransactionsScreenMobileWeb::shownAmounts(const Transaction& transaction,
                                                         const std::optional<Account>& account, bool recurring) {
    if (!recurring && transaction.success.value_or(false)) return transaction.resultPoints;
    const platform::Expected<ActivityReward> expected =
        account ? transaction.recurentPoints(*account) : transaction.recurentPointsAt(0, 0);
    // An exchange at a rate that is not positive has no defined effect: what was given.
    return expected ? *expected : transaction.given;
}

// Sums up a schedule of several calendars in one state. Comparisons are strict on both sides: with
// now at 1000 ms, a calendar that starts at 1000 is neither planned nor active, and one that ends
// at 1000 is no longer active.
CalendarStatus TransactionsScreenMobileWeb::scheduleStatus(const Transaction& transaction,
                                                           const platform::Timestamp& now) {
    const qint64 at = now.millisecondsSinceEpoch();
    // A start in the future wins over a calendar already running, so this loop has to finish
    // before the next begins. Calendars starting at 5 and 20 with now at 10 give PLANNED, though
    // the first has begun.
    for (const Calendar& calendar : transaction.recurringCalendars)
        if (calendar.startDate.millisecondsSinceEpoch() > at) return CalendarStatus::PLANNED;
    // No start lies in the future any more, so one calendar that has begun and has no end, or a
    // later end, makes the schedule active.
    for (const Calendar& calendar : transaction.recurringCalendars)
        if (calendar.startDate.millisecondsSinceEpoch() < at &&
            (!calendar.endDate || calendar.endDate->millisecondsSinceEpoch() > at))
            return CalendarStatus::ACTIVE;
    // Also a schedule starting exactly now, and one whose calendars could not be read.
    return CalendarStatus::EXPIRED;
}

// Makes one display row per transaction, in the given order, from its arguments alone. Texts are
// formatted here once, so that painting, sorting and the CSV export read ready values. `now`
// decides the schedule state, `reference` the wording of the day labels.
std::vector<TransactionsPageRow> TransactionsScreenMobileWeb::rowsOf(const std::vector<Transaction>& transactions,
                                                                     const std::vector<Avatar>& avatars,
                                                                     const std::optional<Account>& account,
                                                                     const platform::Timestamp& now,
                                                                     const QDateTime& reference, bool recurring) {
    std::vector<TransactionsPageRow> rows;
    rows.reserve(transactions.size());
    for (const Transaction& transaction : transactions) {
        TransactionsPageRow row;
        row.transaction = transaction;
        // An action the parser does not know leaves the title empty; the action column then uses
        // "-" as its value for filtering and sorting.
        if (const auto action = TransactionActionParser::toTransactionActionEnum(transaction.action))
            row.actionTitle = TransactionActionExtension::title(*action);
        QStringList names;
        for (const Avatar& avatar : transaction.getAvatar(avatars)) {
            names.append(avatar.name);
            // Keeps the id of the first avatar found, the one whose name also becomes userValue
            // below.
            if (!row.firstAvatarId) row.firstAvatarId = avatar.id;
        }
        // Filtering and sorting use one name, the display uses all of them. For avatars A and B
        // the value is "A" and the shown text "A, B". With no match the value is "-" and the text
        // the long dash, which the CSV export recognises.
        row.userValue = names.isEmpty() ? u"-"_s : names.front();
        row.users = names.isEmpty() ? kTransactionsDash : names.join(u", "_s);
        row.amounts = shownAmounts(transaction, account, recurring);
        row.status = statusOf(transaction);
        QStringList types;
        for (ConcreteType type : transaction.concreteTypes) types.append(ConcreteTypes::title(type));
        row.typeText = types.join(u", "_s);
        const QDateTime created = TimestampExtensions::toDateTime(transaction.createdAt);
        row.createdDate = TZDateTimeExtensions::toFriendlyDate(created);
        row.createdTime = TZDateTimeExtensions::toFriendlyTime(created).toLower();
        // Without a valid reference the label stays empty. The phone list then sees the same label
        // on every row and puts them under a single header.
        if (reference.isValid())
            row.dayLabel = TZDateTimeExtensions::toDayOfTheWeekPlusFriendlyDate(created, reference);
        // History rows skip this block and keep the default schedule state, an empty date range
        // and an empty rule.
        if (recurring) {
            row.scheduleState = scheduleStatus(transaction, now);
            if (!transaction.recurringCalendars.empty()) {
                // Only the first calendar supplies the dates and the rule text, while
                // scheduleStatus above looks at all of them.
                const Calendar& first = transaction.recurringCalendars.front();
                const QString start =
                    TZDateTimeExtensions::toFriendlyDate(TimestampExtensions::toDateTime(first.startDate));
                // The pattern has two placeholders and each inject call fills one: the inner call
                // puts in the start, the outer one the end. Without an end date, a "from" text
                // with a single placeholder is used.
                if (first.endDate)
                    row.dateRange = StringExtensions::inject(
                        StringExtensions::inject(u"{} - {}"_s, start),
                        TZDateTimeExtensions::toFriendlyDate(TimestampExtensions::toDateTime(*first.endDate)));
                else
                    row.dateRange = StringExtensions::inject(locText(u"manage_schedule_view"_s, u"from_date"_s), start);
                row.rule = first.prettyTitle(now, false);
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

QString TransactionsScreenMobileWeb::toValue(bool noSign, double amount, bool isPocketMoney) {
    if (amount == 0) return u"-"_s;
    QString text = QString::number(amount, 'f', isPocketMoney ? 2 : 1);
    if (amount > 0 && !noSign) text.prepend(u'+');
    return text;
}

// Writes an amount for a table cell or a phone card. The formatter gets the size without its sign
// and the sign is put in front here, so it stands before everything the formatter writes, a
// currency symbol included.
QString TransactionsScreenMobileWeb::cellAmount(double amount, std::optional<CurrencyEnum> currency, bool money) {
    if (amount == 0) return kTransactionsDash;
    const double size = std::abs(amount);
    const QString text =
        money ? FriendlyTokenGems::toFriendlyMoneyPoints(size, currency) : FriendlyTokenGems::toFriendlyPoints(size);
    return (amount > 0 ? u"+"_s : u"-"_s) + text;
}

// The column titles of the history export. They must keep the order and number of the ten values
// historyCsvRow returns, because nothing ties a title to its value except the position.
QStringList TransactionsScreenMobileWeb::historyCsvHeader() {
    QStringList header;
    for (const QString& key : {u"action"_s, u"user"_s, u"created"_s, u"tokens"_s, u"gems"_s, u"pocket_money"_s,
                               u"type"_s, u"status"_s, u"result"_s, u"description"_s})
        header.append(transactionsText(key));
    return header;
}

// The same rule as for history: ten titles in the order of recurringCsvRow. The recurrence rule's
// title lies on another text page, so it is appended apart from the loop, and the description has
// to follow it.
QStringList TransactionsScreenMobileWeb::recurringCsvHeader() {
    QStringList header;
    for (const QString& key :
         {u"action"_s, u"user"_s, u"created"_s, u"tokens"_s, u"gems"_s, u"pocket_money"_s, u"type"_s, u"status"_s})
        header.append(transactionsText(key));
    header.append(transactionsText(u"label_recurrent_rule"_s, kTransactionsPages));
    header.append(transactionsText(u"description"_s));
    return header;
}

namespace {
// Takes the shown user text apart again at the ", " that rowsOf joined it with, and returns no
// names for the dash, so the export has an empty field there. The joined type titles go out
// through `types`, which must not be null.
QStringList transactionsNamesAndTypes(const TransactionsPageRow& row, QString* types) {
    QStringList titles;
    for (ConcreteType type : row.transaction.concreteTypes) titles.append(ConcreteTypes::title(type));
    *types = titles.join(u","_s);
    return row.users == kTransactionsDash ? QStringList() : row.users.split(u", "_s);
}
}  // namespace

// Amounts carry their sign here, as each row is a movement that raised or lowered a balance.
QStringList TransactionsScreenMobileWeb::historyCsvRow(const TransactionsPageRow& row) {
    QString types;
    const QStringList names = transactionsNamesAndTypes(row, &types);
    // The amounts the row shows: a pending movement's expected effect, not the zeros the
    // back end has yet to fill in.
    return {row.actionTitle,
            names.join(u","_s),
            row.createdDate,
            toValue(false, row.amounts.tokens),
            toValue(false, row.amounts.gems),
            toValue(false, row.amounts.poketMoney, true),
            types,
            statusText(row.status),
            row.transaction.result.value_or(QString()),
            row.transaction.description};
}

// Like historyCsvRow, but amounts are written without a plus, and the schedule state and rule take
// the places of the success state and result.
QStringList TransactionsScreenMobileWeb::recurringCsvRow(const TransactionsPageRow& row) {
    QString types;
    const QStringList names = transactionsNamesAndTypes(row, &types);
    return {row.actionTitle,
            names.join(u","_s),
            row.createdDate,
            toValue(true, row.amounts.tokens),
            toValue(true, row.amounts.gems),
            toValue(true, row.amounts.poketMoney, true),
            types,
            CalendarStatusExt::title(row.scheduleState),
            row.rule,
            row.transaction.description};
}

// Decides which form the edit dialog opens with. The match is exact, so every other action gets
// the ordinary balance form.
bool TransactionsScreenMobileWeb::editsAsExchange(const QString& action) {
    return action == u"tokens-to-gems" || action == u"gems-to-money" || action == u"money-remove";
}

// The avatar the page was opened for comes before the one selected elsewhere, whichever way its
// filter is applied. It is asked for anew at each call, so the selection at the moment of the tap
// counts.
std::optional<QString> TransactionsScreenMobileWeb::exchangeAvatarId() const {
    if (avatarFilter_ && avatarFilter_->avatarId) return avatarFilter_->avatarId;
    return dependencies_.selectedAvatarId ? dependencies_.selectedAvatarId() : std::nullopt;
}

// A manager opens the exchange without a preset avatar. Anyone else opens the child's version,
// which needs an avatar; when there is none, or no opener is registered, the tap has no effect.
void TransactionsScreenMobileWeb::openExchange() {
    const Openers& openers = Openers::current();
    if (isManager()) {
        if (openers.exchange) openers.exchange(this, std::nullopt);
        return;
    }
    const std::optional<QString> avatarId = exchangeAvatarId();
    if (avatarId && openers.childExchange) openers.childExchange(this, *avatarId);
}

// Serves both the withdraw and the deposit button. The page's avatar is preset if it has one,
// otherwise the dialog opens without.
void TransactionsScreenMobileWeb::openChangeBalance(bool withdraw) {
    const Openers& openers = Openers::current();
    if (!isManager() || !openers.changeBalance) return;
    openers.changeBalance(this,
                          {.avatarId = avatarFilter_ ? avatarFilter_->avatarId : std::nullopt, .withdraw = withdraw});
}

// Each tap on a recurring row ends up here, so the role is checked at this point: for anyone but a
// manager the tap does nothing.
void TransactionsScreenMobileWeb::openEdit(const Transaction& transaction) {
    const Openers& openers = Openers::current();
    if (!isManager() || !openers.editTransaction) return;
    openers.editTransaction(this, {.transaction = transaction, .asExchange = editsAsExchange(transaction.action)});
}

void TransactionsScreenMobileWeb::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A width of zero, as a widget can have before it is laid out, does not count as a phone. The
    // limit is strict: a width of exactly kPhoneWidth gets the wide layout.
    const bool phone = event->size().width() > 0 && event->size().width() < kPhoneWidth;
    // Only crossing the limit rebuilds the page. Without this check each step of a window drag
    // would create a new table and a new query.
    if (phone == phone_) return;
    phone_ = phone;
    if (panel_) showContent();
}

// Builds the panel anew and shows it; it does nothing before the first account. Any old panel is
// deleted at once rather than later, so that two tables never run their queries side by side.
void TransactionsScreenMobileWeb::showContent() {
    if (!account_) return;
    if (panel_) {
        stack_->removeWidget(panel_);
        delete panel_.data();
    }
    // The store callbacks hold the Feed only weakly, so letting go of it here turns any late
    // delivery of the old query into nothing. The old table is already gone by now, and its onData
    // handler must not be called again.
    feed_.reset();
    // The buttons belonged to the deleted panel, so their entries go too; buildTab fills the list
    // again.
    currencyButtons_.clear();
    auto* panel = new QWidget(this);
    panel_ = panel;
    const TablePageCard card = addTablePageCard(panel, u"tid_transactions_card"_s);
    // The pages are handed over as builders that call buildTab, with index 0 for history and 1 for
    // recurring. shownTab_ is written at each tab change and read here, so a rebuild after a role
    // or width change opens the tab the user was on.
    auto* tabs = new MaterialTabsNew({.tabs = {{.label = transactionsText(u"historical"_s, kTransactionsPages)},
                                               {.label = transactionsText(u"recurrent"_s, kTransactionsPages)}},
                                      .pages = {[this] { return buildTab(false); }, [this] { return buildTab(true); }},
                                      .initialIndex = MaterialTabsNew::getTabIndex(shownTab_, kTabCount),
                                      .onTabChanged = [this](int index) { shownTab_ = index; }},
                                     card.card);
    tabs_ = tabs;
    tabs->setObjectName(u"tid_transactions_tabs"_s);
    card.column->addWidget(tabs);
    stack_->addWidget(panel);
    // Needed on each build: the first time the spinner is still current, and later the old panel
    // has just been taken out of the stack.
    stack_->setCurrentWidget(panel);
}

// Builds one tab's content. feed_, table_ and currencyButtons_ exist once for both tabs and
// describe the tab built last, so what the other tab left is cleared first. The timer stops as
// well, until rebuildRows finds a pending row in the new table.
QWidget* TransactionsScreenMobileWeb::buildTab(bool recurring) {
    feed_.reset();
    currencyButtons_.clear();
    pulseTimer_.stop();
    auto* page = new QWidget();
    page->setObjectName(recurring ? u"tid_transactions_recurring"_s : u"tid_transactions_history"_s);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 8, 0, 0);
    // On a phone the buttons stand on a row of their own. On a wide page the settings hand the
    // same row to the table as its header action, so it appears in just one of the two places.
    if (phone_) column->addWidget(buttonRow(page));
    column->addWidget(currencyRow(page));
    auto* table =
        new AdvancedTableWidget(recurring ? recurringSettings() : historySettings(), dependencies_.table, page);
    table_ = table;
    column->addWidget(table, 1);
    // The table's filter can also change from its own filter controls. Following the engine's
    // state keeps the buttons right in both cases.
    connect(&table->engine(), &TableEngine::stateChanged, this, [this] { refreshCurrencyButtons(); });
    // Called once by hand, because whatever the engine settled while the table was being
    // constructed came before the connection above.
    refreshCurrencyButtons();
    return page;
}

// Lays the currency buttons in a strip that scrolls sideways when the page is too narrow for them.
QWidget* TransactionsScreenMobileWeb::currencyRow(QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(u"tid_transactions_currencies"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    auto* row = new QWidget(scroll);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // Creates a button and remembers it together with its type; no type stands for "all". The tap
    // handler copies the type, as it runs long after this function's locals are gone.
    const auto add = [&](std::optional<ConcreteType> type, const QString& key, const QColor& accent) {
        auto* button = new NumberedOutlinedButtonNew(
            {.onTap = [this, type] { selectCurrency(type); }, .accent = accent, .label = transactionsText(key)}, row);
        button->setObjectName(kTransactionsGlobal + u"::"_s + key);
        button->setAccessibleName(transactionsText(key));
        button->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(button);
        currencyButtons_.emplace_back(type, button);
    };
    add(std::nullopt, u"all"_s, KitColors::kFilterBlue);
    for (BalanceCurrency currency : kTransactionsCurrencies) {
        const ConcreteType type = transactionsConcreteOf(currency);
        add(type, ConcreteTypes::locKey(type).key(), transactionsCurrencyColour(currency));
    }
    layout->addStretch(1);
    scroll->setWidget(row);
    // Measured only after the buttons are in the row, since the hint depends on them. The 4 extra
    // pixels leave a little room around the row.
    scroll->setFixedHeight(row->sizeHint().height() + 4);
    return scroll;
}

// Returns the type from the first currency filter that is set, or nothing when none is. The day
// headers use it to limit their totals. Filters are found by the column's translated name, so the
// text key must be the one commonColumns uses for the type column.
std::optional<ConcreteType> TransactionsScreenMobileWeb::selectedCurrency() const {
    if (!table_) return std::nullopt;
    const QString label = transactionsText(u"type"_s);
    for (const TableFilterEntry& entry : table_->engine().activeFilters()) {
        if (entry.label != label) continue;
        if (const auto* value = std::get_if<TableValue>(&entry.value))
            if (value->kind() == TableValue::Kind::EnumMember) return ConcreteType(value->enumMember().index);
    }
    return std::nullopt;
}

// Replaces the currency filter and leaves the others alone. With a date range and "gems" active,
// choosing tokens keeps the range and swaps the type; choosing "all" passes no type and just
// removes the entry.
void TransactionsScreenMobileWeb::selectCurrency(std::optional<ConcreteType> currency) {
    if (!table_) return;
    const QString label = transactionsText(u"type"_s);
    std::vector<TableFilterEntry> filters;
    for (const TableFilterEntry& entry : table_->engine().activeFilters())
        if (entry.label != label) filters.push_back(entry);
    if (currency) filters.push_back({label, TableValue::member(*currency)});
    // A changed database filter re-runs the query.
    table_->engine().setActiveFilters(std::move(filters));
}

// Sets the highlights from the engine's filters, not from the last tap. Several types can be
// active at once through the table's own filter, and then several buttons light up; "all" lights
// up only when no type is chosen.
void TransactionsScreenMobileWeb::refreshCurrencyButtons() {
    if (!table_) return;
    const QString label = transactionsText(u"type"_s);
    std::vector<ConcreteType> chosen;
    for (const TableFilterEntry& entry : table_->engine().activeFilters())
        if (entry.label == label)
            if (const auto* value = std::get_if<TableValue>(&entry.value))
                if (value->kind() == TableValue::Kind::EnumMember)
                    chosen.push_back(ConcreteType(value->enumMember().index));
    for (auto& [type, button] : currencyButtons_) {
        if (!button) continue;
        const bool selected = type ? std::find(chosen.begin(), chosen.end(), *type) != chosen.end() : chosen.empty();
        // Sets the state only where it differs, as this runs at every state change of the engine
        // and not just when the currency filter changes.
        if (button->isSelected() != selected) button->setSelected(selected);
    }
}

// Makes the rows from the last delivery and hands them to the table. It runs when the store
// delivers and when avatars or the account change, and returns early as long as no delivery has
// come.
void TransactionsScreenMobileWeb::rebuildRows() {
    // A local reference keeps this Feed alive through the onData call, even if something in that
    // call replaces feed_.
    const std::shared_ptr<Feed> feed = feed_;
    if (!feed || !feed->received || !feed->onData) return;
    const QDateTime reference = dependencies_.table.dateTimeNow ? dependencies_.table.dateTimeNow() : QDateTime();
    const platform::Timestamp now = dependencies_.now ? dependencies_.now() : platform::Timestamp();
    std::vector<TransactionsPageRow> rows = rowsOf(feed->raw, avatars_, account_, now, reference, feed->recurring);
    // Has to be worked out before the rows are moved into the table below. Recurring rows are left
    // out because their cells show the schedule state, which has no pulsing dot.
    const bool pending = !feed->recurring && std::any_of(rows.begin(), rows.end(), [](const TransactionsPageRow& r) {
        return r.status == TransactionShownStatus::pending;
    });
    feed->onData(typed_table::rowsOf(std::move(rows)));
    // The pending dot pulses only while such a row is listed.
    if (pending && !pulseTimer_.isActive()) pulseTimer_.start();
    if (!pending) pulseTimer_.stop();
}

void TransactionsScreenMobileWeb::pulse() {
    // Repainting is enough: the painter reads the brightness from the clock, and no row data
    // changes. Phone cards show the state as plain text, so there is nothing to animate on them.
    if (table_ && !phone_) table_->rowsView().viewport()->update();
}

// Offers only the actions that can be carried out. The role is read while the row is built, which
// is why a change of role rebuilds the whole panel.
QWidget* TransactionsScreenMobileWeb::buttonRow(QWidget* parent) {
    const Openers& openers = Openers::current();
    auto* row = new QWidget(parent);
    row->setObjectName(u"tid_transactions_buttons"_s);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // Mirrors the conditions in openExchange, so that the button is not shown where a tap would do
    // nothing. A change to one of them has to be made in the other.
    const bool exchange = isManager() ? bool(openers.exchange) : (openers.childExchange && exchangeAvatarId());
    if (exchange)
        layout->addWidget(new ProgressButton({.testId = u"global::exchange"_s,
                                              .onPressed = [this] { openExchange(); },
                                              .style = ButtonStyles::PRIMARY_OUTLINED(),
                                              .text = transactionsText(u"exchange"_s),
                                              .icon = kTransactionsExchangeGlyph,
                                              .height = 36},
                                             row));
    if (isManager() && openers.changeBalance) {
        layout->addWidget(new ProgressButton({.testId = u"global::withdraw"_s,
                                              .onPressed = [this] { openChangeBalance(true); },
                                              .style = ButtonStyles::DANGER_OUTLINED(),
                                              .text = transactionsText(u"withdraw"_s),
                                              .icon = kTransactionsMoneyGlyph,
                                              .height = 36},
                                             row));
        layout->addWidget(new ProgressButton({.testId = u"global::deposit"_s,
                                              .onPressed = [this] { openChangeBalance(false); },
                                              .style = ButtonStyles::GREEN_OUTLINED(),
                                              .text = transactionsText(u"deposit"_s),
                                              .icon = kTransactionsAddCardGlyph,
                                              .height = 36},
                                             row));
    }
    return row;
}

// The columns both tables begin with; the callers append their own. The names matter beyond
// display: the filter entries carry them as labels, and itemsStream and the currency buttons find
// their filters by them.
std::vector<CellWidget> TransactionsScreenMobileWeb::commonColumns(bool recurring) {
    std::vector<CellWidget> columns;
    CellWidget action;
    action.columnName = transactionsText(u"action"_s);
    action.filterType = FilterTypeEnum::ENUM;
    action.sortable = true;
    action.width = 0.84;
    // getValue feeds filtering and sorting, cellText is what the cell shows. A row without a known
    // action can thus be filtered as "-" while its cell stays blank.
    action.getValue = typed_table::valueOf<TransactionsPageRow>(
        [](const TransactionsPageRow& r) { return r.actionTitle.isEmpty() ? u"-"_s : r.actionTitle; });
    action.cellText =
        typed_table::textOf<TransactionsPageRow>([](const TransactionsPageRow& r) { return r.actionTitle; });
    columns.push_back(std::move(action));

    CellWidget user;
    user.columnName = transactionsText(u"user"_s);
    user.filterType = FilterTypeEnum::ENUM;
    user.sortable = true;
    user.getValue = typed_table::valueOf<TransactionsPageRow>([](const TransactionsPageRow& r) { return r.userValue; });
    user.cellText = typed_table::textOf<TransactionsPageRow>([](const TransactionsPageRow& r) { return r.users; });
    // A page opened for one avatar can be narrowed in two ways. With DB the id goes into the
    // query, as itemsStream does it. With DATA_GRID the query covers everyone, and the user column
    // starts with a filter on the avatar's name, which is compared with userValue; hence the id is
    // turned into a name here.
    if (avatarFilter_ && avatarFilter_->type == DataFilterTypeEnum::DATA_GRID) {
        QString name;
        for (const Avatar& avatar : avatars_)
            if (avatarFilter_->avatarId && avatar.id == *avatarFilter_->avatarId) name = avatar.name;
        user.defaultFilterValues = [name] { return std::vector<TableFilterValue>{TableValue(name)}; };
    }
    columns.push_back(std::move(user));

    // Only history has this column, so only history has a date filter that reaches the query, a
    // default sort by date and a default range.
    if (!recurring) {
        CellWidget created;
        created.columnName = transactionsText(u"created"_s);
        created.filterType = FilterTypeEnum::DATE_DB;
        created.sortable = true;
        created.width = 0.9;
        // The newest movements come first until the user sorts otherwise.
        created.defaultSortValue = std::pair(0, SortTypeEnum::DESC);
        // Works out the range when the table asks for it, so the last seven days are counted from
        // that moment. As a database filter it also limits the first query.
        created.defaultFilterValues = [this] {
            const platform::Timestamp now = dependencies_.now ? dependencies_.now() : platform::Timestamp();
            return std::vector<TableFilterValue>{
                DatePopup::toFilterValue(*CustomDateRange::fromSelectionType(DateSelectionType::last_7_days, now))};
        };
        // Sorting and the date filter work on the exact instant; the friendly date and time texts
        // would sort by their letters.
        created.getValue = [](const TableRows& rows, int row) {
            return TableValue::instantMs(transactionsRow(rows, row).transaction.createdAt.millisecondsSinceEpoch());
        };
        created.cellText = typed_table::textOf<TransactionsPageRow>(
            [](const TransactionsPageRow& r) { return r.createdDate + u' ' + r.createdTime; });
        created.cellPainter = [](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows,
                                 int row) {
            const TransactionsPageRow& r = transactionsRow(rows, row);
            painter.save();
            const QRect area = option.rect.adjusted(8, 4, -8, -4);
            // The lower line takes what the division leaves over, so the two lines fill the cell:
            // a height of 45 is split into 22 and 23.
            const int half = area.height() / 2;
            transactionsPaintLine(painter, QRect(area.left(), area.top(), area.width(), half), r.createdDate,
                                  KitFonts::regular(13), KitColors::kText);
            transactionsPaintLine(painter, QRect(area.left(), area.top() + half, area.width(), area.height() - half),
                                  r.createdTime, KitFonts::regular(12), KitColors::kTextSecondary);
            painter.restore();
        };
        columns.push_back(std::move(created));
    }

    CellWidget rewards;
    rewards.columnName = transactionsText(u"rewards"_s);
    rewards.width = 1.2;
    // The text form of the cell lists all three currencies in the fixed order, a dash for each
    // zero, so the position alone tells which amount is which.
    rewards.cellText = [this](const TableRows& rows, int row) {
        const TransactionsPageRow& r = transactionsRow(rows, row);
        const std::optional<CurrencyEnum> currency = account_ ? std::optional(account_->currency) : std::nullopt;
        QStringList parts;
        for (BalanceCurrency c : kTransactionsCurrencies)
            parts.append(cellAmount(transactionsAmountOf(r.amounts, c), currency, c == BalanceCurrency::money));
        return parts.join(u"  "_s);
    };
    rewards.cellPainter = [this](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows,
                                 int row) {
        const TransactionsPageRow& r = transactionsRow(rows, row);
        // Compares with a set false, so a pending movement, whose flag is absent, is not painted
        // as failed.
        const bool failed = r.transaction.success == std::optional<bool>(false);
        const std::optional<CurrencyEnum> currency = account_ ? std::optional(account_->currency) : std::nullopt;
        painter.save();
        const QRect area = option.rect.adjusted(8, 0, -4, 0);
        // Money with its symbol needs the widest share.
        int x = area.left();
        for (BalanceCurrency c : kTransactionsCurrencies) {
            // The shares add up to the full width: 3/10 for tokens, 3/10 for gems and 2/5 for
            // money. A cell 200 pixels wide is split into 60, 60 and 80.
            const int share = c == BalanceCurrency::money ? area.width() * 2 / 5 : area.width() * 3 / 10;
            const QColor colour = failed ? KitColors::kTransactionFailed : transactionsCurrencyColour(c);
            const QRect part(x, area.top(), share, area.height());
            // A failed movement's picture is tinted in the failure colour to match its text;
            // otherwise the picture keeps its own colours.
            painter.drawPixmap(
                QPoint(part.left(), part.center().y() - kTransactionsSymbol / 2),
                BalancePictures::picture(c, kTransactionsSymbol, failed ? std::optional(colour) : std::nullopt));
            transactionsPaintLine(painter, part.adjusted(kTransactionsSymbol + 4, 0, 0, 0),
                                  cellAmount(transactionsAmountOf(r.amounts, c), currency, c == BalanceCurrency::money),
                                  KitFonts::bold(13), colour);
            x += share;
        }
        painter.restore();
    };
    columns.push_back(std::move(rewards));

    CellWidget type;
    type.columnName = transactionsText(u"type"_s);
    // A database filter: choosing a type runs the query again instead of hiding loaded rows. The
    // row limit therefore counts only movements of that type.
    type.filterType = FilterTypeEnum::ENUM_DB;
    type.customFilterVisibilityEnum = CustomFilterVisibilityEnum::BOTH;
    type.showTagsInBarFilter = false;
    type.width = 0.8;
    // One movement can touch several currencies, as an exchange does, so the value is a list of
    // types and not a single one.
    type.getValue = [](const TableRows& rows, int row) {
        std::vector<TableValue> types;
        for (ConcreteType t : transactionsRow(rows, row).transaction.concreteTypes)
            types.push_back(TableValue::member(t));
        return TableValue(std::move(types));
    };
    type.cellText = typed_table::textOf<TransactionsPageRow>([](const TransactionsPageRow& r) { return r.typeText; });
    columns.push_back(std::move(type));
    return columns;
}

// Sets up the history table: how it queries, its extra columns, the export, and the phone cards
// with day headers. Unlike the recurring table it sets no row tap, so a settled movement cannot be
// opened for editing from here.
AdvancedTableWidget::Settings TransactionsScreenMobileWeb::historySettings() {
    AdvancedTableWidget::Settings settings;
    settings.tableId = u"transactions_history_table"_s;
    settings.searchBarVisibility = SearchBarVisibilityEnum::EVERYWHERE;
    settings.itemLimit = int(rowLimit());
    settings.rowHeight = kHistoryRowHeight;
    settings.mobileStyle = phone_;
    settings.engine.dataThrottleMs = 0;
    const QString typeLabel = transactionsText(u"type"_s);
    const QString createdLabel = transactionsText(u"created"_s);
    // The engine calls this for each query, with the database filters in force. The labels are
    // captured as the texts the columns were named with, so the comparison holds for as long as
    // this table lives.
    settings.engine.itemsStream = [this, typeLabel, createdLabel](
                                      const std::vector<TableFilterEntry>& db,
                                      TableEngine::DataHandler onData) -> std::optional<platform::Subscription> {
        auto feed = std::make_shared<Feed>();
        feed->onData = std::move(onData);
        // Making the new Feed current before the store is asked cuts off the previous query at
        // once, and a store that answers during the call already finds its Feed in place.
        feed_ = feed;
        std::vector<ConcreteType> types;
        std::optional<TableDateRange> dates;
        for (const TableFilterEntry& entry : db) {
            // There may be several type entries, and each adds one type to the query. Entries of
            // other kinds are passed over. A date range is expected once; if there were more, the
            // last would count.
            if (entry.label == typeLabel) {
                if (const auto* value = std::get_if<TableValue>(&entry.value))
                    if (value->kind() == TableValue::Kind::EnumMember)
                        types.push_back(ConcreteType(value->enumMember().index));
            } else if (entry.label == createdLabel) {
                if (const auto* range = std::get_if<TableDateRange>(&entry.value)) dates = *range;
            }
        }
        if (!dependencies_.history) return std::nullopt;
        // The avatar goes into the query only for the DB kind of filter. With DATA_GRID the store
        // is asked for all avatars, and the user column narrows the rows.
        const std::optional<QString> avatar =
            avatarFilter_ && avatarFilter_->type == DataFilterTypeEnum::DB ? avatarFilter_->avatarId : std::nullopt;
        const std::unique_ptr<CustomDateRange> range = transactionsRangeOf(dates);
        return dependencies_.history(avatar, *range, types, rowLimit(),
                                     [this, weak = std::weak_ptr<Feed>(feed)](const std::vector<Transaction>& list) {
                                         const std::shared_ptr<Feed> f = weak.lock();
                                         // Drops a delivery whose Feed is gone or no longer
                                         // current, for example when the filter changed while the
                                         // answer was on its way. Without this, old rows could
                                         // replace those of the newer query.
                                         if (!f || f != feed_) return;
                                         f->raw = list;
                                         f->received = true;
                                         rebuildRows();
                                     });
    };

    std::vector<CellWidget> columns = commonColumns(false);
    CellWidget status;
    status.columnName = transactionsText(u"status"_s);
    status.filterType = FilterTypeEnum::ENUM;
    status.width = 0.7;
    status.getValue =
        typed_table::valueOf<TransactionsPageRow>([](const TransactionsPageRow& r) { return statusText(r.status); });
    // Only a failed row has a tool tip, with the reason stored in the result if there is one.
    status.cellToolTip = [](const TableRows& rows, int row) -> QString {
        const TransactionsPageRow& r = transactionsRow(rows, row);
        return r.status == TransactionShownStatus::failed ? r.transaction.result.value_or(QString()) : QString();
    };
    status.cellPainter = [](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows, int row) {
        const TransactionsPageRow& r = transactionsRow(rows, row);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        QRect text = option.rect.adjusted(8, 0, -4, 0);
        switch (r.status) {
        case TransactionShownStatus::pending: {
            // The position within the current period, from 0 up to but not including 1.
            const double phase = double(transactionsPulseClock().elapsed() % kPulsePeriodMs) / kPulsePeriodMs;
            // A cosine wave between 0.35 and 1, so the dot never vanishes. Phase 0 gives 0.35 +
            // 0.65 = 1, phase 0.25 gives 0.35 + 0.325 = 0.675, and phase 0.5 gives 0.35. The ends
            // of the period meet without a jump.
            const double level = 0.35 + 0.65 * (0.5 + 0.5 * std::cos(2 * std::numbers::pi * phase));
            painter.setPen(Qt::NoPen);
            painter.setBrush(KitColors::withAlpha(KitColors::kControlOff, level));
            painter.drawEllipse(QRectF(text.left(), text.center().y() - 5, 10, 10));
            // The dot takes 10 pixels, which leaves a gap of 6 before the text.
            text.setLeft(text.left() + 16);
            transactionsPaintLine(painter, text, statusText(r.status), KitFonts::regular(13),
                                  KitColors::kTextSecondary);
            break;
        }
        case TransactionShownStatus::success:
            transactionsPaintLine(painter, text, statusText(r.status), KitFonts::bold(13),
                                  KitColors::kTransactionSucceeded);
            break;
        case TransactionShownStatus::failed:
            painter.setFont(MaterialIcons::font(16));
            painter.setPen(KitColors::kTransactionFailed);
            painter.drawText(QRect(text.left(), text.top(), 18, text.height()), Qt::AlignCenter,
                             MaterialIcons::glyph(kTransactionsErrorGlyph));
            // The icon's box is 18 pixels wide, so the text starts 4 pixels after it.
            text.setLeft(text.left() + 22);
            transactionsPaintLine(painter, text, statusText(r.status), KitFonts::bold(13),
                                  KitColors::kTransactionFailed);
            break;
        }
        painter.restore();
    };
    columns.push_back(std::move(status));

    CellWidget description;
    description.columnName = transactionsText(u"description"_s);
    description.width = 1.2;
    description.getValue = typed_table::valueOf<TransactionsPageRow>(
        [](const TransactionsPageRow& r) { return r.transaction.description; });
    columns.push_back(std::move(description));
    settings.engine.columns = std::move(columns);

    settings.rowTestId = [](const TableRows& rows, int row) -> QString {
        const Transaction& t = transactionsRow(rows, row).transaction;
        return u"tid_transaction_"_s + t.avatarId.value_or(QString()) + u'_' + t.action;
    };
    settings.csvExport = AdvancedTableWidget::CsvExport{
        .header = historyCsvHeader(),
        .row = [](const TableRows& rows, int row) { return historyCsvRow(transactionsRow(rows, row)); }};
    // Beside the search field; a phone's narrow row gets them on a row of their own.
    if (!phone_) settings.headerAction = [this](QWidget* parent) { return buttonRow(parent); };

    // Phone cards under day headers that carry the day's settled totals.
    settings.mobileCardCells = [this](const TableRows& rows, int row) {
        const TransactionsPageRow& r = transactionsRow(rows, row);
        const std::optional<CurrencyEnum> currency = account_ ? std::optional(account_->currency) : std::nullopt;
        std::vector<std::vector<CardCell>> lines;
        std::vector<CardCell> head{{.text = r.createdTime}, {.text = r.users, .flex = 2}};
        // Success is the usual case and goes without saying on a card; only a pending or failed
        // state takes up room in the first line.
        if (r.status != TransactionShownStatus::success) head.push_back({.text = statusText(r.status), .flex = 2});
        lines.push_back(std::move(head));
        std::vector<CardCell> amounts;
        for (BalanceCurrency c : kTransactionsCurrencies) {
            const ConcreteType type = transactionsConcreteOf(c);
            amounts.push_back(
                {.text = cellAmount(transactionsAmountOf(r.amounts, c), currency, c == BalanceCurrency::money) + u' ' +
                         ConcreteTypes::title(type)});
        }
        lines.push_back(std::move(amounts));
        // A description of nothing but spaces adds no line to the card.
        if (!r.transaction.description.trimmed().isEmpty())
            lines.push_back({{.label = transactionsText(u"description"_s), .text = r.transaction.description}});
        if (r.status == TransactionShownStatus::failed)
            lines.push_back({{.label = locText(u"page_actions"_s, u"label_failure_reason"_s),
                              .text = r.transaction.result.value_or(QString())}});
        return lines;
    };
    // Called with a position in the list of shown rows. It returns a header where the day differs
    // from the row before and nothing elsewhere, so the first row gets one in any case.
    settings.mobileGroupHeader = [this](const TableRows& rows, const std::vector<int>& shown,
                                        int at) -> std::optional<QString> {
        const QString label = transactionsRow(rows, shown[std::size_t(at)]).dayLabel;
        if (at > 0 && transactionsRow(rows, shown[std::size_t(at - 1)]).dayLabel == label) return std::nullopt;
        ActivityReward total;
        // Adds up every shown row of the day, not only those that follow this one. If another sort
        // order scatters a day over several places, each of its headers carries the same full
        // total.
        for (int i : shown) {
            const TransactionsPageRow& r = transactionsRow(rows, i);
            if (r.dayLabel != label) continue;
            // Uses the booked amounts, not row.amounts: a pending movement's card shows its
            // expected effect, but the day's total must not count it before it is settled.
            total.tokens += r.transaction.resultPoints.tokens;
            total.gems += r.transaction.resultPoints.gems;
            total.poketMoney += r.transaction.resultPoints.poketMoney;
        }
        const std::optional<ConcreteType> chosen = selectedCurrency();
        const std::optional<CurrencyEnum> currency = account_ ? std::optional(account_->currency) : std::nullopt;
        QStringList parts{label};
        for (BalanceCurrency c : kTransactionsCurrencies) {
            // With a currency chosen, the header names only that one; a movement of several types
            // would otherwise bring other currencies into the line.
            if (chosen && *chosen != transactionsConcreteOf(c)) continue;
            const double sum = transactionsAmountOf(total, c);
            // Only the plus is added here. The sum goes to the formatter with its own sign, unlike
            // in cellAmount, and a day that comes to zero shows the number without a sign instead
            // of a dash.
            parts.append((sum > 0 ? u"+"_s : QString()) +
                         (c == BalanceCurrency::money ? FriendlyTokenGems::toFriendlyMoneyPoints(sum, currency)
                                                      : FriendlyTokenGems::toFriendlyPoints(sum)) +
                         u' ' + ConcreteTypes::title(transactionsConcreteOf(c)));
        }
        return parts.join(u"   "_s);
    };
    return settings;
}

// Sets up the table of recurring movements. It follows historySettings, but its query takes no
// date range, its state comes from the schedule and its rows open the edit dialog.
AdvancedTableWidget::Settings TransactionsScreenMobileWeb::recurringSettings() {
    AdvancedTableWidget::Settings settings;
    settings.tableId = u"transactions_recurring_table"_s;
    settings.searchBarVisibility = SearchBarVisibilityEnum::EVERYWHERE;
    settings.itemLimit = int(rowLimit());
    settings.rowHeight = kRecurringRowHeight;
    settings.mobileStyle = phone_;
    settings.engine.dataThrottleMs = 0;
    const QString typeLabel = transactionsText(u"type"_s);
    settings.engine.itemsStream = [this, typeLabel](
                                      const std::vector<TableFilterEntry>& db,
                                      TableEngine::DataHandler onData) -> std::optional<platform::Subscription> {
        auto feed = std::make_shared<Feed>();
        feed->onData = std::move(onData);
        // Must be set before the first delivery, because rebuildRows passes it to rowsOf, which
        // computes the schedule state, dates and rule only when it is true.
        feed->recurring = true;
        feed_ = feed;
        std::vector<ConcreteType> types;
        for (const TableFilterEntry& entry : db)
            if (entry.label == typeLabel)
                if (const auto* value = std::get_if<TableValue>(&entry.value))
                    if (value->kind() == TableValue::Kind::EnumMember)
                        types.push_back(ConcreteType(value->enumMember().index));
        if (!dependencies_.recurring) return std::nullopt;
        const std::optional<QString> avatar =
            avatarFilter_ && avatarFilter_->type == DataFilterTypeEnum::DB ? avatarFilter_->avatarId : std::nullopt;
        return dependencies_.recurring(avatar, types, rowLimit(),
                                       [this, weak = std::weak_ptr<Feed>(feed)](const std::vector<Transaction>& list) {
                                           const std::shared_ptr<Feed> f = weak.lock();
                                           // The same check as in the history table. It also
                                           // covers a change of tab, where buildTab has dropped
                                           // this Feed while the recurring query may still answer.
                                           if (!f || f != feed_) return;
                                           f->raw = list;
                                           f->received = true;
                                           rebuildRows();
                                       });
    };

    std::vector<CellWidget> columns = commonColumns(true);
    CellWidget rule;
    rule.columnName = transactionsText(u"label_recurrent_rule"_s, kTransactionsPages);
    rule.width = 1.2;
    // Search, filter and sort see just the rule; the date range is added only for the text and the
    // painted cell.
    rule.getValue = typed_table::valueOf<TransactionsPageRow>([](const TransactionsPageRow& r) { return r.rule; });
    rule.cellText = typed_table::textOf<TransactionsPageRow>(
        [](const TransactionsPageRow& r) { return r.dateRange + u' ' + r.rule; });
    rule.cellPainter = [](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows, int row) {
        const TransactionsPageRow& r = transactionsRow(rows, row);
        painter.save();
        const QRect area = option.rect.adjusted(8, 4, -8, -4);
        // The dates go into the upper half and the rule, in bold, into the lower, which takes the
        // odd pixel if there is one.
        const int half = area.height() / 2;
        transactionsPaintLine(painter, QRect(area.left(), area.top(), area.width(), half), r.dateRange,
                              KitFonts::regular(12), KitColors::kTextSecondary);
        transactionsPaintLine(painter, QRect(area.left(), area.top() + half, area.width(), area.height() - half),
                              r.rule, KitFonts::bold(13), KitColors::kText);
        painter.restore();
    };
    columns.push_back(std::move(rule));

    CellWidget status;
    status.columnName = transactionsText(u"status"_s);
    status.filterType = FilterTypeEnum::ENUM;
    status.sortable = true;
    status.width = 0.7;
    // Expired schedules are hidden until the user changes the filter. The filter compares texts,
    // so these values must come from the same title function as getValue below.
    status.defaultFilterValues = [] {
        return std::vector<TableFilterValue>{TableValue(CalendarStatusExt::title(CalendarStatus::ACTIVE)),
                                             TableValue(CalendarStatusExt::title(CalendarStatus::PLANNED))};
    };
    status.getValue = typed_table::valueOf<TransactionsPageRow>(
        [](const TransactionsPageRow& r) { return CalendarStatusExt::title(r.scheduleState); });
    status.cellPainter = [](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows, int row) {
        const CalendarStatus state = transactionsRow(rows, row).scheduleState;
        // One look supplies both icon and colour, and the colour is used for the text as well, so
        // the two always match.
        const auto [glyph, colour] = transactionsScheduleLook(state);
        painter.save();
        QRect text = option.rect.adjusted(8, 0, -4, 0);
        painter.setFont(MaterialIcons::font(16));
        painter.setPen(colour);
        painter.drawText(QRect(text.left(), text.top(), 18, text.height()), Qt::AlignCenter,
                         MaterialIcons::glyph(glyph));
        text.setLeft(text.left() + 22);
        transactionsPaintLine(painter, text, CalendarStatusExt::title(state), KitFonts::bold(13), colour);
        painter.restore();
    };
    columns.push_back(std::move(status));
    settings.engine.columns = std::move(columns);

    settings.rowTestId = [](const TableRows& rows, int row) -> QString {
        const Transaction& t = transactionsRow(rows, row).transaction;
        return u"tid_transaction_"_s + t.avatarId.value_or(QString()) + u'_' + t.action;
    };
    // The tap is wired for everyone; openEdit turns it away when the user is not a manager.
    settings.onRowTap = [this](const TableRows& rows, int row) { openEdit(transactionsRow(rows, row).transaction); };
    settings.csvExport = AdvancedTableWidget::CsvExport{
        .header = recurringCsvHeader(),
        .row = [](const TableRows& rows, int row) { return recurringCsvRow(transactionsRow(rows, row)); }};
    // Beside the search field; a phone's narrow row gets them on a row of their own.
    if (!phone_) settings.headerAction = [this](QWidget* parent) { return buttonRow(parent); };
    settings.mobileCardCells = [this](const TableRows& rows, int row) {
        const TransactionsPageRow& r = transactionsRow(rows, row);
        const std::optional<CurrencyEnum> currency = account_ ? std::optional(account_->currency) : std::nullopt;
        std::vector<std::vector<CardCell>> lines;
        lines.push_back({{.text = CalendarStatusExt::title(r.scheduleState)}, {.text = r.users, .flex = 3}});
        // A movement whose calendars are missing gets no date line, as there is no first calendar
        // to read. Where there is one, a missing end date appears as a dash, so the rule keeps its
        // place.
        if (!r.transaction.recurringCalendars.empty()) {
            const Calendar& first = r.transaction.recurringCalendars.front();
            lines.push_back(
                {{.label = transactionsText(u"start_date"_s),
                  .text = TZDateTimeExtensions::toFriendlyDate(TimestampExtensions::toDateTime(first.startDate))},
                 {.label = transactionsText(u"end_date"_s),
                  .text = first.endDate
                              ? TZDateTimeExtensions::toFriendlyDate(TimestampExtensions::toDateTime(*first.endDate))
                              : kTransactionsDash},
                 {.label = transactionsText(u"when"_s), .text = r.rule, .flex = 2}});
        }
        if (!r.transaction.description.trimmed().isEmpty())
            lines.push_back({{.label = transactionsText(u"description"_s), .text = r.transaction.description}});
        // On this card the amounts come last, after state, dates and description; each is followed
        // by its currency's title, as the cards have no column headings or pictures.
        std::vector<CardCell> amounts;
        for (BalanceCurrency c : kTransactionsCurrencies)
            amounts.push_back(
                {.text = cellAmount(transactionsAmountOf(r.amounts, c), currency, c == BalanceCurrency::money) + u' ' +
                         ConcreteTypes::title(transactionsConcreteOf(c))});
        lines.push_back(std::move(amounts));
        return lines;
    };
    return settings;
}
