/*
 * Builds two pages for the people who manage goals: the goal editor in four states and the goals
 * screen with its tables. The sample family, its goals and its requests sit in one shared state
 * object, and dialogs and screens read them through live sources. The editor page varies the goal
 * and the kind of user; the screen page varies the list of goals and the tab. The screen fills its
 * tables over several turns of the event loop, so its factory waits for that before returning.
 */
#include "app/dialogs/goal/goal_dialog.h"
#include "app/ui/goals/goals_screen_mobile_web.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/tabs/material_tabs_new.h"
#include "tests/gallery/gallery_registry.h"

#include <QCoreApplication>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {

// Fixed so that the table's dates do not depend on the day the pictures are drawn.
const QDateTime kGoalsGalleryNow(QDate(2026, 12, 18), QTime(9, 0), QTimeZone::utc());

// Links the goal to both children, mia and leo, whose ids must match the avatars in the shared
// state.
Goal goalsGalleryGoal(const QString& id, const QString& name, qint64 cost, qint64 left,
                      std::optional<QString> img = std::nullopt) {
    Goal goal;
    goal.id = id;
    goal.name = name;
    goal.cost = cost;
    goal.maxRedemptions = left;
    goal.linkedAvatars = {u"mia"_s, u"leo"_s};
    goal.img = std::move(img);
    return goal;
}

Avatar goalsGalleryAvatar(const QString& id, const QString& name, UserType type = UserType::CHILD) {
    Avatar avatar;
    avatar.id = id;
    avatar.name = name;
    avatar.userType = type;
    return avatar;
}

// Sets no creation time, so the requests keep the default of UnlockedGoal.
UnlockedGoal goalsGalleryRequest(const QString& id, const QString& name, const QString& avatarId,
                                 UnlockedGoalStatus status, qint64 cost) {
    UnlockedGoal request;
    request.id = id;
    request.name = name;
    request.avatarId = avatarId;
    request.status = status;
    request.cost = cost;
    return request;
}

// Data for the whole file, with values present from construction. The two bool controllers exist
// side by side because editors for a parent and for staff appear on the same page and need
// different answers at the same time.
struct GoalsGalleryState {
    ValueStreamController<bool> parent{false};
    ValueStreamController<bool> staff{true};
    // Two children and one adult, so that a widget which lists children has somebody to leave out.
    ValueStreamController<std::vector<Avatar>> avatars{
        std::vector<Avatar>{goalsGalleryAvatar(u"mia"_s, u"Mia"_s), goalsGalleryAvatar(u"leo"_s, u"Leo"_s),
                            goalsGalleryAvatar(u"ann"_s, u"Ann"_s, UserType::ACCOUNT_MANAGER)}};
    // The second goal has 0 redemptions left, and the first is the one with a picture.
    ValueStreamController<std::vector<Goal>> goals{std::vector<Goal>{
        goalsGalleryGoal(u"g1"_s, u"New bike"_s, 400, 1, u"avatars/_CAU_004.png"_s),
        goalsGalleryGoal(u"g2"_s, u"Cinema night"_s, 50, 0), goalsGalleryGoal(u"g3"_s, u"Ice cream"_s, 5, 10),
        goalsGalleryGoal(u"g4"_s, u"Zoo trip"_s, 120, 1)}};
    // Holds an empty list, which is a value: the screen sees that loading has finished and there
    // are no goals, as opposed to still waiting for data.
    ValueStreamController<std::vector<Goal>> noGoals{std::vector<Goal>{}};
    // The third request belongs to gone, an id without an avatar, so the table has a row whose
    // child cannot be found.
    ValueStreamController<std::vector<UnlockedGoal>> requests{std::vector<UnlockedGoal>{
        goalsGalleryRequest(u"r1"_s, u"Ice cream"_s, u"mia"_s, UnlockedGoalStatus::received, 5),
        goalsGalleryRequest(u"r2"_s, u"Zoo trip"_s, u"leo"_s, UnlockedGoalStatus::rejected, 120),
        goalsGalleryRequest(u"r3"_s, u"New bike"_s, u"gone"_s, UnlockedGoalStatus::waiting_approval, 400),
        goalsGalleryRequest(u"r4"_s, u"Cinema night"_s, u"mia"_s, UnlockedGoalStatus::approved_not_received, 50)}};
};

// Lives until the process ends, so the sources handed to the widgets stay valid however late a
// widget is destroyed.
GoalsGalleryState& goalsGalleryState() {
    static auto* state = new GoalsGalleryState;
    return *state;
}

// The flag staff chooses both the stream that answers isSuperAdmin and the height, 1000 against
// 820, so the two must change together if the staff form gains or loses rows.
GoalDialog* goalsGalleryEditor(const Goal& goal, bool staff) {
    GoalsGalleryState& state = goalsGalleryState();
    auto* dialog = new GoalDialog(
        goal, {.avatars = liveSourceOf(state.avatars),
               .goals = liveSourceOf(state.goals),
               .isSuperAdmin = liveSourceOf(staff ? state.staff : state.parent),
               .pickImage = [](QWidget*, std::optional<QString>,
                               QString) -> QCoro::Task<std::optional<std::optional<QString>>> { co_return std::nullopt; },
               .findPicture = {},
               .save = {},
               .remove = {},
               .showToast = {}});
    dialog->setFixedSize(620, staff ? 1000 : 820);
    return dialog;
}

QWidget* buildGoalEditorGalleryPage() {
    // A built-in goal has an empty name of its own and takes its title from localizedName, a text
    // address.
    Goal builtIn = goalsGalleryGoal(u"g9"_s, QString(), 30, 3);
    builtIn.localizedName = u"global::goal"_s;
    // Stands for a goal not yet saved: no id or name, just one redemption allowed.
    Goal fresh;
    fresh.maxRedemptions = 1;
    GoalDialog* errors = goalsGalleryEditor(fresh, false);
    // Runs the check on the untouched cost, so the message is there without any typing. A second
    // dialog is needed, because the one captioned new must stay free of errors.
    errors->costField()->validate();
    // The edit state takes the first goal of the shared list, New bike at 400, so the order of
    // that list matters here.
    return gallery::page({
        gallery::section(u"Goal editor"_s,
                         {{u"new"_s, goalsGalleryEditor(fresh, false)},
                          {u"edit"_s, goalsGalleryEditor(goalsGalleryState().goals.currentValue()->front(), false)},
                          {u"staff, built-in"_s, goalsGalleryEditor(builtIn, true)},
                          {u"cost error"_s, errors}}),
    });
}

// The goals stream is a parameter so that the same screen can be built with a full or an empty
// list. It must outlive the screen, as both members of the shared state do.
GoalsScreenMobileWeb* goalsGalleryPage(ValueStreamController<std::vector<Goal>>& goals, int tab) {
    GoalsGalleryState& state = goalsGalleryState();
    auto* page = new GoalsScreenMobileWeb({.avatars = liveSourceOf(state.avatars),
                                           .goals = liveSourceOf(goals),
                                           .unlockedGoals = liveSourceOf(state.requests),
                                           .selectedAvatarId = {},
                                           .table = {.dateTimeNow = [] { return kGoalsGalleryNow; }},
                                           .openEditor = {},
                                           .approve = {},
                                           .reject = {},
                                           .provide = {},
                                           .undo = {},
                                           .waitingBadge = {},
                                           .showToast = {}},
                                          {tab});
    page->setFixedSize(1100, 480);
    // Tab 0 shows the goals table and any other value the requests table. The loop then lets
    // events run until the engine's pass and the filling of the model have both ended, because a
    // picture taken earlier could show a half-filled table. A null table skips the wait.
    AdvancedTableWidget* table = tab == 0 ? page->goalsTable() : page->requestsTable();
    while (table && (table->engine().isPassRunning() || table->model().isFilling())) QCoreApplication::processEvents();
    return page;
}

// The third screen reuses the full list of goals but opens on tab 1, so what it shows comes from
// the requests.
QWidget* buildGoalsPageGalleryPage() {
    GoalsGalleryState& state = goalsGalleryState();
    return gallery::page({
        gallery::section(u"Goals page"_s, {{u"goals"_s, goalsGalleryPage(state.goals, 0)},
                                           {u"no goals"_s, goalsGalleryPage(state.noGoals, 0)},
                                           {u"unlock requests"_s, goalsGalleryPage(state.goals, 1)}}),
    });
}

}  // namespace

// Registration stores the builders without running them, so the shared state is first created when
// one of these pages is drawn.
KESTROVA_GALLERY_PAGE(goal_editor, buildGoalEditorGalleryPage)
KESTROVA_GALLERY_PAGE(goals_page, buildGoalsPageGalleryPage)
