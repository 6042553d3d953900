/*
 * Checks the editing of an activity's checklist: marks, names, row order, adding and deleting, who
 * may change what, and what the dialog answers with. The fixture feeds the dialog from `manager`
 * and `viewer`, so a test sets these before it opens the dialog. It then acts through widgets
 * found by test id or through the dialog's own methods, and reads the result from a shared holder
 * that is filled on closing. The parameterised suites run one scenario over a table of cases.
 */
#include "app/dialogs/activity/manage_activity_checklist_dialog.h"
#include "tests/app/widget/dialogs/dialog_test_window.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QUuid>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// An activity with the given checklist, made by `createdBy`.
Activity checklistActivity(std::vector<ChecklistItem> items, const QString& createdBy = u"mum"_s) {
    ActivityFields fields;
    fields.id = u"act1"_s;
    fields.instance.name = u"Get ready for school"_s;
    fields.instance.checklist = std::move(items);
    // The access cases compare this with the id of the selected avatar to decide whether the
    // viewer owns the activity.
    fields.createdBy = createdBy;
    fields.tags = {u"chore"_s};
    return Activity(fields);
}

// One item for each state a mark can have: done (true), not done (false) and unmarked (nullopt).
std::vector<ChecklistItem> checklistAbc() {
    return {ChecklistItem(u"a"_s, true), ChecklistItem(u"b"_s, false), ChecklistItem(u"c"_s, std::nullopt)};
}

// Leaves the marks out, so that a test can compare the order of the rows alone.
QStringList checklistNames(const Activity& activity) {
    QStringList names;
    for (const ChecklistItem& item : activity.instance.checklist) names << item.first;
    return names;
}

class ChecklistDialogTest : public DialogTestWindow {
protected:
    // Each subscription calls its listener during the subscribe call with the fixture's value at
    // that moment, and keeps nothing. Changing `manager` or `viewer` later does not reach a dialog
    // that is already open.
    ManageActivityChecklistDialog::Dependencies dependencies() {
        return {
            .facts = {.isSuperAdmin = {},
                      .isManager =
                          [this](std::function<void(const std::optional<bool>&)> listener) {
                              listener(manager);
                              return platform::Subscription();
                          },
                      .accountId = {},
                      .logError = {}},
            .selectedAvatar =
                [this](std::function<void(const std::optional<Avatar>&)> listener) {
                    // Without a `viewer` the listener gets nullopt, which is the case of no avatar
                    // chosen.
                    listener(viewer ? std::optional<Avatar>(Avatar(AvatarFields{.id = *viewer})) : std::nullopt);
                    return platform::Subscription();
                },
            .now = [] { return QDateTime(QDate(2024, 3, 1), QTime(12, 0), QTimeZone::utc()); },
        };
    }
    // Replaces both `dialog` and `answer`, so a test may open several dialogs in turn; the helpers
    // below then act on the latest one.
    ManageActivityChecklistDialog& openChecklist(const Activity& activity) {
        dialog = new ManageActivityChecklistDialog(dependencies(), activity);
        answer = open(dialog);
        return *dialog;
    }
    QString key(int position) { return dialog->rows().at(size_t(position)).rowKey(); }
    // Gives null when there is no widget with that id, which the approved case expects.
    // Dereference the result only where the thumb must exist.
    QAbstractButton* thumb(int position, bool up) {
        return find<QAbstractButton>((up ? u"tid_thumb_up_"_s : u"tid_thumb_down"_s) + key(position));
    }
    // Name fields are identified by position, not by row key, so a field's id changes when its row
    // moves. To follow one row, keep the pointer; to ask which row is now at a position, call this
    // again.
    QLineEdit* name(int position) { return find<QLineEdit>(u"tid_add_item_"_s + QString::number(position)); }
    bool closed() { return answer->has_value(); }
    // The activity Save closed with; none when it closed with nothing (or is still open).
    std::optional<Activity> saved() {
        if (!answer->has_value() || !answer->value()) return std::nullopt;
        return answer->value()->value<Activity>();
    }
    void pressSave() { click(get(u"global::save"_s)); }

    bool manager = true;
    std::optional<QString> viewer;
    ManageActivityChecklistDialog* dialog = nullptr;
    // Two layers: the outer optional is filled when the dialog closes, and the result inside holds
    // a value only if the dialog closed with one. That is how `closed()` can be true while
    // `saved()` is empty.
    std::shared_ptr<std::optional<BlurredPopup::Result>> answer;
};

// Each row is keyed by a time-based UUID, which its thumbs' test ids carry.
TEST_F(ChecklistDialogTest, KeysEachRowAndNamesItsControls) {
    openChecklist(checklistActivity(checklistAbc()));
    ASSERT_EQ(dialog->rows().size(), 3u);
    EXPECT_EQ(QUuid(key(0)).version(), QUuid::Time);
    EXPECT_NE(key(0), key(1));
    EXPECT_NE(thumb(0, true), nullptr);
    EXPECT_NE(thumb(0, false), nullptr) << "the thumb-down id has no underscore before the key";
    EXPECT_EQ(name(2)->text(), u"c"_s);
    EXPECT_NE(find(u"tid_add_item_close_2"_s), nullptr);
    EXPECT_NE(find(u"manage_checklist_view::add_item"_s), nullptr);
    EXPECT_NE(find(u"manage_checklist_close"_s), nullptr);
    EXPECT_TRUE(thumb(0, true)->isChecked());
    EXPECT_TRUE(thumb(1, false)->isChecked());
    // An unmarked item shows neither thumb as checked.
    EXPECT_FALSE(thumb(2, true)->isChecked() || thumb(2, false)->isChecked());
}

// `taps` is replayed one character at a time on a single row that begins with `start`; `mark` is
// what must remain after the last tap.
struct ChecklistMarkCase {
    const char* name;
    std::optional<bool> start;
    const char* taps;  // u: thumb up, d: thumb down
    std::optional<bool> mark;
};

class ChecklistMarkTest : public ChecklistDialogTest, public ::testing::WithParamInterface<ChecklistMarkCase> {};

// A thumb sets its mark; the same thumb again clears it; the other one switches it.
TEST_P(ChecklistMarkTest, ThumbsSetClearAndSwitchTheMark) {
    const ChecklistMarkCase& c = GetParam();
    openChecklist(checklistActivity({ChecklistItem(u"Shoes"_s, c.start)}));
    // The thumb is looked up again for each tap, so the loop does not rely on the button surviving
    // the tap before. For "uud" on an unmarked row the mark goes true, nullopt, false.
    for (const char* tap = c.taps; *tap; ++tap) click(*thumb(0, *tap == 'u'));
    EXPECT_EQ(dialog->rows().at(0).value(), c.mark);
    // Compared as optionals: an empty mark equals neither true nor false, so both thumbs must then
    // be unchecked.
    EXPECT_EQ(thumb(0, true)->isChecked(), c.mark == std::optional<bool>(true));
    EXPECT_EQ(thumb(0, false)->isChecked(), c.mark == std::optional<bool>(false));
    pressSave();
    ASSERT_TRUE(saved());
    EXPECT_EQ(saved()->instance.checklist, (std::vector<ChecklistItem>{ChecklistItem(u"Shoes"_s, c.mark)}));
}

// The last argument names each test after its case, so the names must be unique within the suite
// and usable as test names.
INSTANTIATE_TEST_SUITE_P(ChecklistDialog, ChecklistMarkTest,
                         ::testing::Values(ChecklistMarkCase{"UpOnUnmarked", std::nullopt, "u", true},
                                           ChecklistMarkCase{"UpTwiceClears", std::nullopt, "uu", std::nullopt},
                                           ChecklistMarkCase{"UpUpDown", std::nullopt, "uud", false},
                                           ChecklistMarkCase{"DownOnDone", true, "d", false},
                                           ChecklistMarkCase{"DownOnNotDoneClears", false, "d", std::nullopt},
                                           ChecklistMarkCase{"UpOnNotDone", false, "u", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// `to` counts positions after the moved row has been taken out. Moving a from 0 to 1 in a, b, c
// first leaves b, c and then inserts a between them, giving b, a, c; with 2 it lands at the end.
struct ChecklistMoveCase {
    const char* name;
    int from;
    int to;  // in the list without the moved row
    QStringList order;
};

class ChecklistMoveTest : public ChecklistDialogTest, public ::testing::WithParamInterface<ChecklistMoveCase> {};

// The moved row lands where it was dropped, the others keep their order, and each row
// keeps its mark and its own name field.
TEST_P(ChecklistMoveTest, MovesOneRowAndKeepsTheOthersInOrder) {
    const ChecklistMoveCase& c = GetParam();
    openChecklist(checklistActivity(checklistAbc()));
    // Taken before the move, because afterwards the same position belongs to another row.
    QLineEdit* movedField = name(c.from);
    dialog->moveRow(c.from, c.to);
    // The field must travel with its row and be renamed to the new position. After the move from 0
    // to 1 it still reads "a", which stands at index 1 of b, a, c, so its id has to end in 1.
    EXPECT_EQ(movedField->objectName(), u"tid_add_item_"_s + QString::number(c.order.indexOf(movedField->text())));
    pressSave();
    const std::optional<Activity> result = saved();
    ASSERT_TRUE(result);
    EXPECT_EQ(checklistNames(*result), c.order);
    // The marks from before the move, by item name: a mark that stayed at its old position instead
    // of going with its row would differ here.
    const std::map<QString, std::optional<bool>> marks{{u"a"_s, true}, {u"b"_s, false}, {u"c"_s, std::nullopt}};
    for (const ChecklistItem& item : result->instance.checklist) EXPECT_EQ(item.second, marks.at(item.first));
}

INSTANTIATE_TEST_SUITE_P(ChecklistDialog, ChecklistMoveTest,
                         ::testing::Values(ChecklistMoveCase{"FirstBetweenTheOthers", 0, 1, {u"b"_s, u"a"_s, u"c"_s}},
                                           ChecklistMoveCase{"LastToTheTop", 2, 0, {u"c"_s, u"a"_s, u"b"_s}},
                                           ChecklistMoveCase{"FirstToTheEnd", 0, 2, {u"b"_s, u"c"_s, u"a"_s}},
                                           ChecklistMoveCase{"DroppedWhereItWas", 1, 1, {u"a"_s, u"b"_s, u"c"_s}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two presses lift c from the end to the top, giving c, a, b, and the third changes nothing. That
// leaves a at position 1, so Alt+Down there swaps it with b and the result is c, b, a.
TEST_F(ChecklistDialogTest, AltUpAndDownMoveTheRowBeingTyped) {
    openChecklist(checklistActivity(checklistAbc()));
    QLineEdit* c = name(2);
    c->setFocus();
    QTest::keyClick(c, Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(c->objectName(), u"tid_add_item_1"_s);
    QTest::keyClick(c, Qt::Key_Up, Qt::AltModifier);
    QTest::keyClick(c, Qt::Key_Up, Qt::AltModifier);  // already at the top
    EXPECT_EQ(c->objectName(), u"tid_add_item_0"_s);
    QTest::keyClick(name(1), Qt::Key_Down, Qt::AltModifier);  // a goes below b
    pressSave();
    ASSERT_TRUE(saved());
    EXPECT_EQ(checklistNames(*saved()), (QStringList{u"c"_s, u"b"_s, u"a"_s}));
}

// Goes through the real mouse handling rather than `moveRow`. Dropping a below the middle of b
// must have the same effect as `moveRow(0, 1)`: b, a, c.
TEST_F(ChecklistDialogTest, DraggingAHandleDropsTheRowBetweenTheOthers) {
    openChecklist(checklistActivity(checklistAbc()));
    // The handle is the row's first control; it has no test id.
    QWidget* handle = dialog->rowWidget(0)->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).first();
    ASSERT_TRUE(handle->isVisible());
    const QPoint start = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, start);
    // Just below the middle of b: between b and c once a is out.
    QWidget* b = dialog->rowWidget(1);
    const QPoint target = b->mapToGlobal(QPoint(5, b->height() - 2));
    // The pointer travels in two steps, first 20 pixels down from the press and then to the
    // target, so the handle sees a movement and not just one jump.
    for (const QPoint& global : {handle->mapToGlobal(start + QPoint(0, 20)), target}) {
        // Built by hand so that the move reports the left button as held. The position is given
        // both in the handle's coordinates and on the screen, as the target lies outside the
        // handle.
        QMouseEvent move(QEvent::MouseMove, QPointF(handle->mapFromGlobal(global)), QPointF(global), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
    }
    EXPECT_TRUE(find(u"tid_manage_checklist_drop_mark"_s)->isVisible());
    // For a release the left button is the one that changed, and no button is held any more.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(handle->mapFromGlobal(target)), QPointF(target),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &release);
    testing_support::drainEvents();
    EXPECT_FALSE(find(u"tid_manage_checklist_drop_mark"_s)->isVisible());
    pressSave();
    ASSERT_TRUE(saved());
    EXPECT_EQ(checklistNames(*saved()), (QStringList{u"b"_s, u"a"_s, u"c"_s}));
}

// Save hands back the given activity with only its checklist changed: names as typed
// (not trimmed), an added row left empty as an item with an empty name.
TEST_F(ChecklistDialogTest, SaveReturnsTheActivityWithTheEditedChecklist) {
    const Activity given = checklistActivity({ChecklistItem(u"Shoes"_s, true), ChecklistItem(u"Coat"_s, false)});
    openChecklist(given);
    // The keys are added after the existing text, so the name to expect is "Shoes" with two
    // trailing spaces.
    QTest::keyClicks(name(0), u"  "_s);
    // Coat goes, which leaves one row; the two added rows then take positions 1 and 2. Bag is
    // typed into the first of them and the other stays empty, so there is no close button numbered
    // 3.
    click(get(u"tid_add_item_close_1"_s));
    testing_support::drainEvents();
    click(get(u"manage_checklist_view::add_item"_s));
    click(get(u"manage_checklist_view::add_item"_s));
    QTest::keyClicks(name(1), u"Bag"_s);
    ASSERT_EQ(dialog->rows().size(), 3u);
    EXPECT_EQ(find(u"tid_add_item_close_3"_s), nullptr);
    pressSave();
    ASSERT_TRUE(saved());
    const std::vector<ChecklistItem> expected{ChecklistItem(u"Shoes  "_s, true), ChecklistItem(u"Bag"_s, std::nullopt),
                                              ChecklistItem(QString(), std::nullopt)};
    // Compares the whole activity and not just its list, so a change to another field that
    // equality covers fails the test too.
    EXPECT_EQ(*saved(), given.copyWith({.id = given.id, .instance = given.instance.copyWith({.checklist = expected})}));
    EXPECT_EQ(saved()->id, given.id);
}

TEST_F(ChecklistDialogTest, CancelCloseAndEscReturnNothingAndEnterSaves) {
    const Activity given = checklistActivity(checklistAbc());
    // Each way of closing runs on a newly opened dialog with a change pending, so an answer given
    // by mistake would show up as a saved activity.
    const std::vector<std::function<void()>> closers{
        [this] { click(get(u"global::cancel"_s)); },
        [this] { click(get(u"manage_checklist_close"_s)); },
        [this] { press(Qt::Key_Escape); },
    };
    for (const auto& close : closers) {
        openChecklist(given);
        click(*thumb(2, true));
        close();
        EXPECT_TRUE(closed());
        EXPECT_FALSE(saved()) << "changes are dropped";
    }
    openChecklist(given);
    click(*thumb(2, true));
    // With the focus in a name field, Enter still has to reach the dialog and save, not end in the
    // field.
    name(0)->setFocus();
    press(Qt::Key_Return);
    ASSERT_TRUE(saved());
    EXPECT_EQ(saved()->instance.checklist.at(2).second, std::optional<bool>(true));
}

// The defaults describe an ordinary activity seen by someone who is no manager and has no avatar
// chosen. A case names just the conditions it turns on, and `itemsLocked` is the expected outcome.
struct ChecklistAccessCase {
    const char* name;
    bool approved = false;
    bool scheduledCopy = false;
    bool fromCatalogue = false;
    bool manager = false;
    std::optional<QString> viewer;
    bool itemsLocked = false;
};

class ChecklistAccessTest : public ChecklistDialogTest, public ::testing::WithParamInterface<ChecklistAccessCase> {};

// Who may change the items, and that marks stay open unless the activity is approved.
TEST_P(ChecklistAccessTest, LocksTheItemsAsTheReadOnlyRuleSays) {
    const ChecklistAccessCase& c = GetParam();
    // Taken as plain fields so that they can be changed before an Activity is made of them again.
    // The maker is "kid", so a viewer "kid" owns the activity and "other" does not.
    ActivityFields fields = checklistActivity(checklistAbc(), u"kid"_s);
    if (c.approved) fields.status = ActivityStatusEnum::approved;
    if (c.scheduledCopy) fields.parentScheduleId = u"series"_s;
    fields.copyFromActivityTemplate = c.fromCatalogue;
    manager = c.manager;
    viewer = c.viewer;
    openChecklist(Activity(fields));

    EXPECT_EQ(dialog->readOnly(), c.itemsLocked);
    EXPECT_EQ(find(u"manage_checklist_view::add_item"_s)->isVisible(), !c.itemsLocked);
    EXPECT_EQ(find(u"tid_add_item_close_0"_s)->isVisible(), !c.itemsLocked);
    EXPECT_EQ(dialog->rowWidget(0)->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).first()->isVisible(),
              !c.itemsLocked)
        << "the drag handle";
    EXPECT_EQ(name(0)->isReadOnly(), c.itemsLocked);
    // Called on the dialog directly, past the hidden controls, so the lock must also hold inside
    // these methods. Unlocked, a, b, c becomes b, c, a, then gains an empty row, then loses b: c,
    // a and the empty row. That is three rows again, as when locked, so it is the first name that
    // tells the two apart.
    dialog->moveRow(0, 2);
    dialog->addRow();
    dialog->deleteRow(0);
    testing_support::drainEvents();
    EXPECT_EQ(dialog->rows().size(), 3u);
    // Locked: nothing moved, added or deleted; else a went last, a row came, b went.
    EXPECT_EQ(name(0)->text(), c.itemsLocked ? u"a"_s : u"c"_s);

    // An approved activity's thumbs cannot be tapped and carry no test id; no Save.
    EXPECT_EQ(find(u"global::save"_s) != nullptr, !c.approved);
    if (c.approved) {
        EXPECT_EQ(thumb(0, true), nullptr);
        // A direct call must not mark c either, although no thumb can be found to tap.
        dialog->tapThumb(2, true);
        EXPECT_EQ(dialog->rows().at(2).value(), std::nullopt);
        name(0)->setFocus();
        press(Qt::Key_Return);
        EXPECT_FALSE(closed()) << "Enter saves nothing without Save";
        click(get(u"global::cancel"_s));
        EXPECT_TRUE(closed());
        EXPECT_FALSE(saved());
        return;
    }
    // This is c when the items are locked and the newly added row otherwise. Both are unmarked, so
    // one thumb down gives false in either case.
    const int last = int(dialog->rows().size()) - 1;
    click(*thumb(last, false));
    pressSave();
    ASSERT_TRUE(saved());
    EXPECT_EQ(saved()->instance.checklist.back().second, std::optional<bool>(false)) << "marks are saved";
}

// In these cases approval or a parent schedule locks the items even for a manager. A catalogue
// copy locks them for the child who made it but not for a manager, and another child's avatar
// locks them as well. With no avatar chosen they stay open.
INSTANTIATE_TEST_SUITE_P(
    ChecklistDialog, ChecklistAccessTest,
    ::testing::Values(
        ChecklistAccessCase{.name = "Approved", .approved = true, .manager = true, .itemsLocked = true},
        ChecklistAccessCase{.name = "ScheduledCopy", .scheduledCopy = true, .manager = true, .itemsLocked = true},
        ChecklistAccessCase{.name = "ChildOnAnotherOnes", .viewer = u"other"_s, .itemsLocked = true},
        ChecklistAccessCase{.name = "ChildOnItsOwn", .viewer = u"kid"_s, .itemsLocked = false},
        ChecklistAccessCase{
            .name = "ChildOnACatalogueCopy", .fromCatalogue = true, .viewer = u"kid"_s, .itemsLocked = true},
        ChecklistAccessCase{.name = "NoAvatarChosen", .itemsLocked = false},
        ChecklistAccessCase{.name = "ManagerOnACatalogueCopy",
                            .fromCatalogue = true,
                            .manager = true,
                            .viewer = u"mum"_s,
                            .itemsLocked = false}),
    [](const auto& info) { return std::string(info.param.name); });

// The way the editors open it: a sheet whose answer is the edited activity.
TEST_F(ChecklistDialogTest, OpensAsASheetAndAnswersWithTheActivity) {
    // The outer optional tells that the coroutine has finished, the inner one whether the dialog
    // gave an activity.
    auto result = std::make_shared<std::optional<std::optional<Activity>>>();
    // Everything the coroutine needs comes in as a parameter, which lives in its frame across the
    // suspension. Captures would live in the lambda object instead.
    auto keep = [](QWidget* from, ManageActivityChecklistDialog::Dependencies dependencies, Activity activity,
                   std::shared_ptr<std::optional<std::optional<Activity>>> out) -> QCoro::Task<void> {
        auto task = ManageActivityChecklistDialog::open(from, std::move(dependencies), std::move(activity));
        *out = co_await std::move(task);
    };
    // Started but not awaited: the test itself has to go on and press Save while the coroutine
    // waits for the dialog to close.
    auto running = keep(opener(), dependencies(), checklistActivity(checklistAbc()), result);
    (void)running;
    testing_support::drainEvents();
    EXPECT_EQ(openLayers(), 1);
    click(get(u"tid_add_item_close_0"_s));
    testing_support::drainEvents();
    click(get(u"global::save"_s));
    ASSERT_TRUE(result->has_value());
    ASSERT_TRUE(result->value());
    EXPECT_EQ(checklistNames(*result->value()), (QStringList{u"b"_s, u"c"_s}));
}

}  // namespace
