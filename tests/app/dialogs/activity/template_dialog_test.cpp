/*
 * Tests the template editor from opening to what it stores or opens next. A test signs in a
 * family, chooses the acting member, opens an editor with openTemplate and calls its methods
 * directly. Lambdas in the dependencies take the place of follow-up dialogs and either record the
 * call or answer it at once. Outcomes are read from the working copy, the recorded toasts and
 * items, the closing answer and the stored documents, and waitUntil covers those that arrive
 * later.
 */
#include "app/dialogs/activity/template_dialog.h"
#include "app/utils/loc_key.h"
#include "app/widget/fields/multi_dropdown_field.h"
#include "app/widget/markdown/markdown_form_field_new.h"
#include "tests/app/dialogs/activity/activity_editor_family.h"

#include <QPlainTextEdit>
#include <QUuid>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Without an id the item counts as new. With one the editor treats it as stored, even if the test
// wrote nothing to the backend.
ActivityTemplate templateDialogItem(const QString& name, std::optional<QString> id = std::nullopt) {
    ActivityTemplate item;
    item.id = std::move(id);
    item.templateContent.name = name;
    return item;
}

}  // namespace

// GoogleTest builds a new fixture object for each test, so the recorded toasts, follow-up step and
// opened items start out empty. The lambdas from dependencies write to them through this, so they
// must not run after the fixture is gone.
class TemplateDialogTest : public ActivityEditorFamilyTest {
protected:
    // Starts from the routes of the app's own container, so saving and deleting still reach the
    // test backend, and then overrides what a test has to observe or answer. Tests may change the
    // returned value further before passing it to openTemplate.
    TemplateDialog::Dependencies dependencies() {
        TemplateDialog::Dependencies given = ActivityEditorRoutes::templateDialog(container());
        given.findPicture = {};
        given.showToast = [this](const QString& text, ToastType) { toasts.push_back(text); };
        // Holds the next step back instead of running it, so a test can check that nothing has
        // opened yet and then call pending itself.
        given.afterClose = [this](std::function<void()> next) { pending = std::move(next); };
        given.openTemplate = [this](QWidget*, const ActivityTemplate& item) { openedTemplate = item; };
        given.openActivity = [this](QWidget*, const Activity& activity) { openedActivity = activity; };
        // Picks a reward at once whatever activity it is given; the save test recognises it by its
        // id r5.
        given.editReward = [](QWidget*, Activity) -> QCoro::Task<std::optional<Reward>> {
            Reward reward;
            reward.id = u"r5"_s;
            reward.name = u"Five"_s;
            reward.tokens = 5;
            co_return reward;
        };
        given.confirmDelete = [](QWidget*) -> QCoro::Task<bool> { co_return true; };
        return given;
    }
    // Returns the editor that framed hands out through its last argument; take the new pointer
    // after each call. dropShown runs before the new frame is made, because some tests open
    // several dialogs and look up widgets by the same ids.
    TemplateDialog* openTemplate(const ActivityTemplate& item, std::optional<TemplateDialog::Dependencies> given = {}) {
        TemplateDialog* editor = nullptr;
        dropShown();
        frame_ = TemplateDialog::framed(given ? std::move(*given) : dependencies(), item, &editor);
        // With the frame as context object, the connection ends together with the frame.
        QObject::connect(frame_, &DialogFrame::finished, frame_,
                         [this](const BlurredPopup::Result& result) { answer = result; });
        show(frame_.data());
        testing_support::drainEvents();
        return editor;
    }
    // The item must have an id, which is dereferenced for the document path. The ASSERT macros
    // need a void function, and a failure here returns from this helper only, not from the calling
    // test.
    void storeTemplate(const ActivityTemplate& item) {
        ASSERT_TRUE(testing_support::run(backend()
                                             .serverFirestore()
                                             ->doc(u"accounts/fam/activity_templates/"_s + *item.id)
                                             .set(*item.forRequest())));
        // The write reaches the live list with a delay. Any entry ends the wait, so it proves
        // arrival only for the first item stored in a test.
        ASSERT_TRUE(waitUntil([this] {
            auto live = container().selectedDependenciesService().liveActivityTemplates.currentValue();
            return live && !live->empty();
        }));
    }
    std::vector<QString> toasts;
    std::function<void()> pending;
    std::optional<ActivityTemplate> openedTemplate;
    std::optional<Activity> openedActivity;
};

// Save checks the name, its uniqueness for a non-manager and the reward, then writes the
// item under a new time-based id; each error clears with its own control.
TEST_F(TemplateDialogTest, SaveValidatesThenWritesANewItem) {
    signInFamily();
    storeTemplate(templateDialogItem(u"Dishes"_s, u"t1"_s));
    actAs(false, u"mia"_s);
    TemplateDialog* editor = openTemplate(templateDialogItem(u""_s));
    EXPECT_FALSE(testing_support::run(editor->pressSave()));
    EXPECT_EQ(editor->nameError(), locText(u"page_activities"_s, u"error_enter_activity_name"_s));
    // Differs from the stored Dishes by a leading space and a small d, yet counts as the same
    // name, so the check ignores both.
    editor->setName(u" dishes"_s);
    EXPECT_FALSE(editor->nameError());
    EXPECT_FALSE(testing_support::run(editor->pressSave()));
    EXPECT_EQ(editor->nameError(), locText(u"page_activities"_s, u"error_activity_name_not_unique"_s));

    // The same name passes for a manager, which lets the save get as far as the reward check.
    actAs(true, u"mom"_s);
    editor = openTemplate(templateDialogItem(u" dishes"_s));
    EXPECT_FALSE(testing_support::run(editor->pressSave()));
    EXPECT_EQ(editor->rewardError(), locText(u"app_constants"_s, u"error_message_select_reward"_s));
    EXPECT_NE(find(u"tid_reward_error"_s), nullptr);
    editor->manageReward();
    // The reward comes back through a coroutine, so the working copy is polled rather than read at
    // once.
    ASSERT_TRUE(waitUntil([editor] { return editor->workingCopy().reward.has_value(); }));
    EXPECT_FALSE(editor->rewardError());
    EXPECT_EQ(find(u"tid_reward_error"_s), nullptr);
    EXPECT_EQ(editor->workingCopy().rewardId, u"r5"_s);
    EXPECT_TRUE(testing_support::run(editor->pressSave()));
    // The frame may already be destroyed by now or only marked as closed; either counts.
    ASSERT_TRUE(waitUntil([this] { return !frame_ || frame_->closed(); }));
    EXPECT_EQ(answer, BlurredPopup::Result(QVariant(true)));
    const auto stored = this->stored(u"activity_templates"_s);
    ASSERT_EQ(stored.size(), 2u);
    // t1 was stored by the test itself, so the other document is the one the editor wrote.
    const auto added = std::find_if(stored.begin(), stored.end(), [](const auto& d) { return d.id() != u"t1"_s; });
    EXPECT_EQ(QUuid(added->id()).version(), QUuid::Time);
}

// A failed write tells and keeps the dialog open; pressing again writes the same item.
TEST_F(TemplateDialogTest, AFailedSaveStaysAndTheRetryKeepsTheId) {
    signInFamily();
    actAs(true, u"mom"_s);
    TemplateDialog::Dependencies given = dependencies();
    // Shared because std::function copies its target when the dependencies are copied; each copy
    // must count down the same number.
    auto failures = std::make_shared<int>(1);
    auto real = given.saveTemplate;
    given.saveTemplate = [failures, real](QString id, ActivityTemplate item) -> QCoro::Task<std::optional<QString>> {
        // The first call sees 1, fails and leaves 0; the second sees 0 and goes on to the real
        // save. The captures are read only before the co_await, so the coroutine does not need its
        // closure after it resumes.
        if ((*failures)-- > 0) co_return u"disk full"_s;
        auto writing = real(std::move(id), std::move(item));
        std::optional<QString> failed = co_await std::move(writing);
        co_return failed;
    };
    ActivityTemplate item = templateDialogItem(u"Walk"_s);
    // Without a reward the save would stop at validation and not reach the failing write.
    item.reward = ActivityReward(0, 0, 0, 2);
    TemplateDialog* editor = openTemplate(item, given);
    EXPECT_FALSE(testing_support::run(editor->pressSave()));
    EXPECT_FALSE(frame_->closed());
    EXPECT_EQ(toasts, std::vector<QString>{u"Error on saving activity template: disk full"_s});
    EXPECT_TRUE(testing_support::run(editor->pressSave()));
    // The simulated failure returns before the real save is called, so this one document comes
    // from the retry.
    EXPECT_EQ(stored(u"activity_templates"_s).size(), 1u);
}

// The available-to picker: an account-wide link selects nobody, and a change replaces it
// by member links; the whole family takes parents too, all children only children.
TEST_F(TemplateDialogTest, AvailableToReplacesTheAccountLink) {
    signInFamily();
    actAs(true, u"mom"_s);
    ActivityTemplate item = templateDialogItem(u"Walk"_s, u"t1"_s);
    item.linkedSmartIds = {u"acc_fam"_s};
    TemplateDialog* editor = openTemplate(item);
    auto* field = find<MultiDropdownField<Avatar>>(u"page_template::available_to"_s);
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->selection().empty());
    Avatar children;
    children.id = u"page_template::all_children"_s;
    children.name = locText(u"page_activity"_s, u"all_children"_s);
    // Takes the place of a pick in the dropdown.
    field->selectionReported({DropdownItem<Avatar>{children, children.name}});
    // Every child, in the family's order.
    EXPECT_EQ(editor->workingCopy().linkedSmartIds, (QStringList{u"avat_ava"_s, u"avat_leo"_s, u"avat_mia"_s}));
    Avatar everyone;
    everyone.id = u"page_template::whole_family"_s;
    everyone.name = locText(u"page_activity"_s, u"whole_family"_s);
    // Looked up again instead of reusing the pointer, so the test holds even if the first change
    // rebuilt the field.
    field = find<MultiDropdownField<Avatar>>(u"page_template::available_to"_s);
    ASSERT_NE(field, nullptr);
    field->selectionReported({DropdownItem<Avatar>{everyone, everyone.name}});
    // The three children from above and one parent.
    EXPECT_EQ(editor->workingCopy().linkedSmartIds.size(), 4);
}

// The schedule shows only for a stored item opened with calendars, and stays when its
// schedule is removed; head actions are the manager's for a stored item.
TEST_F(TemplateDialogTest, ScheduleAndHeadActionsFollowTheItem) {
    signInFamily();
    actAs(true, u"mom"_s);
    openTemplate(templateDialogItem(u"Walk"_s));
    EXPECT_EQ(find(u"btn-manage-schedule"_s), nullptr);
    EXPECT_EQ(find(u"bar_right_side_action_"_s + locText(u"global"_s, u"delete"_s)), nullptr);
    // An id alone brings the head actions but not the schedule, because this item has no
    // calendars.
    openTemplate(templateDialogItem(u"Walk"_s, u"t1"_s));
    EXPECT_EQ(find(u"btn-manage-schedule"_s), nullptr);
    // The widget ids of head actions end in the localised label, so they are built from the same
    // texts.
    for (const QString& label : {locText(u"global"_s, u"delete"_s), locText(u"global"_s, u"duplicate"_s),
                                 locText(u"page_template"_s, u"create_activity_from_template"_s)})
        EXPECT_NE(find(u"bar_right_side_action_"_s + label), nullptr) << label.toStdString();

    ActivityTemplate scheduled = templateDialogItem(u"Walk"_s, u"t1"_s);
    scheduled.calendars = {Calendar::instance(RecurrenceType::DAILY, platform::Timestamp{0, 0})};
    TemplateDialog::Dependencies given = dependencies();
    // Answers as if the user had removed the schedule: the same activity without calendars, and no
    // mode rule.
    given.editSchedule = [](QWidget*, const Activity& activity,
                            const std::optional<ModeRule>&) -> QCoro::Task<std::optional<TemplateDialog::Schedule>> {
        Activity cleared = activity.copyWith({.calendars = std::vector<Calendar>{}});
        co_return std::make_pair(cleared, std::optional<ModeRule>());
    };
    TemplateDialog* editor = openTemplate(scheduled, given);
    ASSERT_NE(find(u"btn-manage-schedule"_s), nullptr);
    editor->manageSchedule();
    ASSERT_TRUE(waitUntil([editor] { return editor->workingCopy().calendars.empty(); }));
    EXPECT_NE(find(u"btn-manage-schedule"_s), nullptr);

    actAs(false, u"mia"_s);
    // The same item a manager opened above, so the missing delete action is down to the acting
    // member alone.
    openTemplate(templateDialogItem(u"Walk"_s, u"t1"_s));
    EXPECT_EQ(find(u"bar_right_side_action_"_s + locText(u"global"_s, u"delete"_s)), nullptr);
    EXPECT_EQ(find(u"tid_tags"_s), nullptr);
}

// Duplicate closes and then opens the editor on a new, unsaved copy; create-activity
// opens the activity editor on an activity made from the working copy.
TEST_F(TemplateDialogTest, DuplicateAndCreateActivityOpenTheNextDialogAfterClosing) {
    signInFamily();
    actAs(true, u"mom"_s);
    ActivityTemplate item = templateDialogItem(u"Walk"_s, u"t1"_s);
    item.reward = ActivityReward(0, 1, 0, 3);
    item.linkedSmartIds = {u"avat_leo"_s};
    item.tags = {u"outdoor"_s};
    TemplateDialog* editor = openTemplate(item);
    editor->duplicate();
    EXPECT_TRUE(frame_ == nullptr || frame_->closed());
    // The dialog reported its end with an empty result, unlike save and delete, which close with
    // true.
    EXPECT_FALSE(answer->has_value());
    ASSERT_TRUE(pending);
    EXPECT_FALSE(openedTemplate);
    pending();
    ASSERT_TRUE(openedTemplate);
    // Having no id makes the copy a new item, so saving it cannot overwrite t1.
    EXPECT_FALSE(openedTemplate->id);
    EXPECT_EQ(openedTemplate->templateContent.name, u"Walk ("_s + locText(u"global"_s, u"copy"_s) + u")"_s);
    EXPECT_EQ(openedTemplate->linkedSmartIds, item.linkedSmartIds);
    EXPECT_TRUE(stored(u"activity_templates"_s).empty());

    // Cleared so that the check below proves createActivity set a step of its own and not that
    // duplicate's was left over.
    pending = {};
    editor = openTemplate(item);
    editor->createActivity();
    ASSERT_TRUE(pending);
    pending();
    ASSERT_TRUE(openedActivity);
    EXPECT_FALSE(openedActivity->id);
    EXPECT_TRUE(openedActivity->copyFromActivityTemplate);
    EXPECT_EQ(openedActivity->parentActivityTemplate, u"t1"_s);
    // The template's linked members become the activity's assignees.
    EXPECT_EQ(openedActivity->belongSmartIds, QStringList{u"avat_leo"_s});
    EXPECT_EQ(openedActivity->instance.name, u"Walk"_s);
    EXPECT_EQ(openedActivity->tags, item.tags);
    EXPECT_EQ(openedActivity->reward, item.reward);

    // From an item never stored, linked to nobody: no template link and no assignees.
    pending = {};
    editor = openTemplate(templateDialogItem(u"Read"_s));
    // The conversion can be called on an open editor, without closing it or going through pending.
    const Activity unsaved = editor->activityFromTemplate();
    EXPECT_FALSE(unsaved.parentActivityTemplate);
    EXPECT_TRUE(unsaved.belongSmartIds.isEmpty());
}

// Delete asks, removes the stored item and closes with true.
TEST_F(TemplateDialogTest, DeleteRemovesTheItem) {
    signInFamily();
    actAs(true, u"mom"_s);
    // The document has to exist first, or the empty collection at the end would prove nothing.
    storeTemplate(templateDialogItem(u"Walk"_s, u"t1"_s));
    TemplateDialog* editor = openTemplate(templateDialogItem(u"Walk"_s, u"t1"_s));
    // The confirmation from dependencies answers yes at once, so no second dialog has to be
    // clicked.
    testing_support::run(editor->pressDelete());
    ASSERT_TRUE(waitUntil([this] { return !frame_ || frame_->closed(); }));
    EXPECT_EQ(answer, BlurredPopup::Result(QVariant(true)));
    EXPECT_TRUE(stored(u"activity_templates"_s).empty());
    EXPECT_EQ(toasts.back(), locText(u"page_activity"_s, u"catalog_item_removed"_s));
}

// A non-manager may change the checklist but not the reward, schedule or picture.
TEST_F(TemplateDialogTest, ANonManagerChangesOnlyTheChecklist) {
    signInFamily();
    actAs(false, u"mia"_s);
    ActivityTemplate item = templateDialogItem(u"Walk"_s, u"t1"_s);
    item.templateContent.checklist = {ChecklistItem(u"Shoes"_s, std::nullopt)};
    TemplateDialog::Dependencies given = dependencies();
    int rewardOpened = 0;
    // Counts calls because the empty answer would leave the reward unchanged anyway; only the
    // counter shows that the picker was not opened. It is captured by reference, so the local must
    // outlive the use of this hook.
    given.editReward = [&rewardOpened](QWidget*, Activity) -> QCoro::Task<std::optional<Reward>> {
        ++rewardOpened;
        co_return std::nullopt;
    };
    // Adds an entry to a copy of the content it receives, so the result also shows whether the
    // editor passed its current checklist in.
    given.editChecklist = [](QWidget*, Activity activity) -> QCoro::Task<std::optional<Activity>> {
        ActivityInstance content = activity.instance;
        content.checklist.push_back(ChecklistItem(u"Coat"_s, std::nullopt));
        co_return activity.copyWith({.instance = content});
    };
    TemplateDialog* editor = openTemplate(item, given);
    editor->nameEditor()->startEditing();
    // The request to edit the name is ignored for this member rather than reported as an error.
    EXPECT_FALSE(editor->nameEditor()->isEditing());
    EXPECT_EQ(find(u"tid_activity_image_edit"_s), nullptr);
    editor->manageReward();
    EXPECT_EQ(rewardOpened, 0);
    editor->editChecklist();
    // Shoes from the item plus Coat from the hook make 2, so the editor both handed over its list
    // and took the changed one back.
    ASSERT_TRUE(waitUntil([editor] { return editor->workingCopy().templateContent.checklist.size() == 2; }));
}
