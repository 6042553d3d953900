/*
 * Runs one dialog for turning tokens into gems, gems into money, or recording money spent, in a
 * parent's and a child's form. Avatars, balances and the account arrive through subscriptions; a
 * waiting screen stands in until showWhenReady finds what the form needs, then the frame is built
 * once and its body can be rebuilt inside it. The edited state lives in plain members such as
 * kind_, given_, received_ and calendars_: handlers change those and call refresh, which copies
 * them into the widgets. save checks that state, turns it into a Transaction and awaits the write.
 */
#include "app/dialogs/transaction/mobile_exchange.h"

#include "app/dialogs/transaction/balance_amounts.h"
#include "app/extensions/date_time_extensions.h"
#include "app/extensions/string_extensions.h"
#include "app/extensions/timestamp_extensions.h"
#include "app/model/fixed_amount.h"
#include "app/model/friendly_token_gems.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/buttons/styled_section_button.h"
#include "app/widget/buttons/testable_controls.h"
#include "app/widget/dialogs/basic_dialog_head.h"
#include "app/widget/dialogs/mobile_confirm_dialog.h"
#include "app/widget/fields/input_dropdown_field.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/guarded.h"
#include "app/widget/prod/waiting_screen.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/ui_extension.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr char16_t kExchangeHistory = 0xe889;   // history
// Sets the order of the balance strip. rebuildBody makes one label per entry and refresh walks the
// same list to fill them.
constexpr std::array<BalanceCurrency, 3> kExchangeCurrencies = {BalanceCurrency::tokens, BalanceCurrency::gems,
                                                                BalanceCurrency::money};

QString exchangeText(const QString& key) { return locText(MobileExchange::kPage, key); }


// An option box: rounded, its border blue while chosen.
class ExchangeOptionBox : public QWidget {
public:
    explicit ExchangeOptionBox(QWidget* parent) : QWidget(parent) {}
    void setChosen(bool chosen) {
        chosen_ = chosen;
        // Only schedules a repaint; the border is drawn from chosen_ when paintEvent next runs.
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(chosen_ ? KitColors::kBalanceGems : KitColors::kBorder, chosen_ ? 2 : 1));
        painter.setBrush(KitColors::kSurface);
        // The pen is centred on the outline, so a 2 pixel border reaches 1 pixel outwards. Pulling
        // the rectangle in by 1 on each side keeps that border from being cut off at the widget's
        // edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
    }

private:
    bool chosen_ = false;
};

}  // namespace

MobileExchange::MobileExchange(BalanceDialogDependencies dependencies, Arguments arguments, QWidget* parent)
    : MobileExchange(std::move(dependencies), std::move(arguments), false, parent) {}

MobileExchange::MobileExchange(BalanceDialogDependencies dependencies, Arguments arguments, bool childStyle,
                               QWidget* parent)
    : QWidget(parent),
      dependencies_(std::move(dependencies)),
      arguments_(std::move(arguments)),
      childStyle_(childStyle) {
    setObjectName(childStyle_ ? u"tid_mobile_child_style_exchange"_s : u"tid_mobile_exchange"_s);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    // Called before anything is subscribed, so the waiting screen is already in place while the
    // data is on its way.
    showWhenReady();
    if (dependencies_.avatars)
        subscriptions_.add(dependencies_.avatars([this](const std::optional<std::vector<Avatar>>& avatars) {
            if (avatars) setAvatars(*avatars);
        }));
    if (dependencies_.balances)
        subscriptions_.add(
            dependencies_.balances([this](const std::optional<BalanceDialogDependencies::Balances>& map) {
                // An empty value means no balances yet, so the last known map is kept rather than
                // wiped.
                if (!map) return;
                balances_ = map;
                showWhenReady();
            }));
    if (dependencies_.account)
        subscriptions_.add(dependencies_.account([this](const std::optional<Account>& account) {
            // The parent's dialog takes the first account; the child's follows every one.
            if (!account || (account_ && !childStyle_)) return;
            account_ = account;
            // Needs account_ set first, because the received amount is worked out from the
            // account's rates. It also has to come before showWhenReady: that call may build the
            // fields, and the note field takes its text from note_ only when it is built.
            fillFromTransaction();
            showWhenReady();
        }));
}

// The subscribed callbacks capture this, so the subscriptions are dropped before the members they
// write to are destroyed.
MobileExchange::~MobileExchange() { subscriptions_.clear(); }

// The currency that leaves the child's balance. Any kind other than the two exchanges counts as
// money, which is how spent money is handled.
BalanceCurrency MobileExchange::givenCurrency(TransactionAction kind) {
    switch (kind) {
    case TransactionAction::TOKENS_TO_GEMS: return BalanceCurrency::tokens;
    case TransactionAction::GEMS_TO_MONEY: return BalanceCurrency::gems;
    default: return BalanceCurrency::money;
    }
}

// Empty for spent money, where nothing comes back. refresh relies on that to hide the received
// column, and maxReceived to return 0.
std::optional<BalanceCurrency> MobileExchange::receivedCurrency(TransactionAction kind) {
    switch (kind) {
    case TransactionAction::TOKENS_TO_GEMS: return BalanceCurrency::gems;
    case TransactionAction::GEMS_TO_MONEY: return BalanceCurrency::money;
    default: return std::nullopt;
    }
}

QString MobileExchange::optionId(TransactionAction kind) {
    switch (kind) {
    case TransactionAction::TOKENS_TO_GEMS: return u"tid_tokens_gems"_s;
    case TransactionAction::GEMS_TO_MONEY: return u"tid_gems_money"_s;
    default: return u"tid_money_gifts"_s;
    }
}

// Returns the text to show when the child can't afford the amount, or nothing when the transaction
// may go ahead. It works only on its arguments, so the caller has to pass a balance that belongs
// to the same child.
std::optional<QString> MobileExchange::balanceCheck(TransactionAction kind, double given, const ActivityReward& balance,
                                                    const Avatar& child) {
    const BalanceCurrency currency = givenCurrency(kind);
    const qint64 scale = currency == BalanceCurrency::money ? FixedAmount::kMoneyScale : FixedAmount::kTokenScale;
    // Both amounts are turned into whole units of the same scale before they are compared, so a
    // rounding error in a double can't tip a sum that exactly equals the balance over the limit.
    const qint64 amount = FixedAmount::toUnits(given, scale);
    const qint64 held = FixedAmount::toUnits(BalanceAmounts::of(balance, currency), scale);
    // Gems never borrow.
    const qint64 debit = kind == TransactionAction::TOKENS_TO_GEMS ? child.debitTokens
                         : kind == TransactionAction::MONEY_REMOVE ? child.debitMoney
                                                                   : 0;
    const QString name = BalancePictures::name(currency);
    // Without a borrowing limit the whole amount must be covered: with 30 held, 30 passes and 31
    // is refused.
    if (debit == 0) {
        if (amount > held) return exchangeText(u"not_enough_"_s + name);
        return std::nullopt;
    }
    // The limit is in whole currency units, so it is scaled like the balance. With 30 tokens held
    // and a debit of 20, 50 passes and 51 is refused. The message gets the limit negated, here
    // -20, which is the lowest balance the child may reach.
    if (amount > held + debit * scale)
        return StringExtensions::inject(exchangeText(u"not_enough_"_s + name + u"_borowing_limit"_s),
                                        QString::number(-debit));
    return std::nullopt;
}

// A transaction that carries a doneAt can be looked at but not changed. The handlers that alter
// the form test this as well as the fields, because option boxes and maximum labels stay tappable.
// A new transaction is never read-only.
bool MobileExchange::isReadOnly() const { return arguments_.transaction && arguments_.transaction->doneAt.has_value(); }

// How many units of the given currency make one of the received: at 10 tokens to a gem, 50 tokens
// divided by 10 give 5 gems, and 5 gems times 10 give 50 tokens. Spent money takes the
// gems-to-money rate. A missing account or a rate of 0 or less yields 1, so callers can divide by
// the result.
double MobileExchange::rate() const {
    if (!account_) return 1;
    const qint64 value = kind_ == TransactionAction::TOKENS_TO_GEMS ? account_->rateOptions.tokensIntoOneGem
                                                                    : account_->rateOptions.gemsIntoOneMoney;
    return value > 0 ? double(value) : 1;
}

// Handed to the dialog head and tested again at the start of save. The balance isn't looked at
// here; a sum that is too high is refused in save, where the user can be told why.
bool MobileExchange::canSave() const {
    if (!child_ || isReadOnly() || saving_) return false;
    const std::optional<double> given = BalanceAmounts::parse(given_);
    if (!given || *given <= 0) return false;
    // Money spent has no received side; an exchange needs both sides above 0.
    if (kind_ == TransactionAction::MONEY_REMOVE) return true;
    const std::optional<double> received = BalanceAmounts::parse(received_);
    return received && *received > 0;
}

// Empty both while the balances are still loading and when the map has no entry for the chosen
// child. Callers therefore can't tell the two apart: maxGiven treats either as 0 and refresh shows
// a dash in the balance strip.
std::optional<ActivityReward> MobileExchange::childBalance() const {
    if (!child_ || !balances_) return std::nullopt;
    for (const auto& [id, reward] : *balances_)
        if (id == child_->id) return reward;
    return std::nullopt;
}

std::optional<CurrencyEnum> MobileExchange::currency() const {
    return account_ ? std::optional<CurrencyEnum>(account_->currency) : std::nullopt;
}

// The balance itself, without any borrowing that balanceCheck would still allow. A child who has
// already borrowed, say at -20, gets 0 rather than a negative maximum.
double MobileExchange::maxGiven() const {
    const std::optional<ActivityReward> balance = childBalance();
    if (!balance) return 0;
    return std::max(0.0, BalanceAmounts::of(*balance, givenCurrency(kind_)));
}

// The maximum given, converted: 50 tokens at 10 to a gem come to 5 gems.
double MobileExchange::maxReceived() const {
    const std::optional<BalanceCurrency> received = receivedCurrency(kind_);
    if (!received) return 0;
    return BalanceAmounts::scaled(*received, maxGiven() / rate());
}

// Takes a new list and finds the selected child in it again by id, so that child_ holds the fresh
// copy of name and limits. If the id is no longer in the list, child_ stays empty, and the
// parent's form goes back to asking for a child.
void MobileExchange::setAvatars(const std::vector<Avatar>& avatars) {
    avatars_ = avatars;
    // A child already chosen wins over the one the dialog was opened with; the argument counts
    // only while nobody is selected.
    const std::optional<QString> wanted = child_ ? std::optional<QString>(child_->id) : arguments_.avatarId;
    child_.reset();
    if (wanted)
        for (const Avatar& avatar : avatars)
            if (avatar.id == *wanted) {
                child_ = avatar;
                break;
            }
    if (frame_) rebuildBody();
    showWhenReady();
}

// Copies the edited transaction into the form's state. It does so once: a child's form hears every
// later account, and running this again would overwrite what the user has typed since.
void MobileExchange::fillFromTransaction() {
    if (filled_ || !arguments_.transaction || !account_) return;
    filled_ = true;
    const Transaction& edited = *arguments_.transaction;
    // Only kinds that have an option box are taken over. An action that can't be parsed, or is
    // another kind, leaves kind_ as it was. This must precede the lines below, since both the
    // given currency and the rate depend on kind_.
    if (const auto parsed = TransactionActionParser::toTransactionActionEnum(edited.action.toLower()))
        if (std::find(kKinds.begin(), kKinds.end(), *parsed) != kKinds.end()) kind_ = *parsed;
    const double given = BalanceAmounts::of(edited.given, givenCurrency(kind_));
    given_ = BalanceAmounts::fieldText(given);
    // Money spent fills its hidden received side too, so Save is ready at once.
    received_ = BalanceAmounts::fieldText(given / rate());
    calendars_ = edited.recurringCalendars;
    note_ = edited.description;
}

// Called after each piece of data arrives. The child's form needs the child, the account and that
// child's balance; the parent's needs the list, the balances and the account, but no chosen child,
// as choosing one is the form's first step.
void MobileExchange::showWhenReady() {
    const bool ready = childStyle_ ? (child_ && account_ && childBalance()) : (avatars_ && balances_ && account_);
    if (!ready) {
        // One waiting screen is enough, so later calls that still find data missing add nothing.
        // The list of awaited items is the state at the moment the screen was made.
        if (!waiting_ && !frame_) {
            std::vector<std::optional<QString>> awaited;
            if (childStyle_)
                awaited = {child_ ? std::optional<QString>(u"Avatar"_s) : std::nullopt,
                           account_ ? std::optional<QString>(u"Account"_s) : std::nullopt,
                           childBalance() ? std::optional<QString>(u"ActivityReward"_s) : std::nullopt};
            else
                awaited = {child_ ? std::optional<QString>(u"Avatar"_s) : std::nullopt,
                           account_ ? std::optional<QString>(u"Account"_s) : std::nullopt,
                           avatars_ ? std::optional<QString>(u"List<Avatar>"_s) : std::nullopt,
                           balances_ ? std::optional<QString>(u"Map<String, ActivityReward>"_s) : std::nullopt};
            waiting_ =
                new WaitingScreen({.waitingClass = childStyle_ ? u"MobileChildStyleExchange"_s : u"MobileExchange"_s,
                                   .awaited = std::move(awaited),
                                   .background = DesktopBackgroundType::TRANSPARENT},
                                  this);
            waiting_->setMinimumSize(320, 240);
            column_->addWidget(waiting_);
        }
        // Once the frame exists it is kept. If data goes missing later, for example when the child
        // drops out of the list, the form is refreshed instead of being replaced by a waiting
        // screen.
        if (!frame_) return;
    }
    if (!frame_) buildFrame();
    refresh();
}

// Builds the lasting outer part: the header or child dropdown, the scroll area and the dialog head
// with its actions. What depends on the selected child goes into bodyHolder_, so rebuildBody can
// swap it without touching the rest. Labels for amounts and rates start out blank; the refresh in
// showWhenReady fills them.
void MobileExchange::buildFrame() {
    if (waiting_) {
        waiting_->hide();
        waiting_->setParent(nullptr);
        // Deletion waits for the event loop, as this can run inside a callback or event that still
        // involves the screen. Hiding and detaching it first takes it out of the layout straight
        // away.
        waiting_->deleteLater();
    }
    waiting_ = nullptr;
    const bool edit = arguments_.transaction.has_value();
    auto* content = new QWidget;
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(24, 12, 24, 12);
    contentColumn->setSpacing(12);
    if (childStyle_) {
        auto* header = new QHBoxLayout;
        header->addStretch(1);
        header->addWidget(BalanceDialogParts::label(std::nullopt, exchangeText(u"subtitle"_s), content, 16, std::nullopt, true));
        header->addStretch(1);
        if (dependencies_.openHistory) {
            auto* history = new KsIconButton({.glyph = kExchangeHistory,
                                              .onPressed =
                                                  [this] {
                                                      // Looked up when the button is pressed, not when it
                                                      // is made, because child_ may have been replaced or
                                                      // emptied by a later avatar list.
                                                      if (child_ && dependencies_.openHistory)
                                                          dependencies_.openHistory(this, child_->id);
                                                  },
                                              .tooltip = locText(u"mobile_child_style_transactions"_s, u"page_title"_s),
                                              .iconSize = 20},
                                             content);
            history->setObjectName(u"tid_history"_s);
            header->addWidget(history);
        }
        contentColumn->addLayout(header);
    } else {
        std::vector<Avatar> avatars = avatars_.value_or(std::vector<Avatar>());
        auto* dropdown =
            new InputDropdownField<Avatar>({.label = exchangeText(u"assigned_to"_s),
                                            .items = avatars,
                                            .value = child_,
                                            .onChanged = [this](const Avatar& avatar) { chooseChild(avatar); },
                                            .itemLabel = [](const Avatar& avatar) { return avatar.name; },
                                            .id = kPage + u"::assigned_to"_s,
                                            .disabled = isReadOnly()},
                                           content);
        contentColumn->addWidget(dropdown);
    }
    bodyHolder_ = new QVBoxLayout;
    bodyHolder_->setContentsMargins(0, 0, 0, 0);
    contentColumn->addLayout(bodyHolder_);
    // Takes up the spare height, so a short form stays at the top of the scroll area.
    contentColumn->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);

    BasicDialogHead::Options options;
    options.title = exchangeText(edit ? u"edit_title"_s : u"title"_s);
    // The head gets functions rather than values, so each call sees the form's present state,
    // including saving_.
    options.canSave = [this] { return canSave(); };
    options.onSave = [this] { return save(); };
    options.id = u"tid_exchange"_s;
    options.style = AppStyleEnum::CHILD_STYLE;
    options.submitButton = BasicDialogHead::SubmitButton{
        childStyle_ ? exchangeText(u"title"_s) : locText(u"global"_s, u"save"_s), ButtonStyles::PRIMARY()};
    // Delete is offered only for an existing transaction that isn't done yet; askDelete tests the
    // same two conditions again.
    if (edit && !isReadOnly())
        options.actions.push_back({.visual = DialogIcons::kDeleteOutline,
                                   .text = locText(u"global"_s, u"delete"_s),
                                   .onTap = [this] { askDelete(); }});
    frame_ = new BasicDialogHead(scroll, std::move(options), this);
    column_->addWidget(frame_);
    rebuildBody();
}

// Replaces everything below the header or dropdown. The new widgets take their starting texts from
// the state members, so typed amounts and the note survive. It doesn't call refresh itself;
// balances, rates and maximums remain blank until the caller does.
void MobileExchange::rebuildBody() {
    if (!bodyHolder_) return;
    if (body_) {
        // Gone from view now; deleted once the event that asked for it is over.
        body_->hide();
        body_->setParent(nullptr);
        body_->deleteLater();
    }
    // These point into the old body, so they are emptied before new ones are stored. In the
    // child's form current_ then stays empty, since no balance strip is built there, and refresh
    // skips it.
    current_ = {};
    options_ = {};
    // Remembers which look this body was built with. refresh compares it with the present
    // selection to see whether the body has to be built again.
    bodyGrey_ = !childStyle_ && !child_;
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    if (!childStyle_) {
        auto* strip = new QHBoxLayout;
        strip->setSpacing(4);
        strip->addWidget(
            BalanceDialogParts::label(std::nullopt, locText(u"global"_s, u"current_balance"_s), body, 14, std::nullopt, true));
        strip->addSpacing(8);
        for (BalanceCurrency currency : kExchangeCurrencies) {
            strip->addWidget(BalancePictures::pictureLabel(currency, 20, body));
            QLabel* value = BalanceDialogParts::label(u"tid_balance_"_s + BalancePictures::name(currency), QString(), body, 16,
                                          BalancePictures::colour(currency), true);
            // Stored under the currency's enum value, not its place in the strip; refresh uses the
            // same index to find the label.
            current_[std::size_t(currency)] = value;
            strip->addWidget(value);
            strip->addSpacing(12);
        }
        strip->addStretch(1);
        column->addLayout(strip);
    }
    column->addWidget(buildOptions(body));
    column->addWidget(buildAmounts(body));
    if (!childStyle_) column->addWidget(buildSchedule(body));
    auto* note = new InputField({.id = kPage + u"::description"_s,
                                 .label = exchangeText(u"description"_s),
                                 .initialValue = note_,
                                 .onChanged = [this](const QString& text) { note_ = text; },
                                 .readOnly = isReadOnly()},
                                body);
    note_field_ = note;
    column->addWidget(note);
    // With no child chosen the parent's form is shown greyed, and a tap on it asks for a child
    // first instead of reaching the controls.
    if (bodyGrey_) {
        UIExtension::makeItGrey(body);
        UIExtension::wrapBlockedTap(body, [this] { BalanceDialogParts::warnSelectFirst(dependencies_); });
    }
    body_ = body;
    bodyHolder_->addWidget(body);
}

// Builds one tappable box for each kind. The two rate labels are created without text, because the
// rates can change with a later account; refresh writes them.
QWidget* MobileExchange::buildOptions(QWidget* parent) {
    // One under another, so each reads in full in a narrow dialog.
    auto* row = new QWidget(parent);
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const QString sign = childStyle_ ? u"->"_s : u"="_s;
    for (std::size_t i = 0; i < kKinds.size(); ++i) {
        const TransactionAction kind = kKinds[i];
        auto* box = new ExchangeOptionBox(row);
        auto* line = new QHBoxLayout(box);
        line->setContentsMargins(12, 10, 12, 10);
        line->setSpacing(4);
        const auto picture = [box](BalanceCurrency currency) {
            return BalancePictures::pictureLabel(currency, 18, box);
        };
        if (kind == TransactionAction::TOKENS_TO_GEMS) {
            line->addWidget(picture(BalanceCurrency::tokens));
            givenRate_ = BalanceDialogParts::label(std::nullopt, QString(), box);
            line->addWidget(givenRate_);
            line->addWidget(BalanceDialogParts::label(std::nullopt, sign, box));
            line->addWidget(picture(BalanceCurrency::gems));
            line->addWidget(BalanceDialogParts::label(std::nullopt, u"1 "_s + locText(u"global"_s, u"gems"_s), box));
        } else if (kind == TransactionAction::GEMS_TO_MONEY) {
            line->addWidget(picture(BalanceCurrency::gems));
            moneyRate_ = BalanceDialogParts::label(std::nullopt, QString(), box);
            line->addWidget(moneyRate_);
            line->addWidget(BalanceDialogParts::label(std::nullopt, sign, box));
            line->addWidget(picture(BalanceCurrency::money));
            line->addWidget(BalanceDialogParts::label(
                std::nullopt, FriendlyTokenGems::currencySymbol(currency().value_or(CurrencyEnum::USD)) + u"1"_s, box));
        } else {
            line->addWidget(picture(BalanceCurrency::money));
            line->addWidget(BalanceDialogParts::label(std::nullopt, exchangeText(u"money"_s), box));
            line->addWidget(BalanceDialogParts::label(std::nullopt, sign, box));
            // A gift, an ice cream, a smile.
            for (char16_t glyph : {char16_t(0xe8f6), char16_t(0xea6d), char16_t(0xe815)})
                line->addWidget(InputField::makeIcon(glyph, 18, KitColors::kApprovalPink));
        }
        line->addStretch(1);
        // The kind is captured by value, as the loop variable is gone by the time the box is
        // tapped.
        UIExtension::wrapInkWell(box, [this, kind] { chooseKind(kind); },
                                 {.borderRadius = 12, .id = optionId(kind), .accessibleName = optionId(kind)});
        // Kept at the same index as in kKinds, which lets refresh match each box to its kind.
        options_[i] = box;
        layout->addWidget(box);
    }
    return row;
}

// Builds the given and received columns with one lambda, since they differ only in ids, starting
// text and the members that remember their widgets. The received column is built for spent money
// too and merely hidden, so changing the kind needs no rebuild.
QWidget* MobileExchange::buildAmounts(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    const auto column = [&](bool received) {
        auto* holder = new QWidget(box);
        auto* layout = new QVBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* maxRow = new QHBoxLayout;
        QLabel* name = BalanceDialogParts::label(std::nullopt, QString(), holder, 14, std::nullopt, true);
        maxRow->addWidget(name);
        maxRow->addStretch(1);
        maxRow->addWidget(BalanceDialogParts::label(std::nullopt, exchangeText(u"maximum_label"_s), holder, 12));
        QLabel* max = BalanceDialogParts::label(std::nullopt, QString(), holder, 12, KitColors::kLink, true);
        // Both maximum labels do the same thing: a tap on either fills both sides.
        UIExtension::wrapInkWell(max, [this] { tapMaximum(); },
                                 {.borderRadius = 4,
                                  .id = received ? u"tid_res_max"_s : u"tid_given_max"_s,
                                  .accessibleName = exchangeText(u"maximum_label"_s)});
        maxRow->addWidget(max);
        layout->addLayout(maxRow);
        auto* field = new InputField({.id = received ? u"tid_res_input"_s : u"tid_given_input"_s,
                                      .label = QString(),
                                      .initialValue = received ? received_ : given_,
                                      .readOnly = isReadOnly(),
                                      .inputMethodHints = Qt::ImhFormattedNumbersOnly},
                                     holder);
        layout->addWidget(field);
        // Only the user's own edits of a field move the other one (never a text written
        // from code), so a value written by the other field does not echo back.
        if (QLineEdit* line = field->lineEdit())
            QObject::connect(line, &QLineEdit::textEdited, field, [this, received](const QString& text) {
                if (received)
                    receivedEdited(text);
                else
                    givenEdited(text);
            });
        if (received) {
            receivedLabel_ = name;
            maxReceived_ = max;
            receivedField_ = field;
            receivedColumn_ = holder;
        } else {
            givenLabel_ = name;
            maxGiven_ = max;
            givenField_ = field;
        }
        return holder;
    };
    row->addWidget(column(false), 1);
    row->addWidget(column(true), 1);
    return box;
}

// Keeps the section's parts in schedule_ so refresh can show the chosen calendars there. A
// read-only transaction passes an empty function, leaving the section with nothing to open.
QWidget* MobileExchange::buildSchedule(QWidget* parent) {
    schedule_ = BalanceDialogParts::scheduleSection(
        kPage + u"::schedule_title"_s,
        isReadOnly() ? std::function<void()>() : std::function<void()>([this] { openSchedule(); }), parent);
    return schedule_.button;
}

// Writes a field only when its text differs from the state. The field being typed in has just
// stored its own text, so it is left alone and the cursor isn't disturbed; the opposite field gets
// the newly converted amount.
void MobileExchange::showFieldTexts() {
    if (givenField_ && givenField_->text() != given_) givenField_->setText(given_);
    if (receivedField_ && receivedField_->text() != received_) receivedField_->setText(received_);
}

// Brings every widget in line with the state members. It can be called at any time: before the
// frame exists it returns at once, and widgets that the current form doesn't have are skipped.
void MobileExchange::refresh() {
    if (!frame_) return;
    // The body should be grey exactly when this right-hand side is false, so equal values mean it
    // is out of date. For example, a parent's body built with no child has bodyGrey_ true;
    // choosing a child makes the right side true as well, and the body is rebuilt without the
    // grey. It has to happen first, since the lines below fill the new labels.
    if (bodyGrey_ == (childStyle_ || child_.has_value())) rebuildBody();
    const std::optional<ActivityReward> balance = childBalance();
    // The loop variable hides the member function of the same name, which is why the call for the
    // account's currency is written with this->.
    for (BalanceCurrency currency : kExchangeCurrencies)
        if (QLabel* label = current_[std::size_t(currency)])
            label->setText(balance ? BalanceAmounts::shown(currency, BalanceAmounts::of(*balance, currency),
                                                           this->currency(), false)
                                   : u"—"_s);
    // The cast holds because buildOptions puts nothing but ExchangeOptionBox widgets into
    // options_.
    for (std::size_t i = 0; i < kKinds.size(); ++i)
        if (auto* box = static_cast<ExchangeOptionBox*>(options_[i].data())) box->setChosen(kKinds[i] == kind_);
    if (account_) {
        if (givenRate_)
            givenRate_->setText(QString::number(account_->rateOptions.tokensIntoOneGem) + u' ' +
                                locText(u"global"_s, u"tokens"_s));
        if (moneyRate_)
            moneyRate_->setText(QString::number(account_->rateOptions.gemsIntoOneMoney) + u' ' +
                                locText(u"global"_s, u"gems"_s));
    }
    if (givenLabel_) givenLabel_->setText(exchangeText(BalancePictures::name(givenCurrency(kind_))));
    const std::optional<BalanceCurrency> received = receivedCurrency(kind_);
    // For spent money the label keeps its former text, which doesn't show because the column is
    // hidden on the next line.
    if (receivedLabel_ && received) receivedLabel_->setText(exchangeText(BalancePictures::name(*received)));
    if (receivedColumn_) receivedColumn_->setVisible(received.has_value());
    const bool known = child_.has_value();
    // A dash means no child is chosen; a chosen child without a known balance shows the 0 from
    // maxGiven.
    if (maxGiven_) maxGiven_->setText(known ? BalanceAmounts::fieldText(maxGiven()) : u"—"_s);
    if (maxReceived_) maxReceived_->setText(known ? BalanceAmounts::fieldText(maxReceived()) : u"—"_s);
    // A child writes a note only for spent money. built drops the note for the child's other
    // kinds, in step with this.
    if (note_field_) note_field_->setVisible(!childStyle_ || kind_ == TransactionAction::MONEY_REMOVE);
    showFieldTexts();
    BalanceDialogParts::showSchedule(schedule_, calendars_, dependencies_);
    frame_->refresh();
}

// Answers the parent's dropdown. The typed amounts stay as they are, while refresh brings the
// balances and maximums of the new child and lifts the grey.
void MobileExchange::chooseChild(const Avatar& child) {
    if (childStyle_ || isReadOnly()) return;
    child_ = child;
    refresh();
}

void MobileExchange::chooseKind(TransactionAction kind) {
    if (!child_ || isReadOnly()) {
        if (!child_) BalanceDialogParts::warnSelectFirst(dependencies_);
        return;
    }
    // Must be set before the conversion, as rate() reads it. With 50 typed, a switch from 10
    // tokens per gem to 100 gems per unit of money moves the received side from 5 to 0.5.
    kind_ = kind;
    // The received side follows the new kind's rate, so what is saved and shown agree.
    givenEdited(given_);
    refresh();
}

// Stores the text as typed, even when it isn't a number, so that the user's input isn't rewritten.
// Text that can't be parsed, or an amount of 0 or less, empties the received side, and canSave
// then refuses an exchange.
void MobileExchange::givenEdited(const QString& text) {
    given_ = text;
    const std::optional<double> given = BalanceAmounts::parse(text);
    received_ = given && *given > 0 ? BalanceAmounts::fieldText(*given / rate()) : QString();
    refresh();
}

// The reverse of givenEdited: 5 gems at a rate of 10 set the given side to 50. A zero is converted
// to zero rather than to an empty text; canSave rejects it later because both sides must be above
// 0.
void MobileExchange::receivedEdited(const QString& text) {
    received_ = text;
    const std::optional<double> received = BalanceAmounts::parse(text);
    given_ = received ? BalanceAmounts::fieldText(*received * rate()) : QString();
    refresh();
}

void MobileExchange::setNote(const QString& text) { note_ = text; }

void MobileExchange::tapMaximum() {
    if (!child_ || isReadOnly()) {
        if (!child_) BalanceDialogParts::warnSelectFirst(dependencies_);
        return;
    }
    given_ = BalanceAmounts::fieldText(maxGiven());
    // Spent money has no received currency, so maxReceived would return 0; its hidden side is
    // divided out directly, as givenEdited does.
    received_ = kind_ == TransactionAction::MONEY_REMOVE ? BalanceAmounts::fieldText(maxGiven() / rate())
                                                         : BalanceAmounts::fieldText(maxReceived());
    refresh();
}

// Makes the Transaction to write from the form's state. child_ must be set, which canSave has
// checked by then. Only the given side is recorded, in its own currency; the received amount isn't
// part of the document.
Transaction MobileExchange::built(double given, const Avatar& author) const {
    const Avatar& child = *child_;
    ActivityReward reward;
    BalanceAmounts::set(reward, givenCurrency(kind_), BalanceAmounts::scaled(givenCurrency(kind_), given));
    platform::ValueMap avatarMap;
    avatarMap.insert(child.id, platform::Value(child.name));
    // A note typed under spent money stays in note_ when the child switches to an exchange and the
    // field is hidden. Leaving it out here keeps that unseen text from being saved.
    const QString description = childStyle_ && kind_ != TransactionAction::MONEY_REMOVE ? QString() : note_;
    const QString action = TransactionActionExtension::storedForm(kind_);
    // An edit starts from the existing transaction and replaces the listed fields, whereas a new
    // one is filled in from scratch below.
    if (const auto& edited = arguments_.transaction)
        return edited->copyWith({.action = action,
                                 .avatarMap = avatarMap,
                                 .avatarId = std::optional<QString>(child.id),
                                 .description = description,
                                 .given = reward,
                                 .recurringCalendars = calendars_,
                                 .createdByAvatarId = std::optional<QString>(author.id)});
    Transaction transaction;
    // save sets newId_ before it calls this for a new transaction.
    transaction.id = newId_.value_or(QString());
    transaction.accountId = dependencies_.accountId ? dependencies_.accountId().value_or(QString()) : QString();
    transaction.action = action;
    transaction.avatarId = child.id;
    transaction.avatarMap = avatarMap;
    transaction.createdAt = dependencies_.now ? dependencies_.now() : platform::Timestamp();
    transaction.createdByAvatarId = author.id;
    transaction.description = description;
    transaction.given = reward;
    // The child's form has no schedule section, so what it creates carries no calendars.
    transaction.recurringCalendars = childStyle_ ? std::vector<Calendar>() : calendars_;
    return transaction;
}

// Builds the success message: a lead, a currency picture and the amount. It reads child_, kind_
// and received_, so save calls it before the child's form is cleared. The widget is made without a
// parent and handed to showToastBody.
QWidget* MobileExchange::successLine(double givenAmount) const {
    auto* line = new QWidget;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    const std::optional<Avatar> logged = dependencies_.loggedAvatar ? dependencies_.loggedAvatar() : std::nullopt;
    // The message addresses the reader when they are the child concerned, or when nobody is known
    // to be logged in; otherwise it names the child.
    const bool own = childStyle_ || !logged || logged->id == child_->id;
    const bool spent = kind_ == TransactionAction::MONEY_REMOVE;
    QString lead;
    if (own)
        lead = exchangeText(spent ? u"success_spend_prefix"_s : u"success_exchange_prefix"_s);
    else
        lead = child_->name + u' ' + locText(u"global"_s, spent ? u"spent"_s : u"got"_s).toLower();
    const QString symbol = FriendlyTokenGems::currencySymbol(currency().value_or(CurrencyEnum::USD));
    QString amount;
    BalanceCurrency icon = BalanceCurrency::money;
    if (kind_ == TransactionAction::TOKENS_TO_GEMS) {
        icon = BalanceCurrency::gems;
        amount = StringExtensions::inject(childStyle_ ? u"{} Gems"_s : locText(u"page_activity"_s, u"gems_number"_s),
                                          received_);
    } else if (kind_ == TransactionAction::GEMS_TO_MONEY) {
        amount = symbol + received_;
    } else {
        // Spent money shows what was given, as it has no received side.
        amount = symbol + BalanceAmounts::fieldText(givenAmount);
    }
    row->addWidget(BalanceDialogParts::label(std::nullopt, lead, line, 14, KitColors::kOnColour, true));
    row->addWidget(BalancePictures::pictureLabel(icon, 18, line));
    row->addWidget(BalanceDialogParts::label(std::nullopt, amount + u"!"_s, line, 14, KitColors::kOnColour, true));
    line->setAccessibleName(lead + u' ' + amount + u'!');
    return line;
}

// Checks the form, writes the transaction and reports how it went; the result is true only if the
// write succeeded. A failed write leaves the form filled in for another try.
QCoro::Task<bool> MobileExchange::save() {
    if (!canSave()) co_return false;
    const std::optional<double> given = BalanceAmounts::parse(given_);
    if (!given) co_return false;
    if (givenField_) givenField_->clearFocus();
    if (receivedField_) receivedField_->clearFocus();
    const bool edit = arguments_.transaction.has_value();
    const std::optional<Avatar> logged = dependencies_.loggedAvatar ? dependencies_.loggedAvatar() : std::nullopt;
    // In the child's form the child is the author. Otherwise it is the logged-in avatar, or the
    // child when there is none.
    const Avatar author = childStyle_ ? *child_ : logged.value_or(*child_);
    // The balance check and the new id concern only a new transaction; an edit keeps the id it
    // has.
    if (!edit) {
        const std::optional<ActivityReward> balance = childBalance();
        if (!balance) co_return false;
        if (const auto refused = balanceCheck(kind_, *given, *balance, *child_)) {
            if (dependencies_.showToast) dependencies_.showToast(*refused, ToastType::ERROR);
            co_return false;
        }
        // Fixed before the first try: a second press or a retry writes the same document.
        if (!newId_ && dependencies_.newId) newId_ = dependencies_.newId();
    }
    const Transaction transaction = built(*given, author);
    if (!dependencies_.create || !dependencies_.rewrite) co_return false;
    // From here until the write ends canSave is false, so a second call to save returns at once
    // instead of starting another write.
    saving_ = true;
    frame_->refresh();
    // The dialog can be closed and destroyed during the await. The guarded pointer then turns
    // null, and the function returns the result without touching any member. The transaction and
    // the amount are locals of the coroutine, so they outlive the widget.
    QPointer<MobileExchange> self(this);
    auto writing = edit ? dependencies_.rewrite(transaction) : dependencies_.create(transaction);
    const bool written = co_await std::move(writing);
    if (!self) co_return written;
    saving_ = false;
    if (!written) {
        if (dependencies_.showToast)
            dependencies_.showToast(exchangeText(u"transaction_save_failed"_s), ToastType::ERROR);
        refresh();
        co_return false;
    }
    // A transaction with a schedule gets a plain created or updated text; the others get the line
    // with the amount.
    if (!calendars_.empty() && !childStyle_) {
        if (dependencies_.showToast)
            dependencies_.showToast(
                exchangeText(edit ? u"transaction_updated_sucessfully"_s : u"transaction_created_sucessfully"_s),
                ToastType::SUCCESS);
    } else if (dependencies_.showToastBody) {
        dependencies_.showToastBody(successLine(*given), ToastType::SUCCESS);
    }
    if (childStyle_) {
        // Open for the next exchange, which gets its own document.
        given_.clear();
        received_.clear();
        note_.clear();
        newId_.reset();
        // The note needs this explicit write because refresh updates the two amount fields but not
        // the note's text.
        if (note_field_) note_field_->setText(QString());
        refresh();
        co_return true;
    }
    frame_->closeWith();
    co_return true;
}

// Lets the parent choose when the transaction repeats. The missing child is tested first so that
// the tap is answered with a warning; the other cases return silently.
void MobileExchange::openSchedule() {
    if (!child_) {
        BalanceDialogParts::warnSelectFirst(dependencies_);
        return;
    }
    if (isReadOnly() || childStyle_) return;
    BalanceDialogParts::openSchedule(this, dependencies_, exchangeText(u"schedule_title"_s), calendars_,
                                     [this](std::vector<Calendar> calendars) {
                                         // The choice is only kept in the form here; it is written
                                         // with the rest when the user saves.
                                         calendars_ = std::move(calendars);
                                         refresh();
                                     });
}

void MobileExchange::askDelete() {
    if (!arguments_.transaction || isReadOnly()) return;
    // Leaves the question and the deletion to the shared helper and passes it the step that closes
    // this dialog.
    BalanceDialogParts::askDelete(this, dependencies_, arguments_.transaction->id, [this] {
        if (frame_) frame_->closeWith();
    });
}
