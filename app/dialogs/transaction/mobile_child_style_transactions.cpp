/*
 * Shows the history of a child's movements as a filtered list of cards grouped by day. Choosing a
 * currency chip or a date range drops the running query and starts a new one; its results are
 * sorted, kept in loaded_ and turned into day groups and card data, which the delegate paints. All
 * redrawing goes through refresh(), which works from the stored state alone, so a new account
 * currency redraws the loaded rows without another query. The chips are rebuilt separately and
 * only when the chosen currency differs from the one they show. The grouping relies on the sort
 * that comes before it.
 */
#include "app/dialogs/transaction/mobile_child_style_transactions.h"

#include "app/extensions/date_time_extensions.h"
#include "app/extensions/timestamp_extensions.h"
#include "app/model/fixed_amount.h"
#include "app/model/friendly_token_gems.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/numbered_outlined_button_new.h"
#include "app/widget/fields/input_dropdown_field.h"
#include "app/widget/labels/balance_pictures.h"
#include "app/widget/table/grouped_list_view.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Height in pixels of one text line of a card. paint() steps down by it and sizeHint() multiplies
// by it, so both must keep using the same value or text runs out of its row.
constexpr int kHistoryCardLine = 22;
constexpr std::array<DateSelectionType, 7> kHistoryRanges = {
    DateSelectionType::today,        DateSelectionType::yesterday,     DateSelectionType::last_7_days,
    DateSelectionType::last_30_days, DateSelectionType::last_3_months, DateSelectionType::last_12_months,
    DateSelectionType::any_time};

// The page defaults to this dialog's own; the refusal label on a card passes another one.
QString historyText(const QString& key, const QString& page = MobileChildStyleTransactions::kPage) {
    return locText(page, key);
}

// The return after the switch covers a value outside the three cases: it counts as tokens.
BalanceCurrency historyCurrency(ConcreteType type) {
    switch (type) {
    case ConcreteType::TOKENS: return BalanceCurrency::tokens;
    case ConcreteType::GEMS: return BalanceCurrency::gems;
    case ConcreteType::MONEY: return BalanceCurrency::money;
    }
    return BalanceCurrency::tokens;
}

// "+3 Tokens", "-5 Tokens" or "—" (the words are fixed English, as the cards show them).
QString historyPoints(double amount, const QString& word) {
    // Zero gets a dash and no word. The plus is added here, while the minus comes with the
    // formatted number.
    if (amount == 0) return u"—"_s;
    const QString text = FriendlyTokenGems::toFriendlyPoints(amount) + word;
    return amount > 0 ? u"+"_s + text : text;
}

// Signs the amount the way historyPoints() does, but the formatter gets the currency instead of a
// word. The currency is none until an account has been delivered.
QString historyMoney(double amount, std::optional<CurrencyEnum> currency) {
    if (amount == 0) return u"—"_s;
    const QString text = FriendlyTokenGems::toFriendlyMoneyPoints(amount, currency);
    return amount > 0 ? u"+"_s + text : text;
}

// Paints one movement per row: its time, the three amounts, the note and a refusal.
class TransactionCardDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Draws from the top down with y as the running line position: time, amounts, then the
    // optional note and refusal. The insets, 4 outside and 6 inside the border at both top and
    // bottom, add up to the 20 pixels that sizeHint() adds.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto card = index.data(GroupedListView::ItemRole).value<TransactionCardData>();
        // The view hands the same painter to row after row, so pen, brush, font and render hint
        // are put back by the restore() at the end.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect box = option.rect.adjusted(16, 4, -16, -4);
        painter->setPen(QPen(KitColors::kBorder, 1));
        painter->setBrush(KitColors::kSurface);
        painter->drawRoundedRect(box, 8, 8);
        const QRect inner = box.adjusted(12, 6, -12, -6);
        QFont font = option.font;
        painter->setFont(font);
        painter->setPen(KitColors::kTextSecondary);
        int y = inner.top();
        painter->drawText(QRect(inner.left(), y, inner.width(), kHistoryCardLine), Qt::AlignVCenter, card.time);
        y += kHistoryCardLine;
        // Bold must be set on the painter before the loop, because the widths there are measured
        // with the painter's current font.
        font.setBold(true);
        painter->setFont(font);
        int x = inner.left();
        const std::array<std::pair<BalanceCurrency, QString>, 3> amounts = {
            std::pair{BalanceCurrency::tokens, card.tokens}, std::pair{BalanceCurrency::gems, card.gems},
            std::pair{BalanceCurrency::money, card.money}};
        // x moves 20 for the 16 pixel picture and its gap, then by the text width plus 16. A text
        // 50 wide thus puts the next picture 86 pixels to the right of this one.
        for (const auto& [currency, text] : amounts) {
            const QPixmap picture = BalancePictures::picture(currency, 16);
            painter->drawPixmap(x, y + 3, picture);
            x += 20;
            painter->setPen(BalancePictures::colour(currency));
            const int width = painter->fontMetrics().horizontalAdvance(text);
            painter->drawText(QRect(x, y, width + 2, kHistoryCardLine), Qt::AlignVCenter, text);
            x += width + 16;
        }
        y += kHistoryCardLine;
        font.setBold(false);
        painter->setFont(font);
        // y moves on only when a note is drawn, so without one the refusal takes its line.
        if (!card.description.isEmpty()) {
            painter->setPen(KitColors::kTextGrey);
            painter->drawText(QRect(inner.left(), y, inner.width(), kHistoryCardLine), Qt::AlignVCenter,
                              historyText(u"description_label"_s) + u' ' + card.description);
            y += kHistoryCardLine;
        }
        // Tests whether a reason is present, not whether it has text: a refusal with an empty
        // reason still gets its label, and sizeHint() counts that line too.
        if (card.failure) {
            painter->setPen(KitColors::kRed);
            painter->drawText(QRect(inner.left(), y, inner.width(), kHistoryCardLine), Qt::AlignVCenter,
                              historyText(u"label_failure_reason"_s, u"page_actions"_s) + u' ' + *card.failure);
        }
        painter->restore();
    }

    // Must count lines by the same conditions as paint(). A plain card is 2 * 22 + 20 = 64 high,
    // one with both note and refusal 4 * 22 + 20 = 108.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto card = index.data(GroupedListView::ItemRole).value<TransactionCardData>();
        const int lines = 2 + (card.description.isEmpty() ? 0 : 1) + (card.failure ? 1 : 0);
        return {option.rect.width(), lines * kHistoryCardLine + 20};
    }
};

}  // namespace

// Makes one pass over the movements, opening a new group whenever the day label differs from that
// of the last group. The input must therefore be in time order; otherwise a day would appear under
// several headers. Without a currency the groups carry no total, since tokens, gems and money
// cannot be added together.
std::vector<MobileChildStyleTransactions::DayGroup> MobileChildStyleTransactions::groupByDay(
    const std::vector<Transaction>& transactions, const QDateTime& reference, std::optional<ConcreteType> currency,
    std::optional<CurrencyEnum> currencyCode) {
    std::vector<DayGroup> groups;
    std::vector<qint64> units;
    for (const Transaction& transaction : transactions) {
        const QString label = TZDateTimeExtensions::toDayOfTheWeekPlusFriendlyDate(
            TimestampExtensions::toDateTime(transaction.createdAt), reference);
        // units runs parallel to groups, so an entry is pushed to both at the same time; the
        // totals below pair them by index.
        if (groups.empty() || groups.back().label != label) {
            groups.push_back({.label = label, .transactions = {}, .total = std::nullopt});
            units.push_back(0);
        }
        groups.back().transactions.push_back(transaction);
        if (currency) {
            const BalanceCurrency shown = historyCurrency(*currency);
            // The sum is kept in whole units as an integer, because adding doubles drifts: 0.1 +
            // 0.2 gives 0.30000000000000004. Money has its own scale, tokens and gems share one,
            // and the same scale must be used to convert back below.
            const qint64 scale = shown == BalanceCurrency::money ? FixedAmount::kMoneyScale : FixedAmount::kTokenScale;
            const double amount = shown == BalanceCurrency::tokens ? transaction.resultPoints.tokens
                                  : shown == BalanceCurrency::gems ? transaction.resultPoints.gems
                                                                   : transaction.resultPoints.poketMoney;
            units.back() += FixedAmount::toUnits(amount, scale);
        }
    }
    // Formatted in a second pass, when the sums are complete. A total of zero is shown as a number
    // without a sign, not as the dash the cards use.
    if (currency) {
        const BalanceCurrency shown = historyCurrency(*currency);
        const qint64 scale = shown == BalanceCurrency::money ? FixedAmount::kMoneyScale : FixedAmount::kTokenScale;
        for (std::size_t i = 0; i < groups.size(); ++i) {
            const double total = FixedAmount::fromUnits(units[i], scale);
            const QString text = shown == BalanceCurrency::money
                                     ? FriendlyTokenGems::toFriendlyMoneyPoints(total, currencyCode)
                                     : FriendlyTokenGems::toFriendlyPoints(total);
            groups[i].total = total > 0 ? u"+"_s + text : text;
        }
    }
    return groups;
}

TransactionCardData MobileChildStyleTransactions::cardOf(const Transaction& transaction,
                                                         std::optional<CurrencyEnum> currencyCode) {
    TransactionCardData card;
    card.time = TZDateTimeExtensions::toFriendlyTime(TimestampExtensions::toDateTime(transaction.createdAt)).toLower();
    card.tokens = historyPoints(transaction.resultPoints.tokens, u" Tokens"_s);
    card.gems = historyPoints(transaction.resultPoints.gems, u" Gems"_s);
    card.money = historyMoney(transaction.resultPoints.poketMoney, currencyCode);
    // Trimming serves only the test for blankness; the note itself is kept as written.
    if (!transaction.description.trimmed().isEmpty()) card.description = transaction.description;
    // success has three states: not set leaves the card without a refusal, true does too, and
    // false sets one. A missing reason becomes an empty string rather than none, so the card still
    // shows that the movement was refused.
    if (transaction.success.has_value() && !*transaction.success) card.failure = transaction.result.value_or(QString());
    return card;
}

MobileChildStyleTransactions::MobileChildStyleTransactions(Dependencies dependencies, std::optional<QString> avatarId,
                                                           QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)), avatarId_(std::move(avatarId)) {
    setObjectName(u"tid_mobile_child_style_transactions"_s);
    setAccessibleName(historyText(u"page_title"_s));
    // A plain QWidget takes no keyboard focus by default; with this policy the Escape key can
    // reach keyPressEvent().
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(420, 480);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(8);

    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(24, 0, 12, 0);
    auto* title = new QLabel(historyText(u"page_title"_s), this);
    title->setFont(KitFonts::bold(20));
    titleRow->addWidget(title, 1);
    auto* close = new QPushButton(u"\u2715"_s, this);
    close->setObjectName(u"transactions_history_close"_s);
    close->setToolTip(locText(u"global"_s, u"close"_s));
    close->setAccessibleName(close->toolTip());
    close->setFlat(true);
    // The widget does not close itself; it asks its owner to through the signal, as the Escape key
    // does.
    connect(close, &QPushButton::clicked, this, &MobileChildStyleTransactions::closeRequested);
    titleRow->addWidget(close);
    layout->addLayout(titleRow);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    layout->addWidget(divider);

    auto* filters = new QHBoxLayout;
    filters->setContentsMargins(16, 0, 16, 0);
    const std::vector<DateSelectionType> ranges(kHistoryRanges.begin(), kHistoryRanges.end());
    auto* range = new InputDropdownField<DateSelectionType>(
        {.label = locText(u"global"_s, u"created"_s),
         .items = ranges,
         .value = rangeType_,
         .onChanged = [this](const DateSelectionType& type) { chooseRange(type); },
         .itemLabel = [](const DateSelectionType& type) { return DateSelectionTypeExt::title(type); },
         .id = u"global::created"_s},
        this);
    filters->addWidget(range);
    layout->addLayout(filters);
    auto* chipScroll = new QScrollArea(this);
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setWidgetResizable(true);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setFixedHeight(52);
    // Made without a parent because setWidget() takes ownership. refreshChips() casts its layout
    // to QHBoxLayout, so the type set here must stay in step with that cast.
    chipRow_ = new QWidget;
    new QHBoxLayout(chipRow_);
    chipScroll->setWidget(chipRow_);
    layout->addWidget(chipScroll);

    notice_ = new QLabel(this);
    notice_->setObjectName(u"tid_history_limit_notice"_s);
    notice_->setContentsMargins(24, 0, 24, 0);
    notice_->setWordWrap(true);
    notice_->hide();
    layout->addWidget(notice_);
    list_ = new GroupedListView(new TransactionCardDelegate(), true, this);
    list_->list().setAccessibleName(historyText(u"page_title"_s));
    layout->addWidget(list_, 1);
    // None means not loaded yet, which differs from a loaded list with no groups.
    list_->setGroups(std::nullopt);

    // The currency is the account's when the list is built.
    if (dependencies_.account)
        subscriptions_.add(dependencies_.account([this](const std::optional<Account>& account) {
            currencyCode_ = account ? std::optional<CurrencyEnum>(account->currency) : std::nullopt;
            refresh();
        }));
    requery();
}

// Both callbacks capture this, so the query and the account subscription are dropped before the
// members they touch are destroyed.
MobileChildStyleTransactions::~MobileChildStyleTransactions() {
    query_.reset();
    subscriptions_.clear();
}

// Asked anew at each call, so the limit follows the staff state; without an isStaff function the
// lower limit holds.
qint64 MobileChildStyleTransactions::rowLimit() const {
    return dependencies_.isStaff && dependencies_.isStaff() ? kStaffRowLimit : kRowLimit;
}

// The query returns at most the limit, so reaching it is the sign that more may exist: 499 rows
// give no notice, 500 do, even if there are exactly 500. An empty text makes refresh() hide the
// label.
QString MobileChildStyleTransactions::noticeText() const {
    if (!loaded_ || qint64(loaded_->size()) < rowLimit()) return {};
    return locText(u"table_widget"_s, u"showing_first_n_limit"_s).replace(u"{}"_s, QString::number(rowLimit()));
}

void MobileChildStyleTransactions::chooseCurrency(std::optional<ConcreteType> currency) {
    currency_ = currency;
    requery();
}

void MobileChildStyleTransactions::chooseRange(DateSelectionType type) {
    rangeType_ = type;
    requery();
}

// The order matters: the old query goes first, then its rows, so that movements of the former
// filter are not shown under the new choice. The refresh() then marks the new chip and puts the
// list in its not loaded state until results arrive.
void MobileChildStyleTransactions::requery() {
    query_.reset();
    loaded_.reset();
    refresh();
    if (!dependencies_.transactions) return;
    // The time is read once here, so the range is worked out for this moment and is computed again
    // at the next choice.
    const platform::Timestamp now = dependencies_.now ? dependencies_.now() : platform::Timestamp{};
    const auto range = CustomDateRange::fromSelectionType(rangeType_, now);
    std::vector<ConcreteType> types;
    if (currency_) types.push_back(*currency_);
    // When the source returns no subscription and delivers nothing, loaded_ stays none and the
    // list stays in its not loaded state.
    query_ = dependencies_.transactions(avatarId_, *range, types, rowLimit(),
                                        [this](const std::vector<Transaction>& found) { onTransactions(found); });
}

// Each delivery replaces the whole list rather than adding to it. The comparison is turned round
// to put the newest first, and the stable sort keeps movements with equal times in the order they
// came, so they do not swap places between updates.
void MobileChildStyleTransactions::onTransactions(const std::vector<Transaction>& transactions) {
    std::vector<Transaction> sorted = transactions;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Transaction& a, const Transaction& b) { return b.createdAt < a.createdAt; });
    loaded_ = std::move(sorted);
    refresh();
}

// Brings chips, notice and list in line with the current state. It runs on a new choice, on new
// results and on a change of account, and may run before anything is loaded.
void MobileChildStyleTransactions::refresh() {
    refreshChips();
    const QString notice = noticeText();
    notice_->setText(notice);
    notice_->setVisible(!notice.isEmpty());
    if (!loaded_) {
        // Cleared together with the list, so groups() never reports days that are no longer shown.
        groups_.reset();
        list_->setGroups(std::nullopt);
        return;
    }
    const QDateTime reference = dependencies_.dateTimeNow ? dependencies_.dateTimeNow() : QDateTime();
    groups_ = groupByDay(*loaded_, reference, currency_, currencyCode_);
    std::vector<GroupedListView::Group> shown;
    shown.reserve(groups_->size());
    for (const DayGroup& day : *groups_) {
        GroupedListView::Group group;
        group.header = day.label;
        if (day.total && currency_) group.totals = {{BalancePictures::colour(historyCurrency(*currency_)), *day.total}};
        group.items.reserve(day.transactions.size());
        for (const Transaction& transaction : day.transactions)
            group.items.push_back(QVariant::fromValue(cardOf(transaction, currencyCode_)));
        shown.push_back(std::move(group));
    }
    list_->setGroups(std::move(shown));
}

// chipsShow_ is an optional within an optional: the outer one is none until chips were first made,
// the inner one is none for the choice of all currencies. That is why the first call builds the
// chips although currency_ is none as well.
void MobileChildStyleTransactions::refreshChips() {
    // The chips, one currency at a time; made again only when the choice changed.
    if (chipsShow_ && *chipsShow_ == currency_) return;
    chipsShow_ = currency_;
    auto* chips = static_cast<QHBoxLayout*>(chipRow_->layout());
    // takeAt() hands over the layout item, and deleting that item leaves its widget alive, so the
    // two are disposed of separately. The closing stretch has no widget, and just its item is
    // deleted.
    while (QLayoutItem* item = chips->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            // Gone from view now; deleted once the tap that chose is over.
            old->hide();
            old->setParent(nullptr);
            old->deleteLater();
        }
        delete item;
    }
    chips_.clear();
    const auto addChip = [this, chips](const QString& key, std::optional<ConcreteType> type) {
        // The chip for all currencies has no type, and two empty optionals compare equal, so it is
        // the selected one while no currency is chosen.
        auto* chip = new NumberedOutlinedButtonNew(
            {.onTap =
                 [this, type] {
                     // After the tap: choosing makes the chips again, this one too.
                     QTimer::singleShot(0, this, [this, type] { chooseCurrency(type); });
                 },
             .accent = type ? BalancePictures::colour(historyCurrency(*type)) : KitColors::kFilterBlue,
             .selected = currency_ == type,
             .label = locText(u"global"_s, key)},
            chipRow_);
        chip->setObjectName(u"global::"_s + key);
        chips->addWidget(chip);
        chips_.push_back(chip);
    };
    addChip(u"all"_s, std::nullopt);
    addChip(u"tokens"_s, ConcreteType::TOKENS);
    addChip(u"gems"_s, ConcreteType::GEMS);
    addChip(u"money"_s, ConcreteType::MONEY);
    // Takes up the spare width so the chips stay together at the start of the row. It is a layout
    // item too and is removed by the loop above at the next rebuild.
    chips->addStretch(1);
}

// Escape is used up here; other keys go on to the base class, which ignores those it does not
// handle so that the parent can see them.
void MobileChildStyleTransactions::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        Q_EMIT closeRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}
