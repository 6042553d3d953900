/*
 * Tests the activity editor from opening to the stored documents. Most tests sign in a family,
 * choose who acts, open the editor on an activity built by the helpers here, press a button and
 * then read back the activities, templates and rules in the test's Firestore. Sheets and questions
 * that would need a person are replaced through the dependencies or Openers, and these have to be
 * set before the editor opens or the sheet is asked for. Opening, loading and live lists run as
 * coroutines, hence the waits between steps.
 */
#include "app/dialogs/activity/activity_dialog.h"
#include "app/dialogs/activity/activity_editor_sections.h"
#include "app/utils/loc_key.h"
#include "app/widget/fields/multi_dropdown_field.h"
#include "app/widget/markdown/markdown_form_field_new.h"
#include "platform/value/value_json.h"
#include "tests/app/dialogs/activity/activity_editor_family.h"
#include "tests/app/support/scoped_texts.h"
#include "tests/support/hand_gate.h"

#include <QFile>

#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The template id is built from the lowered name: "Dishes" gives "tpl-dishes". Spaces are kept, so
// " dishes " gives another id, which the catalogue test relies on.
Activity activityEditorTyped(const QString& name, QStringList smartIds, std::optional<ActivityReward> reward) {
    Activity activity;
    activity.instance.name = name;
    activity.belongSmartIds = std::move(smartIds);
    activity.reward = reward;
    activity.parentActivityTemplate = u"tpl-"_s + name.toLower();
    return activity;
}

// ActivityReward takes four plain numbers, here gems second and tokens fourth; swapping them would
// still compile.
ActivityReward activityEditorReward(double tokens, double gems = 0) { return ActivityReward(0, gems, 0, tokens); }

// The id is also the document name the tests store the rule under and later tell it by, such as
// "old" or "new".
ModeRule activityEditorRule(const QString& id, QStringList modes = {u"ALL"_s}) {
    ModeRule rule = ModeRule::restrictedInstance(id);
    rule.modes = std::move(modes);
    rule.devices = {u"ALL"_s};
    return rule;
}

}  // namespace

class ActivityDialogTest : public ActivityEditorFamilyTest {
protected:
    // The openers are shared by all tests, so a lambda set by one test must not stay for the next.
    ~ActivityDialogTest() override { Openers::current().activitySchedule = {}; }

    // Presses Save and waits for the writes to end.
    void save(ActivityDialog* editor) {
        auto pressing = editor->pressSave();
        testing_support::run(std::move(pressing));
        // The coroutine has ended by now, but work it queued, such as live list updates, still
        // needs the event loop.
        testing_support::drainEvents();
    }
    std::vector<QString> toasts;
    // Keeps the family's usual dependencies and replaces just the toast, which is recorded without
    // its type; tests compare texts only.
    ActivityDialog::Dependencies recordingDependencies() {
        ActivityDialog::Dependencies dependencies = editorDependencies();
        dependencies.showToast = [this](const QString& text, ToastType) { toasts.push_back(text); };
        return dependencies;
    }
};

// What each person may change, by who uses the editor and what the activity is.
struct ActivityRightsCase {
    const char* name;
    bool manager;
    // Empty means that no avatar is chosen, which differs from another child acting: such a viewer
    // may still edit an "own" activity.
    std::optional<QString> viewer;
    const char* kind;  // "approved", "instance", "template" or "own" (stored, made by Mia)
    bool readOnly;
    // Kept apart from readOnly, since a child may edit its own activity and still not choose who
    // it is assigned to.
    bool assigneesLocked;
    bool deletable;
    bool saveButton;
};

class ActivityRightsTest : public ActivityDialogTest, public testing::WithParamInterface<ActivityRightsCase> {};

// Opens the same stored activity for each viewer and kind, and checks each section against the
// row. Viewer and kind have to be settled before the editor opens.
TEST_P(ActivityRightsTest, TheSectionsFollowTheViewersRights) {
    const ActivityRightsCase& c = GetParam();
    signInFamily();
    actAs(c.manager, c.viewer);
    Activity activity = activityEditorTyped(u"Dishes"_s, {u"avat_mia"_s}, activityEditorReward(2));
    activity.id = u"stored"_s;
    // Mia is always the creator, so rows with viewer "mia" test the creator's rights and rows with
    // "leo" those of another child.
    activity.createdBy = u"mia"_s;
    const QString kind = QString::fromLatin1(c.kind);
    // Each kind sets a single mark; "own" matches none of them and leaves the activity as built.
    if (kind == u"approved"_s) activity.status = ActivityStatusEnum::approved;
    if (kind == u"instance"_s) activity.parentScheduleId = u"parent"_s;
    if (kind == u"template"_s) activity.copyFromActivityTemplate = true;
    ActivityDialog* editor = openEditor(activity);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->readOnly(), c.readOnly);
    ASSERT_NE(editor->nameEditor(), nullptr);
    // A read-only name never opens its editor.
    editor->nameEditor()->startEditing();
    EXPECT_EQ(editor->nameEditor()->isEditing(), !c.readOnly);
    auto* assignees = find<MultiDropdownFieldBase>(u"tid_assign_to"_s);
    ASSERT_NE(assignees, nullptr);
    EXPECT_EQ(assignees->isDisabled(), c.assigneesLocked);
    // The delete button is in the editor for everyone and is merely hidden, so its visibility is
    // checked. The Save button isn't created at all when it isn't offered, so there its presence
    // is checked.
    QWidget* remove = find(u"bar_right_side_action_null"_s);
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(!remove->isHidden(), c.deletable);
    EXPECT_EQ(find(u"tid_activity_dialog_dialog_submit"_s) != nullptr, c.saveButton);
    // Manager-only sections are absent for everyone else.
    for (const QString& id : {u"tid_no_bonus"_s, u"tid_auto_approved_task"_s, u"page_activity::require_evidence"_s})
        EXPECT_EQ(find(id) != nullptr, c.manager) << id.toStdString();
    // The checklist opens for everybody (its items are empty here, so a locked one hides).
    EXPECT_EQ(find(u"tid_checklist"_s) != nullptr, !c.readOnly);
}

// Read by column, Save is absent for the approved kind alone, deleting is open to managers and the
// creator, and assignees are locked for everyone who isn't a manager. A manager edits "own" and
// "template", the creator and a viewer without an avatar just "own", another child nothing.
INSTANTIATE_TEST_SUITE_P(
    Viewers, ActivityRightsTest,
    testing::Values(ActivityRightsCase{"ManagerOwn", true, u"mom"_s, "own", false, false, true, true},
                    ActivityRightsCase{"ManagerApproved", true, u"mom"_s, "approved", true, true, true, false},
                    ActivityRightsCase{"ManagerInstance", true, u"mom"_s, "instance", true, true, true, true},
                    ActivityRightsCase{"ManagerFromTemplate", true, u"mom"_s, "template", false, false, true, true},
                    ActivityRightsCase{"CreatorOwn", false, u"mia"_s, "own", false, true, true, true},
                    ActivityRightsCase{"CreatorApproved", false, u"mia"_s, "approved", true, true, true, false},
                    ActivityRightsCase{"CreatorInstance", false, u"mia"_s, "instance", true, true, true, true},
                    ActivityRightsCase{"CreatorFromTemplate", false, u"mia"_s, "template", true, true, true, true},
                    ActivityRightsCase{"OtherChildOwn", false, u"leo"_s, "own", true, true, false, true},
                    ActivityRightsCase{"OtherChildApproved", false, u"leo"_s, "approved", true, true, false, false},
                    ActivityRightsCase{"OtherChildInstance", false, u"leo"_s, "instance", true, true, false, true},
                    ActivityRightsCase{"OtherChildFromTemplate", false, u"leo"_s, "template", true, true, false, true},
                    ActivityRightsCase{"NoAvatarOwn", false, std::nullopt, "own", false, true, false, true},
                    ActivityRightsCase{"NoAvatarApproved", false, std::nullopt, "approved", true, true, false, false},
                    ActivityRightsCase{"NoAvatarInstance", false, std::nullopt, "instance", true, true, false, true},
                    ActivityRightsCase{"NoAvatarFromTemplate", false, std::nullopt, "template", true, true, false,
                                       true}),
    [](const testing::TestParamInfo<ActivityRightsCase>& info) { return info.param.name; });

// The catalogue learns typed activities: a new name makes a template under the
// activity's template id, the same name for another child adds the link, and the same
// child again writes nothing.
TEST_F(ActivityDialogTest, SavingTypedActivitiesGrowsTheCatalogue) {
    signInFamily();
    actAs(true, u"mom"_s);
    ActivityDialog* editor = openEditor(activityEditorTyped(u"Dishes"_s, {u"avat_mia"_s}, activityEditorReward(2)));
    save(editor);
    ASSERT_TRUE(waitClosed());
    // A successful save closes the popup with true; the Esc test shows the empty answer of a plain
    // close.
    EXPECT_EQ(answer, BlurredPopup::Result(QVariant(true)));
    auto templates = stored(u"activity_templates"_s);
    ASSERT_EQ(templates.size(), 1u);
    EXPECT_EQ(templates.front().id(), u"tpl-dishes"_s);
    // The live list is filled a while after the write. The second editor has to know the first
    // template, or it couldn't match the name.
    ASSERT_TRUE(waitUntil([this] {
        auto live = container().selectedDependenciesService().liveActivityTemplates.currentValue();
        return live && live->size() == 1;
    }));

    // The spaces and the small letter make both the name and the template id differ from the first
    // activity. One template is still expected afterwards, so the match goes by the trimmed name,
    // ignoring case, and not by the id.
    editor = openEditor(activityEditorTyped(u" dishes "_s, {u"avat_leo"_s}, activityEditorReward(2)));
    save(editor);
    ASSERT_TRUE(waitClosed());
    templates = stored(u"activity_templates"_s);
    ASSERT_EQ(templates.size(), 1u);
    const ActivityTemplate extended =
        ActivityTemplate::fromDocumentSnapshot(templates.front().id(), templates.front().data(), log_);
    // The new child's link is added after the old one.
    EXPECT_EQ(extended.linkedSmartIds, (QStringList{u"avat_mia"_s, u"avat_leo"_s}));
    // The catalogue doesn't grow on the second save, but each save stores an activity of its own.
    EXPECT_EQ(storedActivities().size(), 2u);
    for (const Activity& activity : storedActivities()) {
        EXPECT_EQ(activity.createdBy, u"mom"_s);
        EXPECT_FALSE(activity.consequencesModeRuleId);
    }
}

// The first failing rule sets its error under its control; a non-manager may not reuse
// a catalogue name, an activity made from that template saves for everyone.
TEST_F(ActivityDialogTest, ValidationShowsTheFirstFailingRule) {
    signInFamily();
    ActivityTemplate catalogued;
    catalogued.id = u"t1"_s;
    catalogued.templateContent.name = u"Dishes"_s;
    // Written straight to the server side, not through the editor, so the editor has to learn of
    // it from the live list awaited next.
    ASSERT_TRUE(testing_support::run(
        backend().serverFirestore()->doc(u"accounts/fam/activity_templates/t1"_s).set(*catalogued.forRequest())));
    ASSERT_TRUE(waitUntil([this] {
        auto live = container().selectedDependenciesService().liveActivityTemplates.currentValue();
        return live && live->size() == 1;
    }));
    actAs(false, u"mia"_s);
    // A name of nothing but spaces counts as no name.
    ActivityDialog* editor = openEditor(activityEditorTyped(u"  "_s, {u"avat_mia"_s}, activityEditorReward(1)));
    EXPECT_FALSE(editor->isValidForm());
    EXPECT_EQ(editor->nameError(), locText(u"page_activities"_s, u"error_enter_activity_name"_s));
    // Setting a name clears the old error at once; the new one appears only with the next check.
    // "DISHES" clashes with "Dishes" because case is ignored.
    editor->setName(u"DISHES"_s);
    EXPECT_FALSE(editor->nameError());
    EXPECT_FALSE(editor->isValidForm());
    EXPECT_EQ(editor->nameError(), locText(u"page_activities"_s, u"error_activity_name_not_unique"_s));

    // Both assignee and reward are left out, yet the check reports the assignee alone: it stops at
    // the first failing rule. The reward error follows once the assignee is set.
    Activity unassigned = activityEditorTyped(u"Walk"_s, {}, std::nullopt);
    editor = openEditor(unassigned);
    EXPECT_FALSE(editor->isValidForm());
    EXPECT_EQ(editor->assigneeError(), locText(u"page_activities"_s, u"error_assign_user"_s));
    EXPECT_FALSE(editor->rewardError());
    editor->setAssignees({family[1]});
    EXPECT_FALSE(editor->assigneeError());
    EXPECT_FALSE(editor->isValidForm());
    EXPECT_EQ(editor->rewardError(), locText(u"app_constants"_s, u"error_message_select_reward"_s));
    EXPECT_NE(find(u"tid_reward_error"_s), nullptr);

    // Same name, same child as the one refused above; the template mark alone makes the
    // difference.
    Activity fromTemplate = activityEditorTyped(u"Dishes"_s, {u"avat_mia"_s}, activityEditorReward(1));
    fromTemplate.copyFromActivityTemplate = true;
    editor = openEditor(fromTemplate);
    EXPECT_TRUE(editor->isValidForm());
    save(editor);
    ASSERT_TRUE(waitClosed());
    // A single stored activity also shows that none of the failed checks before it wrote anything.
    ASSERT_EQ(storedActivities().size(), 1u);
    EXPECT_EQ(storedActivities().front().createdBy, u"mia"_s);
}

// One activity per child with a consequence rule: each child gets its own rule naming
// only that child, each activity points at its own rule, the dialog's rule is not stored.
TEST_F(ActivityDialogTest, PerChildCopiesEachGetTheirOwnRule) {
    signInFamily();
    actAs(true, u"mom"_s);
    // Takes the place of the schedule sheet and answers at once with a slot from 0 to 3600 seconds
    // and a rule called "dialog-rule".
    Openers::current().activitySchedule =
        [](QWidget*, const Activity& activity,
           const std::optional<ModeRule>&) -> QCoro::Task<std::optional<std::pair<Activity, std::optional<ModeRule>>>> {
        Activity scheduled =
            activity.copyWith({.id = activity.id, .timeSlot = CalendarTimeSlot(std::nullopt, 0, 3600)});
        co_return std::make_pair(scheduled, std::optional<ModeRule>(activityEditorRule(u"dialog-rule"_s)));
    };
    ActivityDialog* editor = openEditor(activityEditorTyped(u"Dishes"_s, {}, activityEditorReward(2)));
    editor->setAssignees({family[1], family[2], family[3]});
    ASSERT_NE(find(u"page_activity::new_for_each_user"_s), nullptr);
    // The choice is offered once several children are assigned, but stays off until somebody turns
    // it on.
    EXPECT_FALSE(editor->perChild());
    editor->setPerChild(true);
    EXPECT_TRUE(editor->offersSaveAndComplete());
    editor->manageSchedule();
    // manageSchedule returns before the sheet's answer has been taken over; saving earlier would
    // store activities without a rule.
    ASSERT_TRUE(waitUntil([editor] { return editor->consequenceRule().has_value(); }));
    save(editor);
    ASSERT_TRUE(waitClosed());

    const std::vector<ModeRule> rules = storedRules();
    ASSERT_EQ(rules.size(), 3u);
    const std::vector<Activity> activities = storedActivities();
    ASSERT_EQ(activities.size(), 3u);
    QStringList named;
    for (const Activity& activity : activities) {
        ASSERT_EQ(activity.belongSmartIds.size(), 1);
        ASSERT_TRUE(activity.consequencesModeRuleId);
        EXPECT_NE(*activity.consequencesModeRuleId, u"dialog-rule"_s);
        // Follows the activity's own pointer to its rule, so a rule that is stored but linked to
        // the wrong child would be noticed.
        const auto rule = std::find_if(rules.begin(), rules.end(),
                                       [&](const ModeRule& r) { return r.id == activity.consequencesModeRuleId; });
        ASSERT_NE(rule, rules.end());
        // Rules hold bare avatar ids such as "mia", activities hold "avat_mia". Joining without a
        // separator also catches a rule for two children: "avat_leomia" would equal neither id.
        EXPECT_EQ(u"avat_"_s + rule->avatars.join(u""_s), activity.belongSmartIds.front());
        EXPECT_EQ(rule->name, ActivityEditorOperations::consequenceRuleName(u"Dishes"_s));
        named.append(rule->avatars);
    }
    // Sorted so that the check doesn't depend on the order in which the activities are read back.
    named.sort();
    EXPECT_EQ(named, (QStringList{u"ava"_s, u"leo"_s, u"mia"_s}));
    // A plain save logs nothing.
    EXPECT_TRUE(stored(u"actions"_s).empty());
}

// The consequence rule is known by its quotes, so the English text must keep them.
TEST(ActivityConsequenceRuleName, TheEnglishTextKeepsTheQuotes) {
    // Reads the text from the real asset in the source tree, so a change to the translation file
    // itself can fail this test.
    QFile file(QString::fromUtf8(KESTROVA_SOURCE_DIR) + u"/app/assets/texts_en.json"_s);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The view points into the temporary that readAll returns, which lives just to the end of this
    // statement, so parsing has to happen in the same expression.
    const auto parsed = platform::parseJson(QByteArrayView(file.readAll()));
    ASSERT_TRUE(parsed && parsed->asMap());
    const platform::Value* english = parsed->asMap()->find(u"page_activity::consequences_block_msg"_s);
    ASSERT_TRUE(english && english->asText());
    testing_support::ScopedTexts texts;
    texts.add(u"page_activity"_s, u"consequences_block_msg"_s, *english->asText());
    const QString name = ActivityEditorOperations::consequenceRuleName(u"Dishes"_s);
    // Exactly two quotes, the pair around the name; the name used here has none of its own.
    EXPECT_EQ(name.count(u'"'), 2) << name.toStdString();
    EXPECT_TRUE(name.contains(u"\"Dishes\""_s)) << name.toStdString();
    // Nothing but the name is set on this rule, so it is recognised by its text alone.
    ModeRule rule;
    rule.name = name;
    EXPECT_TRUE(rule.isConsequencesForActivity());
}

// A removed consequence deletes the old rule; a replaced one deletes it and stores the new.
TEST_F(ActivityDialogTest, RemovingOrReplacingTheConsequenceCleansTheOldRule) {
    signInFamily();
    actAs(true, u"mom"_s);
    // Both rounds share one family and the activity id "a1", so the second save overwrites the
    // first and one activity is expected each time.
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replaced" : "removed");
        // Stored anew in each round, because the round before has deleted it.
        ASSERT_TRUE(testing_support::run(backend()
                                             .serverFirestore()
                                             ->doc(u"accounts/fam/mode_rule/old"_s)
                                             .set(activityEditorRule(u"old"_s).forRequest())));
        Activity activity = activityEditorTyped(u"Dishes"_s, {u"avat_mia"_s}, activityEditorReward(2));
        activity.id = u"a1"_s;
        activity.consequencesModeRuleId = u"old"_s;
        Openers::current().activitySchedule = [replace](QWidget*, const Activity& a, const std::optional<ModeRule>&)
            -> QCoro::Task<std::optional<std::pair<Activity, std::optional<ModeRule>>>> {
            std::optional<ModeRule> rule;
            if (replace) rule = activityEditorRule(u"new"_s);
            co_return std::make_pair(a, rule);
        };
        ActivityDialog* editor = openEditor(activity);
        // The editor fetches the old rule after opening. Without this wait the removal round would
        // find no rule yet, and the next wait would pass before the sheet had answered.
        ASSERT_TRUE(waitUntil([editor] { return editor->consequenceRule().has_value(); }));
        editor->manageSchedule();
        ASSERT_TRUE(waitUntil([editor, replace] { return editor->consequenceRule().has_value() == replace; }));
        save(editor);
        ASSERT_TRUE(waitClosed());
        // The old rule has to go in both rounds; "new" exists only after replacing, and the
        // activity's pointer follows: "new" or nothing.
        EXPECT_FALSE(storedDocument(u"mode_rule/old"_s));
        EXPECT_EQ(storedDocument(u"mode_rule/new"_s).has_value(), replace);
        const auto saved = storedActivities();
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_EQ(saved.front().consequencesModeRuleId,
                  replace ? std::optional<QString>(u"new"_s) : std::optional<QString>());
    }
}

// Save and complete: a manager approves; a trusted child within its trust level too; any
// other child, and a trusted child whose chosen repetitions go beyond its trust, wait.
struct ActivityCompleteCase {
    const char* name;
    bool manager;
    QString viewer;
    // What the replaced bonus chooser answers; 1 stays within Mia's trust and 9 goes beyond it.
    qint64 repetitions;
    ActivityStatusEnum status;
};

class ActivityCompleteTest : public ActivityDialogTest, public testing::WithParamInterface<ActivityCompleteCase> {};

// Runs Save and complete with a chooser that answers with the row's repetitions, then checks the
// status in the stored activity and not just in the editor.
TEST_P(ActivityCompleteTest, TheCompletedActivityIsCheckedAsPaid) {
    const ActivityCompleteCase& c = GetParam();
    signInFamily();
    actAs(c.manager, c.viewer);
    ActivityDialog::Dependencies dependencies = recordingDependencies();
    const qint64 repetitions = c.repetitions;
    // Changes the repetitions and nothing else, and keeps the id, as a chooser confirmed by a
    // person would hand the activity back.
    dependencies.chooseBonuses = [repetitions](QWidget*, Activity activity) -> QCoro::Task<std::optional<Activity>> {
        ActivityInstance content = activity.instance;
        content.multiply = repetitions;
        co_return activity.copyWith({.id = activity.id, .instance = content});
    };
    Activity activity = activityEditorTyped(u"Dishes"_s, {u"avat_"_s + c.viewer}, activityEditorReward(2));
    activity.copyFromActivityTemplate = true;
    // Set for every row, yet Leo's activity still waits for approval: the flag alone isn't enough,
    // the child has to be trusted too.
    activity.instance.autoApproval = true;
    ActivityDialog* editor = openEditor(activity, std::move(dependencies));
    ASSERT_TRUE(editor->offersSaveAndComplete());
    ASSERT_NE(find(u"tid_activity_dialog_dialog_cancel"_s), nullptr);
    auto pressing = editor->pressSaveAndComplete();
    testing_support::run(std::move(pressing));
    ASSERT_TRUE(waitClosed());
    const auto saved = storedActivities();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved.front().status, c.status);
    EXPECT_EQ(saved.front().instance.multiply, c.repetitions);
    ASSERT_TRUE(saved.front().completedAt);
    // An activity approved on the spot carries the same time for completion and approval.
    if (c.status == ActivityStatusEnum::approved) EXPECT_EQ(saved.front().approvedAt, saved.front().completedAt);
}

// Mia appears twice with nothing changed but the repetitions, 1 and 9, so the differing status can
// come only from the amount.
INSTANTIATE_TEST_SUITE_P(
    Completers, ActivityCompleteTest,
    testing::Values(ActivityCompleteCase{"Manager", true, u"mom"_s, 1, ActivityStatusEnum::approved},
                    ActivityCompleteCase{"TrustedChild", false, u"mia"_s, 1, ActivityStatusEnum::approved},
                    ActivityCompleteCase{"TrustedChildBeyondTrust", false, u"mia"_s, 9,
                                         ActivityStatusEnum::approval_required},
                    ActivityCompleteCase{"OtherChild", false, u"leo"_s, 1, ActivityStatusEnum::approval_required}),
    [](const testing::TestParamInfo<ActivityCompleteCase>& info) { return info.param.name; });

// Nothing is written when the evidence rule refuses or the bonus chooser is dismissed.
TEST_F(ActivityDialogTest, SaveAndCompleteWritesNothingWhenRefusedOrDismissed) {
    signInFamily();
    actAs(false, u"mia"_s);
    ActivityDialog::Dependencies dependencies = recordingDependencies();
    int chooserOpened = 0;
    // An empty answer means the chooser was dismissed; the counter tells whether it was opened at
    // all.
    dependencies.chooseBonuses = [&chooserOpened](QWidget*, Activity) -> QCoro::Task<std::optional<Activity>> {
        ++chooserOpened;
        co_return std::nullopt;
    };
    Activity activity = activityEditorTyped(u"Photo"_s, {u"avat_mia"_s}, activityEditorReward(2));
    activity.copyFromActivityTemplate = true;
    // The evidence rule is checked before the chooser opens, which is why the counter is still 0
    // after the first try.
    activity.instance.requireEvidence = true;
    ActivityDialog* editor = openEditor(activity, dependencies);
    testing_support::run(editor->pressSaveAndComplete());
    EXPECT_EQ(toasts, std::vector<QString>{
                          locText(u"global"_s, u"error_message_evidence_required_can_be_uploaded_only_on_mobile"_s)});
    EXPECT_EQ(chooserOpened, 0);

    // With the evidence rule out of the way the chooser opens once, and its empty answer ends the
    // save with the editor still open.
    activity.instance.requireEvidence = false;
    editor = openEditor(activity, dependencies);
    testing_support::run(editor->pressSaveAndComplete());
    EXPECT_EQ(chooserOpened, 1);
    EXPECT_FALSE(frame_->closed());
    EXPECT_TRUE(storedActivities().empty());
    // The template is checked as well, since an ordinary save may write one next to the activity.
    EXPECT_TRUE(stored(u"activity_templates"_s).empty());
}

// A failed write stops the save with the error told and the editor open; pressing again
// writes the same documents rather than a second set.
TEST_F(ActivityDialogTest, AFailedWriteStopsAndTheRetryWritesTheSameDocuments) {
    signInFamily();
    actAs(true, u"mom"_s);
    ActivityDialog::Dependencies dependencies = recordingDependencies();
    // Shared through a pointer because the lambda is copied along with the dependencies, and all
    // copies have to count together.
    auto writes = std::make_shared<int>(0);
    // Taken before the member is replaced, so the new function can call the real write and not
    // itself.
    auto realSet = dependencies.operations.setActivity;
    dependencies.operations.setActivity = [writes, realSet](QString id,
                                                            Activity activity) -> QCoro::Task<std::optional<QString>> {
        // The second child's copy fails the first time.
        if (++*writes == 2) co_return u"disk full"_s;
        auto writing = realSet(std::move(id), std::move(activity));
        std::optional<QString> failed = co_await std::move(writing);
        co_return failed;
    };
    ActivityDialog* editor = openEditor(activityEditorTyped(u"Dishes"_s, {}, activityEditorReward(2)), dependencies);
    editor->setAssignees({family[1], family[2]});
    editor->setPerChild(true);
    save(editor);
    EXPECT_FALSE(frame_->closed());
    EXPECT_EQ(toasts, std::vector<QString>{u"disk full"_s});
    // The first child's copy stays stored after the failure; nothing is rolled back.
    EXPECT_EQ(storedActivities().size(), 1u);
    save(editor);
    ASSERT_TRUE(waitClosed());
    // Two and not three: the retry writes the first child's copy to the same document again. The
    // template likewise stays a single one.
    EXPECT_EQ(storedActivities().size(), 2u);
    EXPECT_EQ(stored(u"activity_templates"_s).size(), 1u);
}

// Without an account every write is refused: the editor tells so and stays open.
TEST_F(ActivityDialogTest, WithoutAnAccountTheSaveFailsAndTheEditorStays) {
    // signInFamily is left out on purpose, so there is no account to write under.
    actAs(true, std::nullopt);
    ActivityDialog::Dependencies dependencies = recordingDependencies();
    ActivityDialog* editor =
        openEditor(activityEditorTyped(u"Dishes"_s, {u"avat_mia"_s}, activityEditorReward(2)), dependencies);
    // No family: the check is given an assignee as if chosen.
    save(editor);
    EXPECT_FALSE(frame_->closed());
    ASSERT_EQ(toasts.size(), 1u);
}

// A gallery match only fills an empty picture: one landing after the parent chose a
// picture is dropped, one landing while a sheet is open survives the sheet's answer.
TEST_F(ActivityDialogTest, AGalleryMatchNeverReplacesAChosenPicture) {
    signInFamily();
    actAs(true, u"mom"_s);
    ActivityDialog::Dependencies dependencies = recordingDependencies();
    // Holds the gallery's answer back until the test opens the gate, which lets the test choose
    // the order in which the answers land.
    auto gate = std::make_shared<testing_support::HandGate>();
    dependencies.findPicture = [gate](QString) -> QCoro::Task<std::optional<QString>> {
        co_await gate->wait();
        co_return u"https://gallery/dishes.png"_s;
    };
    dependencies.pickImage = [](QWidget*, std::optional<QString>,
                                QString) -> QCoro::Task<std::optional<std::optional<QString>>> {
        co_return std::optional<QString>(u"chosen.png"_s);
    };
    ActivityDialog* editor =
        openEditor(activityEditorTyped(u"Dishes"_s, {u"avat_mia"_s}, activityEditorReward(2)), dependencies);
    editor->pickPicture();
    // The chosen picture has to be in the working copy before the gate opens, or the match would
    // find an empty picture and fill it.
    ASSERT_TRUE(waitUntil([editor] { return editor->workingCopy().instance.img.has_value(); }));
    gate->open();
    testing_support::drainEvents();
    EXPECT_EQ(editor->workingCopy().instance.img, u"chosen.png"_s);

    // Fresh gates for the second half, as the first one is already open and would let the match
    // through at once.
    auto second = std::make_shared<testing_support::HandGate>();
    auto sheet = std::make_shared<testing_support::HandGate>();
    dependencies.findPicture = [second](QString) -> QCoro::Task<std::optional<QString>> {
        co_await second->wait();
        co_return u"https://gallery/dishes.png"_s;
    };
    // The sheet receives its copy of the activity before the match lands, so its answer comes back
    // without a picture. Taking that answer over whole would wipe the match out.
    dependencies.editChecklist = [sheet](QWidget*, Activity activity) -> QCoro::Task<std::optional<Activity>> {
        co_await sheet->wait();
        ActivityInstance content = activity.instance;
        content.checklist = {ChecklistItem(u"Plates"_s, std::nullopt)};
        co_return activity.copyWith({.id = activity.id, .instance = content});
    };
    editor = openEditor(activityEditorTyped(u"Dishes"_s, {u"avat_mia"_s}, activityEditorReward(2)), dependencies);
    editor->editChecklist();
    // Opened while the sheet is still waiting: the match goes into the working copy underneath it.
    second->open();
    testing_support::drainEvents();
    EXPECT_EQ(editor->workingCopy().instance.img, u"https://gallery/dishes.png"_s);
    sheet->open();
    testing_support::drainEvents();
    // Both changes are kept: the checklist from the sheet and the picture that arrived meanwhile.
    EXPECT_EQ(editor->workingCopy().instance.checklist.size(), 1u);
    EXPECT_EQ(editor->workingCopy().instance.img, u"https://gallery/dishes.png"_s);
}

// Deleting a stored activity asks first and takes its consequence rule with it.
TEST_F(ActivityDialogTest, DeleteAsksAndRemovesTheRuleWithTheActivity) {
    signInFamily();
    actAs(true, u"mom"_s);
    ASSERT_TRUE(testing_support::run(backend()
                                         .serverFirestore()
                                         ->doc(u"accounts/fam/mode_rule/r1"_s)
                                         .set(activityEditorRule(u"r1"_s).forRequest())));
    Activity activity = activityEditorTyped(u"Dishes"_s, {u"avat_mia"_s}, activityEditorReward(2));
    activity.id = u"a1"_s;
    activity.consequencesModeRuleId = u"r1"_s;
    ASSERT_TRUE(testing_support::run(
        backend().serverFirestore()->doc(u"accounts/fam/activities/a1"_s).set(*activity.forRequest())));
    ActivityDialog::Dependencies dependencies = recordingDependencies();
    bool answerYes = false;
    int asked = 0;
    // Reads the answer by reference, so the same editor can be refused first and confirmed on the
    // second press.
    dependencies.confirmDelete = [&](QWidget*) -> QCoro::Task<bool> {
        ++asked;
        co_return answerYes;
    };
    int scheduledAsked = 0;
    // Counts how often the other dialog is asked for; it answers false, so the occurrence isn't
    // deleted through it.
    dependencies.deleteScheduled = [&](QWidget*, Activity, Activity, Avatar) -> QCoro::Task<bool> {
        ++scheduledAsked;
        co_return false;
    };
    ActivityDialog* editor = openEditor(activity, dependencies);
    testing_support::run(editor->pressDelete());
    EXPECT_EQ(asked, 1);
    // After a "no" the editor stays open and the activity is still stored, ready for the second
    // press.
    EXPECT_FALSE(frame_->closed());
    EXPECT_TRUE(storedDocument(u"activities/a1"_s));
    answerYes = true;
    testing_support::run(editor->pressDelete());
    ASSERT_TRUE(waitClosed());
    EXPECT_FALSE(storedDocument(u"activities/a1"_s));
    EXPECT_FALSE(storedDocument(u"mode_rule/r1"_s));
    EXPECT_EQ(toasts.back(), locText(u"page_activity"_s, u"activity_removed"_s));
    EXPECT_EQ(scheduledAsked, 0);

    // An occurrence of a known schedule goes to the delete-scheduled dialog instead.
    Activity parent = activityEditorTyped(u"Walk"_s, {u"avat_mia"_s}, activityEditorReward(1));
    parent.id = u"p1"_s;
    // The daily calendar makes this activity a schedule that an occurrence can belong to.
    parent.calendars = {Calendar::instance(RecurrenceType::DAILY, platform::Timestamp{0, 0})};
    ASSERT_TRUE(testing_support::run(
        backend().serverFirestore()->doc(u"accounts/fam/activities/p1"_s).set(*parent.forRequest())));
    Activity occurrence = parent.copyWith({});
    occurrence.parentScheduleId = u"p1"_s;
    editor = openEditor(occurrence, dependencies);
    // The parent is looked up after the editor opens. The wait matters because the
    // delete-scheduled dialog is meant for an occurrence whose schedule is known.
    ASSERT_TRUE(waitUntil([editor] { return editor->scheduleParent().has_value(); }));
    testing_support::run(editor->pressDelete());
    EXPECT_EQ(scheduledAsked, 1);
    // Still the two questions from the first activity: the plain confirmation isn't asked on top
    // of the other dialog.
    EXPECT_EQ(asked, 2);
}

// Keys: Esc closes and writes nothing; Enter in the name editor ends the editing and
// neither saves nor closes; each section button is named by its title and its value.
TEST_F(ActivityDialogTest, KeysAndNamesFollowTheSections) {
    signInFamily();
    actAs(true, u"mom"_s);
    Activity activity = activityEditorTyped(u"Dishes"_s, {u"avat_mia"_s}, activityEditorReward(2));
    activity.calendars = {Calendar::instance(RecurrenceType::DAILY, platform::Timestamp{0, 0})};
    // Seconds from midnight: 18 * 3600 = 64800 is 18:00, and 24 * 3600 = 86400 is the end of the
    // day.
    activity.timeSlot = CalendarTimeSlot(std::nullopt, 18 * 3600, 24 * 3600);
    ActivityDialog* editor = openEditor(activity);
    QWidget& schedule = get(u"btn-manage-schedule"_s);
    const QString spoken = schedule.accessibleName();
    EXPECT_TRUE(spoken.startsWith(locText(u"manage_schedule_view"_s, u"title_activity"_s) + u", "_s))
        << spoken.toStdString();
    // Accepts the start in either clock style, so the test holds whichever time format is in use.
    EXPECT_TRUE(spoken.contains(u"18:00"_s) || spoken.contains(u"6:00"_s)) << spoken.toStdString();
    // Takes the part before the first comma, the title; the value after it isn't checked here.
    EXPECT_EQ(get(u"btn-add-rewards"_s).accessibleName().section(u", "_s, 0, 0), locText(u"global"_s, u"rewards"_s));

    MarkdownFormFieldNew* name = editor->nameEditor();
    name->startEditing();
    ASSERT_TRUE(name->isEditing());
    name->editor()->setFocus();
    // Sent to the inner text editor, where a person would type; the check after it shows that
    // Return went no further than ending the edit.
    QTest::keyClick(name->editor(), Qt::Key_Return);
    testing_support::drainEvents();
    EXPECT_FALSE(name->isEditing());
    EXPECT_FALSE(frame_->closed());

    QTest::keyClick(frame_.data(), Qt::Key_Escape);
    testing_support::drainEvents();
    ASSERT_TRUE(frame_->closed());
    // The popup has answered, but with an empty result, which is how a plain close differs from a
    // save.
    EXPECT_FALSE(answer->has_value());
    EXPECT_TRUE(storedActivities().empty());
}

// The focus goes through the sections in their order.
TEST_F(ActivityDialogTest, FocusFollowsTheSections) {
    signInFamily();
    actAs(true, u"mom"_s);
    openEditor(activityEditorTyped(u"Dishes"_s, {u"avat_mia"_s}, activityEditorReward(2)));
    // Object names in the order they should be reached; other focusable widgets may lie between
    // them.
    const QStringList order{u"tid_activity_image_edit"_s, u"tid_assign_to"_s,       u"btn-add-rewards"_s,
                            u"tid_checklist"_s,           u"btn-manage-schedule"_s, u"tid_tags"_s};
    QWidget* at = find(order.front());
    ASSERT_NE(at, nullptr);
    // Starts at 1 because the walk begins on the first section itself.
    int reached = 1;
    // The focus chain is a ring without an end, so the steps are limited to 60; a section that is
    // never reached ends the loop and fails the last check.
    for (int step = 0; step < 60 && reached < order.size(); ++step) {
        at = at->nextInFocusChain();
        // Moves on only at the section expected next. Meeting a later one first fails at once:
        // reaching "tid_tags" while "tid_checklist" is due, for example, means the order is wrong.
        if (at->objectName() == order[reached])
            ++reached;
        else
            for (qsizetype later = reached + 1; later < order.size(); ++later)
                ASSERT_NE(at->objectName(), order[later]) << "reached before " << order[reached].toStdString();
    }
    EXPECT_EQ(reached, order.size());
}
