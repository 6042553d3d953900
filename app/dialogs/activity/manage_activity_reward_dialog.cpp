/*
 * Builds the sheet that sets an activity's reward, either picked from a list or typed as tokens
 * and gems. selected_ decides between the two: a pick fills both fields, and typing a different
 * amount drops the pick. refresh() works out from isManager_, selected_ and saveForLater_ which
 * parts and which of the two submit buttons are shown. Both buttons run applyOrSave(), which
 * checks the fields, asks about a reward of zero, stores the reward if it is to be kept, and then
 * closes with it in result_.
 */
#include "app/dialogs/activity/manage_activity_reward_dialog.h"

#include "app/extensions/string_extensions.h"
#include "app/input_formatters/filtering_text_input_formatter_extension.h"
#include "app/utils/error_messages.h"
#include "app/utils/loc_key.h"
#include "app/utils/validators.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/dialogs/mobile_confirm_dialog.h"
#include "app/widget/fields/input_dropdown_field.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/fields/switch_field.h"
#include "app/widget/horizontal_or_line.h"
#include "app/widget/labels/activity_rewards.h"
#include "app/widget/prod/waiting_screen.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"manage_rewards_view"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

// The whole-number part of a stored amount.
qint64 rewardWholePart(double amount) { return qint64(std::trunc(amount)); }

InputField::Validator rewardAmountValidator() {
    return Validators::compose(
        {Validators::required(ErrorMessages::REQUIRED()),
         Validators::max(ManageActivityRewardDialog::kMaxAmount,
                         StringExtensions::inject(locText(u"global"_s, u"error_max_limit"_s),
                                                  qint64(ManageActivityRewardDialog::kMaxAmount))),
         Validators::min(ManageActivityRewardDialog::kMinAmount,
                         StringExtensions::inject(locText(u"global"_s, u"error_min_limit"_s),
                                                  qint64(ManageActivityRewardDialog::kMinAmount)))});
}

// An optional minus and digits, at most four characters in all.
QValidator* rewardAmountFilter() { return new PatternInputFilter(QRegularExpression(u"^(-[0-9]{0,3}|[0-9]{0,4})$"_s)); }

// The waits on the dialog's dependencies hold their own copy of the function, so a
// dialog closed meanwhile takes nothing from under them.
QCoro::Task<bool> manageRewardAsk(std::function<QCoro::Task<bool>(QWidget*)> ask, QWidget* from) {
    auto asking = ask(from);
    const bool answer = co_await std::move(asking);
    co_return answer;
}

// No value means the reward was stored; a text is the reason it was not.
QCoro::Task<std::optional<QString>> manageRewardStore(
    std::function<QCoro::Task<std::optional<QString>>(QString, Reward)> store, QString id, Reward reward) {
    auto storing = store(std::move(id), std::move(reward));
    std::optional<QString> failure = co_await std::move(storing);
    co_return failure;
}

}  // namespace

ManageActivityRewardDialog::ManageActivityRewardDialog(Dependencies dependencies, const Activity& activity,
                                                       QWidget* parent)
    : DialogFrame(parent), dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_manage_reward_dialog"_s);
    setTitle(loc(u"title"_s));
    setPreferredWidth(560);
    setEscapeAction([this] { closeWith(); });

    // A reward taken from a saved one stays selected even when the list no longer has it.
    if (activity.rewardId)
        selected_ = Reward{.id = activity.rewardId,
                           .gems = activity.reward ? rewardWholePart(activity.reward->gems) : 0,
                           .name = activity.rewardName.value_or(QString()),
                           .tokens = activity.reward ? rewardWholePart(activity.reward->tokens) : 0,
                           .localizedName = QString()};

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(12);
    auto* head = new QHBoxLayout;
    head->addWidget(titleLabel(std::nullopt, loc(u"title"_s), 22, this), 1);
    head->addWidget(makeCloseButton([this] { closeWith(); }, u"manage_rewards_close"_s));
    column->addLayout(head);
    column->addWidget(divider(this));

    spinner_ = new QWidget(this);
    spinner_->setObjectName(u"tid_manage_rewards_spinner"_s);
    auto* spinnerColumn = new QVBoxLayout(spinner_);
    spinnerColumn->addWidget(WaitingScreen::makeSpinner(WaitingScreen::kSpinnerBlue, spinner_), 0, Qt::AlignCenter);
    spinner_->setMinimumHeight(120);
    column->addWidget(spinner_);

    auto* scroll = new QScrollArea(this);
    scroll_ = scroll;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    form_ = new QWidget;
    form_->setObjectName(u"tid_manage_rewards_form"_s);
    auto* formColumn = new QVBoxLayout(form_);
    formColumn->setContentsMargins(0, 0, 0, 0);
    formColumn->setSpacing(8);
    // Keeps the dropdown's place above the dividing line, since rebuildDropdown() replaces the
    // widget whenever a list arrives.
    dropdownHost_ = new QVBoxLayout;
    dropdownHost_->setContentsMargins(0, 0, 0, 0);
    formColumn->addLayout(dropdownHost_);
    formColumn->addWidget(new HorizontalOrLine(loc(u"or"_s, u"global"_s).toUpper(), std::nullopt, form_));

    auto* amounts = new QGridLayout;
    amounts->setHorizontalSpacing(16);
    ActivityRewards::addAmountHeadings(amounts, form_);
    const auto amountField = [this](const QString& id, qint64 initial, bool tokens) {
        return new InputField({.id = id,
                               .label = loc(tokens ? u"tokens"_s : u"gems"_s, u"global"_s),
                               .initialValue = QString::number(initial),
                               .onChanged = [this, tokens](const QString& text) { amountChanged(text, tokens); },
                               .validator = rewardAmountValidator(),
                               .shakeOnError = true,
                               // The length is the filter's, which limits typing only: a saved
                               // reward's amount is shown whole, and then fails its check.
                               .inputFormatter = rewardAmountFilter(),
                               .inputMethodHints = Qt::ImhFormattedNumbersOnly,
                               .textAlign = Qt::AlignCenter},
                              form_);
    };
    // An activity's amounts fill the fields even when it has no reward id and so no pick. They are
    // cut to whole numbers as in selected_ above, so pick and texts agree from the start.
    tokens_ = amountField(u"token-field"_s, activity.reward ? rewardWholePart(activity.reward->tokens) : 0, true);
    gems_ = amountField(u"gems-field"_s, activity.reward ? rewardWholePart(activity.reward->gems) : 0, false);
    amounts->addWidget(tokens_, 1, 0);
    amounts->addWidget(gems_, 1, 1);
    formColumn->addLayout(amounts);

    saveRow_ = new QWidget(form_);
    auto* saveRow = new QHBoxLayout(saveRow_);
    saveRow->setContentsMargins(0, 0, 0, 0);
    auto* saveLabel = new QLabel(loc(u"save_reward_for_later"_s), saveRow_);
    saveLabel->setWordWrap(true);
    saveRow->addWidget(saveLabel, 1);
    saveSwitch_ = new SwitchField({.value = false, .onChanged = [this](bool on) { setSaveForLater(on); }}, saveRow_);
    saveSwitch_->setObjectName(u"tid_save_as_reward_switch"_s);
    saveSwitch_->setAccessibleName(saveLabel->text());
    saveRow->addWidget(saveSwitch_);
    formColumn->addWidget(saveRow_);
    name_ = new InputField({.id = u"manage_rewards_view::reward_name_label"_s,
                            .label = loc(u"reward_name_label"_s),
                            .hint = loc(u"reward_name_hint"_s),
                            .validator = Validators::required(ErrorMessages::NAME_FOR_REWARD()),
                            .shakeOnError = true},
                           form_);
    formColumn->addWidget(name_);
    formColumn->addStretch();
    scroll->setWidget(form_);
    column->addWidget(scroll, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(
        dialogButton(
            u"global::cancel"_s, DialogTexts::cancel(), ButtonStyles::SECONDARY(), [this] { closeWith(); }, this),
        1);
    // Both buttons run the same function, which decides from the dialog's state whether to store;
    // refresh() shows one of them at a time.
    apply_ = dialogButtonAsync(
        u"global::apply"_s, loc(u"apply"_s, u"global"_s), ButtonStyles::PRIMARY(), [this] { return applyOrSave(); },
        this);
    save_ = dialogButtonAsync(
        u"global::save"_s, loc(u"save"_s, u"global"_s), ButtonStyles::PRIMARY(), [this] { return applyOrSave(); },
        this);
    bottom->addWidget(apply_, 1);
    bottom->addWidget(save_, 1);
    column->addLayout(bottom);
    setFirstField(tokens_->editor());

    // Subscribed after the form is built, as the callbacks reach its widgets through refresh(). A
    // list that is not there yet is passed over, so it cannot replace one already shown.
    if (dependencies_.facts.isManager)
        subscriptions_.add(dependencies_.facts.isManager([this](const std::optional<bool>& manager) {
            isManager_ = manager.value_or(false);
            refresh();
        }));
    if (dependencies_.rewards)
        subscriptions_.add(dependencies_.rewards([this](const std::optional<std::vector<Reward>>& rewards) {
            if (rewards) setRewards(*rewards);
        }));
    refresh();
}

ManageActivityRewardDialog::~ManageActivityRewardDialog() { subscriptions_.clear(); }

QCoro::Task<std::optional<Reward>> ManageActivityRewardDialog::open(QWidget* from, Dependencies dependencies,
                                                                    Activity activity) {
    return showSheetForResult(from, new ManageActivityRewardDialog(std::move(dependencies), activity));
}

MobileConfirmDialog* ManageActivityRewardDialog::zeroRewardConfirmation() {
    MobileConfirmDialog::Options options;
    options.title = loc(u"zero_reward_confirm_title"_s);
    options.message = loc(u"zero_reward_confirm_message"_s);
    options.submitType = ConfirmDialogSubmitType::YES;
    return new MobileConfirmDialog(std::move(options));
}

// Runs again whenever the source sends a list. A picked reward missing from it is added at the
// end, so the dropdown can still show it: a list of A and B with C picked becomes A, B, C.
void ManageActivityRewardDialog::setRewards(const std::vector<Reward>& rewards) {
    std::vector<Reward> listed = rewards;
    if (selected_ && std::find(listed.begin(), listed.end(), *selected_) == listed.end()) listed.push_back(*selected_);
    rewards_ = std::move(listed);
    rebuildDropdown();
    refresh();
}

void ManageActivityRewardDialog::rebuildDropdown() {
    // Deleting the old dropdown also takes it out of the layout, so the host holds one at a time.
    // It goes at once, so this must not be called from the dropdown's own callback; chooseReward()
    // just sets its value.
    delete dropdown_;
    dropdown_ = new InputDropdownField<Reward>({.label = loc(u"select_existing_reward"_s),
                                                .items = rewards_.value_or(std::vector<Reward>()),
                                                .value = selected_,
                                                .onChanged =
                                                    [this](const Reward& reward) {
                                                        // rewards_ is set by now, as setRewards() fills it
                                                        // before building the dropdown. Among equal rewards
                                                        // the first is picked.
                                                        const auto& items = *rewards_;
                                                        const auto found =
                                                            std::find(items.begin(), items.end(), reward);
                                                        if (found != items.end())
                                                            chooseReward(int(found - items.begin()));
                                                    },
                                                .itemLabel = [](const Reward& reward) { return reward.displayName(); },
                                                .id = u"tid_reward_dropdown"_s},
                                               form_);
    dropdownHost_->addWidget(dropdown_);
}

void ManageActivityRewardDialog::chooseReward(int index) {
    if (!rewards_ || index < 0 || index >= int(rewards_->size())) return;
    const Reward chosen = (*rewards_)[std::size_t(index)];
    // Set before the texts: if a change of text reached amountChanged() while the old pick was
    // still there, the new amount could differ from it and clear the pick.
    selected_ = chosen;
    if (dropdown_) dropdown_->setValue(selected_);
    // The texts match the choice, so setting them keeps it.
    tokens_->setText(QString::number(chosen.tokens));
    gems_->setText(QString::number(chosen.gems));
    saveForLater_ = false;
    saveSwitch_->setValue(false);
    refresh();
}

// Drops the pick once a field no longer shows its amount, so typed amounts do not go out under the
// picked reward's id. With 10 tokens picked, a text read as 10 changes nothing, while 12 clears
// the pick and leaves both texts standing.
void ManageActivityRewardDialog::amountChanged(const QString& text, bool tokens) {
    if (!selected_) return;
    const qint64 typed = StringExtensions::toInt(text);
    if (typed == (tokens ? selected_->tokens : selected_->gems)) return;
    selected_.reset();
    if (dropdown_) dropdown_->setValue(std::nullopt);
    refresh();
}

void ManageActivityRewardDialog::setSaveForLater(bool on) {
    if (on && selected_) return;
    saveForLater_ = on;
    saveSwitch_->setValue(on);
    refresh();
}

// Decides what is visible. A manager with no pick and the switch on gets the name field and Save;
// other cases get Apply. The form and the spinner take turns, by loading().
void ManageActivityRewardDialog::refresh() {
    spinner_->setVisible(loading());
    scroll_->setVisible(!loading());
    saveRow_->setVisible(isManager_ && !selected_);
    if (!isManager_ && saveForLater_) saveForLater_ = false;
    name_->setVisible(isManager_ && !selected_ && saveForLater_);
    const bool saving = isManager_ && !selected_ && saveForLater_;
    apply_->setVisible(!saving);
    save_->setVisible(saving);
    setSubmitButton(saving ? save_ : apply_);
}

// Nothing starts while the list is loading, another run is waiting, or the dialog has closed.
// saving_ is set after the checks with no wait in between, so a second press cannot slip in.
QCoro::Task<void> ManageActivityRewardDialog::applyOrSave() {
    if (loading() || saving_ || closed()) co_return;
    // Every field shows its own error.
    bool valid = !tokens_->validate();
    // validate() comes first in the condition so that it runs even when an earlier field failed;
    // the other way round, && would skip it and that field would show no error.
    valid = !gems_->validate() && valid;
    // Fixed here for the whole run, so a change of role or pick during the waits below does not
    // switch between applying and storing.
    const bool saving = isManager_ && !selected_ && saveForLater_;
    if (saving) valid = !name_->validate() && valid;
    if (!valid) co_return;

    Reward reward;
    if (selected_) {
        reward = *selected_;
    } else {
        // An id is made just for a reward to be stored. Typed amounts that are merely applied have
        // neither id nor name.
        reward.id = saving && dependencies_.newId ? std::optional<QString>(dependencies_.newId()) : std::nullopt;
        reward.tokens = StringExtensions::toInt(tokens_->text());
        reward.gems = StringExtensions::toInt(gems_->text());
        reward.name = saving ? name_->text() : QString();
    }

    saving_ = true;
    // The dialog may be deleted while this waits, so after each co_await self is tested before a
    // member is touched.
    QPointer<ManageActivityRewardDialog> self(this);
    // Both amounts must be zero for the question: 0 tokens with 5 gems passes without it. With no
    // confirmZeroReward the answer counts as no, and the reward is not applied.
    if (reward.tokens == 0 && reward.gems == 0) {
        bool confirmed = false;
        if (dependencies_.confirmZeroReward) {
            auto asking = manageRewardAsk(dependencies_.confirmZeroReward, this);
            confirmed = co_await std::move(asking);
        }
        if (!self) co_return;
        if (!confirmed || closed()) {
            saving_ = false;
            co_return;
        }
    }
    if (!saving) {
        // The reward travels in result_, so it is set before closing; the value passed to
        // closeWith() does not carry it.
        result_ = reward;
        closeWith(QVariant(true));
        co_return;
    }
    // The id goes back to the opener, so the document must exist before the dialog closes.
    std::optional<QString> failure = u"Saving is not available"_s;
    // Without a store function or an id, the text above remains and the run ends as a failure;
    // otherwise the store's answer replaces it, and no text means success.
    if (dependencies_.saveReward && reward.id) {
        auto storing = manageRewardStore(dependencies_.saveReward, *reward.id, reward);
        failure = co_await std::move(storing);
    }
    if (!self) co_return;
    // Reset before the outcome is looked at, so after a failure the dialog stays open with its
    // input and can be tried again.
    saving_ = false;
    if (failure) {
        if (dependencies_.showToast)
            dependencies_.showToast(loc(u"error_adding_reward"_s) + u' ' + *failure, ToastType::ERROR);
        co_return;
    }
    result_ = reward;
    closeWith(QVariant(true));
}
