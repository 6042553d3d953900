/*
 * Edits how much one child's tokens, gems and money change, as a deposit, a withdrawal or a signed
 * change, and writes the result as one transaction. Three subscriptions deliver the avatars, the
 * balances and the account, and showWhenReady() keeps a waiting view until all three are there,
 * then builds the frame once. After that the inputs change child_, amounts_, note_ and calendars_,
 * and refresh() brings the widgets into line with them. save() validates, builds the transaction,
 * awaits the write and closes the frame on success. A transaction that already has doneAt is shown
 * read-only.
 */
#include "app/dialogs/transaction/mobile_change_balance.h"

#include "app/dialogs/transaction/balance_amounts.h"
#include "app/enum/transaction_action.h"
#include "app/extensions/date_time_extensions.h"
#include "app/extensions/string_extensions.h"
#include "app/extensions/timestamp_extensions.h"
#include "app/model/fixed_amount.h"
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
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr char16_t kChangeBalanceMinus = 0xe15b;     // remove
constexpr char16_t kChangeBalancePlus = 0xe145;      // add
constexpr std::array<BalanceCurrency, 3> kChangeBalanceCurrencies = {BalanceCurrency::tokens, BalanceCurrency::gems,
                                                                     BalanceCurrency::money};

QString changeBalanceText(const QString& key) { return locText(MobileChangeBalance::kPage, key); }
QString changeBalanceExchangeText(const QString& key) { return locText(u"mobile_child_style_exchange"_s, key); }

// The singular tails of the buttons' ids ("tid_add_token").
QString changeBalanceSingular(BalanceCurrency currency) {
    switch (currency) {
    case BalanceCurrency::tokens: return u"token"_s;
    case BalanceCurrency::gems: return u"gem"_s;
    case BalanceCurrency::money: return u"money"_s;
    }
    // Reached only by a value outside the three cases above.
    return u"token"_s;
}

// The enum's value is the position in amounts_, boxes_ and current_. setAvatars() fills amounts_
// as tokens, gems, money, so the enum must number them in that order.
std::size_t changeBalanceIndex(BalanceCurrency currency) { return std::size_t(currency); }


}  // namespace

MobileChangeBalance::MobileChangeBalance(BalanceDialogDependencies dependencies, Arguments arguments, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)), arguments_(std::move(arguments)) {
    setObjectName(u"tid_mobile_change_balance"_s);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    // Called before subscribing, so the waiting view is there however long the data takes. A
    // dependency left out is just skipped below, and without its data the frame isn't built.
    showWhenReady();
    // The family is read once; the balances and the account are followed.
    if (dependencies_.avatars)
        subscriptions_.add(dependencies_.avatars([this](const std::optional<std::vector<Avatar>>& avatars) {
            // Running setAvatars() for a later list would, while no child is chosen, put the
            // amounts, note and calendars back to their starting values.
            if (avatars && !avatars_) setAvatars(*avatars);
        }));
    if (dependencies_.balances)
        subscriptions_.add(
            dependencies_.balances([this](const std::optional<BalanceDialogDependencies::Balances>& map) {
                // An empty update keeps the last known balances on screen.
                if (!map) return;
                balances_ = map;
                showWhenReady();
            }));
    if (dependencies_.account)
        subscriptions_.add(dependencies_.account([this](const std::optional<Account>& account) {
            if (!account) return;
            account_ = account;
            showWhenReady();
        }));
}

// The callbacks hold a bare `this`, so they are cut off before the members they write to are
// destroyed.
MobileChangeBalance::~MobileChangeBalance() { subscriptions_.clear(); }

// An edit has one title whatever its type. Otherwise the enum's name is itself the text key, so
// renaming a DIALOG_TYPE value also needs its text renamed.
QString MobileChangeBalance::titleOf(DIALOG_TYPE type, bool edit) {
    if (edit) return changeBalanceExchangeText(u"edit_title"_s);
    return changeBalanceText(enumName(type));
}

// Deposits and withdrawals take their direction from the type, so their amounts start at 0.
// DEFAULT has no direction of its own and takes it from the sign of the amount.
double MobileChangeBalance::floorOf(DIALOG_TYPE type) { return type == DIALOG_TYPE::DEFAULT ? kMinEditAmount : 0; }

// Empty text is tested first and gets the "required" message. Text that can't be parsed shares the
// message for too large an amount. For a deposit, "-5" parses, passes the upper limit, falls below
// the floor of 0 and gets the minimum message with 0. The limits in the messages are written out
// as text, so they have to follow kMaxAmount and kMinEditAmount by hand.
std::optional<QString> MobileChangeBalance::checkAmount(const QString& text, DIALOG_TYPE type) {
    if (text.trimmed().isEmpty()) return locText(u"app_constants"_s, u"error_message_required"_s);
    const std::optional<double> value = BalanceAmounts::parse(text);
    if (!value || *value > kMaxAmount)
        return StringExtensions::inject(locText(u"global"_s, u"error_message_max_limit"_s), u"1000"_s);
    const double floor = floorOf(type);
    if (*value < floor)
        return StringExtensions::inject(locText(u"global"_s, u"error_message_min_limit"_s),
                                        type == DIALOG_TYPE::DEFAULT ? u"-1000"_s : u"0"_s);
    return std::nullopt;
}

// A new movement has no transaction and so is never read-only.
bool MobileChangeBalance::isReadOnly() const {
    return arguments_.transaction && arguments_.transaction->doneAt.has_value();
}

// One amount other than zero is enough: "0", "5", "0" can be saved and three zeros can't, not even
// for an edit. Text that doesn't parse counts as 0 here. While a write is running the answer is
// no, which stops a second press from starting another.
bool MobileChangeBalance::canSave() const {
    if (!child_ || isReadOnly() || saving_) return false;
    for (const QString& text : amounts_)
        if (BalanceAmounts::valueOr0(text) != 0) return true;
    return false;
}

QString MobileChangeBalance::amountText(BalanceCurrency currency) const {
    return amounts_[changeBalanceIndex(currency)];
}

void MobileChangeBalance::setAvatars(const std::vector<Avatar>& avatars) {
    avatars_ = avatars;
    // The starting values are filled in only while no child is chosen, so they can't overwrite
    // entries made for one.
    if (!child_) {
        // If the id is not in the list, child_ stays empty and the body is shown grey until
        // someone is picked.
        if (arguments_.avatarId)
            for (const Avatar& avatar : avatars)
                if (avatar.id == *arguments_.avatarId) {
                    child_ = avatar;
                    break;
                }
        if (const auto& edited = arguments_.transaction) {
            // Stored amounts come in with their sign, which built() relies on when it writes an
            // edit back.
            amounts_ = {BalanceAmounts::fieldText(edited->given.tokens), BalanceAmounts::fieldText(edited->given.gems),
                        BalanceAmounts::fieldText(edited->given.poketMoney)};
            calendars_ = edited->recurringCalendars;
            note_ = edited->description;
        } else {
            // The exact text "0" matters, because refresh() and pressMinus() compare against it.
            amounts_ = {u"0"_s, u"0"_s, u"0"_s};
        }
    }
    showWhenReady();
}

// Nothing is returned while the child or the balances are unknown, which refresh() shows as a
// dash. A child without an entry in the map gets a default reward instead, so that case shows an
// amount.
std::optional<ActivityReward> MobileChangeBalance::childBalance() const {
    if (!child_ || !balances_) return std::nullopt;
    for (const auto& [id, reward] : *balances_)
        if (id == child_->id) return reward;
    return ActivityReward();
}

std::optional<CurrencyEnum> MobileChangeBalance::currency() const {
    return account_ ? std::optional<CurrencyEnum>(account_->currency) : std::nullopt;
}

// Runs at the start and again after each arrival. The checks on waiting_ and frame_ make each view
// once, so later balances or account changes only lead to a refresh.
void MobileChangeBalance::showWhenReady() {
    const bool ready = avatars_ && balances_ && account_;
    if (!ready) {
        if (!waiting_) {
            waiting_ = new WaitingScreen(
                {.waitingClass = u"MobileChangeBalance"_s,
                 .awaited = {avatars_ ? std::optional<QString>(u"List<Avatar>"_s) : std::nullopt,
                             account_ ? std::optional<QString>(u"Account"_s) : std::nullopt,
                             balances_ ? std::optional<QString>(u"Map<String, ActivityReward>"_s) : std::nullopt},
                 .background = DesktopBackgroundType::TRANSPARENT},
                this);
            waiting_->setMinimumSize(320, 240);
            column_->addWidget(waiting_);
        }
        return;
    }
    if (!frame_) buildFrame();
    refresh();
}

void MobileChangeBalance::buildFrame() {
    if (waiting_) {
        waiting_->hide();
        waiting_->setParent(nullptr);
        waiting_->deleteLater();
    }
    waiting_ = nullptr;
    const bool edit = arguments_.transaction.has_value();
    auto* content = new QWidget;
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(24, 12, 24, 12);
    contentColumn->setSpacing(12);
    // The dropdown sits outside the replaceable body for two reasons: it must stay usable while
    // the body is grey, and choosing the first child rebuilds the body from within this field's
    // own callback.
    auto* dropdown = new InputDropdownField<Avatar>({.label = changeBalanceText(u"assigned_to"_s),
                                                     .items = *avatars_,
                                                     .value = child_,
                                                     .onChanged = [this](const Avatar& avatar) { chooseChild(avatar); },
                                                     .itemLabel = [](const Avatar& avatar) { return avatar.name; },
                                                     .id = kPage + u"::assigned_to"_s,
                                                     .disabled = isReadOnly()},
                                                    content);
    contentColumn->addWidget(dropdown);
    bodyHolder_ = new QVBoxLayout;
    bodyHolder_->setContentsMargins(0, 0, 0, 0);
    contentColumn->addLayout(bodyHolder_);
    contentColumn->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);

    BasicDialogHead::Options options;
    options.title = titleOf(arguments_.type, edit);
    // Handed over as callbacks, not as values, so the head can ask again whenever
    // frame_->refresh() is called.
    options.canSave = [this] { return canSave(); };
    options.onSave = [this] { return save(); };
    options.id = enumName(arguments_.type);
    options.style = AppStyleEnum::CHILD_STYLE;
    if (arguments_.type == DIALOG_TYPE::DEFAULT)
        options.submitButton = BasicDialogHead::SubmitButton{locText(u"global"_s, u"save"_s), ButtonStyles::PRIMARY()};
    else
        options.submitButton = BasicDialogHead::SubmitButton{
            changeBalanceText(enumName(arguments_.type)),
            arguments_.type == DIALOG_TYPE::DEPOSIT ? ButtonStyles::GREEN() : ButtonStyles::DANGER()};
    // Only a stored movement that isn't done yet can be deleted.
    if (edit && !isReadOnly())
        options.actions.push_back({.visual = DialogIcons::kDeleteOutline,
                                   .text = locText(u"global"_s, u"delete"_s),
                                   .onTap = [this] { askDelete(); }});
    frame_ = new BasicDialogHead(scroll, std::move(options), this);
    column_->addWidget(frame_);
    // Builds the widgets with empty balance and preview texts. The refresh() that follows in
    // showWhenReady() fills them in.
    rebuildBody();
}

void MobileChangeBalance::rebuildBody() {
    if (body_) {
        // Gone from view now; deleted once the event that asked for it is over.
        body_->hide();
        body_->setParent(nullptr);
        body_->deleteLater();
    }
    // These point at widgets of the old body, so they are emptied before the new ones are entered.
    boxes_ = {};
    current_ = {};
    // Remembers which state this body was built for, so that refresh() can tell when it no longer
    // fits.
    bodyGrey_ = !child_.has_value();
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(buildBalanceBox(body));
    for (BalanceCurrency currency : kChangeBalanceCurrencies) column->addWidget(buildAmountBox(currency, body));
    // The note starts from note_, so typed text survives a rebuild. Its change needs no refresh,
    // since neither canSave() nor a preview depends on it.
    auto* note = new InputField({.id = kPage + u"::description"_s,
                                 .label = changeBalanceText(u"description"_s),
                                 .initialValue = note_,
                                 .onChanged = [this](const QString& text) { note_ = text; },
                                 .readOnly = isReadOnly()},
                                body);
    column->addWidget(note);
    column->addWidget(buildSchedule(body));
    if (bodyGrey_) {
        UIExtension::makeItGrey(body);
        UIExtension::wrapBlockedTap(body, [this] { BalanceDialogParts::warnSelectFirst(dependencies_); });
    }
    body_ = body;
    bodyHolder_->addWidget(body);
}

QWidget* MobileChangeBalance::buildBalanceBox(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(
        BalanceDialogParts::label(std::nullopt, locText(u"global"_s, u"current_balance"_s), box, 14, std::nullopt, true));
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    for (BalanceCurrency currency : kChangeBalanceCurrencies) {
        row->addWidget(BalancePictures::pictureLabel(currency, 20, box));
        QLabel* value = BalanceDialogParts::label(u"tid_balance_"_s + BalancePictures::name(currency), QString(), box, 16,
                                           BalancePictures::colour(currency), true);
        current_[changeBalanceIndex(currency)] = value;
        row->addWidget(value);
        row->addSpacing(12);
    }
    row->addStretch(1);
    column->addLayout(row);
    return box;
}

// The widgets that change later are kept in boxes_ for refresh() and validate(). The plus button
// isn't among them: it depends on isReadOnly() alone and is set once here, while minus also
// depends on the amount.
QWidget* MobileChangeBalance::buildAmountBox(BalanceCurrency currency, QWidget* parent) {
    const std::size_t index = changeBalanceIndex(currency);
    const QString singular = changeBalanceSingular(currency);
    const QString name = BalancePictures::name(currency);
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* row = new QHBoxLayout;
    auto* minus = new KsIconButton({.glyph = kChangeBalanceMinus,
                                    .onPressed = [this, currency] { pressMinus(currency); },
                                    .tooltip = QString(QChar(u'−')),
                                    .color = BalancePictures::colour(currency)},
                                   box);
    minus->setObjectName(u"tid_deduct_"_s + singular);
    row->addWidget(minus);
    auto* field = new InputField({.id = u"tid_desire_"_s + name + u"_balance"_s,
                                  .label = locText(u"global"_s, name),
                                  .initialValue = amounts_[index],
                                  .onChanged =
                                      [this, index](const QString& text) {
                                          // The text is stored as typed, even when it is no valid
                                          // number. validate() judges it on save.
                                          amounts_[index] = text;
                                          refresh();
                                      },
                                  .readOnly = isReadOnly(),
                                  .inputMethodHints = Qt::ImhFormattedNumbersOnly,
                                  .prefixIcon = BalancePictures::pictureLabel(currency, 20)},
                                 box);
    row->addWidget(field, 1);
    auto* plus = new KsIconButton({.glyph = kChangeBalancePlus,
                                   .onPressed = [this, currency] { pressPlus(currency); },
                                   .tooltip = u"+"_s,
                                   .color = BalancePictures::colour(currency)},
                                  box);
    plus->setObjectName(u"tid_add_"_s + singular);
    plus->setEnabled(!isReadOnly());
    row->addWidget(plus);
    column->addLayout(row);

    auto* line = new QHBoxLayout;
    auto* preview = new QWidget(box);
    auto* previewRow = new QHBoxLayout(preview);
    previewRow->setContentsMargins(0, 0, 0, 0);
    previewRow->setSpacing(4);
    previewRow->addWidget(BalanceDialogParts::label(std::nullopt, changeBalanceText(u"new_balance"_s), preview, 12));
    previewRow->addWidget(BalancePictures::pictureLabel(currency, 14, preview));
    QLabel* previewValue = BalanceDialogParts::label(u"tid_new_balance_"_s + name, QString(), preview, 12,
                                              BalancePictures::colour(currency), true);
    previewRow->addWidget(previewValue);
    line->addWidget(preview);
    line->addStretch(1);
    QLabel* reset = BalanceDialogParts::label(std::nullopt, locText(u"global"_s, u"reset"_s), box, 12, KitColors::kLink);
    if (!isReadOnly())
        UIExtension::wrapInkWell(
            reset, [this, currency] { pressReset(currency); },
            {.borderRadius = 4, .id = u"tid_reset_"_s + name, .accessibleName = locText(u"global"_s, u"reset"_s)});
    line->addWidget(reset);
    column->addLayout(line);
    // The order has to match the fields of AmountBox.
    boxes_[index] = {field, minus, preview, previewValue};
    return box;
}

// Each rebuild of the body replaces schedule_, so refresh() writes into the section now on screen.
QWidget* MobileChangeBalance::buildSchedule(QWidget* parent) {
    schedule_ = BalanceDialogParts::scheduleSection(
        kPage + u"::schedule_"_s + enumName(arguments_.type),
        isReadOnly() ? std::function<void()>() : std::function<void()>([this] { openSchedule(); }), parent);
    return schedule_.button;
}

// Arrivals and setters may call this before the frame exists, and then there is nothing to update.
void MobileChangeBalance::refresh() {
    if (!frame_) return;
    // Equal values mean the body no longer fits. When the first child is picked, bodyGrey_ is true
    // and a child is present, so the body is rebuilt and bodyGrey_ becomes false. Picking another
    // child then finds false against true and keeps the widgets.
    if (bodyGrey_ == child_.has_value()) rebuildBody();
    const std::optional<ActivityReward> balance = childBalance();
    for (BalanceCurrency currency : kChangeBalanceCurrencies) {
        const std::size_t index = changeBalanceIndex(currency);
        if (current_[index])
            current_[index]->setText(balance ? BalanceAmounts::shown(currency, BalanceAmounts::of(*balance, currency),
                                                                     this->currency(), false)
                                             : u"—"_s);
        AmountBox& box = boxes_[index];
        if (!box.field) continue;
        // Typing has already put the same text into amounts_, so the field is left alone and the
        // cursor isn't disturbed. Only changes from elsewhere, such as the buttons, are written
        // into it.
        if (box.field->text() != amounts_[index]) box.field->setText(amounts_[index]);
        // A deposit or withdrawal can't go below 0, so minus is off at "0". The text is compared,
        // not the number: at "00" the button stays on, and pressMinus() then holds the result at
        // 0.
        if (box.minus)
            box.minus->setEnabled(!isReadOnly() &&
                                  !(arguments_.type != DIALOG_TYPE::DEFAULT && amounts_[index] == u"0"_s));
        const double amount = BalanceAmounts::scaled(currency, BalanceAmounts::valueOr0(amounts_[index]));
        box.preview->setVisible(amount != 0);
        const double now = balance ? BalanceAmounts::of(*balance, currency) : 0;
        const double scale = currency == BalanceCurrency::money ? FixedAmount::kMoneyScale : FixedAmount::kTokenScale;
        // With a balance of 10 and an amount of 3, a withdrawal previews 7 and a deposit 13. A
        // DEFAULT change of -3 also gives 7, since its sign is already in the amount. The scale
        // follows the currency, because money has its own.
        const double next =
            FixedAmount::sum(now, arguments_.type == DIALOG_TYPE::WITHDRAW ? -amount : amount, qint64(scale));
        box.previewValue->setText(BalanceAmounts::shown(currency, next, this->currency(), true));
    }
    BalanceDialogParts::showSchedule(schedule_, calendars_, dependencies_);
    // Comes last so that the head asks canSave() again with the new values.
    frame_->refresh();
}

// Amounts, note and schedule are kept when the child changes. Only the balances and previews
// follow the new one.
void MobileChangeBalance::chooseChild(const Avatar& child) {
    if (isReadOnly()) return;
    child_ = child;
    refresh();
}

void MobileChangeBalance::setAmountText(BalanceCurrency currency, const QString& text) {
    amounts_[changeBalanceIndex(currency)] = text;
    refresh();
}

// Steps down by one whole unit and stops at the floor. A deposit of 0.5 would become -0.5 and is
// held at 0, while a DEFAULT change may go on from 0 to -1.
void MobileChangeBalance::pressMinus(BalanceCurrency currency) {
    if (!child_ || isReadOnly()) return;
    const QString& text = amounts_[changeBalanceIndex(currency)];
    if (arguments_.type != DIALOG_TYPE::DEFAULT && text == u"0"_s) return;
    const double value = BalanceAmounts::scaled(currency, BalanceAmounts::valueOr0(text) - 1);
    setAmountText(currency, BalanceAmounts::fieldText(std::max(value, floorOf(arguments_.type))));
}

// There is no upper stop here. An amount over kMaxAmount is refused by validate() on save. Text
// that doesn't parse counts as 0, so it becomes 1.
void MobileChangeBalance::pressPlus(BalanceCurrency currency) {
    if (!child_ || isReadOnly()) return;
    const QString& text = amounts_[changeBalanceIndex(currency)];
    setAmountText(currency,
                  BalanceAmounts::fieldText(BalanceAmounts::scaled(currency, BalanceAmounts::valueOr0(text) + 1)));
}

// Goes to zero even for an edit, not back to the stored amount.
void MobileChangeBalance::pressReset(BalanceCurrency currency) {
    if (!child_ || isReadOnly()) return;
    setAmountText(currency, u"0"_s);
}

// Goes through all the amounts without stopping at the first error, so each field shows its own.
// With "5", "" and "x" the last two are marked, and a field that passes has its old error cleared.
bool MobileChangeBalance::validate() {
    bool passed = true;
    for (BalanceCurrency currency : kChangeBalanceCurrencies) {
        const std::size_t index = changeBalanceIndex(currency);
        const std::optional<QString> error = checkAmount(amounts_[index], arguments_.type);
        if (boxes_[index].field) boxes_[index].field->setErrorText(error);
        passed = passed && !error;
    }
    return passed;
}

// Needs a chosen child, which save() makes certain through canSave().
Transaction MobileChangeBalance::built() const {
    const Avatar& child = *child_;
    const std::optional<Avatar> logged = dependencies_.loggedAvatar ? dependencies_.loggedAvatar() : std::nullopt;
    // Without a logged-in avatar, the child counts as the creator.
    const QString creator = logged ? logged->id : child.id;
    // A new withdrawal is typed as 5 and stored as -5. The amounts of an edit were loaded with
    // their stored sign, so turning them again would make a withdrawal a deposit.
    const bool negate = !arguments_.transaction && arguments_.type == DIALOG_TYPE::WITHDRAW;
    ActivityReward given;
    for (BalanceCurrency currency : kChangeBalanceCurrencies) {
        const double value =
            BalanceAmounts::scaled(currency, BalanceAmounts::valueOr0(amounts_[changeBalanceIndex(currency)]));
        // Zero is left as it is, since negating it would give a negative zero.
        BalanceAmounts::set(given, currency, negate && value != 0 ? -value : value);
    }
    platform::ValueMap avatarMap;
    avatarMap.insert(child.id, platform::Value(child.name));
    if (const auto& edited = arguments_.transaction)
        // The stored kind stays: an edited reward is still a reward.
        return edited->copyWith({.avatarMap = avatarMap,
                                 .avatarId = std::optional<QString>(child.id),
                                 .description = note_,
                                 .given = given,
                                 .recurringCalendars = calendars_,
                                 .createdByAvatarId = std::optional<QString>(creator)});
    Transaction transaction;
    transaction.id = newId_.value_or(QString());
    transaction.accountId = dependencies_.accountId ? dependencies_.accountId().value_or(QString()) : QString();
    transaction.action = TransactionActionExtension::storedForm(TransactionAction::CHANGE_BALANCE);
    transaction.avatarId = child.id;
    transaction.avatarMap = avatarMap;
    transaction.createdAt = dependencies_.now ? dependencies_.now() : platform::Timestamp();
    transaction.createdByAvatarId = creator;
    transaction.description = note_;
    transaction.given = given;
    transaction.recurringCalendars = calendars_;
    return transaction;
}

// canSave() comes first because validate() and built() are only worth running with a child and an
// amount. The result is true only when the write succeeded.
QCoro::Task<bool> MobileChangeBalance::save() {
    if (!canSave()) co_return false;
    if (!validate()) co_return false;
    const bool edit = arguments_.transaction.has_value();
    // Fixed before the first try: a second press or a retry writes the same document.
    if (!edit && !newId_ && dependencies_.newId) newId_ = dependencies_.newId();
    const Transaction transaction = built();
    if (!dependencies_.create || !dependencies_.rewrite) co_return false;
    // Set before the wait, so that canSave() refuses another press while the write runs. The
    // refresh lets the head show it.
    saving_ = true;
    frame_->refresh();
    // The dialog may be destroyed while the write is pending. The members are touched again only
    // after this pointer shows it still exists, and the transaction is a local that lives on in
    // the coroutine.
    QPointer<MobileChangeBalance> self(this);
    auto writing = edit ? dependencies_.rewrite(transaction) : dependencies_.create(transaction);
    const bool written = co_await std::move(writing);
    if (!self) co_return written;
    saving_ = false;
    // After a failure the entries and newId_ stay, so the user can simply press again.
    if (!written) {
        if (dependencies_.showToast)
            dependencies_.showToast(changeBalanceExchangeText(u"transaction_save_failed"_s), ToastType::ERROR);
        refresh();
        co_return false;
    }
    frame_->closeWith();
    if (dependencies_.showToast)
        dependencies_.showToast(changeBalanceExchangeText(edit ? u"transaction_updated_sucessfully"_s
                                                               : u"transaction_created_sucessfully"_s),
                                ToastType::SUCCESS);
    co_return true;
}

// A schedule needs a child first, so without one the user gets the warning and no dialog opens.
void MobileChangeBalance::openSchedule() {
    if (!child_) {
        BalanceDialogParts::warnSelectFirst(dependencies_);
        return;
    }
    if (isReadOnly()) return;
    BalanceDialogParts::openSchedule(this, dependencies_, changeBalanceText(u"schedule_"_s + enumName(arguments_.type)),
                                     calendars_, [this](std::vector<Calendar> calendars) {
                                         // The calendars are only held here for now. They reach
                                         // the stored transaction with the next save().
                                         calendars_ = std::move(calendars);
                                         refresh();
                                     });
}

// Only the stored transaction is deleted, so a new movement has nothing to ask about. The frame
// closes from the callback, once the delete has gone through.
void MobileChangeBalance::askDelete() {
    if (!arguments_.transaction || isReadOnly()) return;
    BalanceDialogParts::askDelete(this, dependencies_, arguments_.transaction->id, [this] {
        if (frame_) frame_->closeWith();
    });
}
