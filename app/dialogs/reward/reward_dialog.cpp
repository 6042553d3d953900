/*
 * Runs the reward editor around a working copy, reward_, which the fields change as the user types
 * and Save hands on. Two live sources feed staff_ and names_, and refresh() works out the staff
 * widgets again after each delivery and each edit of the name or its key. The checks read reward_
 * and names_ when they run, so they judge the state at that moment. Save and Delete share busy_,
 * and both leave through the frame's closing; a saved reward is put in result_ first.
 */
#include "app/dialogs/reward/reward_dialog.h"

#include "app/constants/app_constants.h"
#include "app/constants/confirmation.h"
#include "app/dialogs/catalogue_editor_parts.h"
#include "app/extensions/string_extensions.h"
#include "app/input_formatters/filtering_text_input_formatter_extension.h"
#include "app/utils/loc_key.h"
#include "app/utils/validators.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/dialogs/mobile_confirm_dialog.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/guarded.h"
#include "app/widget/labels/activity_rewards.h"
#include "app/widget/material_icons.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Both the default page for loc() and the prefix of the name field's id, so a change here moves
// the texts and that id together.
const QString kLocPage = u"page_rewards"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

}  // namespace

RewardDialog::RewardDialog(const Reward& reward, Dependencies dependencies, Store store, QWidget* parent)
    : DialogFrame(parent),
      dependencies_(std::move(dependencies)),
      store_(std::move(store)),
      // A stored name equal to its own key's translation is held as empty from the start.
      reward_(reward.copyWith({})),
      editing_(reward.id && !reward.id->isEmpty()) {
    // Taken after the copy has dropped a redundant name, and fixed from here on. The duplicate
    // check gets it with editing_, because names_ can list the edited reward itself.
    openingName_ = reward_.displayName();
    setObjectName(u"tid_reward_dialog"_s);
    // buildBody() runs while these arguments are evaluated, so the fields exist once buildFrame()
    // returns; setFirstField() below relies on that. A new reward passes an empty onDelete, having
    // nothing to delete.
    const CatalogueEditorParts::FrameParts parts = CatalogueEditorParts::buildFrame(
        this, {.title = loc(editing_ ? u"edit_reward"_s : u"add_a_reward"_s),
               .closeId = u"reward_dialog_close"_s,
               .onDelete = editing_ ? std::function<void()>([this] { deleteReward(); }) : std::function<void()>(),
               .body = buildBody(),
               .onSave = [this] { return save(); }});
    scroll_ = parts.scroll;
    save_ = parts.save;
    setFirstField(name_->editor());

    // Either source may be left out: without this one staff_ stays false and the key box hidden,
    // without the next names_ stays empty and no name counts as taken.
    if (dependencies_.isSuperAdmin)
        subscriptions_.add(dependencies_.isSuperAdmin([this](const std::optional<bool>& staff) {
            // An unknown answer counts as not staff, so the key box stays hidden until a definite
            // yes.
            staff_ = staff.value_or(false);
            refresh();
        }));
    if (dependencies_.rewards)
        subscriptions_.add(dependencies_.rewards([this](const std::optional<std::vector<Reward>>& rewards) {
            // Each delivery replaces the whole list, so renamed and deleted rewards drop out; an
            // absent list leaves it empty.
            names_.clear();
            for (const Reward& listed : rewards.value_or(std::vector<Reward>())) names_.append(listed.displayName());
            refresh();
        }));
    // Sets the first visibility of the staff widgets even when neither source was given.
    refresh();
}

// Both callbacks hold a bare `this` and write to members, so they are dropped while the members
// still exist.
RewardDialog::~RewardDialog() { subscriptions_.clear(); }

QCoro::Task<std::optional<Reward>> RewardDialog::open(QWidget* from, Reward reward, Dependencies dependencies,
                                                      Store store) {
    return showSheetForResult(from, new RewardDialog(reward, std::move(dependencies), std::move(store)));
}

// Builds either amount field. `tokens` decides which amount the field writes, which other amount
// the zero rule reads, and the order of the rules. A new reward starts blank and shows the hint,
// while an edited one shows its number, 0 included.
InputField* RewardDialog::amountField(const QString& id, qint64 stored, bool tokens, QWidget* parent) {
    const QString maxText = StringExtensions::inject(loc(u"error_max_limit"_s, u"global"_s), double(kMaxAmount));
    const QString minText = StringExtensions::inject(loc(u"error_min_limit"_s, u"global"_s), double(kMinAmount));
    const QString required = loc(tokens ? u"error_enter_tokens"_s : u"error_enter_gems"_s, u"global"_s);
    const QString nonZero = loc(u"at_least_one_field_should_non_zero"_s, u"global"_s);
    return new InputField(
        {.id = id,
         .hint = u"0"_s,
         .initialValue = editing_ ? QString::number(stored) : QString(),
         .onChanged =
             [this, tokens](const QString& text) {
                 // Not a number yet (empty, or "-" alone): the stored value stays.
                 const auto number = Validators::tryParseInt(text);
                 // Clearing "12" therefore leaves 12 in the copy; it is the required rule that
                 // stops Save on the blank field.
                 if (!number) return;
                 reward_ = tokens ? reward_.copyWith({.tokens = *number}) : reward_.copyWith({.gems = *number});
             },
         // The zero rule sees the other amount as it is now.
         .validator = [this, tokens, required, nonZero, maxText,
                       minText](const std::optional<QString>& value) -> std::optional<QString> {
             // Built anew on each run, since it takes the other amount by value: tokens of 0 fail
             // beside 0 gems but pass beside 5.
             const Validators::Validator zero =
                 Validators::nonZeroValidator(nonZero, tokens ? reward_.gems : reward_.tokens);
             // The length limit cannot replace this bound: four characters are needed for "-999",
             // but they also fit "9999".
             const Validators::Validator max = Validators::max(kMaxAmount, maxText);
             const Validators::Validator min = Validators::min(kMinAmount, minText);
             // Tokens check the zero rule before the bounds, gems after them.
             return tokens ? Validators::compose({Validators::required(required), zero, max, min})(value)
                           : Validators::compose({Validators::required(required), max, min, zero})(value);
         },
         .shakeOnError = true,
         .maxLength = kAmountLength,
         .inputFormatter = FilteringTextInputFormatterExtension::digitsAny(),
         .inputMethodHints = Qt::ImhFormattedNumbersOnly,
         .textAlign = Qt::AlignCenter},
        parent);
}

// Called from the constructor's argument list, so it may rely on reward_ and editing_ but not on
// scroll_ or save_. The key box comes before the name field, and onNameKeyChanged() uses name_
// unchecked, so the key field must not report a change while this is still running.
QWidget* RewardDialog::buildBody() {
    auto* body = new QWidget;
    body->setObjectName(u"tid_reward_dialog_body"_s);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(8);

    // The translation key of the name: staff only, on amber.
    nameKeyBox_ = CatalogueEditorParts::staffKeyBox(
        u"super_admin::localisation_name"_s, loc(u"localisation_name"_s, u"super_admin"_s), reward_.localizedName,
        nameKey_, nameKeyValue_, [this](const QString& text) { onNameKeyChanged(text); }, body);
    column->addWidget(nameKeyBox_);

    auto* nameRow = new QHBoxLayout;
    nameWand_ = CatalogueEditorParts::translationWand(u"tid_reward_name_from_translation"_s, body);
    nameRow->addWidget(nameWand_);
    const QString required = loc(u"error_enter_name"_s, u"global"_s);
    const QString duplicate = loc(u"reward_duplicate_name_error"_s);
    name_ = new InputField(
        {.id = kLocPage + u"::reward_name"_s,
         .label = loc(u"reward_name"_s),
         .hint = loc(u"enter_reward_name"_s, u"global"_s),
         .initialValue = reward_.displayName(),
         .onChanged = [this](const QString& text) { onNameChanged(text); },
         .validator = [this, required, duplicate](const std::optional<QString>& value) -> std::optional<QString> {
             // A blank name gets the "missing" message and skips the duplicate check. That check
             // reads names_ on each run, so a list that arrives after opening still counts.
             if (auto missing = Validators::requiredValidator(required, value)) return missing;
             return Validators::shouldNotMatchListOfStrings(names_, duplicate, editing_, openingName_)(value);
         },
         .shakeOnError = true,
         .maxLength = kMaxNameLength},
        body);
    nameRow->addWidget(name_, 1);
    column->addLayout(nameRow);

    auto* heading = new QLabel(loc(u"how_many_gems_tokens"_s), body);
    heading->setObjectName(u"tid_reward_amounts_heading"_s);
    heading->setFont(KitFonts::bold(16));
    heading->setWordWrap(true);
    column->addWidget(heading);

    auto* amounts = new QGridLayout;
    amounts->setHorizontalSpacing(16);
    ActivityRewards::addAmountHeadings(amounts, body);
    tokens_ = amountField(u"tid_reward_tokens"_s, reward_.tokens, true, body);
    gems_ = amountField(u"tid_reward_gems"_s, reward_.gems, false, body);
    amounts->addWidget(tokens_, 1, 0);
    amounts->addWidget(gems_, 1, 1);
    column->addLayout(amounts);
    // Takes the spare height, so the rows stay together at the top.
    column->addStretch();
    return body;
}

// The height limit is set on showing because open() creates the dialog without a parent, before it
// sits in a window that could be measured.
void RewardDialog::showEvent(QShowEvent* event) {
    DialogFrame::showEvent(event);
    scroll_->setMaximumHeight(int(MAX_DESKTOP_POPUP_CONTENT_HEIGHT(double(windowHeight()))));
}

void RewardDialog::refresh() {
    // name_ is built after the key box and the wand, so once it is set the widgets used below
    // exist too.
    if (!name_) return;
    const QString key = reward_.localizedName.trimmed();
    nameKeyBox_->setVisible(staff_);
    nameKeyValue_->setVisible(!key.isEmpty());
    nameKeyValue_->setText(loc(u"localisation_value"_s, u"super_admin"_s) + LocKey::fromMapKey(key).text());
    // The wand marks a name that comes from the translation: it needs a key and a blank name of
    // the reward's own, and goes as soon as staff type a different name.
    nameWand_->setVisible(staff_ && reward_.name.trimmed().isEmpty() && !key.isEmpty());
}

void RewardDialog::onNameChanged(const QString& text) {
    // A name equal to the key's translation is kept empty, so the reward follows it.
    reward_ = reward_.copyWith({.name = text.trimmed()});
    if (text.trimmed().isEmpty()) {
        // Emptied: the field shows what the reward is called, after this change ends.
        QTimer::singleShot(0, this, [this] {
            // Checked again because the user may have typed in the meantime. With no name to show
            // the field stays empty, and the required rule reports it on Save. Having `this` as
            // the timer's context cancels the call if the dialog is gone.
            if (name_ && name_->text().trimmed().isEmpty() && !reward_.displayName().isEmpty())
                name_->setText(reward_.displayName());
        });
    }
    refresh();
}

void RewardDialog::onNameKeyChanged(const QString& text) {
    // Kept as typed, outer blanks included; refresh() trims its own copy before looking the key
    // up.
    reward_.localizedName = text;
    // The name field follows the key: its own name, else the new key's text.
    name_->setText(reward_.displayName());
    refresh();
}

QCoro::Task<void> RewardDialog::save() {
    // A second press while a store or a deletion is under way does nothing; busy_ is lent by
    // reference to both helpers.
    if (busy_ || closed()) co_return;
    // The dialog can be destroyed during the wait, so no member may be touched afterwards until
    // this pointer has been checked.
    QPointer<RewardDialog> self(this);
    auto saving = CatalogueEditorParts::checkAndStore(this, busy_, {name_, tokens_, gems_}, store_, reward_);
    const std::optional<Reward> saved = co_await std::move(saving);
    // No reward back means that a check or the store refused; the editor stays open with its copy
    // intact for another try.
    if (!self || !saved) co_return;
    // Set before closing, so the reward is in place for whoever reacts to the close; the closing
    // value itself just says true.
    result_ = saved;
    closeWith(QVariant(true));
}

void RewardDialog::deleteReward() {
    // editing_ also guarantees a non-empty id, which makes reading *reward_.id below valid.
    if (!editing_ || busy_ || closed()) return;
    CatalogueEditorParts::confirmDeletion(this, busy_,
                                          {.title = ConfirmationTitle::REWARD(),
                                           .message = ConfirmationMessage::REWARD(),
                                           .remove = dependencies_.remove,
                                           .id = *reward_.id,
                                           .failedText = loc(u"reward_remove_failed"_s),
                                           .removedText = loc(u"reward_removed"_s),
                                           .showToast = dependencies_.showToast});
}
