/*
 * Runs a wizard that collects a new family member, stores it and can send an e-mail invitation.
 * The choices live in members such as user_, avatar_ and the ticked mode ids rather than in the
 * widgets, so a step's page can be thrown away and built again from them. The primary button goes
 * through forward, which validates the step and then moves on or saves. Account, modes and members
 * arrive through subscriptions at any time. The result leaves the popup as a string list, which
 * open turns back into an outcome and confirms to the user.
 */
#include "app/dialogs/user/add_user_dialog.h"

#include "app/constants/app_constants.h"
#include "app/extensions/int_extensions.h"
#include "app/model/notification_settings.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/buttons/testable_controls.h"
#include "app/widget/dialogs/mobile_confirm_dialog.h"
#include "app/widget/fields/checkbox_field.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/guarded.h"
#include "app/widget/labels/activity_rewards.h"
#include "app/widget/labels/status_badge.h"
#include "app/widget/panels/rounded_box.h"
#include "app/widget/steps/step_wise_navigator.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/user_card/avatar_image_widget_new.h"
#include "app/widget/user_card/mode_image_widget.h"
#include "app/widget/wrappers/ink_well_t.h"
#include "platform/core/error_codes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"page_user_dialog"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

constexpr char16_t kAddUserEditGlyph = 0xe3c9;  // edit
// Monday comes first because buildAllowances pairs these keys by position with the full day names.
// A key added here also needs a branch in addUserDay, which would otherwise treat it as Monday.
const QStringList kAddUserDayKeys{u"mon"_s, u"tue"_s, u"wed"_s, u"thu"_s, u"fri"_s, u"sat"_s, u"sun"_s};

// The scroll area takes ownership of the content and fits it to its own width, which is why a
// horizontal bar is not needed.
QScrollArea* addUserScroll(QWidget* content) {
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    return scroll;
}

// Returns a reference into the given allowances, so writing to it changes them and it must not
// outlive them. An unknown key falls through to Monday; a caller with keys from elsewhere has to
// check them first, as applyAllowances does.
Day& addUserDay(Allowances& allowances, const QString& key) {
    if (key == u"tue") return allowances.tue;
    if (key == u"wed") return allowances.wed;
    if (key == u"thu") return allowances.thu;
    if (key == u"fri") return allowances.fri;
    if (key == u"sat") return allowances.sat;
    if (key == u"sun") return allowances.sun;
    return allowances.mon;
}

}  // namespace

// Flattens the outcome so it can travel as the popup's QVariant result. The third entry is a flag
// of its own, so a refusal with an empty text still differs from no refusal. A member Ann added
// without an invitation gives "Ann" followed by three empty strings.
QStringList AddUserDialog::Outcome::toList() const {
    return {nickname, invitedEmail.value_or(QString()), refusal ? u"1"_s : QString(), refusal.value_or(QString())};
}

// The reverse of toList. A list that does not have exactly four entries is no outcome at all, and
// an empty second entry means that no invitation was tried.
std::optional<AddUserDialog::Outcome> AddUserDialog::Outcome::fromList(const QStringList& list) {
    if (list.size() != 4) return std::nullopt;
    Outcome outcome{.nickname = list[0]};
    if (!list[1].isEmpty()) outcome.invitedEmail = list[1];
    if (!list[2].isEmpty()) outcome.refusal = list[3];
    return outcome;
}

// The base class needs the content and the bar in its initialiser, while the wizard has to fill
// them afterwards. Making them here and passing them on gives the second constructor pointers to
// both.
AddUserDialog::AddUserDialog(Dependencies dependencies, QWidget* parent)
    : AddUserDialog(std::move(dependencies), parent, new QWidget, new QWidget) {}

AddUserDialog::AddUserDialog(Dependencies dependencies, QWidget* parent, QWidget* content, QWidget* bar)
    : BasicDialogHead(content, {.title = loc(u"dialog_title"_s), .bottomBar = bar}, parent),
      dependencies_(std::move(dependencies)),
      user_(User::getInstance(QString(), UserType::CHILD)),
      bar_(bar) {
    setObjectName(u"tid_user_dialog"_s);
    setPreferredWidth(620);
    // Both ids once, now: a second Save after a refused one writes the same member.
    const QString avatarId = dependencies_.newId ? dependencies_.newId() : QString();
    const QString userId = dependencies_.newId ? dependencies_.newId() : QString();
    avatar_ = Avatar(AvatarFields{.id = avatarId, .userType = UserType::CHILD});
    // Replaces the user made in the initialiser list, which had an empty id.
    user_ = User::getInstance(userId, avatar_.userType);

    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 16, 24, 0);
    column->setSpacing(16);
    // The titles follow the order of the cases in rebuildStep, which count from 0.
    navigator_ = new StepWiseNavigator(
        {loc(u"step_1_title"_s), loc(u"step_2_title"_s), loc(u"step_3_title"_s), loc(u"step_4_title"_s)}, 0, content);
    navigator_->setObjectName(u"tid_user_dialog_steps"_s);
    column->addWidget(navigator_);
    // Holds just the page of the current step; rebuildStep swaps it while the navigator above
    // stays.
    stepColumn_ = new QVBoxLayout;
    stepColumn_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(stepColumn_, 1);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(24, 24, 24, 24);
    row->setSpacing(8);
    // Closing without a value makes open return false.
    setEscapeAction([this] { closeWith(); });

    if (dependencies_.account)
        subscriptions_.add(dependencies_.account([this](const std::optional<Account>& account) {
            // A missing account leaves the last known one in place, unlike the two lists below,
            // which become empty.
            if (account) account_ = account;
        }));
    if (dependencies_.modes)
        subscriptions_.add(dependencies_.modes([this](const std::optional<std::vector<Profile>>& modes) {
            // Only the modes page shows this list, so the other pages are left alone and keep
            // their focus and scroll position.
            modes_ = modes.value_or(std::vector<Profile>{});
            if (step_ == 2) rebuildStep();
        }));
    if (dependencies_.avatars)
        subscriptions_.add(dependencies_.avatars([this](const std::optional<std::vector<Avatar>>& avatars) {
            // The members are needed for the count of linked users beside each mode.
            avatars_ = avatars.value_or(std::vector<Avatar>{});
            if (step_ == 2) rebuildStep();
        }));
    rebuildStep();
}

// The callbacks hold a plain this, so they are cut off before the members they write to are
// destroyed.
AddUserDialog::~AddUserDialog() { subscriptions_.clear(); }

// Moves to a step, with a number outside the range pulled to the nearest end. The rebuild replaces
// both the page and the buttons, so the focus has to be placed again: in the first field on step
// 0, on the primary button elsewhere. Before the dialog is visible the focus is left alone.
void AddUserDialog::setStep(int step) {
    step_ = std::clamp(step, 0, kStepCount - 1);
    navigator_->setCurrentStep(step_);
    rebuildStep();
    if (isVisible()) {
        if (step_ == 0 && firstField_)
            firstField_->editor()->setFocus(Qt::OtherFocusReason);
        else if (primary_)
            primary_->setFocus(Qt::OtherFocusReason);
    }
}

void AddUserDialog::goBack() {
    // Refused while a save is running, so the page cannot change under it.
    if (step_ > 0 && !saving_) setStep(step_ - 1);
}

// Swaps the page for one built from the current members, then renews the buttons to suit the step.
// It runs on a change of step and also when modes or members arrive while their page is on show.
void AddUserDialog::rebuildStep() {
    if (stepWidget_) {
        stepColumn_->removeWidget(stepWidget_);
        // The old page lives until the event loop deletes it. Without its name it cannot be found
        // in place of the new one, which may carry the same name.
        stepWidget_->setObjectName(QString());
        stepWidget_->hide();
        stepWidget_->deleteLater();
    }
    // Both collections refer to widgets of the old page. They are emptied before the build,
    // because buildModes and buildAllowances fill them again.
    modeBoxes_.clear();
    dayLabels_.clear();
    QWidget* built = nullptr;
    switch (step_) {
    case 0: built = buildDetails(); break;
    case 1: built = buildPicture(); break;
    case 2: built = buildModes(); break;
    default: built = buildAllowances(); break;
    }
    stepWidget_ = built;
    stepColumn_->addWidget(built);
    // The other steps pass null, so the dialog does not go on naming a field of a page that has
    // been removed.
    setFirstField(step_ == 0 ? static_cast<QWidget*>(firstField_.data()) : nullptr);
    refreshButtons();
}

// Makes the buttons anew for the current step. This often runs inside the press of the very button
// being replaced, since Next leads through forward and setStep to here, so the old ones are hidden
// and deleted later instead of at once.
void AddUserDialog::refreshButtons() {
    auto* row = static_cast<QHBoxLayout*>(bar_->layout());
    for (ProgressButton* old : {secondary_.data(), primary_.data()}) {
        if (!old) continue;
        row->removeWidget(old);
        old->setObjectName(QString());
        old->hide();
        old->deleteLater();
    }
    secondary_ = nullptr;
    row->addStretch(0);
    if (step_ > 0) {
        secondary_ = dialogButton(
            u"user_dialog_dialog_cancel"_s, loc(u"back"_s), ButtonStyles::SECONDARY(), [this] { goBack(); }, bar_);
        row->addWidget(secondary_);
    }
    // The same button is Next until the last step, where it becomes Save. Both run forward, which
    // decides by the step number what a press does.
    primary_ = dialogButtonAsync(
        u"user_dialog_dialog_submit"_s, loc(step_ == kStepCount - 1 ? u"save"_s : u"next"_s), ButtonStyles::PRIMARY(),
        [this] { return forward(this); }, bar_);
    row->addWidget(primary_);
    setSubmitButton(primary_);
}

// Step 0 is judged by its fields, which show their own messages. Step 2 has no such field, so a
// missing choice is told in a toast, and it is refused even when there is no way to show one. The
// picture and the allowances start with usable values and need no check.
bool AddUserDialog::validateStep() {
    switch (step_) {
    case 0: return stepWidget_ && InputField::validateForm(stepWidget_);
    case 2:
        if (!selectedModeIds_.isEmpty()) return true;
        if (dependencies_.showToast)
            dependencies_.showToast({.text = loc(u"mode_not_selected"_s), .type = ToastType::ERROR});
        return false;
    default: return true;
    }
}

// Works through a guarded pointer because the coroutine can outlive the dialog. A press during a
// running save is dropped, so a member is not sent twice at the same time.
QCoro::Task<void> AddUserDialog::forward(QPointer<AddUserDialog> self) {
    if (!self || self->saving_) co_return;
    if (!self->validateStep()) co_return;
    if (self->step_ < kStepCount - 1) {
        self->setStep(self->step_ + 1);
        co_return;
    }
    auto saving = save(self);
    co_await std::move(saving);
}

// Writes the member and then, if asked, sends the invitation. It expects a live dialog on entry,
// which forward has checked, and tests the pointer again after each await, because the user may
// close the dialog meanwhile.
QCoro::Task<void> AddUserDialog::save(QPointer<AddUserDialog> self) {
    if (!self->dependencies_.addMember) co_return;
    // Holds the guarded pointer by value, so it does not depend on the dialog still being there
    // when it is called.
    auto failed = [self](const QString& why) {
        if (self && self->dependencies_.showToast)
            self->dependencies_.showToast(
                {.text = loc(u"save_failed"_s).replace(u"{}"_s, why), .type = ToastType::ERROR});
    };
    // A member has to be tied to a family, so without a usable account nothing is written and the
    // wizard stays open.
    if (!self->account_ || self->account_->isPlaceholder() || self->account_->accountId.isEmpty()) {
        failed(loc(u"no_family"_s));
        co_return;
    }
    // This reference is good only up to the first await: the subscription can replace account_
    // while the dialog waits. All that is needed from it is copied into the locals below.
    const Account& account = *self->account_;
    // The user and the avatar refer to each other: the user lists the avatar's id, and the avatar
    // carries the user's id. The links go into local copies, so user_ and avatar_ stay as the user
    // left them and another try builds the links again from the same ids.
    const User user = self->user_.copyWith(
        {.accountsMap = platform::ValueMap{{account.accountId, platform::Value(account.name)}},
         .avatarsMap = platform::ValueMap{{self->avatar_.id, platform::Value(self->avatar_.name)}}});
    // A family without groups gives an empty group id; otherwise the first key is taken.
    const QString groupId = account.groupsMap.isEmpty() ? QString() : account.groupsMap.keys().first();
    const Avatar avatar = self->avatar_.copyWith({.groupId = groupId, .userId = user.id});
    // The ticked modes in the list's order; a mode gone from the list meanwhile is left out.
    QStringList modeIds;
    for (const Profile& mode : self->modes_)
        if (mode.id && self->selectedModeIds_.contains(*mode.id)) modeIds.append(*mode.id);
    const QString email = self->email_.trimmed();
    const QString password = self->password_.value_or(QString());
    // An address without a password, or the reverse, still adds the member but sends no
    // invitation, and the outcome then names no address. This is settled before the awaits, along
    // with the two texts.
    const bool invite = self->dependencies_.sendInvitation && !email.isEmpty() && !password.isEmpty();

    // Set before the call starts, since forward and goBack rely on it to refuse a second save or a
    // change of step.
    self->saving_ = true;
    auto adding = self->dependencies_.addMember(user, avatar, modeIds);
    const platform::Expected<void> added = co_await std::move(adding);
    if (!self) co_return;
    self->saving_ = false;
    if (!added) {
        // The wizard stays on its last step with every choice, for another try.
        failed(added.error().message);
        co_return;
    }
    // From here on the member exists. A failed invitation is therefore put into the outcome and
    // the dialog still closes, where staying open would invite the user to add the same member
    // again.
    Outcome outcome{.nickname = avatar.name};
    if (invite) {
        outcome.invitedEmail = email;
        self->saving_ = true;
        auto inviting = self->dependencies_.sendInvitation(user.id, email, password);
        const platform::Expected<void> invited = co_await std::move(inviting);
        if (!self) co_return;
        self->saving_ = false;
        // An address that is already taken gets its own wording; other errors share a general one.
        // The address stays in the outcome beside the refusal, which is how successMessage knows
        // that an invitation was tried.
        if (!invited)
            outcome.refusal = invited.error().code == platform::errc::kAlreadyExists
                                  ? locText(u"app_constants"_s, u"error_message_email_already_use"_s)
                                  : loc(u"invitation_failed"_s);
    }
    self->closeWith(QVariant(outcome.toList()));
}

// The first paragraph names the new member. A second one follows only when an invitation was
// tried, and gives either the reason it was refused or the address it went to.
QString AddUserDialog::successMessage(const Outcome& outcome) {
    QString message = loc(u"success_dialog_description"_s).replace(u"{}"_s, outcome.nickname);
    if (outcome.invitedEmail) {
        message += u"\n\n"_s;
        if (outcome.refusal)
            message += loc(u"invitation_not_sent"_s).replace(u"{}"_s, *outcome.refusal);
        else
            message += loc(u"invitation_sent"_s).replace(u"{}"_s, *outcome.invitedEmail);
    }
    return message;
}

// Shows the wizard and returns whether a member was added. A refused invitation still counts as
// true, because the member was stored before it was sent.
QCoro::Task<bool> AddUserDialog::open(QWidget* from, Dependencies dependencies) {
    // The widget that opened the wizard may be destroyed while the popup is up, so it is watched
    // here and tested before the confirmation uses it. If it is gone, the confirmation is skipped
    // but the answer is still true.
    QPointer<QWidget> opener(from);
    auto showing = PopupStack::showInPopup(from, new AddUserDialog(std::move(dependencies)));
    const BlurredPopup::Result result = co_await std::move(showing);
    // A cancelled wizard has no result and ends as no outcome, just like a list of the wrong
    // length.
    const std::optional<Outcome> outcome = result ? Outcome::fromList(result->toStringList()) : std::nullopt;
    if (!outcome) co_return false;
    if (opener) {
        auto* confirmation = new MobileConfirmDialog(
            {.title = loc(u"success_dialog_title"_s),
             .message = successMessage(*outcome),
             .submitButton = MobileConfirmDialog::ButtonDescription{locText(u"global"_s, u"btn_big_ok"_s),
                                                                    ButtonStyles::PRIMARY(), std::nullopt},
             .showCancel = false});
        confirmation->setObjectName(u"tid_user_dialog_success"_s);
        auto confirming = MobileConfirmDialog::showConfirmDialog(opener, confirmation, nullptr);
        // Awaited, so the caller hears back only after the confirmation has been dismissed.
        co_await std::move(confirming);
    }
    co_return true;
}

// ---- Step 1: the picture ----------------------------------------------------------------

QWidget* AddUserDialog::buildPicture() {
    auto* content = new QWidget;
    content->setObjectName(u"tid_user_dialog_step_picture"_s);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 16);
    QWidget* editor = nullptr;
    if (dependencies_.pictureEditor)
        editor = dependencies_.pictureEditor(
            content, avatar_, [self = QPointer<AddUserDialog>(this)](const Avatar& changed) {
                // The editor reports the look only: the wizard's own fields stay.
                if (!self) return;
                // The look is merged into the avatar_ of this moment rather than into the copy the
                // editor was given. The guarded pointer covers a report that arrives after the
                // wizard has closed.
                self->avatar_ = self->avatar_.copyWith(
                    {.img = changed.img, .bgColor = changed.bgColor, .avatarInitial = changed.avatarInitial});
            });
    // Used both when no editor was supplied and when the supplied one returned nothing: the page
    // then shows the picture without a way to change it.
    if (!editor) editor = new AvatarImageWidgetNew({.avatar = avatar_, .size = 96}, content);
    column->addWidget(editor, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return addUserScroll(content);
}

// ---- Step 2: the modes ------------------------------------------------------------------

void AddUserDialog::toggleMode(const QString& modeId) {
    // The id list decides and the boxes follow it. A click on a box and a tap on its row both come
    // here, and the value the box reports is ignored. Looking the id up first also keeps it from
    // entering the list twice.
    if (selectedModeIds_.contains(modeId))
        selectedModeIds_.removeAll(modeId);
    else
        selectedModeIds_.append(modeId);
    // In place, so a long list keeps its scroll position.
    for (const auto& [id, box] : modeBoxes_)
        if (box) box->setValue(selectedModeIds_.contains(id));
}

// Builds a row per mode from modes_, with the ticks taken from selectedModeIds_, so a rebuild
// caused by new data keeps the user's choices.
QWidget* AddUserDialog::buildModes() {
    auto* content = new QWidget;
    content->setObjectName(u"tid_user_dialog_step_modes"_s);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(8);
    for (const Profile& mode : modes_) {
        // Without an id a mode could be neither remembered in the selection nor passed on by save.
        if (!mode.id) continue;
        const QString modeId = *mode.id;
        const QString name = mode.displayName();
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(8, 6, 8, 6);
        line->setSpacing(12);
        auto* box = new CheckboxField(
            {.value = selectedModeIds_.contains(modeId), .onChanged = [this, modeId](bool) { toggleMode(modeId); }},
            row);
        box->setObjectName(u"tid_mode_"_s + name + u"_checkbox"_s);
        // Remembered by id so that toggleMode can set the box without building the page again.
        modeBoxes_.emplace_back(modeId, box);
        box->setAccessibleName(name);
        line->addWidget(box);
        line->addWidget(new ModeImageWidget({.size = 36, .mode = mode}, row));
        QLabel* title = TextT(std::nullopt, name, TextStyle{.color = KitColors::kText, .fontSize = 15}, row);
        // A long name wraps; the count keeps its width.
        title->setWordWrap(true);
        line->addWidget(title, 1);
        // Counts the known members registered in this mode. The account id is passed along if an
        // account has arrived, and nothing in its place otherwise.
        qsizetype linked = 0;
        for (const Avatar& member : avatars_)
            if (mode.isAvatarRegistered(member.id, account_ ? std::optional(account_->accountId) : std::nullopt))
                ++linked;
        auto* badge =
            new StatusBadge({.text = locText(u"global"_s, u"linked_users"_s).replace(u"{}"_s, QString::number(linked)),
                             .color = KitColors::kFilterBlue,
                             .testId = u"tid_mode_"_s + name + u"_users"_s},
                            row);
        badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        line->addWidget(badge);
        // The whole row reacts to a tap, so the picture, the name and the count toggle the mode
        // just as the box does.
        auto* tap = new InkWellT({.testId = u"select_mode_"_s + name,
                                  .child = row,
                                  .onTap = [this, modeId] { toggleMode(modeId); },
                                  .borderRadius = 8},
                                 content);
        column->addWidget(tap);
    }
    column->addStretch(1);
    return addUserScroll(content);
}

// ---- Step 3: the daily allowances -------------------------------------------------------

void AddUserDialog::applyAllowances(const AvatarAllowanceTimeDialog::Result& entries) {
    // Works on a copy, so days without an entry keep their values, and stores the result in one
    // step below.
    Allowances allowances = avatar_.allowances;
    for (const auto& entry : entries) {
        // Without this test an unknown day would overwrite Monday, which is what addUserDay falls
        // back to.
        if (!kAddUserDayKeys.contains(entry.day)) continue;
        Day& day = addUserDay(allowances, entry.day);
        day.limitSeconds = entry.freeSeconds;
        // The stored maximum includes the free time. An entry of 3600 free and 1800 token seconds
        // becomes a limit of 3600 and a maximum of 5400.
        day.maxSeconds = entry.freeSeconds + entry.tokenSeconds;
    }
    avatar_ = avatar_.copyWith({.allowances = allowances});
    // In place, so the cards keep their scroll position.
    for (const QString& key : kAddUserDayKeys) {
        const Day& day = addUserDay(avatar_.allowances, key);
        // The order has to match the line numbers buildAllowances gives its labels: free, token,
        // maximum. For the example above that is 3600, 1800 and 5400, written to "mon0", "mon1"
        // and "mon2" on a Monday.
        const qint64 seconds[] = {day.limitSeconds, day.maxSeconds - day.limitSeconds, day.maxSeconds};
        for (int line = 0; line < 3; ++line)
            if (QLabel* label = dayLabels_.value(key + QString::number(line)))
                label->setText(IntExtensions::formatSecondsToHm(seconds[line]));
    }
}

void AddUserDialog::editDay(const QString& dayKey) {
    if (!dependencies_.editDay) return;
    Allowances allowances = avatar_.allowances;
    const Day& day = addUserDay(allowances, dayKey);
    QWidget* from =
        stepWidget_ ? stepWidget_->findChild<QWidget*>(u"tid_edit_"_s + dayKey + u"_allowance_time"_s) : nullptr;
    // The editor is given free and token time, so the token part is taken out of the stored
    // maximum: 5400 less 3600 gives 1800. applyAllowances adds it back. No answer leaves the
    // allowances as they were.
    guarded(this,
            dependencies_.editDay(from ? from : this, day.limitSeconds, day.maxSeconds - day.limitSeconds, dayKey),
            [this](std::optional<AvatarAllowanceTimeDialog::Result> answer) {
                if (answer) applyAllowances(*answer);
            });
}

// Builds a card per day with its free, token and maximum time, and registers the value labels in
// dayLabels_ so that applyAllowances can update them in place.
QWidget* AddUserDialog::buildAllowances() {
    auto* content = new QWidget;
    content->setObjectName(u"tid_user_dialog_step_allowances"_s);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(12);
    const QStringList dayNames = AppConstants::DAYS_FULL_MODES();
    const TextStyle labelStyle{.color = KitColors::kTextLabel, .fontSize = 14};
    for (int index = 0; index < kAddUserDayKeys.size(); ++index) {
        const QString key = kAddUserDayKeys[index];
        // Falls back to the short key if the list of names has no entry at this position.
        const QString name = dayNames.value(index, key);
        // A copy, because addUserDay asks for allowances it may change and this page only reads
        // them.
        Allowances allowances = avatar_.allowances;
        const Day& day = addUserDay(allowances, key);
        const qint64 free = day.limitSeconds;
        const qint64 most = day.maxSeconds;

        auto* card = new RoundedBox(content);
        card->setObjectName(u"tid_user_dialog_day_"_s + key);
        auto* lines = new QVBoxLayout(card);
        lines->setContentsMargins(16, 12, 16, 12);
        lines->setSpacing(6);
        auto* head = new QHBoxLayout;
        head->addWidget(TextT(u"tid_day_"_s + name, name,
                              TextStyle{.color = KitColors::kText,
                                        .fontSize = 16,
                                        .fontFamily = KitFonts::kBold,
                                        .fontWeight = QFont::Bold},
                              card),
                        1);
        const QString editTip = locText(u"global"_s, u"edit"_s);
        auto* edit = new KsIconButton({.glyph = kAddUserEditGlyph,
                                       .onPressed = [this, key] { editDay(key); },
                                       .tooltip = editTip,
                                       .iconSize = 20,
                                       .color = KitColors::kPrimary},
                                      card);
        edit->setObjectName(u"tid_edit_"_s + name + u"_allowance_time"_s);
        edit->setAccessibleName(name + u": "_s + editTip);
        // Without an editor the button would do nothing, since editDay returns at once, so it is
        // hidden.
        edit->setVisible(bool(dependencies_.editDay));
        head->addWidget(edit);
        lines->addLayout(head);
        // Captures the card and its layout by reference, so it is valid only within this pass of
        // the loop. The line number becomes part of the label's key and must stay in step with the
        // array in applyAllowances.
        auto addRow = [&](const QString& textKey, const QString& id, qint64 seconds, bool token, bool grey, int line) {
            auto* row = new QHBoxLayout;
            row->setSpacing(4);
            row->addWidget(TextT(std::nullopt, locText(u"page_user"_s, textKey), labelStyle, card));
            if (token) row->addWidget(ActivityRewards::symbolLabel(ActivityRewards::tokenIcon(16)));
            row->addStretch(1);
            QLabel* value = TextT(id, IntExtensions::formatSecondsToHm(seconds),
                                  TextStyle{.color = grey ? KitColors::kTextSecondary : KitColors::kText,
                                            .fontSize = 14,
                                            .fontFamily = KitFonts::kBold,
                                            .fontWeight = QFont::Bold},
                                  card);
            dayLabels_.insert(key + QString::number(line), value);
            row->addWidget(value);
            lines->addLayout(row);
        };
        addRow(u"free_time"_s, u"tid_free_time_"_s + name, free, false, false, 0);
        addRow(u"token_time"_s, u"tid_token_time_"_s + name, most - free, true, false, 1);
        lines->addWidget(DialogFrame::divider(card));
        addRow(u"max_for_day"_s, u"tid_max_time_"_s + name, most, false, true, 2);
        column->addWidget(card);
    }
    column->addStretch(1);
    return addUserScroll(content);
}

// A role brings its own defaults, so a change replaces the allowances in avatar_ and both
// notification settings in user_. Allowances edited on the last step are lost if the user goes
// back and picks a role again; the name, the nickname and the picture stay.
void AddUserDialog::changeUserType(UserType type) {
    avatar_ = avatar_.copyWith({.allowances = Allowances::getInstance(type), .userType = type});
    user_ = user_.copyWith(
        {.notificationsToReceive = NotificationSettings::getDefaultSettings(type, NotificationSettingsType::RECEIVE),
         .notificationsToGenerate =
             NotificationSettings::getDefaultSettings(type, NotificationSettingsType::GENERATE)});
}
