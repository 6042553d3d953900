/*
 * Builds the wizard around one record, mode_: each step's widgets are made from it, and their
 * callbacks write back by replacing it with a changed copy. Moving between steps goes through
 * setStep, which calls rebuildStep to discard the old step, build the new one and then renew the
 * bottom buttons. No step's widgets have to survive, since the choices live in mode_ and
 * quickGroup_. The primary button runs forward, which moves on one step or, on the last, hands
 * mode_ to saveMode and closes if the write succeeds.
 */
#include "app/dialogs/modes/add_edit/mode_dialog.h"

#include "app/constants/app_constants.h"
#include "app/enum/user_type.h"
#include "app/extensions/date_time_extensions.h"
#include "app/model/registered_avatars_group_extension.h"
#include "app/ui/mobile_modes/dialogs/time_slot_dialog.h"
#include "app/ui/mobile_modes/mobile_mode_access_time_tab.h"
#include "app/widget/prod/mode_member_card.h"
#include "app/ui/mobile_modes/mode_time_day_card.h"
#include "app/utils/loc_key.h"
#include "app/utils/validators.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/buttons/testable_controls.h"
#include "app/widget/fields/input_dropdown_field.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/fields/switch_field.h"
#include "app/widget/fields/switch_text_field.h"
#include "app/widget/guarded.h"
#include "app/widget/steps/step_wise_navigator.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/user_card/avatar_image_widget_new.h"
#include "app/widget/user_card/icon_selector_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <iterator>

using namespace Qt::StringLiterals;

namespace {

// Keys are looked up on this page unless a call names another, as the dialog title does with
// modes_dialog.
const QString kLocPage = u"edit_mode"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

constexpr char16_t kModeDialogGroupGlyph = 0xe7ef;  // group
constexpr char16_t kModeDialogEditGlyph = 0xe3c9;   // edit
constexpr char16_t kModeDialogAddGlyph = 0xe145;    // add

// A member's card: a white card with a thin border; a tap toggles the member.
QScrollArea* modeDialogScroll(QWidget* content, QWidget* parent) {
    // The content follows the width of the scroll area and the horizontal bar is off, so a long
    // step scrolls only downwards. The scroll area takes ownership of the content, which goes with
    // it when rebuildStep discards the step.
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    return scroll;
}

}  // namespace

// The two empty widgets are made here because BasicDialogHead takes both in its initialiser, while
// the body of the private constructor still has to fill the same two.
ModeDialog::ModeDialog(Profile mode, Dependencies dependencies, QWidget* parent)
    : ModeDialog(std::move(mode), std::move(dependencies), parent, new QWidget, new QWidget) {}

ModeDialog::ModeDialog(Profile mode, Dependencies dependencies, QWidget* parent, QWidget* content, QWidget* bar)
    : BasicDialogHead(content, {.title = loc(u"add_a_new_mode"_s, u"modes_dialog"_s), .bottomBar = bar}, parent),
      dependencies_(std::move(dependencies)),
      mode_(mode.copyWith({})),
      bar_(bar) {
    setObjectName(u"tid_mode_dialog"_s);
    setPreferredWidth(620);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 16, 24, 0);
    column->setSpacing(16);
    navigator_ = new StepWiseNavigator(
        {loc(u"step_mode_details"_s), loc(u"step_mode_assign_user"_s), loc(u"step_mode_access_time"_s)}, 0, content);
    navigator_->setObjectName(u"tid_mode_dialog_steps"_s);
    column->addWidget(navigator_);
    stepColumn_ = new QVBoxLayout;
    stepColumn_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(stepColumn_, 1);

    // refreshButtons casts the bar's layout to a QHBoxLayout, so this row must exist, and be of
    // that type, before the first rebuildStep.
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(24, 24, 24, 24);
    row->setSpacing(8);
    // The close icon and Esc leave the wizard with nothing, on any step.
    setEscapeAction([this] { closeWith(); });

    // Subscribing comes before the first build: a list delivered at once finds step 0 and is only
    // stored. The member step is the only one drawn from avatars_, so a later list redraws it if
    // it is showing; otherwise buildUsers picks the list up when that step opens.
    if (dependencies_.avatars)
        subscriptions_.add(dependencies_.avatars([this](const std::optional<std::vector<Avatar>>& avatars) {
            // An absent list counts as an empty one, so the member step then shows the group
            // picker without cards.
            avatars_ = avatars.value_or(std::vector<Avatar>{});
            if (step_ == 1) rebuildStep();
        }));
    rebuildStep();
}

// The avatar callback writes to avatars_, which is declared after subscriptions_ and so is
// destroyed before it. Clearing here ends the subscriptions while every member still exists.
ModeDialog::~ModeDialog() { subscriptions_.clear(); }

// Reads the field and not mode_, because mode_ keeps the last valid name. After typing "Study" and
// clearing the field, mode_ still holds "Study", yet this answers false; a name of three spaces is
// trimmed to nothing and fails too.
bool ModeDialog::canGoForward() const {
    // Only the first step has a field to check: a name that is not blank.
    if (step_ != 0) return true;
    return name_ && !name_->text().trimmed().isEmpty();
}

void ModeDialog::setStep(int step) {
    // With three steps the range is 0 to 2, so a 3 would become 2 and a -1 would become 0. step_
    // must change before rebuildStep, which picks the step to build and the buttons to show by it.
    step_ = std::clamp(step, 0, kStepCount - 1);
    navigator_->setCurrentStep(step_);
    rebuildStep();
    // The focus moves on with the step, so Enter keeps going forwards.
    if (isVisible()) {
        if (step_ == 0 && name_)
            name_->editor()->setFocus(Qt::OtherFocusReason);
        else if (primary_)
            primary_->setFocus(Qt::OtherFocusReason);
    }
}

void ModeDialog::goBack() {
    if (step_ > 0) setStep(step_ - 1);
}

// Replaces the visible step with a new one built from the current mode_. It also serves to redraw
// the same step after its data changed, as the avatar subscription and editDay do.
void ModeDialog::rebuildStep() {
    // There is no old step on the first build. Later the old one lives until the event loop
    // deletes it, so it is taken out of the layout and hidden at once to keep two steps from
    // showing together.
    if (stepWidget_) {
        stepColumn_->removeWidget(stepWidget_);
        stepWidget_->setObjectName(QString());
        stepWidget_->hide();
        stepWidget_->deleteLater();
    }
    // These entries point at switches of the discarded step; buildUsers fills the list again when
    // it builds the new one.
    avatarSwitches_.clear();
    QWidget* built = nullptr;
    switch (step_) {
    case 0: built = buildDetails(); break;
    case 1: built = buildUsers(); break;
    default: built = buildAccessTime(); break;
    }
    stepWidget_ = built;
    stepColumn_->addWidget(built);
    // name_ may still point at the old field while its deletion is pending, so the step decides
    // here and not the pointer.
    setFirstField(step_ == 0 ? static_cast<QWidget*>(name_.data()) : nullptr);
    // The buttons come last because canGoForward reads the name field that buildDetails has just
    // made.
    refreshButtons();
}

// Swaps both buttons for new ones that fit the step: Cancel and Next on step 0, Back and Next on
// step 1, Back and Save on step 2.
void ModeDialog::refreshButtons() {
    auto* row = static_cast<QHBoxLayout*>(bar_->layout());
    for (ProgressButton* old : {secondary_, primary_}) {
        if (!old) continue;
        row->removeWidget(old);
        old->setObjectName(QString());
        old->hide();
        // A press on Back or Next leads here through setStep, so the button being removed may
        // still be running its own handler. A direct delete would destroy it in the middle of that
        // call.
        old->deleteLater();
    }
    QWidget* bar = bar_;
    if (step_ == 0)
        secondary_ = dialogButton(
            u"tid_dialog_cancel"_s, DialogTexts::cancel(), ButtonStyles::SECONDARY(), [this] { closeWith(); }, bar);
    else
        secondary_ = dialogButton(
            u"tid_dialog_cancel"_s, loc(u"btn_back"_s), ButtonStyles::SECONDARY(), [this] { goBack(); }, bar);
    primary_ = dialogButtonAsync(
        u"tid_dialog_submit"_s, loc(step_ == kStepCount - 1 ? u"btn_save"_s : u"btn_next"_s), ButtonStyles::PRIMARY(),
        [this] { return forward(this); }, bar);
    primary_->setEnabled(canGoForward());
    row->addWidget(secondary_);
    row->addWidget(primary_);
    // The frame has to be given the new button after each swap, as the one it knew is about to be
    // deleted.
    setSubmitButton(primary_);
}

// Static and working through a QPointer because the coroutine can outlive the dialog: closing it
// during the write leaves self null, which is checked again after the wait before anything is
// touched.
QCoro::Task<void> ModeDialog::forward(QPointer<ModeDialog> self) {
    // The step is checked again at the press: an invalid one cannot be left forwards.
    if (!self || self->saving_) co_return;
    if (self->step_ == 0 && !InputField::validateForm(self->stepWidget_)) co_return;
    if (!self->canGoForward()) co_return;
    if (self->step_ < kStepCount - 1) {
        self->setStep(self->step_ + 1);
        co_return;
    }
    // The copy fixes what is saved. The controls can still change mode_ during the write, but the
    // answer carries the name that was handed to saveMode.
    const Profile mode = self->mode_;
    const QString id = mode.id.value_or(QString());
    // Without an id or a saveMode function nothing is written, and the wizard stays open on its
    // last step.
    if (id.isEmpty() || !self->dependencies_.saveMode) co_return;
    // Presses that come before the write has answered return at the top of this method, so one
    // mode is not written twice at the same time.
    self->saving_ = true;
    auto saving = self->dependencies_.saveMode(mode);
    const bool saved = co_await std::move(saving);
    if (!self) co_return;
    self->saving_ = false;
    if (!saved) {
        // The wizard stays on its last step with every choice, for another try.
        if (self->dependencies_.showToast)
            self->dependencies_.showToast(
                {.text = loc(u"message_save_failed"_s, u"page_modes_view"_s), .type = ToastType::ERROR});
        co_return;
    }
    self->closeWith(QVariant(QStringList{id, mode.displayName()}));
}

QWidget* ModeDialog::buildDetails() {
    auto* content = new QWidget;
    content->setObjectName(u"tid_mode_dialog_step_details"_s);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(12);
    const QString nameLabel = loc(u"mode_name"_s, u"modes_dialog"_s);
    // The field starts from mode_, so coming back from a later step shows the name entered before.
    name_ = new InputField({.id = u"tid_mode_name_field"_s,
                            .label = nameLabel,
                            .hint = nameLabel,
                            .initialValue = mode_.displayName(),
                            .onChanged =
                                [this](const QString& text) {
                                    // Only a name that passes reaches the mode: clearing the field
                                    // keeps the last one typed.
                                    mode_ = mode_.copyWith({.name = text});
                                },
                            .onChangedOnlyWhenValid = true,
                            .validator = Validators::required(locText(u"app_constants"_s, u"error_message_name"_s)),
                            .autovalidateMode = InputField::AutovalidateMode::onUserInteraction,
                            .maxLength = kNameMaxLength},
                           content);
    // onChanged stays silent for an invalid name, so the button listens to the line edit itself,
    // which reports every change. On the first build primary_ is still null, and refreshButtons
    // sets its state afterwards.
    if (name_->lineEdit())
        connect(name_->lineEdit(), &QLineEdit::textChanged, this, [this] {
            if (primary_) primary_->setEnabled(canGoForward());
        });
    column->addWidget(name_);
    auto* concurrency =
        new SwitchTextField({.value = mode_.allowConcurrency,
                             .onChanged = [this](bool on) { mode_ = mode_.copyWith({.allowConcurrency = on}); },
                             .label = loc(u"allow_concurrency"_s, u"modes_dialog"_s),
                             .tooltip = loc(u"tooltip_allow_concurrency"_s)},
                            content);
    concurrency->setObjectName(u"modes_dialog::allow_concurrency"_s);
    column->addWidget(concurrency);
    auto* icon = new IconSelectorWidget({.icon = mode_.icon,
                                         .bgColor = mode_.bgColor,
                                         .viewType = IconSelectorViewType::INLINE,
                                         .onChanged =
                                             [this](const IconChoice& choice) {
                                                 Profile::Changes changes{.icon = choice.icon};
                                                 // A choice without a colour changes the icon only
                                                 // and leaves the current background as it is.
                                                 if (choice.color) changes.bgColor = *choice.color;
                                                 mode_ = mode_.copyWith(changes);
                                             }},
                                        content);
    icon->setObjectName(u"tid_mode_icon"_s);
    column->addWidget(icon);
    column->addStretch(1);
    return modeDialogScroll(content, nullptr);
}

// The mode stores smart ids and not avatar ids, so the id is converted before the lookup, just as
// toggleAvatar does before it changes the list.
bool ModeDialog::isLinked(const QString& avatarId) const {
    return mode_.linkedSmartIds.contains(Avatar::getSmartId(avatarId));
}

QWidget* ModeDialog::buildUsers() {
    auto* content = new QWidget;
    content->setObjectName(u"tid_mode_dialog_step_users"_s);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(12);
    quickPicker_ = new InputDropdownField<RegisteredAvatarsGroup>(
        {.label = loc(u"pre_select"_s),
         .items = {std::begin(RegisteredAvatarsGroupExtension::kOffered),
                   std::end(RegisteredAvatarsGroupExtension::kOffered)},
         .value = quickGroup_,
         .onChanged =
             [this](const RegisteredAvatarsGroup& group) {
                 if (!applying_) pickQuickGroup(group);
             },
         .itemLabel = [](const RegisteredAvatarsGroup& group) { return RegisteredAvatarsGroupExtension::title(group); },
         .id = u"edit_mode::pre_select"_s,
         .prefixIcon = InputField::makeIcon(kModeDialogGroupGlyph)},
        content);
    column->addWidget(quickPicker_);
    // The callbacks hold the avatar id by value, since a new list from the subscription replaces
    // avatars_ and would leave a reference dangling. The switch ignores its new value: both it and
    // a tap on the card flip the link in mode_, and refreshUsers then sets the switch to match.
    for (const Avatar& avatar : avatars_) {
        const QString avatarId = avatar.id;
        const ModeMemberCard member = ModeMemberCard::make(avatar,
                                                           {.value = isLinked(avatarId),
                                                            .onChanged =
                                                                [this, avatarId](bool) {
                                                                    if (!applying_) toggleAvatar(avatarId);
                                                                }},
                                                           [this, avatarId] { toggleAvatar(avatarId); }, content);
        avatarSwitches_.emplace_back(avatarId, member.toggle);
        column->addWidget(member.card);
    }
    column->addStretch(1);
    return modeDialogScroll(content, nullptr);
}

void ModeDialog::refreshUsers() {
    // While this is set, the callbacks of the picker and the switches do nothing. Otherwise
    // setting a switch from the mode could toggle its member straight back and clear the chosen
    // group.
    applying_ = true;
    if (quickPicker_) quickPicker_->setValue(quickGroup_);
    for (const auto& [avatarId, toggle] : avatarSwitches_)
        if (toggle) toggle->setValue(isLinked(avatarId));
    applying_ = false;
}

// The group's links replace the whole list, so members picked by hand before are not kept. They
// are worked out from the avatars known at this moment; a list that comes later redraws the cards
// without changing the links.
void ModeDialog::pickQuickGroup(RegisteredAvatarsGroup group) {
    quickGroup_ = group;
    mode_ = mode_.copyWith({.linkedSmartIds = RegisteredAvatarsGroupExtension::links(group, avatars_)});
    refreshUsers();
}

// A change by hand drops the quick group, as the links may no longer match it. With links "4" and
// "9", toggling "4" leaves "9", and toggling it again gives "9", "4", because a link is added at
// the end.
void ModeDialog::toggleAvatar(const QString& avatarId) {
    quickGroup_.reset();
    QStringList links = mode_.linkedSmartIds;
    const QString smartId = Avatar::getSmartId(avatarId);
    if (links.contains(smartId))
        links.removeAll(smartId);
    else
        links.append(smartId);
    mode_ = mode_.copyWith({.linkedSmartIds = links});
    refreshUsers();
}

QWidget* ModeDialog::buildAccessTime() {
    auto* content = new QWidget;
    content->setObjectName(u"tid_mode_dialog_step_access_time"_s);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(12);
    const QDateTime now = dependencies_.now ? dependencies_.now() : QDateTime::currentDateTimeUtc();
    const platform::Timestamp day = TZDateTimeExtensions::toTimestamp(now);
    const QStringList keys = TimeSlot::weekdayKeys();
    for (int index = 0; index < keys.size(); ++index) {
        const QString key = keys[index];
        auto* card = new ModeTimeDayCard(key, content);
        // The day's name is found by position, so weekdayKeys and DAYS_FULL_MODES must list the
        // weekdays in the same order.
        const QString dayName = AppConstants::DAYS_FULL_MODES().value(index);
        card->title()->setText(dayName);
        // A day without slots gets the add icon and the add title; one slot is enough to switch
        // both to edit.
        const std::vector<TimeSlot> slots = mode_.getTimeSlots(key);  // sorted by start
        const QString tooltip =
            locText(u"time_slot_dialog"_s, slots.empty() ? u"dialog_title_add"_s : u"dialog_title_edit"_s);
        auto* button = new KsIconButton({.glyph = slots.empty() ? kModeDialogAddGlyph : kModeDialogEditGlyph,
                                         .onPressed = [this, key] { editDay(key); },
                                         .tooltip = tooltip,
                                         .iconSize = 20,
                                         .color = KitColors::kPrimary},
                                        card);
        button->setObjectName(u"tid_day_"_s + key + u"_timeslots_edit"_s);
        // Seven buttons share the tool tip: the day tells them apart for screen readers.
        button->setAccessibleName(dayName + u": "_s + tooltip);
        card->header()->addWidget(button);
        for (const TimeSlot& slot : slots) {
            const QString line = slot.toFriendlyString(day);
            card->lines()->addWidget(TextT(u"tid_day_"_s + key + u'_' + line, line,
                                           TextStyle{.color = KitColors::kTextLabel, .fontSize = 14}, card));
        }
        column->addWidget(card);
    }
    column->addStretch(1);
    return modeDialogScroll(content, nullptr);
}

void ModeDialog::editDay(const QString& weekdayKey) {
    // Finds the day's button by the object name given in buildAccessTime, so the two must be
    // changed together. If it is not found, the slot dialog opens from the wizard itself.
    QWidget* from = findChild<QWidget*>(u"tid_day_"_s + weekdayKey + u"_timeslots_edit"_s);
    FieldDependencies fields{.now = dependencies_.now};
    guarded(this, TimeSlotDialog::open(from ? from : this, mode_.getTimeSlots(weekdayKey), weekdayKey, fields),
            [this](std::optional<TimeSlotDialog::Result> answer) {
                // Leaving the slot dialog without an answer keeps the day's slots as they were.
                if (!answer) return;
                mode_ = mode_.copyWith(
                    {.timeSlots = MobileModeAccessTimeTab::replaceDays(mode_.timeSlots, answer->days, answer->slots)});
                // The answer brings its own days along with the slots, so the whole step is
                // redrawn and not just the card that was pressed. On another step nothing needs
                // redrawing, as buildAccessTime reads mode_ when it next runs.
                if (step_ == kStepCount - 1) rebuildStep();
            });
}
