/*
 * Edits a working copy of an activity template and stores, deletes, duplicates or uses it through
 * the callbacks in dependencies_. framed() puts the editor into a frame and connects Save, Cancel
 * and the head actions to it; open() shows that frame and waits. Edits that change the sections go
 * through setWorking(), which redraws them, while typing only updates working_ and leaves the text
 * editors in place. Answers that arrive late are dropped if the dialog has gone, and busy_ keeps
 * saving and deleting from overlapping.
 */
#include "app/dialogs/activity/template_dialog.h"

#include "app/constants/dialog_title.h"
#include "app/dialogs/activity/activity_editor_sections.h"
#include "app/extensions/date_time_extensions.h"
#include "app/extensions/timestamp_extensions.h"
#include "app/utils/loc_key.h"
#include "app/widget/dialogs/basic_dialog_head.h"
#include "app/widget/guarded.h"
#include "app/widget/markdown/markdown_form_field_new.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
namespace TemplateSections = ActivityEditorSections;

namespace {

// Empties a layout, nested ones included, but leaves the layout itself usable. takeAt() hands over
// the item, so it is deleted here; deleting a widget's item does not delete the widget.
void templateDialogClear(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Out of the tree at once (nothing finds it by name any more), gone once idle.
            widget->hide();
            widget->setParent(nullptr);
            // Deferred because a rebuild can start in a handler of one of these widgets: a switch
            // calls setWorking(), which ends up here. Deleting at once would destroy the switch
            // while its own callback is still running.
            widget->deleteLater();
        }
        if (QLayout* inner = item->layout()) templateDialogClear(inner);
        delete item;
    }
}

// Makes names equal that differ only in case or in outer spaces: " Homework " and "homework" count
// as the same.
QString templateDialogComparable(const QString& name) { return name.trimmed().toLower(); }

// The save's write, awaited by the Save button; the dialog may be gone by its end.
QCoro::Task<std::optional<QString>> templateDialogWrite(
    std::function<QCoro::Task<std::optional<QString>>(QString, ActivityTemplate)> save, QString id,
    ActivityTemplate item) {
    // The result is the error text, and none means success, so a missing save function has to
    // answer with a text.
    if (!save) co_return u"no store"_s;
    auto writing = save(std::move(id), std::move(item));
    std::optional<QString> failed = co_await std::move(writing);
    co_return failed;
}

// Tells three outcomes apart: deleted, failed with an error, and not confirmed, which is neither
// deleted nor an error.
struct TemplateDialogDeletion {
    bool deleted = false;
    std::optional<QString> error;
};

// Asks first, then removes. The functions are taken by value, so the coroutine holds its own
// copies and does not need the dialog while it waits.
QCoro::Task<TemplateDialogDeletion> templateDialogDelete(
    std::function<QCoro::Task<bool>(QWidget*)> confirm,
    std::function<QCoro::Task<std::optional<QString>>(QString)> remove, QPointer<QWidget> from, QString id) {
    bool confirmed = false;
    // With no way to ask, or no widget left to ask from, the answer stays no; nothing is deleted
    // without a confirmation.
    if (confirm && from) {
        auto asking = confirm(from);
        confirmed = co_await std::move(asking);
    }
    if (!confirmed) co_return TemplateDialogDeletion{};
    if (!remove) co_return TemplateDialogDeletion{false, u"no store"_s};
    auto removing = remove(std::move(id));
    const std::optional<QString> failed = co_await std::move(removing);
    co_return TemplateDialogDeletion{!failed, failed};
}

// Waits for the task and hands its result to then, unless the owner was destroyed meanwhile. This
// is what allows callers to use `this` inside then. All parameters are copies kept by the
// coroutine, so they last through the wait.
template <typename T, typename Then>
QCoro::Task<void> templateDialogAwait(QPointer<QObject> owner, QCoro::Task<T> task, Then then) {
    T result = co_await std::move(task);
    if (owner) then(std::move(result));
}

}  // namespace

// Lays out three holders, for the picture, the texts and the remaining sections, and then
// subscribes. The order matters: a subscription that answers at once calls rebuild(), which needs
// the holders and their layouts.
TemplateDialog::TemplateDialog(Dependencies dependencies, const ActivityTemplate& item, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)), given_(item), working_(item.copyWith({})) {
    setObjectName(u"tid_template_dialog_content"_s);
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

    // Each source is optional, and a source that reports none is treated as an empty list or as
    // false.
    if (dependencies_.avatars) {
        subscriptions_.add(dependencies_.avatars([this](const std::optional<std::vector<Avatar>>& avatars) {
            avatars_ = avatars.value_or(std::vector<Avatar>{});
            rebuild();
        }));
    }
    if (dependencies_.templates) {
        subscriptions_.add(
            dependencies_.templates([this](const std::optional<std::vector<ActivityTemplate>>& templates) {
                // No rebuild here: the templates serve only the check for a name already taken and
                // are not drawn.
                templates_ = templates.value_or(std::vector<ActivityTemplate>{});
            }));
    }
    if (dependencies_.facts.isManager) {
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
    rebuild();
    // Only a new template looks for a picture on opening; an existing one without a picture is
    // left as it is until its name is edited.
    if (!given_.id) findMatchedPicture(working_.templateContent.displayName());
}

// Ends the subscriptions first, so no callback writes to members that are being destroyed.
TemplateDialog::~TemplateDialog() { subscriptions_.clear(); }

QCoro::Task<bool> TemplateDialog::open(QWidget* from, Dependencies dependencies, ActivityTemplate item) {
    BasicDialogHead* frame = framed(std::move(dependencies), item);
    auto showing = PopupStack::showInPopup(from, frame);
    const BlurredPopup::Result result = co_await std::move(showing);
    // A popup that ends without a value counts as false. Deleting closes with true just as saving
    // does, so true means that the stored template has changed, not that it still exists.
    co_return result && result->toBool();
}

// Builds the editor first, because the frame's title, actions and callbacks depend on it. The
// callbacks hold a guarded pointer and do nothing once the editor is gone. `editor` may be null;
// otherwise it receives the content.
BasicDialogHead* TemplateDialog::framed(Dependencies dependencies, const ActivityTemplate& item,
                                        TemplateDialog** editor) {
    auto* content = new TemplateDialog(std::move(dependencies), item);
    QPointer<TemplateDialog> guard(content);
    BasicDialogHead::Options options;
    options.title = item.id ? DialogTitle::ACTIVITY_EDIT_TEMPLATE() : DialogTitle::ACTIVITY_ADD_TEMPLATE();
    options.id = u"tid_template_dialog"_s;
    options.submitButton =
        BasicDialogHead::SubmitButton{locText(u"page_template"_s, u"save"_s), ButtonStyles::WARNING()};
    options.onSave = [guard]() -> QCoro::Task<bool> {
        if (!guard) co_return false;
        auto saving = guard->pressSave();
        // Nothing captured is used after this wait: the captures live in the lambda object, not in
        // the coroutine, and may be gone when it resumes.
        const bool saved = co_await std::move(saving);
        co_return saved;
    };
    options.onCancel = [guard] {
        if (guard && guard->frame_) guard->frame_->closeWith(QVariant(false));
    };
    // Decided once, from manager_ as the constructor left it. A role that changes later redraws
    // the editor but not these actions. A new template has nothing to delete or copy yet, so it
    // gets the help entry instead, if there is one.
    if (content->manager_ && item.id) {
        options.actions = {
            {.visual = DialogIcons::kDeleteOutline,
             .text = locText(u"global"_s, u"delete"_s),
             .onTap =
                 [guard] {
                     if (!guard) return;
                     // A QCoro task starts at once and runs on when its object is dropped, so the
                     // tap handler need not wait for it.
                     auto deleting = guard->pressDelete();
                     (void)deleting;
                 }},
            {.visual = TemplateSections::kCopyGlyph,
             .text = locText(u"global"_s, u"duplicate"_s),
             .onTap =
                 [guard] {
                     if (guard) guard->duplicate();
                 }},
            {.visual = TemplateSections::kPlayGlyph,
             .text = locText(u"page_template"_s, u"create_activity_from_template"_s),
             .onTap =
                 [guard] {
                     if (guard) guard->createActivity();
                 }},
        };
    } else if (content->dependencies_.helpTitle) {
        // The title also decides whether help is offered: none leaves the head without actions.
        if (const std::optional<QString> title = content->dependencies_.helpTitle()) {
            options.actions = {{.visual = DialogIcons::kSchool, .text = *title, .onTap = [guard] {
                                    if (guard && guard->dependencies_.openHelp) guard->dependencies_.openHelp(guard);
                                }}};
        }
    }
    auto* frame = new BasicDialogHead(content, std::move(options));
    frame->setObjectName(u"tid_template_dialog_frame"_s);
    // The callbacks above read frame_ through the guard when they run, so it is enough to set it
    // now.
    content->frame_ = frame;
    if (editor) *editor = content;
    return frame;
}

// Checks the name first and the reward only when the name is fine, so one problem is reported at a
// time. A name error stays until setName() clears it; pressing Save again without editing the name
// fails again.
bool TemplateDialog::isValidForm() {
    const QString name = working_.templateContent.displayName().trimmed();
    if (name.isEmpty()) {
        nameError_ = locText(u"page_activities"_s, u"error_enter_activity_name"_s);
    } else if (!manager_ && !working_.id) {
        // Reached only when someone who is not a manager adds a template, so an existing template
        // is never compared with its own stored name.
        for (const ActivityTemplate& item : templates_) {
            if (templateDialogComparable(item.templateContent.displayName()) == templateDialogComparable(name)) {
                nameError_ = locText(u"page_activities"_s, u"error_activity_name_not_unique"_s);
                break;
            }
        }
    }
    if (nameError_) {
        // The text editors survive a rebuild, so the error is set on the name editor directly.
        if (nameEditor_) nameEditor_->setErrorText(nameError_);
        return false;
    }
    if (!working_.reward) {
        rewardError_ = locText(u"app_constants"_s, u"error_message_select_reward"_s);
        // The rewards box takes its error when it is built, so the message shows only after a
        // rebuild.
        rebuild();
        return false;
    }
    return true;
}

// Answers true only when the write succeeded and the dialog was still there to hear of it. A press
// during a running save or delete is ignored.
QCoro::Task<bool> TemplateDialog::pressSave() {
    if (busy_ || !isValidForm()) co_return false;
    busy_ = true;
    // Drawn once, so a second press after a failure writes the same document.
    if (!working_.id && !fixedId_) fixedId_ = dependencies_.newId ? dependencies_.newId() : QString();
    // An existing template keeps its own id; fixedId_ counts only for a new one.
    const QString id = working_.id.value_or(fixedId_.value_or(QString()));
    // The id goes into the copy being written, not into working_. After a failed save the template
    // therefore still counts as new, and the check for a taken name still applies.
    auto writing =
        templateDialogWrite(dependencies_.saveTemplate, id, working_.copyWith({.id = std::optional<QString>(id)}));
    // The callback may write to this local because the coroutine is suspended here until the
    // callback has run or been dropped. After the wait only the local is read, as the dialog
    // itself may be gone.
    bool saved = false;
    co_await templateDialogAwait(this, std::move(writing), [this, &saved](std::optional<QString> failed) {
        // Released before the outcome is looked at, so that a failure leaves the dialog open and
        // ready for another try.
        busy_ = false;
        if (failed) {
            if (dependencies_.showToast)
                dependencies_.showToast(u"Error on saving activity template: "_s + *failed, ToastType::ERROR);
            return;
        }
        saved = true;
        if (frame_) frame_->closeWith(QVariant(true));
    });
    co_return saved;
}

// A template without an id was never stored, so there is nothing to delete.
QCoro::Task<void> TemplateDialog::pressDelete() {
    if (busy_ || !working_.id) co_return;
    busy_ = true;
    auto deleting = templateDialogDelete(dependencies_.confirmDelete, dependencies_.deleteTemplate,
                                         QPointer<QWidget>(this), *working_.id);
    co_await templateDialogAwait(this, std::move(deleting), [this](TemplateDialogDeletion deletion) {
        busy_ = false;
        if (deletion.error) {
            if (dependencies_.showToast) dependencies_.showToast(*deletion.error, ToastType::ERROR);
            return;
        }
        // The user said no: the dialog stays open with its edits and shows no message.
        if (!deletion.deleted) return;
        if (dependencies_.showToast)
            dependencies_.showToast(locText(u"page_activity"_s, u"catalog_item_removed"_s), ToastType::SUCCESS);
        if (frame_) frame_->closeWith(QVariant(true));
    });
}

// Closes this dialog and lets `next` open another over the same window. The window is looked up
// before closing, while the frame can still be asked for it. It is held by a guarded pointer, so
// `next` receives null if the window goes before afterClose runs it.
void TemplateDialog::closeThenOpen(std::function<void(QWidget*)> next) {
    QPointer<QWidget> from = frame_ ? frame_->parentWidget() : parentWidget();
    if (from) from = from->window();
    if (frame_) frame_->closeWith();
    // Without afterClose this dialog still closes, but nothing follows.
    if (!dependencies_.afterClose || !next) return;
    dependencies_.afterClose([from, next] { next(from); });
}

void TemplateDialog::duplicate() {
    // The explicit empty id makes the copy a new template, so saving it draws an id of its own.
    // The copy starts from working_ and so includes edits not yet saved.
    ActivityTemplate copy = working_.copyWith({.id = std::optional<QString>()});
    // A template shown as "Homework" becomes "Homework (copy)", with the word in the current
    // language.
    copy.templateContent.name =
        working_.templateContent.displayName() + u" ("_s + locText(u"global"_s, u"copy"_s) + u")"_s;
    if (dependencies_.showToast)
        dependencies_.showToast(locText(u"page_activity"_s, u"catalog_item_duplicated"_s), ToastType::SUCCESS);
    // Copied out because the function runs after closing, when this dialog and its dependencies_
    // may no longer exist.
    auto openTemplate = dependencies_.openTemplate;
    closeThenOpen([openTemplate, copy](QWidget* from) {
        if (openTemplate) openTemplate(from, copy);
    });
}

// Builds the activity from working_, so edits not yet saved are included. The assignees are found
// among the avatars known at this moment and stored in two forms: a map from id to name, and a
// list of ids with the "avat_" prefix, as in "avat_7" for the id "7".
Activity TemplateDialog::activityFromTemplate() const {
    const std::vector<Avatar> assignees = working_.getAssignedAvatarList(avatars_);
    platform::ValueMap names;
    QStringList smartIds;
    for (const Avatar& avatar : assignees) {
        names.insert(avatar.id, platform::Value(avatar.name));
        smartIds.append(u"avat_"_s + avatar.id);
    }
    ActivityFields fields;
    fields.instance = working_.templateContent;
    fields.instance.name = ActivityTemplate::generateUniqueActivityName(working_.templateContent.displayName(), 1, {});
    fields.rewardId = working_.rewardId;
    fields.rewardName = working_.rewardName;
    fields.reward = working_.reward;
    fields.avatarMap = names;
    // The same map goes into both fields, so the activity starts with no difference between its
    // initial and its current assignees.
    fields.initialAvatarMap = names;
    fields.belongSmartIds = smartIds;
    fields.copyFromActivityTemplate = true;
    fields.tags = working_.tags;
    // Without a source of timestamps both times stay empty.
    fields.createdAt = dependencies_.timestamp ? std::optional(dependencies_.timestamp()) : std::nullopt;
    fields.lastModifyAt = dependencies_.timestamp ? std::optional(dependencies_.timestamp()) : std::nullopt;
    fields.calendars = working_.calendars;
    fields.parentActivityTemplate = working_.id;
    return Activity(fields);
}

void TemplateDialog::createActivity() {
    // Taken before the dialog closes. The template itself is not written, so its unsaved edits
    // live on only in the activity.
    const Activity activity = activityFromTemplate();
    auto openActivity = dependencies_.openActivity;
    closeThenOpen([openActivity, activity](QWidget* from) {
        if (openActivity) openActivity(from, activity);
    });
}

// The way in for changes that alter what is drawn. Text edits assign working_ directly, so that a
// keystroke does not rebuild all the sections.
void TemplateDialog::setWorking(ActivityTemplate item) {
    working_ = std::move(item);
    rebuild();
}

// Does nothing when the template already has a picture, so it can be called each time the name is
// finished.
void TemplateDialog::findMatchedPicture(const QString& text) {
    if (!dependencies_.findPicture || working_.templateContent.img) return;
    guarded(this, dependencies_.findPicture(text), [this](std::optional<QString> url) {
        // Only an empty picture takes the gallery's guess, as it is when the guess lands.
        if (!url || working_.templateContent.img) return;
        // The content is read when the answer arrives, not when the search began, so edits made
        // during the wait are kept. The editors below follow the same pattern.
        ActivityInstance content = working_.templateContent;
        content.img = *url;
        setWorking(working_.copyWith({.templateContent = content}));
    });
}

void TemplateDialog::setName(const QString& text) {
    // Any edit of the name lifts its error, including that of a name already taken; the next Save
    // checks again.
    if (nameError_) {
        nameError_.reset();
        if (nameEditor_) nameEditor_->setErrorText(std::nullopt);
    }
    working_ = working_.copyWith({.templateContent = working_.templateContent.copyWith({.name = text})});
    // True when the typed name is blank but there is still a name to display. The field then gets
    // that name back instead of staying empty.
    if (text.trimmed().isEmpty() && !working_.templateContent.displayName().isEmpty()) {
        // Put off to the event loop, so the field is not rewritten from within its own change
        // callback. The text is checked again then, as the user may have typed on, and `this` as
        // the context cancels the call if the dialog is deleted.
        QTimer::singleShot(0, this, [this] {
            if (nameEditor_ && nameEditor_->text().trimmed().isEmpty())
                nameEditor_->setText(working_.templateContent.displayName());
        });
    }
}

// Keeps the order of the selection and drops repeats: avatars 1, 2 and 1 give "avat_1" and
// "avat_2".
void TemplateDialog::setAvailableTo(const std::vector<Avatar>& selection) {
    QStringList smartIds;
    for (const Avatar& avatar : selection) {
        const QString id = u"avat_"_s + avatar.id;
        if (!smartIds.contains(id)) smartIds.append(id);
    }
    setWorking(working_.copyWith({.linkedSmartIds = smartIds}));
}

void TemplateDialog::pickPicture() {
    if (!dependencies_.pickImage || !manager_) return;
    guarded(this, dependencies_.pickImage(this, working_.templateContent.img, working_.templateContent.displayName()),
            [this](std::optional<std::optional<QString>> picked) {
                // There are two levels of none here. An outer none means that nothing was picked
                // and changes nothing; an inner none is a pick of no picture and clears the
                // present one.
                if (!picked) return;
                ActivityInstance content = working_.templateContent;
                content.img = *picked;
                setWorking(working_.copyWith({.templateContent = content}));
            });
}

void TemplateDialog::manageReward() {
    if (!dependencies_.editReward || !manager_) return;
    // The reward editor works on an Activity, so the template's reward is wrapped in one that
    // carries nothing else.
    ActivityFields fields;
    fields.reward = working_.reward;
    fields.rewardId = working_.rewardId;
    fields.rewardName = working_.rewardName;
    guarded(this, dependencies_.editReward(this, Activity(fields)), [this](std::optional<Reward> reward) {
        if (!reward) return;
        // Cleared before setWorking(), whose rebuild then draws the rewards box without the
        // message.
        rewardError_.reset();
        ActivityTemplate next =
            working_.copyWith({.reward = ActivityReward(0, double(reward->gems), 0, double(reward->tokens)),
                               .rewardName = reward->displayName()});
        next.rewardId = reward->id;
        setWorking(std::move(next));
    });
}

void TemplateDialog::manageSchedule() {
    if (!dependencies_.editSchedule || !manager_) return;
    ActivityFields fields;
    fields.calendars = working_.calendars;
    guarded(this, dependencies_.editSchedule(this, Activity(fields), std::nullopt),
            [this](std::optional<Schedule> schedule) {
                // Only the calendars of the first part of the answer are taken over; anything else
                // in it is ignored.
                if (schedule) setWorking(working_.copyWith({.calendars = schedule->first.calendars}));
            });
}

// Not limited to managers, as the section is also drawn for other viewers when the checklist has
// entries.
void TemplateDialog::editChecklist() {
    if (!dependencies_.editChecklist) return;
    ActivityFields fields;
    fields.instance = working_.templateContent;
    guarded(this, dependencies_.editChecklist(this, Activity(fields)), [this](std::optional<Activity> edited) {
        if (!edited) return;
        ActivityInstance content = working_.templateContent;
        // Only the checklist is copied back, so a name or description changed meanwhile is not
        // overwritten by the editor's older copy.
        content.checklist = edited->instance.checklist;
        setWorking(working_.copyWith({.templateContent = content}));
    });
}

void TemplateDialog::editTags() {
    if (!dependencies_.editTags) return;
    ActivityFields fields;
    fields.tags = working_.tags;
    guarded(this, dependencies_.editTags(this, Activity(fields)), [this](std::optional<Activity> edited) {
        if (edited) setWorking(working_.copyWith({.tags = edited->tags}));
    });
}

void TemplateDialog::rebuildTexts() {
    // The editors are kept unless a role changed or none has been built yet. Replacing them on
    // each rebuild would cost the user the cursor and focus while typing.
    if (builtManager_ == manager_ && builtSuperAdmin_ == superAdmin_ && nameEditor_) return;
    builtManager_ = manager_;
    builtSuperAdmin_ = superAdmin_;
    templateDialogClear(textsSlot_);
    const ActivityInstance& content = working_.templateContent;
    // The field allows at least two lines and grows with the name: one line break still gives 2,
    // three give 4.
    const int nameLines = int(content.displayName().count(u'\n')) + 1;
    MarkdownFormFieldNew* name = nullptr;
    textsSlot_->addWidget(TemplateSections::textBlock(
        {.testId = u"tid_template_dialog_template_name"_s,
         .label = locText(u"page_template"_s, u"template_name_title"_s),
         .text = content.displayName(),
         .readOnly = !manager_,
         .error = nameError_,
         .maxLines = std::max(2, nameLines),
         .onChanged = [this](const QString& text) { setName(text); },
         .onDone = [this](const QString& text) { findMatchedPicture(text); },
         .superAdmin = superAdmin_,
         .localisationId = u"super_admin::localisation_name"_s,
         .localisedKey = content.localizedName,
         .ownTextBlank = !content.isNameOverridden(),
         .onLocalisedKey =
             [this](const QString& key) {
                 // A new key can change the displayed name, so the field is filled again from
                 // displayName() after the key is stored.
                 working_ =
                     working_.copyWith({.templateContent = working_.templateContent.copyWith({.localizedName = key})});
                 if (nameEditor_) nameEditor_->setText(working_.templateContent.displayName());
             }},
        &name, textsHolder_));
    nameEditor_ = name;
    // The former editor was just removed and a new one may not follow, so the pointer is reset;
    // the callbacks test it before use.
    descriptionEditor_ = nullptr;
    // A manager gets the field even when it is empty, to fill it in; others see it only when there
    // is something to read.
    if (manager_ || !content.displayDescription().trimmed().isEmpty()) {
        MarkdownFormFieldNew* description = nullptr;
        textsSlot_->addWidget(TemplateSections::textBlock(
            {.testId = u"tid_template_dialog_template_description"_s,
             .label = locText(u"page_activity"_s, u"activity_description"_s),
             .text = content.displayDescription(),
             .readOnly = !manager_,
             .minLines = 3,
             .onChanged =
                 [this](const QString& text) {
                     working_ = working_.copyWith(
                         {.templateContent = working_.templateContent.copyWith({.description = text})});
                     // The same recovery as for the name: a cleared description goes back to the
                     // text still displayed for it, one event loop turn later.
                     if (text.trimmed().isEmpty() && !working_.templateContent.displayDescription().isEmpty()) {
                         QTimer::singleShot(0, this, [this] {
                             if (descriptionEditor_ && descriptionEditor_->text().trimmed().isEmpty())
                                 descriptionEditor_->setText(working_.templateContent.displayDescription());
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
                         {.templateContent = working_.templateContent.copyWith({.localizedDescription = key})});
                     if (descriptionEditor_) descriptionEditor_->setText(working_.templateContent.displayDescription());
                 }},
            &description, textsHolder_));
        descriptionEditor_ = description;
    }
}

// Draws the picture and the lower sections afresh from the current state, and the texts only when
// rebuildTexts() finds it necessary. It also runs inside callbacks of the widgets it replaces,
// which works because these are deleted later.
void TemplateDialog::rebuild() {
    // The constructor creates this layout last of the three, so testing it covers the other two.
    if (!restSlot_) return;
    templateDialogClear(pictureSlot_);
    // Viewers who are not managers get an empty function in place of the tap handler.
    pictureSlot_->addWidget(TemplateSections::pictureTile(
        working_.templateContent.img,
        manager_ ? std::function<void()>([this] { pickPicture(); }) : std::function<void()>(), pictureHolder_));
    rebuildTexts();

    templateDialogClear(restSlot_);
    QWidget* host = restHolder_;
    restSlot_->addWidget(TemplateSections::assigneePicker(
        {.testId = u"page_template::available_to"_s,
         .label = locText(u"page_template"_s, u"available_to"_s),
         .wholeFamilyId = u"page_template::whole_family"_s,
         .allChildrenId = u"page_template::all_children"_s,
         .avatars = avatars_,
         .smartIds = working_.linkedSmartIds,
         .readOnly = !manager_,
         .onChanged = [this](const std::vector<Avatar>& selection) { setAvailableTo(selection); }},
        host));
    restSlot_->addWidget(TemplateSections::rewardsBox(
        {.reward = working_.reward, .grey = !manager_, .onTap = [this] { manageReward(); }, .error = rewardError_},
        host));
    if (manager_) {
        restSlot_->addWidget(TemplateSections::switchRow(
            u"tid_no_bonus"_s, locText(u"activity_dialog"_s, u"no_bonus"_s),
            locText(u"activity_dialog"_s, u"no_bonus_tooltip"_s), working_.templateContent.noBonus, false,
            [this](bool on) {
                setWorking(working_.copyWith({.templateContent = working_.templateContent.copyWith({.noBonus = on})}));
            },
            host));
    }
    if (manager_ || !working_.templateContent.checklist.empty()) {
        restSlot_->addWidget(TemplateSections::sectionButton({.testId = u"tid_checklist"_s,
                                                              .glyph = TemplateSections::kListGlyph,
                                                              .title = locText(u"page_activity"_s, u"check_list"_s),
                                                              .badge = int(working_.templateContent.checklist.size()),
                                                              .onTap = [this] { editChecklist(); }},
                                                             host));
    }
    // Judged by the template as it was given. A manager who removes the schedule here still has
    // the section to set another, while a new template, or one that came without a schedule, does
    // not get it.
    const bool scheduled = given_.id && !given_.calendars.empty();
    if (scheduled && (manager_ || !working_.calendars.empty())) {
        // The clock can be supplied from outside, and the same moment serves both the title and
        // the end date.
        const QDateTime now = dependencies_.now ? dependencies_.now() : QDateTime::currentDateTime();
        TemplateSections::Section section{.testId = u"btn-manage-schedule"_s,
                                          .glyph = TemplateSections::kEventGlyph,
                                          .title = locText(u"manage_schedule_view"_s, u"title"_s),
                                          .grey = !manager_,
                                          .onTap = [this] { manageSchedule(); }};
        if (!working_.calendars.empty()) {
            // Only the first calendar is summarised, even if there are more.
            const Calendar& first = working_.calendars.front();
            section.lines.append(first.prettyTitle(platform::Timestamp::fromDateTime(now), false));
            if (first.endDate) {
                QLabel* ends =
                    TemplateSections::caption(u"Ends "_s + TZDateTimeExtensions::toDayOfTheWeekPlusFriendlyDate(
                                                               TimestampExtensions::toDateTime(*first.endDate), now),
                                              nullptr, KitColors::kTextSecondary, 13);
                ends->setObjectName(u"tid_schedule_ends"_s);
                section.below = ends;
            }
        }
        restSlot_->addWidget(TemplateSections::sectionButton(section, host));
    }
    if (manager_) {
        // The tags "home" and "school" give the line "home, school" and the badge 2; without tags
        // there is no line at all.
        restSlot_->addWidget(TemplateSections::sectionButton(
            {.testId = u"tid_tags"_s,
             .glyph = TemplateSections::kTagGlyph,
             .title = locText(u"page_activity"_s, u"label_tags"_s),
             .lines = working_.tags.isEmpty() ? QStringList() : QStringList{working_.tags.join(u", "_s)},
             .badge = int(working_.tags.size()),
             .onTap = [this] { editTags(); }},
            host));
        restSlot_->addWidget(TemplateSections::switchRow(
            u"tid_auto_approved_task"_s, locText(u"page_activity"_s, u"auto_approve_task"_s),
            locText(u"page_activity"_s, u"auto_approve_task_tooltip"_s), working_.templateContent.autoApproval, false,
            [this](bool on) {
                setWorking(
                    working_.copyWith({.templateContent = working_.templateContent.copyWith({.autoApproval = on})}));
            },
            host));
    }
    // Focus follows the sections, also after a rebuild.
    QList<QWidget*> chain;
    // Qt puts new widgets at the end of the focus order, so a rebuilt picture would come after the
    // text editors that were kept. The order is therefore set again by holder. Hidden widgets are
    // passed over, as are those in another window, which setTabOrder() cannot link.
    for (QWidget* holder : {pictureHolder_, textsHolder_, restHolder_})
        for (QWidget* widget : holder->findChildren<QWidget*>())
            if ((widget->focusPolicy() & Qt::TabFocus) && !widget->isHidden() && widget->window() == holder->window())
                chain.append(widget);
    // Links neighbours in pairs, so a chain of none or one needs no step.
    for (qsizetype i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

// The editor is replaced when a role changes, so ask for it again rather than keeping the pointer.
MarkdownFormFieldNew* TemplateDialog::nameEditor() const { return nameEditor_; }
