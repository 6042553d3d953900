/*
 * Edits a working copy of an activity and keeps the one it was given to tell a new activity from
 * an existing one. Streams, loaded parents and rules, and the sheets opened from the sections
 * store what they bring in members and then rebuild the sections from them; the two text editors
 * are kept across rebuilds. The framed step must follow the constructor, because it supplies the
 * bottom bar, the frame and the delete action. Save, complete and delete share one busy flag and
 * run as coroutines that can outlive the dialog, which they touch again only if it still exists.
 */
#include "app/dialogs/activity/activity_dialog.h"

#include "app/constants/dialog_title.h"
#include "app/dialogs/activity/activity_editor_sections.h"
#include "app/extensions/date_time_extensions.h"
#include "app/extensions/timestamp_extensions.h"
#include "app/model/friendly_token_gems.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/dialogs/basic_dialog_head.h"
#include "app/widget/fields/radio_widget_field.h"
#include "app/widget/guarded.h"
#include "app/widget/labels/activity_rewards.h"
#include "app/widget/labels/status_badge.h"
#include "app/widget/labels/warning_label.h"
#include "app/widget/markdown/markdown_form_field_new.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/user_card/mode_image_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
namespace ActivityDialogSections = ActivityEditorSections;

namespace {

const QString kActivityDialogId = u"tid_activity_dialog"_s;
const QString kActivityDialogWholeFamily = u"page_activity::whole_family"_s;
const QString kActivityDialogAllChildren = u"page_activity::all_children"_s;

// Empties a layout, nested ones included, and leaves the layout itself ready to be refilled.
// takeAt gives up ownership of the item, so it is deleted here; a nested layout is its own item
// and goes with it, which is why it must be emptied first. Widgets are deleted later, since a
// rebuild may have been started by a signal of one of them.
void activityDialogClear(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Out of the tree at once (nothing finds it by name any more), gone once idle.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        if (QLayout* inner = item->layout()) activityDialogClear(inner);
        delete item;
    }
}

// Runs `task` to its end and then `then` while `owner` lives; awaited, so a button that
// started it stays busy until both are done.
template <typename T, typename Then>
QCoro::Task<void> activityDialogAwait(QPointer<QObject> owner, QCoro::Task<T> task, Then then) {
    // The owner can be destroyed while the task runs, so it is checked only after the await. If it
    // is gone the result is dropped, because `then` holds a plain pointer to it.
    T result = co_await std::move(task);
    if (owner) then(std::move(result));
}

// Keeps the operations alive for as long as their writes run, the dialog gone or not.
QCoro::Task<ActivityEditorOperations::Outcome> activityDialogSave(std::shared_ptr<ActivityEditorOperations> operations,
                                                                  ActivityEditorState state) {
    auto saving = operations->save(std::move(state));
    ActivityEditorOperations::Outcome outcome = co_await std::move(saving);
    co_return outcome;
}

// Asks for the bonuses first and completes with the activity that comes back. Without a chooser,
// or when the editor is gone already, the answer counts as dismissed. The empty outcome carries
// neither an error nor a saved activity, and pressSaveAndComplete recognises a dismissal by just
// that.
QCoro::Task<ActivityEditorOperations::Outcome> activityDialogComplete(
    std::shared_ptr<ActivityEditorOperations> operations, ActivityEditorState state,
    std::function<QCoro::Task<std::optional<Activity>>(QWidget*, Activity)> choose, QPointer<QWidget> from) {
    std::optional<Activity> chosen;
    if (choose && from) {
        auto choosing = choose(from, state.working);
        chosen = co_await std::move(choosing);
    }
    // Dismissed: nothing is written and the editor stays.
    if (!chosen) co_return ActivityEditorOperations::Outcome{};
    auto completing = operations->saveAndComplete(std::move(state), *chosen);
    ActivityEditorOperations::Outcome outcome = co_await std::move(completing);
    co_return outcome;
}

// Tells three endings apart: deleted, failed with an error text, and declined, which has neither.
struct ActivityDialogDeletion {
    bool deleted = false;
    std::optional<QString> error;
};

// Deletes in one of two ways. With both a schedule parent and an assignee, the deleteScheduled
// callback asks and reports whether it deleted; otherwise a plain confirmation is followed by
// deleteActivity here. A missing callback or a vanished editor counts as a refusal. The
// dependencies pointer leads into the dialog, so it must not be read after the first co_await.
QCoro::Task<ActivityDialogDeletion> activityDialogDelete(std::shared_ptr<ActivityEditorOperations> operations,
                                                         ActivityDialog::Dependencies* dependencies,
                                                         QPointer<QWidget> from, Activity activity,
                                                         std::optional<Activity> parent, std::vector<Avatar> avatars) {
    // Copies of what the steps need, so they outlive the dialog.
    auto confirm = dependencies->confirmDelete;
    auto scheduled = dependencies->deleteScheduled;
    // Only the first assigned avatar is handed to the scheduled deletion and to the log, however
    // many are assigned.
    const std::vector<Avatar> assigned = activity.getAssignedAvatarList(avatars);
    const std::optional<Avatar> assignee = assigned.empty() ? std::nullopt : std::optional<Avatar>(assigned.front());
    if (!parent || !assignee) {
        bool confirmed = false;
        if (confirm && from) {
            auto asking = confirm(from);
            confirmed = co_await std::move(asking);
        }
        if (!confirmed) co_return ActivityDialogDeletion{};
        auto deleting = operations->deleteActivity(activity);
        if (std::optional<QString> failed = co_await std::move(deleting))
            co_return ActivityDialogDeletion{false, failed};
    } else {
        bool deleted = false;
        if (scheduled && from) {
            auto asking = scheduled(from, activity, *parent, *assignee);
            deleted = co_await std::move(asking);
        }
        if (!deleted) co_return ActivityDialogDeletion{};
    }
    // Reached by both ways, and only after a deletion that went through. The acting person is left
    // empty here, because the wrapper made in pressDelete fills it in.
    const auto& services = operations->services();
    if (services.logDeletion) services.logDeletion(activity, std::nullopt, assignee);
    co_return ActivityDialogDeletion{true, std::nullopt};
}

}  // namespace

// The given activity stays as it was passed, while all edits go to the working copy. Each copyWith
// on the activity in this dialog names the id explicitly; keep to that when adding another. The
// operations are shared, so a running write can hold them after the dialog is gone.
ActivityDialog::ActivityDialog(Dependencies dependencies, const Activity& activity, QWidget* parent)
    : QWidget(parent),
      dependencies_(std::move(dependencies)),
      given_(activity),
      working_(activity.copyWith({.id = activity.id})),
      operations_(std::make_shared<ActivityEditorOperations>(dependencies_.operations)) {
    setObjectName(u"tid_activity_dialog_content"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* body = new QWidget;
    scroll->setWidget(body);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 12, 24, 12);
    column->setSpacing(12);

    // Each area gets a holder widget that stays in the column for good while its inner layout is
    // emptied and refilled. A rebuild therefore cannot change the order of the areas.
    warningHolder_ = new QWidget(body);
    warningSlot_ = new QVBoxLayout(warningHolder_);
    warningSlot_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(warningHolder_);

    auto* top = new QHBoxLayout;
    top->setSpacing(16);
    pictureHolder_ = new QWidget(body);
    pictureSlot_ = new QHBoxLayout(pictureHolder_);
    pictureSlot_->setContentsMargins(0, 0, 0, 0);
    top->addWidget(pictureHolder_, 0, Qt::AlignTop);
    textsHolder_ = new QWidget(body);
    textsSlot_ = new QVBoxLayout(textsHolder_);
    textsSlot_->setContentsMargins(0, 0, 0, 0);
    top->addWidget(textsHolder_, 1);
    column->addLayout(top);

    restHolder_ = new QWidget(body);
    restSlot_ = new QVBoxLayout(restHolder_);
    restSlot_->setContentsMargins(0, 0, 0, 0);
    restSlot_->setSpacing(12);
    column->addWidget(restHolder_);
    column->addStretch(1);

    // The schedule parent and the consequence rule come once, after the first frame.
    if (dependencies_.loadActivity && given_.parentScheduleId) {
        // The parent and the rule are read independently and may arrive in either order, so each
        // stores its own result and rebuilds. Until then the sections are drawn without them.
        guarded(this, dependencies_.loadActivity(given_.parentScheduleId), [this](std::optional<Activity> parent) {
            parent_ = std::move(parent);
            rebuild();
        });
    }
    if (dependencies_.loadRule && given_.consequencesModeRuleId) {
        guarded(this, dependencies_.loadRule(given_.consequencesModeRuleId), [this](std::optional<ModeRule> rule) {
            rule_ = std::move(rule);
            rebuild();
        });
    }
    // Ties one list stream to one member. The inner capture refers to the member itself, so it
    // stays valid after this call, and the destructor ends the subscriptions before the members
    // go. A missing value empties the list. A source that was not supplied is skipped and leaves
    // its member as it is.
    auto follow = [this](auto& source, auto& into) {
        if (!source) return;
        subscriptions_.add(source([this, &into](const auto& value) {
            into = value.value_or(std::decay_t<decltype(into)>{});
            rebuild();
        }));
    };
    follow(dependencies_.bonuses, bonuses_);
    // Not done through follow: having no acting person must stay an empty optional and not become
    // a default avatar.
    if (dependencies_.selectedAvatar) {
        subscriptions_.add(dependencies_.selectedAvatar([this](const std::optional<Avatar>& avatar) {
            selected_ = avatar;
            rebuild();
        }));
    }
    follow(dependencies_.avatars, avatars_);
    follow(dependencies_.modes, modes_);
    // The catalogue only matters to the checks; a new list needs no new look.
    if (dependencies_.templates) {
        subscriptions_.add(dependencies_.templates([this](const std::optional<std::vector<ActivityTemplate>>& value) {
            // A missing value keeps the templates already held, where follow would empty the list.
            if (value) templates_ = *value;
        }));
    }
    if (dependencies_.facts.isManager) {
        // A missing answer counts as not being a manager, which leaves out the sections only a
        // manager gets. Who is looking also decides what is read-only, hence the full rebuild.
        subscriptions_.add(dependencies_.facts.isManager([this](const std::optional<bool>& manager) {
            manager_ = manager.value_or(false);
            rebuild();
        }));
    }
    if (dependencies_.facts.isSuperAdmin) {
        subscriptions_.add(dependencies_.facts.isSuperAdmin([this](const std::optional<bool>& staff) {
            superAdmin_ = staff.value_or(false);
            rebuild();
        }));
    }
    // A source may deliver its value while it is being subscribed to, and each delivery asks for a
    // rebuild. Those requests return at once until this flag is set, so the first build happens
    // here with all that has arrived, not once for each source.
    ready_ = true;
    rebuild();
    // Only a brand-new activity, made from neither a schedule nor a template, looks for a picture
    // by its name on opening.
    if (!given_.id && !working_.parentScheduleId && !working_.copyFromActivityTemplate)
        findMatchedPicture(working_.instance.displayName());
}

// Runs before any member is destroyed, so a late delivery cannot write into a member that is
// already gone.
ActivityDialog::~ActivityDialog() { subscriptions_.clear(); }

// Answers true only when the dialog closed with true, which happens after a save, a completion or
// a deletion. Cancel closes with false, and Esc closes without a result, which reads as false too.
QCoro::Task<bool> ActivityDialog::open(QWidget* from, Dependencies dependencies, Activity activity) {
    BasicDialogHead* frame = framed(std::move(dependencies), activity);
    auto showing = PopupStack::showInPopup(from, frame);
    const BlurredPopup::Result result = co_await std::move(showing);
    co_return result && result->toBool();
}

// Wires the editor to its frame in a fixed order. The editor comes first, so the rebuild in its
// constructor ran without a bottom bar, frame or delete action. These are filled in here, and the
// rebuild near the end creates the buttons, registers Save with the frame and shows or hides the
// delete action.
BasicDialogHead* ActivityDialog::framed(Dependencies dependencies, const Activity& activity, ActivityDialog** editor) {
    auto* content = new ActivityDialog(std::move(dependencies), activity);
    QPointer<ActivityDialog> guard(content);
    auto* bar = new QWidget;
    bar->setObjectName(u"tid_activity_dialog_bottom_bar"_s);
    content->bottomBar_ = bar;
    BasicDialogHead::Options options;
    // An occurrence of a schedule that has no id of its own is still titled as an edit; only an
    // activity with neither an id nor a schedule parent is titled as new.
    options.title =
        !activity.id && !activity.parentScheduleId ? DialogTitle::ACTIVITY_ADD() : DialogTitle::ACTIVITY_EDIT();
    options.id = kActivityDialogId;
    options.bottomBar = bar;
    options.actions = {
        {.visual = DialogIcons::kDeleteOutline, .text = locText(u"global"_s, u"delete"_s), .onTap = [guard] {
             if (!guard) return;
             // The tap does not wait for the deletion. A QCoro coroutine runs on after its task
             // object is destroyed, so dropping the handle does not cancel it.
             auto deleting = guard->pressDelete();
             (void)deleting;
         }}};
    auto* frame = new BasicDialogHead(content, std::move(options));
    frame->setObjectName(u"tid_activity_dialog_frame"_s);
    // Esc drops the working copy, as the close icon does.
    frame->setEscapeAction([frame] { frame->closeWith(); });
    content->frame_ = frame;
    // The action has no label of its own; its name keeps the one its testers know.
    if (auto* action = frame->findChild<QWidget*>(u"bar_right_side_action_"_s + locText(u"global"_s, u"delete"_s))) {
        // Renamed only after the lookup, which relies on the name built from the translated label.
        // If the lookup finds nothing, rebuild has no action to show or hide.
        action->setObjectName(u"bar_right_side_action_null"_s);
        content->deleteAction_ = action;
    }
    content->rebuild();
    if (editor) *editor = content;
    return frame;
}

// Asked anew each time, because the answer depends on the working copy, the manager flag and the
// selected avatar, and all three can change while the dialog is open.
bool ActivityDialog::readOnly() const {
    return working_.readOnlyProperty(manager_, selected_ ? std::optional<QString>(selected_->id) : std::nullopt);
}

bool ActivityDialog::offersSaveAndComplete() const { return working_.allowInstantComplete(perChild_); }

// Pressing the choice that already holds returns early, which spares throwing away and recreating
// the sections. A real change also affects whether Save and complete is offered, so the bottom bar
// has to follow through the rebuild.
void ActivityDialog::setPerChild(bool on) {
    if (perChild_ == on) return;
    perChild_ = on;
    rebuild();
}

// Gathers what the checks and the writes need, so the operations never have to reach into the
// dialog. Without the callback the account counts as an ordinary one, not as a template account.
ActivityEditorState ActivityDialog::state() const {
    return {.given = given_,
            .working = working_,
            .consequenceRule = rule_,
            .templates = templates_,
            .avatars = avatars_,
            .bonuses = bonuses_,
            .actingAvatar = selected_,
            .isManager = manager_,
            .perChild = perChild_,
            .templateAccount = dependencies_.isTemplateAccount && dependencies_.isTemplateAccount()};
}

void ActivityDialog::setWorking(Activity activity) {
    working_ = std::move(activity);
    rebuild();
}

// The check reports at most one error, so one field is marked at a time. The text is kept in a
// member for each field, because the sections are recreated and must show the error again after
// any later rebuild. It is cleared when the matching field is changed.
bool ActivityDialog::isValidForm() {
    const std::optional<ActivityEditorError> error = ActivityEditorOperations::validate(state());
    if (!error) return true;
    switch (error->field) {
    case ActivityEditorField::name:
        nameError_ = error->text;
        // The name editor usually survives the rebuild below, so the error has to be set on it
        // directly; the stored text serves an editor that is created later.
        if (nameEditor_) nameEditor_->setErrorText(nameError_);
        break;
    case ActivityEditorField::assignees: assigneeError_ = error->text; break;
    case ActivityEditorField::reward: rewardError_ = error->text; break;
    }
    rebuild();
    return false;
}

// Closing without a result stands for dismissal and differs from closing with false. An editor
// that was never framed has nothing to close.
void ActivityDialog::close(std::optional<bool> result) {
    if (!frame_) return;
    if (result)
        frame_->closeWith(QVariant(*result));
    else
        frame_->closeWith();
}

void ActivityDialog::showError(const QString& text) {
    if (dependencies_.showToast) dependencies_.showToast(text, ToastType::ERROR);
}

// The busy flag is shared with completing and deleting, so only one of the three runs at a time.
// It is set after the checks, since a refused form must not block the next press, and cleared
// before the outcome is judged, so a failed write can be tried again. On an error the dialog stays
// open with the edits intact.
QCoro::Task<void> ActivityDialog::pressSave() {
    if (busy_ || !isValidForm()) co_return;
    busy_ = true;
    auto saving = activityDialogSave(operations_, state());
    co_await activityDialogAwait(this, std::move(saving), [this](ActivityEditorOperations::Outcome outcome) {
        busy_ = false;
        if (outcome.error) {
            showError(*outcome.error);
            return;
        }
        close(true);
    });
}

QCoro::Task<void> ActivityDialog::pressSaveAndComplete() {
    if (busy_ || !isValidForm()) co_return;
    // Only a manager may complete an activity that needs evidence from this dialog. Others are
    // told so before the busy flag is set, which leaves the plain Save usable.
    if (working_.instance.requireEvidence && !manager_) {
        showError(locText(u"global"_s, u"error_message_evidence_required_can_be_uploaded_only_on_mobile"_s));
        co_return;
    }
    busy_ = true;
    auto completing =
        activityDialogComplete(operations_, state(), dependencies_.chooseBonuses, QPointer<QWidget>(this));
    co_await activityDialogAwait(this, std::move(completing), [this](ActivityEditorOperations::Outcome outcome) {
        busy_ = false;
        if (outcome.error) {
            showError(*outcome.error);
            return;
        }
        // No error and nothing saved means the bonus choice was dismissed, so the editor stays
        // open.
        if (!outcome.saved.empty()) close(true);
    });
}

QCoro::Task<void> ActivityDialog::pressDelete() {
    if (busy_) co_return;
    // The delete action is hidden in this case too, but the right may have changed since it was
    // last drawn, so it is checked again at the press.
    if (!working_.canBeDeleted(manager_, selected_ ? std::optional<QString>(selected_->id) : std::nullopt)) co_return;
    busy_ = true;
    // The log names the acting person; the operations are handed it with the state.
    ActivityEditorOperations::Services services = operations_->services();
    const std::optional<Avatar> acting = selected_;
    auto logDeletion = services.logDeletion;
    if (logDeletion) {
        // The deletion passes an empty acting person as the second argument. The wrapper ignores
        // it and puts in the avatar that was selected at the press, captured by value so that a
        // later change of selection, or the end of the dialog, does not alter the log entry.
        services.logDeletion = [logDeletion, acting](const Activity& activity, const std::optional<Avatar>&,
                                                     const std::optional<Avatar>& assignee) {
            logDeletion(activity, acting, assignee);
        };
    }
    // A separate operations object carries the wrapped log, while the shared one keeps its
    // services unchanged for saving. The coroutine holds it until the deletion has ended.
    auto operations = std::make_shared<ActivityEditorOperations>(services);
    auto deleting =
        activityDialogDelete(operations, &dependencies_, QPointer<QWidget>(this), working_, parent_, avatars_);
    co_await activityDialogAwait(this, std::move(deleting), [this](ActivityDialogDeletion deletion) {
        busy_ = false;
        if (deletion.error) {
            showError(*deletion.error);
            return;
        }
        // Neither an error nor a deletion means the person declined, so the dialog stays without a
        // message.
        if (!deletion.deleted) return;
        if (dependencies_.showToast)
            dependencies_.showToast(locText(u"page_activity"_s, u"activity_removed"_s), ToastType::SUCCESS);
        close(true);
    });
}

// Called on opening for a new activity and again when editing of the name is done. An activity
// that already has a picture never asks the gallery.
void ActivityDialog::findMatchedPicture(const QString& text) {
    if (!dependencies_.findPicture || working_.instance.img) return;
    guarded(this, dependencies_.findPicture(text), [this](std::optional<QString> url) {
        // A picture chosen meanwhile, or the editor's own, wins over the gallery's guess.
        if (!url || working_.instance.img) return;
        ActivityInstance content = working_.instance;
        content.img = *url;
        setWorking(working_.copyWith({.id = working_.id, .instance = content}));
    });
}

// Replaces the whole assignment from the selection. With fewer than two people there is no choice
// between one shared activity and one for each, so that choice falls back to the shared one before
// the sections are rebuilt.
void ActivityDialog::setAssignees(const std::vector<Avatar>& selection) {
    if (selection.size() < 2) perChild_ = false;
    assigneeError_.reset();
    platform::ValueMap names;
    QStringList smartIds;
    for (const Avatar& avatar : selection) {
        // An avatar listed twice counts once: a selection with the ids 7, 9 and 7 gives two names
        // and the smart ids avat_7 and avat_9. The names and the smart ids are filled together, so
        // they always cover the same people.
        if (names.find(avatar.id)) continue;
        names.insert(avatar.id, platform::Value(avatar.name));
        smartIds.append(u"avat_"_s + avatar.id);
    }
    setWorking(working_.copyWith(
        {.id = working_.id, .avatarMap = names, .initialAvatarMap = names, .belongSmartIds = smartIds}));
}

// Runs on each change of the text, so it updates the working copy and the bottom bar without
// recreating the sections. An error from an earlier check is taken away at the first change
// instead of waiting for the next save.
void ActivityDialog::setName(const QString& text) {
    if (nameError_) {
        nameError_.reset();
        if (nameEditor_) nameEditor_->setErrorText(std::nullopt);
    }
    working_ = working_.copyWith({.id = working_.id, .instance = working_.instance.copyWith({.name = text})});
    // A name that is still there after the own text was cleared comes from the translation. The
    // timer has the dialog as its context and does not fire once the dialog is gone. The text is
    // checked again when it fires, because something may have been typed in between.
    if (text.trimmed().isEmpty() && !working_.instance.displayName().isEmpty()) {
        // Put the translated name back once this change has been handled.
        QTimer::singleShot(0, this, [this] {
            if (nameEditor_ && nameEditor_->text().trimmed().isEmpty())
                nameEditor_->setText(working_.instance.displayName());
        });
    }
    rebuildBottomBar();
}

void ActivityDialog::pickPicture() {
    if (!dependencies_.pickImage || readOnly()) return;
    guarded(this, dependencies_.pickImage(this, working_.instance.img, working_.instance.displayName()),
            [this](std::optional<std::optional<QString>> picked) {
                // Two empty answers mean different things here: an empty outer optional is a
                // dismissed picker and changes nothing, while a filled outer one with an empty
                // inner one removes the picture.
                if (!picked) return;
                ActivityInstance content = working_.instance;
                content.img = *picked;
                setWorking(working_.copyWith({.id = working_.id, .instance = content}));
            });
}

void ActivityDialog::manageReward() {
    if (!dependencies_.editReward || readOnly()) return;
    guarded(this, dependencies_.editReward(this, working_), [this](std::optional<Reward> reward) {
        if (!reward) return;
        rewardError_.reset();
        // Copies the amounts into the activity, gems as the second argument and tokens as the
        // fourth: a reward of 2 gems and 50 tokens becomes ActivityReward(0, 2.0, 0, 50.0). The
        // name and the id are stored beside them, so all three must be changed together.
        Activity next = working_.copyWith({.id = working_.id,
                                           .reward = ActivityReward(0, double(reward->gems), 0, double(reward->tokens)),
                                           .rewardName = reward->displayName()});
        next.rewardId = reward->id;
        setWorking(std::move(next));
    });
}

void ActivityDialog::takeSheetResult(const Activity& passed, const Activity& returned) {
    // The sheet edited the copy it was given; a picture that landed meanwhile and that the
    // sheet did not touch stays.
    Activity next = returned.copyWith({.id = working_.id});
    // Opened without a picture, with P found meanwhile and none returned, the sheet left the
    // picture alone and P is kept. Had the sheet set Q, passed and returned would differ and Q
    // would win. Only the picture is merged in this way; all other content comes from the sheet.
    if (returned.instance.img == passed.instance.img && working_.instance.img != passed.instance.img)
        next.instance.img = working_.instance.img;
    setWorking(std::move(next));
}

void ActivityDialog::chooseBonuses() {
    // Bonuses are percentages of the reward, so without a reward there is nothing to apply them
    // to. The person is told instead of being shown the sheet.
    if (!working_.reward) {
        showError(locText(u"app_constants"_s, u"error_message_add_reward"_s));
        return;
    }
    if (!dependencies_.chooseBonuses) return;
    // The capture keeps a copy of the activity as it was when the sheet opened. takeSheetResult
    // compares it with the answer to see what the sheet itself changed.
    guarded(this, dependencies_.chooseBonuses(this, working_),
            [this, passed = working_](std::optional<Activity> chosen) {
                if (chosen) takeSheetResult(passed, *chosen);
            });
}

void ActivityDialog::manageSchedule() {
    if (!dependencies_.editSchedule || readOnly()) return;
    guarded(this, dependencies_.editSchedule(this, working_, rule_),
            [this, passed = working_](std::optional<Schedule> schedule) {
                if (!schedule) return;
                // Stored before the activity is taken over, because that step rebuilds, and the
                // schedule section reads the rule to name the consequences.
                rule_ = schedule->second;
                takeSheetResult(passed, schedule->first);
            });
}

// Has no read-only check, unlike the schedule and the reward: a viewer who cannot change the list
// may still open it.
void ActivityDialog::editChecklist() {
    if (!dependencies_.editChecklist) return;
    guarded(this, dependencies_.editChecklist(this, working_),
            [this, passed = working_](std::optional<Activity> edited) {
                if (edited) takeSheetResult(passed, *edited);
            });
}

void ActivityDialog::editTags() {
    if (!dependencies_.editTags) return;
    guarded(this, dependencies_.editTags(this, working_), [this, passed = working_](std::optional<Activity> edited) {
        if (edited) takeSheetResult(passed, *edited);
    });
}

// Keeps the editors as long as neither the read-only state nor the staff flag has changed, so a
// stream that delivers while someone types does not cost them the caret or the focus. It follows
// that a text changed by other code does not appear by itself; it must be set on the editor, as
// the localised key callbacks do.
void ActivityDialog::rebuildTexts() {
    const bool locked = readOnly();
    if (builtReadOnly_ == locked && builtSuperAdmin_ == superAdmin_ && nameEditor_) return;
    builtReadOnly_ = locked;
    builtSuperAdmin_ = superAdmin_;
    activityDialogClear(textsSlot_);
    const ActivityInstance& content = working_.instance;
    MarkdownFormFieldNew* name = nullptr;
    textsSlot_->addWidget(ActivityDialogSections::textBlock(
        {.testId = u"tid_activity_dialog_activity_name"_s,
         .label = locText(u"page_activity"_s, u"activity_name_title"_s),
         .text = content.displayName(),
         .readOnly = locked,
         .error = nameError_,
         .onChanged = [this](const QString& text) { setName(text); },
         .onDone = [this](const QString& text) { findMatchedPicture(text); },
         .superAdmin = superAdmin_,
         .localisationId = u"super_admin::localisation_name"_s,
         .localisedKey = content.localizedName,
         .ownTextBlank = !content.isNameOverridden(),
         .onLocalisedKey =
             [this](const QString& key) {
                 working_ = working_.copyWith(
                     {.id = working_.id, .instance = working_.instance.copyWith({.localizedName = key})});
                 if (nameEditor_) nameEditor_->setText(working_.instance.displayName());
             }},
        &name, textsHolder_));
    nameEditor_ = name;
    // Reset first, because a read-only viewer gets no description editor when the description is
    // blank, and the old one has just been removed.
    descriptionEditor_ = nullptr;
    if (!(locked && content.displayDescription().trimmed().isEmpty())) {
        MarkdownFormFieldNew* description = nullptr;
        textsSlot_->addWidget(ActivityDialogSections::textBlock(
            {.testId = u"tid_activity_dialog_activity_description"_s,
             .label = locText(u"page_activity"_s, u"activity_description"_s),
             .text = content.displayDescription(),
             .readOnly = locked,
             .minLines = 3,
             .onChanged =
                 [this](const QString& text) {
                     working_ = working_.copyWith(
                         {.id = working_.id, .instance = working_.instance.copyWith({.description = text})});
                     // Works as for the name: if clearing the own text uncovers a translated
                     // description, it is put back once this change has been handled, unless
                     // something was typed meanwhile.
                     if (text.trimmed().isEmpty() && !working_.instance.displayDescription().isEmpty()) {
                         QTimer::singleShot(0, this, [this] {
                             if (descriptionEditor_ && descriptionEditor_->text().trimmed().isEmpty())
                                 descriptionEditor_->setText(working_.instance.displayDescription());
                         });
                     }
                 },
             .superAdmin = superAdmin_,
             .localisationId = u"super_admin::localisation_description"_s,
             .localisedKey = content.localizedDescription,
             .ownTextBlank = !content.isDescriptionOverridden(),
             .onLocalisedKey =
                 [this](const QString& key) {
                     working_ = working_.copyWith(
                         {.id = working_.id, .instance = working_.instance.copyWith({.localizedDescription = key})});
                     if (descriptionEditor_) descriptionEditor_->setText(working_.instance.displayDescription());
                 }},
            &description, textsHolder_));
        descriptionEditor_ = description;
    }
}

// Puts the schedule into one button: when it happens, when it is due, the consequences, the
// reminders and the end of the recurrence. One reading of the clock serves all the lines, so they
// cannot disagree about what day it is.
QWidget* ActivityDialog::scheduleSection(QWidget* parent) {
    const bool locked = readOnly();
    const QDateTime now = dependencies_.now ? dependencies_.now() : QDateTime::currentDateTime();
    const platform::Timestamp nowStamp = platform::Timestamp::fromDateTime(now);
    ActivityDialogSections::Section section{.testId = u"btn-manage-schedule"_s,
                                            .glyph = ActivityDialogSections::kEventGlyph,
                                            .title = locText(u"manage_schedule_view"_s, u"title_activity"_s),
                                            .grey = locked,
                                            .onTap = [this] { manageSchedule(); }};
    // Only the first calendar is described, and an activity without one reads as possible at any
    // time.
    section.lines.append(working_.calendars.empty() ? locText(u"data_time_extensions"_s, u"anytime"_s)
                                                    : working_.calendars.front().prettyTitle(nowStamp, false));
    const ConsequencesType kind = working_.getConsequencesType(rule_ ? &*rule_ : nullptr);
    if (working_.timeSlot) {
        section.lines.append(working_.timeSlot->activityDueTitle(nowStamp));
        // The badge marks a due time that has consequences. Without a time slot it is left out,
        // yet the kind of consequence is still written on the line below.
        if (kind != ConsequencesType::NONE) {
            auto* bomb = new StatusBadge({.text = u"!"_s,
                                          .color = KitColors::kOrange,
                                          .shape = StatusBadge::Shape::circle,
                                          .testId = u"tid_consequences_bomb"_s});
            bomb->setObjectName(u"tid_consequences_bomb"_s);
            section.extra.push_back(bomb);
        }
    }
    section.lines.append(locText(u"manage_schedule_view"_s, u"consequences"_s) + u": "_s + title(kind));
    if (kind == ConsequencesType::BLOCK_SOME_MODES && rule_) {
        auto* blocked = new QWidget;
        auto* row = new QHBoxLayout(blocked);
        row->setContentsMargins(0, 0, 0, 0);
        // Goes through the known modes and picks those the rule names, not the other way round. A
        // mode that is not in the list, for instance because the list has not arrived, is left
        // out; the rebuild on its arrival adds it.
        for (const Profile& mode : modes_) {
            if (!mode.id || !rule_->modes.contains(*mode.id)) continue;
            row->addWidget(new ModeImageWidget({.size = 18, .mode = mode}, blocked));
            row->addWidget(ActivityDialogSections::caption(mode.displayName(), blocked, KitColors::kTextSecondary, 13));
        }
        row->addStretch(1);
        section.extra.push_back(blocked);
    }
    if (!working_.reminders.empty()) {
        QStringList titles;
        for (const Reminder& reminder : working_.reminders) titles.append(reminder.title);
        section.lines.append(locText(u"global"_s, u"reminders"_s) + u": "_s + titles.join(u", "_s));
    }
    if (!working_.calendars.empty()) {
        const Calendar& first = working_.calendars.front();
        // An end date only means something for a calendar that recurs, so it is not shown for a
        // single date.
        if (first.endDate && first.recurrenceType != RecurrenceType::NONE) {
            QLabel* ends =
                ActivityDialogSections::caption(u"Ends "_s + TZDateTimeExtensions::toDayOfTheWeekPlusFriendlyDate(
                                                                 TimestampExtensions::toDateTime(*first.endDate), now),
                                                nullptr, KitColors::kTextSecondary, 13);
            ends->setObjectName(u"tid_schedule_ends"_s);
            section.below = ends;
        }
    }
    return ActivityDialogSections::sectionButton(section, parent);
}

// Collects the rows in the order they are shown: the multiplier, the button for choosing bonuses,
// each applied bonus and the summary. The list is empty, and even the button is missing, until the
// activity is complete or when bonuses are switched off for it.
std::vector<QWidget*> ActivityDialog::bonusRows(QWidget* parent) {
    std::vector<QWidget*> rows;
    if (!working_.isComplete() || working_.instance.noBonus) return rows;
    const QString name = working_.instance.displayName();
    if (working_.instance.multiply > 1) {
        auto* line = new QWidget(parent);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(
            ActivityDialogSections::caption(QString::number(working_.instance.multiply) + u" times"_s, line));
        row->addWidget(new StatusBadge(
            {.text = u"+"_s + FriendlyTokenGems::toFriendlyPoints(working_.onlyExtraTokens()) + u" tokens"_s,
             .color = KitColors::kGreen,
             .testId = u"tid_tokens_multiply_bonus_"_s + name},
            line));
        row->addWidget(new StatusBadge(
            {.text = u"+"_s + FriendlyTokenGems::toFriendlyPoints(working_.onlyExtraGems()) + u" gems"_s,
             .color = KitColors::kPrimary,
             .testId = u"tid_gems_multiply_bonus_"_s + name},
            line));
        row->addStretch(1);
        rows.push_back(line);
    }
    const bool approved = working_.status == ActivityStatusEnum::approved;
    rows.push_back(ActivityDialogSections::sectionButton({.testId = u"btn-add-bonuses"_s,
                                                          .glyph = ActivityDialogSections::kGiftGlyph,
                                                          .title = locText(u"app_constants"_s, u"bonuses"_s),
                                                          .grey = approved,
                                                          .onTap = [this] { chooseBonuses(); }},
                                                         parent));
    bool anyApplied = false;
    for (const Bonus& bonus : bonuses_) {
        const platform::Value* flag = bonus.id ? working_.applyBonuses.find(*bonus.id) : nullptr;
        // A bonus is shown as applied only if its entry exists, holds a boolean and is true; a
        // missing entry or one of another type is passed over like false.
        if (!flag || !flag->asBool() || !*flag->asBool()) continue;
        anyApplied = true;
        auto* line = new QWidget(parent);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(ActivityDialogSections::caption(bonus.displayName(), line));
        // The multipliers are percentages of the reward: 50 on a reward of 20 tokens gives 50 /
        // 100 * 20 = 10 and a green badge, while -25 gives -5 and a red one. A result of zero, as
        // without a reward, shows no badge. The amount only decides on the badge and its colour;
        // the text comes from the bonus.
        const double tokens = bonus.multiplierTokens / 100.0 * (working_.reward ? working_.reward->tokens : 0);
        const double gems = bonus.multiplierGems / 100.0 * (working_.reward ? working_.reward->gems : 0);
        if (tokens != 0)
            row->addWidget(new StatusBadge(
                {.text = bonus.tokensAsString(&working_), .color = tokens < 0 ? KitColors::kRed : KitColors::kGreen},
                line));
        if (gems != 0)
            row->addWidget(new StatusBadge(
                {.text = bonus.gemsAsString(&working_), .color = gems < 0 ? KitColors::kRed : KitColors::kPrimary},
                line));
        row->addStretch(1);
        rows.push_back(line);
    }
    // The summary is worth a row only when something changes the plain reward, that is an applied
    // bonus or a multiplier above one.
    if (anyApplied || working_.instance.multiply > 1) {
        auto* line = new QWidget(parent);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(ActivityDialogSections::caption(locText(u"page_activity"_s, u"summary"_s), line));
        row->addWidget(new ActivityRewards({.reward = working_.reward,
                                            .bonuses = working_.bonuses,
                                            .multiply = double(working_.instance.multiply),
                                            .displayName = name},
                                           line));
        row->addStretch(1);
        rows.push_back(line);
    }
    return rows;
}

QWidget* ActivityDialog::rewardsSection(QWidget* parent) {
    // The rows are created without a parent, so nothing owns them until they are placed in the
    // box.
    return ActivityDialogSections::rewardsBox({.reward = working_.reward,
                                               .grey = readOnly(),
                                               .onTap = [this] { manageReward(); },
                                               .error = rewardError_,
                                               .extra = bonusRows(nullptr)},
                                              parent);
}

// Redraws the dialog from its members and is called after each change that alters more than a
// text. Every area except the texts is emptied and filled anew, so no pointer to a widget inside a
// section may be kept across a call. The delete action, the bottom bar and the tab order come
// last, since they follow from the finished sections.
void ActivityDialog::rebuild() {
    if (!restSlot_ || !ready_) return;
    const bool locked = readOnly();
    const std::optional<QString> viewer = selected_ ? std::optional<QString>(selected_->id) : std::nullopt;

    activityDialogClear(warningSlot_);
    // Warns only about a stored activity with a calendar that is more than a one-off. A new
    // activity gets no warning, whatever schedule it is given.
    if (working_.id && !working_.calendars.empty() && !working_.isOneOffActivity()) {
        const QString key = u"page_activity::scheduled_activity_warning"_s;
        warningSlot_->addWidget(new WarningLabel({.testId = key,
                                                  .text = locText(u"page_activity"_s, u"scheduled_activity_warning"_s),
                                                  .color = KitColors::kRed},
                                                 warningHolder_));
    }
    // An empty but visible holder would still take up the column's spacing above the picture.
    warningHolder_->setVisible(warningSlot_->count() > 0);

    activityDialogClear(pictureSlot_);
    pictureSlot_->addWidget(ActivityDialogSections::pictureTile(
        working_.instance.img, locked ? std::function<void()>() : [this] { pickPicture(); }, pictureHolder_));
    rebuildTexts();

    activityDialogClear(restSlot_);
    QWidget* host = restHolder_;
    restSlot_->addWidget(ActivityDialogSections::assigneePicker(
        {.testId = u"tid_assign_to"_s,
         .label = locText(u"mobile_change_balance"_s, u"assigned_to"_s),
         .wholeFamilyId = kActivityDialogWholeFamily,
         .allChildrenId = kActivityDialogAllChildren,
         .avatars = avatars_,
         .smartIds = working_.belongSmartIds,
         .readOnly = working_.readOnlyAssignUsers(manager_),
         .error = assigneeError_,
         .onChanged = [this](const std::vector<Avatar>& selection) { setAssignees(selection); }},
        host));
    // Whether several people share one activity or get one each can only be chosen while a new
    // activity is made outside a schedule. An existing one shows the badge further down instead,
    // and a new occurrence of a schedule shows neither.
    if (!given_.id && !working_.parentScheduleId && working_.belongSmartIds.size() > 1) {
        auto* choices = new QWidget(host);
        auto* column = new QVBoxLayout(choices);
        column->setContentsMargins(0, 0, 0, 0);
        for (const bool each : {false, true}) {
            const QString key = each ? u"new_for_each_user"_s : u"first_gets_rewards"_s;
            // A radio that is switched off is ignored, so changing the choice leads to one call of
            // setPerChild and one rebuild, although both radios may report.
            auto* radio = new RadioWidgetField({.value = perChild_ == each,
                                                .onChanged =
                                                    [this, each](bool on) {
                                                        if (on) setPerChild(each);
                                                    },
                                                .label = locText(u"page_activity"_s, key)},
                                               choices);
            radio->setObjectName(u"page_activity::"_s + key);
            column->addWidget(radio);
        }
        restSlot_->addWidget(choices);
    }
    if (given_.id && working_.belongSmartIds.size() > 1) {
        restSlot_->addWidget(new StatusBadge(
            {.text = locText(u"page_activity"_s, u"first_gets_rewards"_s), .color = KitColors::kOrange}, host));
    }
    restSlot_->addWidget(rewardsSection(host));
    if (manager_) {
        // An approved activity and an occurrence of a schedule keep the value they have. The
        // switch is still shown, so a manager can see how it is set.
        const bool fixed = working_.status == ActivityStatusEnum::approved || working_.parentScheduleId.has_value();
        restSlot_->addWidget(ActivityDialogSections::switchRow(
            u"tid_no_bonus"_s, locText(u"activity_dialog"_s, u"no_bonus"_s),
            locText(u"activity_dialog"_s, u"no_bonus_tooltip"_s), working_.instance.noBonus, fixed,
            [this](bool on) {
                setWorking(
                    working_.copyWith({.id = working_.id, .instance = working_.instance.copyWith({.noBonus = on})}));
            },
            host));
    }
    // A viewer who cannot edit sees the checklist only if it has entries. For others an empty one
    // stays, since its button is the way to add the first.
    if (!(locked && working_.instance.checklist.empty())) {
        const auto count = int(working_.instance.checklist.size());
        restSlot_->addWidget(
            ActivityDialogSections::sectionButton({.testId = u"tid_checklist"_s,
                                                   .glyph = ActivityDialogSections::kListGlyph,
                                                   .title = locText(u"page_activity"_s, u"check_list"_s),
                                                   .badge = count,
                                                   .onTap = [this] { editChecklist(); }},
                                                  host));
        // Grey for a viewer who cannot change it, yet it still opens.
        if (locked) {
            // The checklist button was added just before, so it is the last item of the layout.
            // This relies on the title being the label that findChild returns; no label at all
            // leaves the colour as it is.
            if (auto* title = restSlot_->itemAt(restSlot_->count() - 1)->widget()->findChild<QLabel*>()) {
                QPalette palette = title->palette();
                palette.setColor(QPalette::WindowText, ActivityDialogSections::greyed());
                title->setPalette(palette);
            }
        }
    }
    // Only a manager sees the schedule. When it cannot be changed, it is shown only if there is a
    // calendar or a due time to read.
    if (manager_ && (!locked || !working_.calendars.empty() || working_.timeSlot))
        restSlot_->addWidget(scheduleSection(host));
    if (manager_ && !(locked && working_.tags.isEmpty())) {
        restSlot_->addWidget(ActivityDialogSections::sectionButton(
            {.testId = u"tid_tags"_s,
             .glyph = ActivityDialogSections::kTagGlyph,
             .title = locText(u"page_activity"_s, u"label_tags"_s),
             .lines = working_.tags.isEmpty() ? QStringList() : QStringList{working_.tags.join(u", "_s)},
             .badge = int(working_.tags.size()),
             .onTap = [this] { editTags(); }},
            host));
    }
    if (manager_) {
        // Passed as never fixed, so unlike the two switches for no bonus and automatic approval it
        // stays changeable for approved and scheduled activities.
        restSlot_->addWidget(ActivityDialogSections::switchRow(
            u"page_activity::require_evidence"_s, locText(u"page_activity"_s, u"require_evidence"_s),
            locText(u"page_activity"_s, u"require_evidence_tooltip"_s), working_.instance.requireEvidence, false,
            [this](bool on) {
                setWorking(working_.copyWith(
                    {.id = working_.id, .instance = working_.instance.copyWith({.requireEvidence = on})}));
            },
            host));
        const bool fixed = working_.status == ActivityStatusEnum::approved || working_.parentScheduleId.has_value();
        restSlot_->addWidget(ActivityDialogSections::switchRow(
            u"tid_auto_approved_task"_s, locText(u"page_activity"_s, u"auto_approve_task"_s),
            locText(u"page_activity"_s, u"auto_approve_task_tooltip"_s), working_.instance.autoApproval, fixed,
            [this](bool on) {
                setWorking(working_.copyWith(
                    {.id = working_.id, .instance = working_.instance.copyWith({.autoApproval = on})}));
            },
            host));
    }
    // Decided anew at each rebuild, because the right to delete depends on the working copy as
    // well as on the viewer.
    if (deleteAction_) deleteAction_->setVisible(working_.canBeDeleted(manager_, viewer));
    rebuildBottomBar();
    fixTabOrder();
}

// Also called on its own after each change of the name, so it has to cost little when nothing
// changes. An editor without a bottom bar, as during its constructor, skips it.
void ActivityDialog::rebuildBottomBar() {
    if (!bottomBar_) return;
    const bool approved = working_.status == ActivityStatusEnum::approved;
    const bool complete = offersSaveAndComplete();
    // Rebuilt only when what it offers changed, so a press in progress keeps its button.
    const QString shape = (approved ? u"a"_s : u"s"_s) + (complete ? u"c"_s : u"-"_s);
    // The shape is two letters, approved or not and completable or not: an open activity that can
    // be completed is "sc", and once it no longer can it is "s-", which drops the second button.
    // The property is unset at first and reads as an empty string, which matches no shape, so the
    // first call always builds.
    if (bottomBar_->property("shape").toString() == shape) return;
    bottomBar_->setProperty("shape", shape);
    if (QLayout* old = bottomBar_->layout()) {
        activityDialogClear(old);
        // A widget accepts only one layout, so the old one must be gone before the new row is
        // created on the same bar. Its buttons were taken out above, as deleting a layout does not
        // delete its widgets.
        delete old;
    }
    auto* row = new QHBoxLayout(bottomBar_);
    row->setContentsMargins(24, 16, 24, 16);
    row->setSpacing(8);
    // An approved activity cannot be saved any more and gets Cancel alone. Any other gets Save,
    // with Save and complete to its left when that is offered.
    if (approved) {
        row->addWidget(DialogFrame::dialogButton(
            kActivityDialogId + u"_dialog_cancel"_s, locText(u"global"_s, u"cancel"_s), ButtonStyles::SECONDARY(),
            [this] { close(false); }, bottomBar_));
    } else if (complete) {
        // Takes the place of Cancel and also its id, so code that looks the button up by that id
        // finds a different action depending on the state. The coroutine is returned to the
        // button, which stays busy until it ends.
        row->addWidget(DialogFrame::dialogButtonAsync(
            kActivityDialogId + u"_dialog_cancel"_s, locText(u"page_activity"_s, u"save_complete"_s),
            ButtonStyles::SECONDARY(), [this] { return pressSaveAndComplete(); }, bottomBar_));
    }
    if (!approved) {
        ProgressButton* save = DialogFrame::dialogButtonAsync(
            kActivityDialogId + u"_dialog_submit"_s, locText(u"global"_s, u"save"_s), ButtonStyles::PRIMARY(),
            [this] { return pressSave(); }, bottomBar_);
        row->addWidget(save);
        // Each new shape brings a new Save button, so the frame must be given it again; the
        // earlier one is about to be deleted.
        if (frame_) frame_->setSubmitButton(save);
    }
    bottomBar_->setVisible(row->count() > 0);
}

// Needed after each rebuild because Qt puts newly created widgets at the end of the focus chain,
// which would place a rebuilt section behind the ones below it.
void ActivityDialog::fixTabOrder() {
    // Focus follows the sections top to bottom, also after a section was rebuilt.
    QList<QWidget*> chain;
    for (QWidget* holder : {warningHolder_, pictureHolder_, textsHolder_, restHolder_}) {
        for (QWidget* widget : holder->findChildren<QWidget*>()) {
            // Leaves out widgets that Tab cannot reach or that are hidden, and those in a window
            // of their own, since setTabOrder only links widgets of the same window.
            if ((widget->focusPolicy() & Qt::TabFocus) && !widget->isHidden() && widget->window() == holder->window())
                chain.append(widget);
        }
    }
    // Links neighbours in pairs: a, b and c give a to b, then b to c. With fewer than two widgets
    // the loop does nothing.
    for (qsizetype i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

MarkdownFormFieldNew* ActivityDialog::nameEditor() const { return nameEditor_; }

MarkdownFormFieldNew* ActivityDialog::descriptionEditor() const { return descriptionEditor_; }
