/*
 * Checks the activity preview dialog from two sides: against recording callbacks and hand-fed
 * streams, and against the program's own services with a test backend. The fixture feeds the
 * viewer, avatars and bonuses as live streams, opens the dialog, then finds and clicks widgets by
 * object name. What the dialog asks for lands in counters and lists that the assertions read
 * afterwards. A derived fixture signs in, stores documents and reads them back to see what was
 * really written. In both, the viewer is set with viewAs before the preview opens, and
 * asynchronous results are awaited by processing events until a condition holds.
 */
#include "app/dialogs/activity/mobile_preview_activity.h"
#include "app/dialogs/activity/choose_bonuses_view.h"
#include "app/root/preview_activity_routes.h"
#include "app/root/root_openers.h"
#include "app/routing/openers.h"
#include "app/services/activity_service.h"
#include "app/services/global_data_holder.h"
#include "app/utils/loc_key.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/theme/kit_colors.h"
#include "platform/firestore/firestore.h"
#include "server/server.h"
#include "tests/app/widget/dialogs/dialog_test_window.h"
#include "tests/support/account_sign_in.h"
#include "tests/support/hand_gate.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

// Object names of the four foot buttons. They are fixed text, so unlike the head buttons they do
// not depend on the language in use.
const QString kPreviewTestReject = u"mobile_preview_activity::page_title_global::reject"_s;
const QString kPreviewTestApprove = u"mobile_preview_activity::page_title_global::approve"_s;
const QString kPreviewTestComplete = u"mobile_preview_activity::page_title_global::complete"_s;
const QString kPreviewTestUndo = u"mobile_preview_activity::page_title_global::undo"_s;

// The head buttons carry the localised label in their object name, so the name has to be built
// with locText at the time of use instead of being kept as a constant.
QString previewTestDelete() { return u"bar_right_side_action_"_s + locText(u"global"_s, u"delete"_s); }
QString previewTestEdit() { return u"bar_right_side_action_"_s + locText(u"global"_s, u"edit"_s); }

// The user id is derived from the avatar id, so "kid" becomes "u-kid" and the two can never be
// mistaken for each other in an assertion.
Avatar previewTestAvatar(const QString& id, const QString& name, UserType type) {
    AvatarFields fields;
    fields.id = id;
    fields.name = name;
    fields.userId = u"u-"_s + id;
    Avatar avatar(fields);
    avatar.userType = type;
    return avatar;
}

// Baseline activity that cases then alter: assigned to the kid, created by mom, with a zero
// reward. The default id is "a1"; passing std::nullopt gives an activity without a document of its
// own, as an unstored occurrence of a schedule has. Because mom is the creator, a child viewer
// does not own it unless a case changes createdBy.
Activity previewTestActivity(ActivityStatusEnum status, std::optional<QString> id = u"a1"_s) {
    ActivityFields fields;
    fields.id = id;
    fields.instance.name = u"Tidy room"_s;
    fields.reward = ActivityReward(0, 0, 0, 0);
    fields.belongSmartIds = {u"avat_kid"_s};
    fields.avatarMap = ValueMap{{u"kid"_s, Value(u"Kid"_s)}};
    fields.initialAvatarMap = fields.avatarMap;
    fields.status = status;
    fields.createdBy = u"mom"_s;
    return Activity(fields);
}

// The preview over hand-fed streams, so each case sets the viewer it needs.
class PreviewActivityTest : public DialogTestWindow {
protected:
    // Avatars and bonuses get a value here because the preview shows its spinner until the lists
    // have arrived. An empty bonus list counts as arrived. The viewer streams stay without a value
    // until viewAs is called.
    PreviewActivityTest() {
        avatars.add(std::vector<Avatar>{previewTestAvatar(u"mom"_s, u"Mom"_s, UserType::ACCOUNT_MANAGER),
                                        previewTestAvatar(u"kid"_s, u"Kid"_s, UserType::CHILD)});
        bonuses.add(std::vector<Bonus>{});
    }

    // Sets both halves of the viewer: the manager flag, true just for "mom", and the selected
    // avatar looked up in the avatar stream. An id that is not in the list changes the flag but
    // leaves the selected avatar as it was. Since the values go through live streams, this also
    // switches the viewer of a preview that is already open.
    void viewAs(const QString& avatarId) {
        manager.add(avatarId == u"mom"_s);
        for (const Avatar& avatar : *avatars.currentValue())
            if (avatar.id == avatarId) selected.add(avatar);
    }

    // Builds a fresh set of callbacks that record their arguments in the fixture. They capture
    // this and look at failure, chooserAnswer, stored and readGate when called, so a test may
    // change those after the preview is open. The scheduledDialog flag is the exception: it is
    // read while the set is built and must be set before.
    MobilePreviewActivity::Dependencies standIns() {
        MobilePreviewActivity::Dependencies dependencies{
            .facts = {.isSuperAdmin = {}, .isManager = liveSourceOf(manager), .accountId = {}, .logError = {}},
            .bonuses = liveSourceOf(bonuses),
            .avatars = liveSourceOf(avatars),
            .selectedAvatar = liveSourceOf(selected),
            .now = [this] { return now(); },
            .makeConsequences = {},
            .speeker = {},
            .canReadActivities = [] { return true; },
            .readActivity = [this](QString id) -> QCoro::Task<std::optional<Activity>> {
                // The request is recorded before the gate, and the lookup happens after it, so a
                // test can hold a read half way and still decide what it will find. An id that is
                // not in stored yields std::nullopt, which stands for a document that is gone.
                reads.push_back(id);
                // A null gate means the read completes without waiting.
                if (readGate) co_await readGate->wait();
                std::optional<Activity> found;
                if (auto it = stored.find(id); it != stored.end()) found = it->second;
                co_return found;
            },
            .updateActivity = [this](const QString& id, ValueMap fields) { updates.emplace_back(id, fields); },
            .rejectActivity = [this](Activity, std::optional<Avatar>,
                                     std::vector<Avatar>) -> QCoro::Task<std::optional<QString>> {
                // Counted before the answer is given, so a refused attempt counts as well. An
                // answer of std::nullopt means success; a text is the error.
                ++rejects;
                std::optional<QString> answer = failure;
                co_return answer;
            },
            .undoActivity = [this](Activity, std::optional<Avatar>) -> QCoro::Task<std::optional<QString>> {
                ++undos;
                std::optional<QString> answer = failure;
                co_return answer;
            },
            .deleteActivity = [this](QString id) -> QCoro::Task<std::optional<QString>> {
                deleted.push_back(id);
                std::optional<QString> answer = failure;
                co_return answer;
            },
            .deleteTemplate = [this](QString id) -> QCoro::Task<std::optional<QString>> {
                deletedTemplates.push_back(id);
                std::optional<QString> answer = failure;
                co_return answer;
            },
            .logDeleted = [this](const Activity&, const std::optional<Avatar>&,
                                 const std::optional<Avatar>&) { ++deletionsLogged; },
            .chooseBonuses = [this](QWidget*, const Activity& activity,
                                    bool save) -> QCoro::Task<std::optional<Activity>> {
                // Keeps the activity as it was handed over together with the save flag. An empty
                // chooserAnswer plays a dismissed chooser, after which the preview has to stay
                // open.
                chosen.emplace_back(activity, save);
                std::optional<Activity> answer = chooserAnswer;
                co_return answer;
            },
            .editActivity = [this](QWidget*, const Activity& activity) -> QCoro::Task<bool> {
                // Reports the edit as made, which sends the preview on to read the activity again
                // or to close.
                edited.push_back(activity);
                co_return true;
            },
            .deleteScheduled = {},
            .showToast = [this](const QString& text, ToastType type) { toasts.emplace_back(text, type); },
            .evidenceUploadable = false,
        };
        // An empty deleteScheduled callback tells the preview that the program has no dialog for
        // scheduled occurrences, and the head then offers different buttons. That is why the
        // callback is left out altogether here and not replaced by one that does nothing.
        if (scheduledDialog)
            dependencies.deleteScheduled = [this](QWidget*, const Activity&, const Activity&,
                                                  const Avatar&) -> QCoro::Task<bool> {
                // Answers false, so with the default set a scheduled deletion is never reported as
                // carried out. The test that needs a successful one puts its own callback in
                // place.
                ++scheduledDeletions;
                co_return false;
            };
        return dependencies;
    }

    MobilePreviewActivity* openPreview(const Activity& activity,
                                       std::optional<MobilePreviewActivity::Dependencies> given = std::nullopt,
                                       MobilePreviewActivity::ActionsBuilder bar = {}) {
        auto running = MobilePreviewActivity::open(opener(), given ? std::move(*given) : standIns(),
                                                   {.activity = activity, .actionsBuilder = std::move(bar)});
        (void)running;
        testing_support::drainEvents();
        return find<MobilePreviewActivity>(u"tid_preview_activity"_s);
    }
    // True just for a widget that exists and is visible. Where a test expects find to return
    // nothing instead, it demands more: the widget must not have been built at all, hidden or not.
    bool has(const QString& tid) {
        QWidget* widget = find(tid);
        return widget && widget->isVisible();
    }
    // Compares the localised text and the kind, so the right message shown as the wrong type of
    // toast does not match.
    bool toasted(const QString& page, const QString& key, ToastType type) {
        for (const auto& [text, kind] : toasts)
            if (text == locText(page, key) && kind == type) return true;
        return false;
    }

    // Whether the viewer is a manager. Kept apart from the selected avatar because the preview
    // receives the two as separate sources; viewAs keeps them in step.
    ValueStreamController<bool> manager;
    ValueStreamController<std::vector<Bonus>> bonuses;
    ValueStreamController<std::vector<Avatar>> avatars;
    ValueStreamController<Avatar> selected;
    // The documents readActivity can find, keyed by activity id. Removing an entry plays a
    // deletion that happened elsewhere.
    std::map<QString, Activity> stored;
    std::vector<QString> reads;
    // Borrowed from the test, which owns the gate and opens it. While set, each readActivity call
    // waits on it.
    testing_support::HandGate* readGate = nullptr;
    // Activity id and written fields of each update the preview asked for; empty means that a tap
    // wrote nothing.
    std::vector<std::pair<QString, ValueMap>> updates;
    int rejects = 0;
    int undos = 0;
    std::vector<QString> deleted;
    std::vector<QString> deletedTemplates;
    int deletionsLogged = 0;
    // What the bonus chooser was opened with: the activity and whether the chooser is to store the
    // result itself.
    std::vector<std::pair<Activity, bool>> chosen;
    std::optional<Activity> chooserAnswer;
    std::vector<Activity> edited;
    // The error that reject, undo and both delete callbacks answer with. Unset, they all succeed.
    std::optional<QString> failure;
    std::vector<std::pair<QString, ToastType>> toasts;
    bool scheduledDialog = true;
    int scheduledDeletions = 0;
};

// ---- Who gets which buttons ----

struct PreviewFootCase {
    // Becomes part of the test name, so it must be unique in its table and consist of characters
    // GoogleTest accepts there, which excludes spaces and dashes.
    const char* name;
    bool manager;
    ActivityStatusEnum status;
    // Expected buttons from left to right. The order matters when there are two, since their
    // positions are compared.
    std::vector<QString> buttons;
};

class PreviewFootButtons : public PreviewActivityTest, public ::testing::WithParamInterface<PreviewFootCase> {};

// Walks through all four possible buttons instead of just the expected ones, so a button that
// should be absent fails the case too. For ManagerWaiting, reject and approve must be visible
// while complete and undo must not.
TEST_P(PreviewFootButtons, TheFootFollowsTheViewerAndTheStatus) {
    const PreviewFootCase& c = GetParam();
    viewAs(c.manager ? u"mom"_s : u"kid"_s);
    ASSERT_NE(openPreview(previewTestActivity(c.status)), nullptr);
    for (const QString& id : {kPreviewTestReject, kPreviewTestApprove, kPreviewTestComplete, kPreviewTestUndo}) {
        const bool expected = std::find(c.buttons.begin(), c.buttons.end(), id) != c.buttons.end();
        EXPECT_EQ(has(id), expected) << id.toStdString();
    }
    if (c.buttons.size() == 2) {
        // Side by side, equally wide.
        EXPECT_EQ(get(c.buttons[0]).width(), get(c.buttons[1]).width());
        // The first expected button stands to the left: reject before approve in the one row that
        // has two.
        EXPECT_LT(get(c.buttons[0]).x(), get(c.buttons[1]).x());
    }
}

// Status and viewer together decide the foot. An activity awaiting approval gives a manager reject
// and approve but a child undo; an approved one gives a manager reject and a child nothing. Due,
// in progress and rejected lead to complete for both viewers, and done leaves the foot empty for
// both.
INSTANTIATE_TEST_SUITE_P(
    Table, PreviewFootButtons,
    ::testing::Values(
        PreviewFootCase{"ManagerApproved", true, ActivityStatusEnum::approved, {kPreviewTestReject}},
        PreviewFootCase{
            "ManagerWaiting", true, ActivityStatusEnum::approval_required, {kPreviewTestReject, kPreviewTestApprove}},
        PreviewFootCase{"ManagerDue", true, ActivityStatusEnum::due, {kPreviewTestComplete}},
        PreviewFootCase{"ManagerInProgress", true, ActivityStatusEnum::in_progress, {kPreviewTestComplete}},
        PreviewFootCase{"ManagerNearlyDone", true, ActivityStatusEnum::nearly_done, {kPreviewTestComplete}},
        PreviewFootCase{"ManagerRejected", true, ActivityStatusEnum::rejected, {kPreviewTestComplete}},
        PreviewFootCase{"ManagerDone", true, ActivityStatusEnum::done, {}},
        PreviewFootCase{"ChildApproved", false, ActivityStatusEnum::approved, {}},
        PreviewFootCase{"ChildWaiting", false, ActivityStatusEnum::approval_required, {kPreviewTestUndo}},
        PreviewFootCase{"ChildDue", false, ActivityStatusEnum::due, {kPreviewTestComplete}},
        PreviewFootCase{"ChildInProgress", false, ActivityStatusEnum::in_progress, {kPreviewTestComplete}},
        PreviewFootCase{"ChildRejected", false, ActivityStatusEnum::rejected, {kPreviewTestComplete}},
        PreviewFootCase{"ChildDone", false, ActivityStatusEnum::done, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct PreviewHeadCase {
    const char* name;
    bool manager;
    ActivityStatusEnum status;
    std::optional<QString> createdBy;
    // Ends up in copyFromActivityTemplate. For a child's own activity it turns the expected head
    // action from edit into delete.
    bool fromCatalogue;
    bool scheduled;                   // an occurrence of a schedule the manager made
    std::optional<QString> parentBy;  // who made the schedule
    bool stored;                      // has its own document
    std::vector<QString> actions;     // "delete", "edit" in the order they stand
    // Placed last with a default so that rows which do not care can leave it out; the two rows
    // about a missing dialog set it to false.
    bool scheduledDialog = true;      // the program has the scheduled-occurrence dialog
};

class PreviewHeadActions : public PreviewActivityTest, public ::testing::WithParamInterface<PreviewHeadCase> {};

// Opens the activity described by the row and reads the head from left to right. For an occurrence
// the schedule has to be read first, because its creator has a say in which buttons appear. The
// read is therefore held at a gate to look at the head before and after it.
TEST_P(PreviewHeadActions, TheHeadFollowsTheViewerTheStatusAndTheSchedule) {
    const PreviewHeadCase& c = GetParam();
    // Has to come before openPreview, since standIns decides on the deleteScheduled callback when
    // it builds the set.
    scheduledDialog = c.scheduledDialog;
    viewAs(c.manager ? u"mom"_s : u"kid"_s);
    Activity activity = previewTestActivity(c.status, c.stored ? std::optional<QString>(u"a1"_s) : std::nullopt);
    activity.createdBy = c.createdBy;
    activity.copyFromActivityTemplate = c.fromCatalogue;
    testing_support::HandGate gate;
    // The schedule is stored under the id that the occurrence points to, with its own creator.
    // Occurrence and schedule may thus have different owners, which ChildOthersScheduleNothing
    // relies on.
    if (c.scheduled) {
        activity.parentScheduleId = u"parent"_s;
        Activity parent = previewTestActivity(ActivityStatusEnum::due, u"parent"_s);
        parent.createdBy = c.parentBy;
        stored[u"parent"_s] = parent;
        readGate = &gate;
    }
    QPointer<MobilePreviewActivity> preview = openPreview(activity);
    ASSERT_NE(preview, nullptr);
    if (c.scheduled) {
        // Nothing in the head until the schedule was read.
        EXPECT_FALSE(has(previewTestDelete()));
        EXPECT_FALSE(has(previewTestEdit()));
        gate.open();
        // Opening the gate merely lets the read go on. Events have to run until the preview has
        // taken the schedule in, and then once more so the rebuilt head is in place.
        ASSERT_TRUE(testing_support::processEventsUntil([&] { return preview->parentLoaded(); }));
        testing_support::drainEvents();
    }
    // Holds for activities without a schedule as well: with nothing to read, they must count as
    // loaded from the start or their head would stay empty.
    EXPECT_TRUE(preview->parentLoaded());
    std::vector<QString> shown;
    QList<QAbstractButton*> buttons = preview->findChildren<QAbstractButton*>();
    // findChildren returns widgets in tree order, which says nothing about their place on screen.
    // Positions are mapped to the window first, because x() is relative to the parent and buttons
    // with different parents could not be compared.
    std::sort(buttons.begin(), buttons.end(), [](QAbstractButton* a, QAbstractButton* b) {
        return a->mapTo(a->window(), QPoint()).x() < b->mapTo(b->window(), QPoint()).x();
    });
    for (QAbstractButton* button : buttons) {
        // Buttons that exist but are hidden do not count as offered.
        if (!button->isVisible()) continue;
        if (button->objectName() == previewTestDelete()) shown.push_back(u"delete"_s);
        if (button->objectName() == previewTestEdit()) shown.push_back(u"edit"_s);
    }
    EXPECT_EQ(shown, c.actions);
}

// The rows differ from a neighbour in one or two values to show what decides. A manager's approved
// activity can be deleted, but not without a document. A child gets delete or edit for activities
// the kid created and nothing for mom's. For an occurrence the schedule's creator counts: with
// createdBy "kid" but a schedule by "mom", the child gets nothing. Without the scheduled dialog,
// an unstored occurrence can be edited but not deleted, while a stored one keeps both buttons.
INSTANTIATE_TEST_SUITE_P(
    Table, PreviewHeadActions,
    ::testing::Values(
        PreviewHeadCase{"ManagerApprovedDeletes",
                        true,
                        ActivityStatusEnum::approved,
                        u"mom"_s,
                        false,
                        false,
                        std::nullopt,
                        true,
                        {u"delete"_s}},
        PreviewHeadCase{"ApprovedWithoutAnyDocumentNothing",
                        true,
                        ActivityStatusEnum::approved,
                        u"mom"_s,
                        false,
                        false,
                        std::nullopt,
                        false,
                        {}},
        PreviewHeadCase{"ChildApprovedOwnDeletes",
                        false,
                        ActivityStatusEnum::approved,
                        u"kid"_s,
                        false,
                        false,
                        std::nullopt,
                        true,
                        {u"delete"_s}},
        PreviewHeadCase{"ChildApprovedOthersNothing",
                        false,
                        ActivityStatusEnum::approved,
                        u"mom"_s,
                        false,
                        false,
                        std::nullopt,
                        true,
                        {}},
        PreviewHeadCase{
            "ManagerDueEdits", true, ActivityStatusEnum::due, u"kid"_s, false, false, std::nullopt, true, {u"edit"_s}},
        PreviewHeadCase{
            "ChildOwnEdits", false, ActivityStatusEnum::due, u"kid"_s, false, false, std::nullopt, true, {u"edit"_s}},
        PreviewHeadCase{"ChildFromCatalogueDeletes",
                        false,
                        ActivityStatusEnum::approval_required,
                        u"kid"_s,
                        true,
                        false,
                        std::nullopt,
                        true,
                        {u"delete"_s}},
        PreviewHeadCase{
            "ChildOthersNothing", false, ActivityStatusEnum::due, u"mom"_s, false, false, std::nullopt, true, {}},
        PreviewHeadCase{"ManagerOccurrenceDeletesAndEdits",
                        true,
                        ActivityStatusEnum::due,
                        u"mom"_s,
                        false,
                        true,
                        u"mom"_s,
                        false,
                        {u"delete"_s, u"edit"_s}},
        PreviewHeadCase{"ChildOwnScheduleDeletesAndEdits",
                        false,
                        ActivityStatusEnum::due,
                        u"kid"_s,
                        false,
                        true,
                        u"kid"_s,
                        false,
                        {u"delete"_s, u"edit"_s}},
        PreviewHeadCase{
            "ChildOthersScheduleNothing", false, ActivityStatusEnum::due, u"kid"_s, false, true, u"mom"_s, false, {}},
        PreviewHeadCase{"WithoutTheScheduledDialogAnUnstoredOccurrenceOnlyEdits",
                        true,
                        ActivityStatusEnum::due,
                        u"mom"_s,
                        false,
                        true,
                        u"mom"_s,
                        false,
                        {u"edit"_s},
                        false},
        PreviewHeadCase{"WithoutTheScheduledDialogAStoredOccurrenceDeletesPlainly",
                        true,
                        ActivityStatusEnum::due,
                        u"mom"_s,
                        false,
                        true,
                        u"mom"_s,
                        true,
                        {u"delete"_s, u"edit"_s},
                        false}),
    [](const auto& info) { return std::string(info.param.name); });

// Covers two ways in which the usual content is held back: while a list has not arrived, and when
// the opener supplies its own action bar.
TEST_F(PreviewActivityTest, WaitsForTheListsAndLeavesTheHeadToTheOpenersBar) {
    viewAs(u"mom"_s);
    // This stream has never emitted, which differs from an empty list. The first keeps the spinner
    // up; the empty list added below is enough to replace it with the card.
    ValueStreamController<std::vector<Bonus>> noBonusesYet;
    MobilePreviewActivity::Dependencies dependencies = standIns();
    dependencies.bonuses = liveSourceOf(noBonusesYet);
    QPointer<MobilePreviewActivity> preview =
        openPreview(previewTestActivity(ActivityStatusEnum::due), std::move(dependencies));
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(has(u"tid_preview_waiting"_s));
    EXPECT_FALSE(find(u"tid_activity_name"_s));
    noBonusesYet.add(std::vector<Bonus>{});
    testing_support::drainEvents();
    EXPECT_FALSE(find(u"tid_preview_waiting"_s));
    EXPECT_TRUE(has(u"tid_activity_name"_s));
    EXPECT_TRUE(has(previewTestEdit()));
    // Closed before the next one opens, because openPreview looks the dialog up by name and must
    // find the new one.
    preview->closeWith();
    testing_support::drainEvents();

    // The choose-activity dialog's own bar: no head, no standard foot, plain thumbs.
    Activity withList = previewTestActivity(ActivityStatusEnum::due);
    withList.instance.checklist = {ChecklistItem(u"Shoes"_s, std::nullopt)};
    // The builder receives the parent for its bar, and the label is created under it, so Qt's
    // parent ownership takes care of deleting it.
    preview = openPreview(withList, std::nullopt, [](QWidget* parent) {
        auto* bar = new QLabel(u"bar"_s, parent);
        bar->setObjectName(u"tid_openers_bar"_s);
        return bar;
    });
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(has(u"tid_openers_bar"_s));
    EXPECT_FALSE(has(previewTestEdit()));
    EXPECT_FALSE(has(kPreviewTestComplete));
    EXPECT_TRUE(has(u"tid_checklist_Shoes"_s));
    // The checklist text is there but its thumbs are not built, so with a foreign bar the list can
    // be read and not marked.
    EXPECT_FALSE(find(u"tid_thumb_up_Shoes"_s));
}

// ---- The card ----

TEST_F(PreviewActivityTest, TheCardShowsWhatTheViewerMaySee) {
    Bonus early;
    early.id = u"early"_s;
    early.name = u"Early bird"_s;
    // One positive and one negative multiplier, so that both the tokens and the gems line have
    // something to show.
    early.multiplierTokens = 50;
    early.multiplierGems = -20;
    // Replaces the empty list from the constructor. applyBonuses names the bonus by its id
    // "early", and its name and effect come from this list.
    bonuses.add(std::vector<Bonus>{early});
    Activity activity = previewTestActivity(ActivityStatusEnum::approved);
    activity.reward = ActivityReward(0, 10, 0, 10);
    activity.belongSmartIds = {u"avat_kid"_s, u"avat_mom"_s};
    activity.applyBonuses = ValueMap{{u"early"_s, Value(true)}};
    activity.evidencePhotoUrl = u"https://pictures.test/proof.png"_s;
    activity.tags = {u"chore"_s};
    activity.instance.description = u"Put the toys away"_s;
    // Completed one hour ago and approved at the same moment, so the two dates collapse into a
    // single line. Further down approval moves to now, the dates differ by 3600 seconds, and a
    // second line is expected.
    activity.completedAt = platform::Timestamp::fromDateTime(now().addSecs(-3600));
    activity.approvedAt = activity.completedAt;

    viewAs(u"mom"_s);
    ASSERT_NE(openPreview(activity), nullptr);
    EXPECT_TRUE(has(u"tid_completed"_s));
    EXPECT_TRUE(has(u"tid_preview_activity_veil"_s));
    EXPECT_TRUE(has(u"tid_preview_date_line_0"_s));
    EXPECT_FALSE(find(u"tid_preview_date_line_1"_s)) << "completed and approved at once: one line";
    EXPECT_FALSE(find(u"tid_preview_due_time"_s)) << "no time left on a complete activity";
    EXPECT_TRUE(has(u"tid_assigned_user_Kid"_s));
    EXPECT_TRUE(has(u"tid_assigned_user_Mom"_s));
    EXPECT_TRUE(has(u"tid_first_gets_rewards"_s));
    EXPECT_TRUE(has(u"tid_activity_description"_s));
    EXPECT_TRUE(has(u"tid_preview_evidence_photo"_s));
    EXPECT_TRUE(has(u"tid_preview_tags"_s));
    EXPECT_TRUE(has(u"tid_bonus_name_Early bird"_s));
    EXPECT_TRUE(has(u"tid_bonus_tokens_Early bird"_s));
    EXPECT_TRUE(has(u"tid_bonus_gems_Early bird"_s));
    EXPECT_FALSE(find(u"tid_speeker"_s));
    find<MobilePreviewActivity>(u"tid_preview_activity"_s)->closeWith();
    testing_support::drainEvents();

    // A child: the read-aloud button, no photo, no tags; two dates when they differ.
    activity.approvedAt = platform::Timestamp::fromDateTime(now());
    // With one assignee left, the note on who gets the rewards has to go; it was expected above
    // while kid and mom shared the activity.
    activity.belongSmartIds = {u"avat_kid"_s};
    viewAs(u"kid"_s);
    ASSERT_NE(openPreview(activity), nullptr);
    EXPECT_TRUE(has(u"tid_speeker"_s));
    EXPECT_FALSE(find(u"tid_preview_evidence_photo"_s));
    EXPECT_FALSE(find(u"tid_preview_tags"_s));
    EXPECT_FALSE(find(u"tid_first_gets_rewards"_s));
    EXPECT_TRUE(has(u"tid_preview_date_line_1"_s));
    find<MobilePreviewActivity>(u"tid_preview_activity"_s)->closeWith();
    testing_support::drainEvents();

    // Due: the time left shows, no veil.
    Activity due = previewTestActivity(ActivityStatusEnum::due);
    due.createdAt = platform::Timestamp::fromDateTime(now().addSecs(-600));
    // The slot bounds are written in seconds: 8 * 3600 is 28800 and 20 * 3600 is 72000.
    due.timeSlot = CalendarTimeSlot(std::nullopt, 8 * 3600, 20 * 3600);
    ASSERT_NE(openPreview(due), nullptr);
    EXPECT_TRUE(has(u"tid_preview_due_time"_s));
    EXPECT_FALSE(find(u"tid_preview_activity_veil"_s));
}

// ---- The checklist ----

TEST_F(PreviewActivityTest, AMarkOnAnOccurrenceWithoutADocumentIsRefusedAndCompleteStillWorks) {
    viewAs(u"kid"_s);
    Activity occurrence = previewTestActivity(ActivityStatusEnum::due, std::nullopt);
    occurrence.parentScheduleId = u"parent"_s;
    occurrence.instance.checklist = {ChecklistItem(u"Shoes"_s, std::nullopt)};
    QPointer<MobilePreviewActivity> preview = openPreview(occurrence);
    ASSERT_NE(preview, nullptr);
    click(get(u"tid_thumb_up_Shoes"_s));
    EXPECT_TRUE(toasted(u"mobile_preview_activity"_s, u"checklist_saved_once_completed"_s, ToastType::ERROR));
    EXPECT_TRUE(updates.empty()) << "nothing is written to a document that does not exist";
    // The second half of a checklist item has three states: unset for unmarked, true for thumb up
    // and false for thumb down. Here it must still be unset.
    EXPECT_EQ(preview->displayedActivity()->instance.checklist.front().second, std::nullopt);
    EXPECT_FALSE(get(u"tid_thumb_up_Shoes"_s).property("lit").toBool()) << "no mark that was not stored";
    click(get(kPreviewTestComplete));
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_TRUE(chosen.front().second) << "the chooser stores the completion itself";
    // This tests whether the optional holds a value, so it confirms that the refused mark did not
    // slip into the activity given to the chooser.
    EXPECT_FALSE(chosen.front().first.instance.checklist.front().second);
}

// The item starts with the thumb up and the tap is on the thumb down, so a change that got through
// would turn the stored true into false.
TEST_F(PreviewActivityTest, AMarkOnACompleteActivityChangesNothing) {
    viewAs(u"kid"_s);
    Activity waiting = previewTestActivity(ActivityStatusEnum::approval_required);
    waiting.instance.checklist = {ChecklistItem(u"Shoes"_s, true)};
    QPointer<MobilePreviewActivity> preview = openPreview(waiting);
    ASSERT_NE(preview, nullptr);
    click(get(u"tid_thumb_down_Shoes"_s));
    EXPECT_TRUE(toasted(u"mobile_preview_activity"_s, u"try_modify_completed_activity_error"_s, ToastType::ERROR));
    EXPECT_TRUE(updates.empty());
    EXPECT_EQ(preview->displayedActivity()->instance.checklist.front().second, std::optional<bool>(true));
}

// ---- Complete and approve ----

TEST_F(PreviewActivityTest, AChildCannotReportAnEvidenceActivityOnTheDesktop) {
    viewAs(u"kid"_s);
    Activity activity = previewTestActivity(ActivityStatusEnum::due);
    activity.instance.requireEvidence = true;
    QPointer<MobilePreviewActivity> preview = openPreview(activity);
    ASSERT_NE(preview, nullptr);
    click(get(kPreviewTestComplete));
    EXPECT_TRUE(chosen.empty());
    EXPECT_TRUE(
        toasted(u"global"_s, u"error_message_evidence_required_can_be_uploaded_only_on_mobile"_s, ToastType::ERROR));
    EXPECT_TRUE(preview && !preview->closed());

    // A manager may: the chooser opens; dismissed, the preview stays.
    viewAs(u"mom"_s);
    testing_support::drainEvents();
    click(get(kPreviewTestComplete));
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_TRUE(preview && !preview->closed());
    // The first click met an empty answer, which is a dismissed chooser. With an activity as the
    // answer the completion counts as done and the preview closes.
    chooserAnswer = activity;
    click(get(kPreviewTestComplete));
    // A closed preview may already have been deleted, in which case the QPointer is null. Both
    // states count as closed, so the null check has to come before the call.
    EXPECT_TRUE(!preview || preview->closed());
}

// ---- Reject, undo, delete: failures keep the card ----

struct PreviewFailureCase {
    const char* name;
    bool manager;
    ActivityStatusEnum status;
    // Either an object name or the plain word "delete". The test body swaps that word for
    // previewTestDelete(), whose result depends on the localised label.
    QString button;
    // Undo and delete ask for confirmation and need a second click on submit. Reject acts on the
    // first click.
    bool confirm;
};

class PreviewFailures : public PreviewActivityTest, public ::testing::WithParamInterface<PreviewFailureCase> {};

// Runs reject, undo and delete against callbacks that answer with an error. The preview must show
// one error toast, stay open for another try, and leave the deletion out of the log.
TEST_P(PreviewFailures, AFailedWriteSaysSoAndKeepsThePreviewOpen) {
    const PreviewFailureCase& c = GetParam();
    viewAs(c.manager ? u"mom"_s : u"kid"_s);
    failure = u"permission-denied"_s;
    QPointer<MobilePreviewActivity> preview = openPreview(previewTestActivity(c.status));
    ASSERT_NE(preview, nullptr);
    click(get(c.button == u"delete"_s ? previewTestDelete() : c.button));
    if (c.confirm) click(get(u"tid_dialog_submit"_s));
    // The toast marks the end of the asynchronous write. Checking earlier could pass simply
    // because nothing had happened yet.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return !toasts.empty(); }));
    EXPECT_TRUE(toasted(u"mobile_preview_activity"_s, u"action_failed"_s, ToastType::ERROR));
    EXPECT_EQ(toasts.size(), 1u) << "no success toast";
    EXPECT_TRUE(preview && !preview->closed());
    EXPECT_EQ(deletionsLogged, 0);
    // Exactly one attempt over the three kinds of write, so the error came from the action that
    // was clicked and it was not repeated.
    EXPECT_EQ(rejects + undos + int(deleted.size()), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PreviewFailures,
    ::testing::Values(PreviewFailureCase{"Reject", true, ActivityStatusEnum::approved, kPreviewTestReject, false},
                      PreviewFailureCase{"Undo", false, ActivityStatusEnum::approval_required, kPreviewTestUndo, true},
                      PreviewFailureCase{"Delete", true, ActivityStatusEnum::approved, u"delete"_s, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Cancels once and confirms once in the same preview, which also shows that the undo button still
// works after a cancelled question.
TEST_F(PreviewActivityTest, UndoAsksFirstAndDoesNothingWhenCancelled) {
    viewAs(u"kid"_s);
    QPointer<MobilePreviewActivity> preview = openPreview(previewTestActivity(ActivityStatusEnum::approval_required));
    ASSERT_NE(preview, nullptr);
    click(get(kPreviewTestUndo));
    EXPECT_EQ(undos, 0);
    click(get(u"tid_dialog_cancel"_s));
    EXPECT_EQ(undos, 0);
    EXPECT_TRUE(preview && !preview->closed());
    click(get(kPreviewTestUndo));
    click(get(u"tid_dialog_submit"_s));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return !preview || preview->closed(); }));
    EXPECT_EQ(undos, 1);
    EXPECT_TRUE(toasted(u"activity_mobile_widget"_s, u"undo_activity_confirm_result_msg"_s, ToastType::SUCCESS));
}

// ---- Delete and edit of an occurrence ----

TEST_F(PreviewActivityTest, AnOccurrenceIsDeletedThroughTheScheduledDialogAndEditedThroughItsSchedule) {
    viewAs(u"mom"_s);
    Activity parent = previewTestActivity(ActivityStatusEnum::due, u"parent"_s);
    parent.calendars = {Calendar()};
    stored[u"parent"_s] = parent;
    Activity occurrence = previewTestActivity(ActivityStatusEnum::due, std::nullopt);
    occurrence.parentScheduleId = u"parent"_s;

    // One entry per question asked: the occurrence's id, the schedule's id and the assigned
    // avatar's id.
    std::vector<std::tuple<std::optional<QString>, QString, QString>> asked;
    MobilePreviewActivity::Dependencies dependencies = standIns();
    dependencies.deleteScheduled = [&asked](QWidget*, const Activity& activity, const Activity& schedule,
                                            const Avatar& assigned) -> QCoro::Task<bool> {
        asked.emplace_back(activity.id, *schedule.id, assigned.id);
        co_return true;
    };
    QPointer<MobilePreviewActivity> preview = openPreview(occurrence, std::move(dependencies));
    ASSERT_NE(preview, nullptr);
    // The delete button appears after the schedule has been read, so its visibility is the signal
    // that the head can be used.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return has(previewTestDelete()); }));
    EXPECT_TRUE(has(u"tid_preview_schedule"_s));
    click(get(previewTestDelete()));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return !preview || preview->closed(); }));
    ASSERT_EQ(asked.size(), 1u);
    // The occurrence has no id, the schedule is "parent", and the assignee is "kid", taken from
    // the smart id "avat_kid" and not from the selected avatar, which is mom's.
    EXPECT_EQ(asked.front(), std::make_tuple(std::optional<QString>(), u"parent"_s, u"kid"_s));
    EXPECT_EQ(deletionsLogged, 1);
    EXPECT_TRUE(deleted.empty());
    EXPECT_TRUE(toasted(u"page_activity"_s, u"activity_removed"_s, ToastType::SUCCESS));

    // Edit opens the schedule; the occurrence has no document to read again, so it closes.
    preview = openPreview(occurrence);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return has(previewTestEdit()); }));
    click(get(previewTestEdit()));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return !preview || preview->closed(); }));
    ASSERT_EQ(edited.size(), 1u);
    EXPECT_EQ(edited.front().id, std::optional<QString>(u"parent"_s));
}

// After an edit the preview trusts the stored document and not its own copy. The first pass finds
// a changed document and shows it; the second finds none and closes.
TEST_F(PreviewActivityTest, EditReadsTheActivityAgainOrClosesWhenItIsGone) {
    viewAs(u"mom"_s);
    Activity activity = previewTestActivity(ActivityStatusEnum::due);
    Activity renamed = activity;
    renamed.instance.name = u"Tidy the whole room"_s;
    // The store holds a different name from the activity the preview is opened with, so seeing the
    // new name proves that the document was read again.
    stored[u"a1"_s] = renamed;
    testing_support::HandGate gate;
    // Can be set before opening, because an activity without a schedule needs no read until it has
    // been edited.
    readGate = &gate;
    QPointer<MobilePreviewActivity> preview = openPreview(activity);
    ASSERT_NE(preview, nullptr);
    click(get(previewTestEdit()));
    ASSERT_EQ(edited.size(), 1u);
    EXPECT_TRUE(has(u"tid_preview_waiting"_s)) << "the spinner while it is read again";
    gate.open();
    // While the second read is pending the preview has no activity to display; a value means that
    // the read has arrived.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return preview->displayedActivity().has_value(); }));
    testing_support::drainEvents();
    EXPECT_EQ(preview->displayedActivity()->instance.name, u"Tidy the whole room"_s);
    EXPECT_TRUE(has(u"tid_activity_name"_s));
    EXPECT_TRUE(preview && !preview->closed());

    // The gate is taken away and the store emptied, so the next read completes without waiting and
    // finds nothing.
    readGate = nullptr;
    stored.clear();
    click(get(previewTestEdit()));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return !preview || preview->closed(); }));
}

// ---- Through the program's services: what is stored ----

class PreviewActivityStoreTest : public PreviewActivityTest {
protected:
    // Signs in a user, lists that user as manager of the account, stores the same avatars that the
    // streams carry, and then tells the program which account and avatar are in use. The last step
    // waits until the activity service is bound, because tests would otherwise click before it can
    // do its work.
    void SetUp() override {
        PreviewActivityTest::SetUp();
        server_ = std::make_unique<server::Server>(backend());
        const auto uid = testing_support::signInToAccount(backend(), u"ann@family.test"_s, u"fam"_s);
        ASSERT_TRUE(uid);
        ASSERT_TRUE(put(u"accounts/fam"_s, {{u"accountManagers"_s, Value(ValueList{Value(*uid)})}}));
        // The avatars were put into the stream by the base constructor, which has run before
        // SetUp, so the current value is there to be dereferenced.
        for (const Avatar& avatar : *avatars.currentValue())
            ASSERT_TRUE(put(u"accounts/fam/avatars/"_s + avatar.id, *avatar.forRequest()));
        container().globalDataHolder().accountId.add(u"fam"_s);
        container().globalDataHolder().isManager.add(true);
        container().globalDataHolder().avatarId.add(u"mom"_s);
        fillOpeners(container());
        ASSERT_TRUE(testing_support::processEventsUntil([&] { return container().activityService().isBound(); }));
    }
    // The openers live beyond a single fixture. What SetUp filled in from this container is
    // cleared before the base class tears down, so the next test does not start with it.
    void TearDown() override {
        Openers::current() = Openers();
        PreviewActivityTest::TearDown();
    }
    // Writes through the backend's server access and not as the signed-in client, so test data can
    // be laid down regardless of who is signed in. Returns whether the write succeeded.
    bool put(const QString& path, const ValueMap& data) {
        return bool(testing_support::run(backend().serverFirestore()->doc(path).set(data)));
    }
    // Also goes through server access, which keeps it usable after the client has signed out. A
    // failed read and a missing document both come back as std::nullopt.
    std::optional<ValueMap> read(const QString& path) {
        auto snapshot = testing_support::run(backend().serverFirestore()->doc(path).get());
        if (!snapshot || !snapshot->exists()) return std::nullopt;
        return snapshot->data();
    }
    // The activity must have an id, since it names the document. Returns void because GoogleTest's
    // fatal assertions can be used just in functions that do.
    void storeActivity(const Activity& activity) {
        ASSERT_TRUE(put(u"accounts/fam/activities/"_s + *activity.id, *activity.forRequest()));
    }
    // The program's own dependencies, with the viewer and the toasts in the test's hands.
    MobilePreviewActivity::Dependencies program() {
        MobilePreviewActivity::Dependencies dependencies = PreviewActivityRoutes::previewActivity(container());
        // Replaces the manager flag and the selected avatar that the program would supply, so
        // viewAs works here too. The signed-in user stays the same whichever viewer is chosen;
        // bonuses and avatars come from the program, not from the fixture's streams.
        dependencies.facts.isManager = liveSourceOf(manager);
        dependencies.selectedAvatar = liveSourceOf(selected);
        dependencies.showToast = [this](const QString& text, ToastType type) { toasts.emplace_back(text, type); };
        return dependencies;
    }
    // Yields the status as the store spells it, for example "Rejected" or "Due", so expectations
    // compare stored text and not enum values.
    QString status(const QString& id) {
        const auto data = read(u"accounts/fam/activities/"_s + id);
        const QString* text = data ? data->value(u"status"_s).asText() : nullptr;
        return text ? *text : QString();
    }

    std::unique_ptr<server::Server> server_;
};

// Follows one item through up, down and cleared, checking the stored document after each tap and
// the look of the row along the way. The second item is tapped so that a write which lost or
// shifted the first would be noticed.
TEST_F(PreviewActivityStoreTest, ChecklistTapsAreStoredAtOnce) {
    viewAs(u"mom"_s);
    Activity activity = previewTestActivity(ActivityStatusEnum::due);
    activity.instance.checklist = {ChecklistItem(u"Shoes"_s, std::nullopt), ChecklistItem(u"Toys"_s, std::nullopt)};
    storeActivity(activity);
    ASSERT_NE(openPreview(activity, program()), nullptr);
    // Reads the document afresh on each call. The list is stored under instance as
    // checklistOrdered, each entry being a map with the text in "first" and the mark in "second".
    const auto checklist = [&]() -> ValueList {
        const auto data = read(u"accounts/fam/activities/a1"_s);
        if (!data) return {};
        const ValueList* list = data->value(u"instance"_s)[u"checklistOrdered"_s].asList();
        return list ? *list : ValueList{};
    };
    // An index beyond the list gives a text value, which equals neither true nor false and is not
    // null. A vanished item can therefore not pass for an unmarked one.
    const auto second = [&](std::size_t index) -> Value {
        const ValueList items = checklist();
        return index < items.size() ? items[index][u"second"_s] : Value(u"missing"_s);
    };

    click(get(u"tid_thumb_up_Toys"_s));
    // The write finishes some time after the click, so the stored value is polled while events
    // run.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return second(1) == Value(true); }));
    EXPECT_TRUE(second(0).isNull());
    EXPECT_EQ(checklist().at(1)[u"first"_s], Value(u"Toys"_s));
    click(get(u"tid_thumb_down_Toys"_s));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return second(1) == Value(false); }));
    // The same label is checked again after the next tap, so this test also depends on the row
    // being updated in place.
    auto* text = find<QLabel>(u"tid_checklist_Toys"_s);
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->font().strikeOut());
    EXPECT_TRUE(get(u"tid_thumb_down_Toys"_s).property("lit").toBool());
    EXPECT_FALSE(get(u"tid_thumb_up_Toys"_s).property("lit").toBool());
    // The lit thumb clears the mark.
    click(get(u"tid_thumb_down_Toys"_s));
    // Tapping the thumb that is already lit stores null again, the same as an item never marked,
    // and takes the strike-through away.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return second(1).isNull(); }));
    EXPECT_FALSE(text->font().strikeOut());
    EXPECT_EQ(checklist().size(), 2u);
}

// Rejecting needs no confirmation while undoing does, and both must reach the document. An
// approved activity ends as "Rejected", and one waiting for approval goes back to "Due".
TEST_F(PreviewActivityStoreTest, RejectAndUndoAreStored) {
    viewAs(u"mom"_s);
    Activity approved = previewTestActivity(ActivityStatusEnum::approved);
    storeActivity(approved);
    QPointer<MobilePreviewActivity> preview = openPreview(approved, program());
    ASSERT_NE(preview, nullptr);
    click(get(kPreviewTestReject));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return !preview || preview->closed(); }));
    EXPECT_EQ(status(u"a1"_s), u"Rejected"_s);
    EXPECT_TRUE(toasted(u"activity_mobile_widget"_s, u"activity_rejected"_s, ToastType::SUCCESS));

    viewAs(u"kid"_s);
    // Gets its own id, so its result cannot be confused with the activity rejected above.
    Activity waiting = previewTestActivity(ActivityStatusEnum::approval_required, u"a2"_s);
    storeActivity(waiting);
    preview = openPreview(waiting, program());
    ASSERT_NE(preview, nullptr);
    click(get(kPreviewTestUndo));
    click(get(u"tid_dialog_submit"_s));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return !preview || preview->closed(); }));
    EXPECT_EQ(status(u"a2"_s), u"Due"_s);
}

// Approving hands over to the real bonus chooser, and the chooser's confirmation is what stores
// "Approved" and lets the preview close.
TEST_F(PreviewActivityStoreTest, ApproveGoesThroughTheBonusChooser) {
    viewAs(u"mom"_s);
    Activity waiting = previewTestActivity(ActivityStatusEnum::approval_required);
    storeActivity(waiting);
    QPointer<MobilePreviewActivity> preview = openPreview(waiting, program());
    ASSERT_NE(preview, nullptr);
    click(get(kPreviewTestApprove));
    // A reward of nothing with no bonuses confirms on its own once the family is known.
    ASSERT_TRUE(testing_support::processEventsUntil([&] {
        if (auto* chooser = find<ChooseBonusesView>(u"tid_choose_bonuses_view"_s); chooser)
            chooser->tryConfirmOnItsOwn();
        return !preview || preview->closed();
    }));
    EXPECT_EQ(status(u"a1"_s), u"Approved"_s);
}

// The same button leads to two different places: an ordinary activity is removed from activities,
// a catalogue item from activity_templates, each with its own success message.
TEST_F(PreviewActivityStoreTest, DeleteRemovesTheActivityOrTheCatalogueItem) {
    viewAs(u"mom"_s);
    Activity approved = previewTestActivity(ActivityStatusEnum::approved);
    storeActivity(approved);
    QPointer<MobilePreviewActivity> preview = openPreview(approved, program());
    ASSERT_NE(preview, nullptr);
    click(get(previewTestDelete()));
    click(get(u"tid_dialog_submit"_s));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return !preview || preview->closed(); }));
    EXPECT_FALSE(read(u"accounts/fam/activities/a1"_s));
    EXPECT_TRUE(toasted(u"page_activity"_s, u"activity_removed"_s, ToastType::SUCCESS));

    Activity item = previewTestActivity(ActivityStatusEnum::due, u"t1"_s);
    // Marks the item as a catalogue entry, which directs the deletion to the templates and not to
    // the activities.
    item.isActivityTemplate = true;
    ASSERT_TRUE(put(u"accounts/fam/activity_templates/t1"_s, {{u"name"_s, Value(u"Tidy room"_s)}}));
    // A due activity offers a manager edit and no delete, as the head table shows. Created by the
    // kid, taken from the catalogue and viewed as the kid, the item gets the delete button this
    // test needs.
    item.createdBy = u"kid"_s;
    item.copyFromActivityTemplate = true;
    viewAs(u"kid"_s);
    preview = openPreview(item, program());
    ASSERT_NE(preview, nullptr);
    click(get(previewTestDelete()));
    click(get(u"tid_dialog_submit"_s));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return !preview || preview->closed(); }));
    EXPECT_FALSE(read(u"accounts/fam/activity_templates/t1"_s));
    EXPECT_TRUE(toasted(u"page_activity"_s, u"catalog_item_removed"_s, ToastType::SUCCESS));
}

// The store refuses what a signed-out client writes: the preview waits for its answer
// instead of reporting the change as done.
TEST_F(PreviewActivityStoreTest, AWriteTheStoreRefusesKeepsThePreviewOpen) {
    viewAs(u"mom"_s);
    Activity approved = previewTestActivity(ActivityStatusEnum::approved);
    storeActivity(approved);
    QPointer<MobilePreviewActivity> preview = openPreview(approved, program());
    ASSERT_NE(preview, nullptr);
    // Signing out after the preview is open lets it load normally and has just the later writes
    // refused.
    ASSERT_TRUE(testing_support::run(clients().auth->signOut()));
    click(get(kPreviewTestReject));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return !toasts.empty(); }));
    EXPECT_TRUE(toasted(u"mobile_preview_activity"_s, u"action_failed"_s, ToastType::ERROR));
    EXPECT_TRUE(preview && !preview->closed());
    // The activity was approved when stored, so an unchanged status shows that the refused
    // rejection left no trace.
    EXPECT_EQ(status(u"a1"_s), u"Approved"_s);

    // The next wait ends at the first toast, so the one from the rejection has to be removed or
    // the wait would be over before the deletion had answered.
    toasts.clear();
    click(get(previewTestDelete()));
    click(get(u"tid_dialog_submit"_s));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return !toasts.empty(); }));
    EXPECT_TRUE(toasted(u"mobile_preview_activity"_s, u"action_failed"_s, ToastType::ERROR));
    EXPECT_TRUE(preview && !preview->closed());
    EXPECT_TRUE(read(u"accounts/fam/activities/a1"_s));
}

}  // namespace
