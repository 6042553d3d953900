/*
 * Opens three kinds of dialog frame as layers of a real popup stack and checks which buttons they
 * show, when a save may run, what closes them and where keyboard focus goes. A test builds a frame
 * from an options struct, hands it to open(), then finds widgets by object name in the overlay and
 * clicks or types as a user would. Callbacks capture local counters and flags by reference, so the
 * test can change the answers a frame gets while it is open. Lookups search the whole overlay, so
 * with several dialogs open a name may match in more than one of them.
 */
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/dialogs/basic_dialog_head.h"
#include "app/widget/dialogs/basic_dialog_headless.h"
#include "app/widget/dialogs/basic_dialog_headless_new.h"
#include "app/widget/theme/kit_colors.h"
#include "tests/app/widget/dialogs/dialog_test_window.h"

#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

using DialogFrames = DialogTestWindow;

// Builds a save callback that adds one to `calls` and answers `result`. The counter is held by
// reference, so it must outlive any press of Save. The coroutine has nothing to await, so the
// count has already changed when the call returns.
DialogFrame::SaveAction framesCounting(int& calls, bool result = true) {
    return [&calls, result]() -> QCoro::Task<bool> {
        ++calls;
        co_return result;
    };
}

// Which buttons the head's bottom bar shows for each set of parameters.
struct HeadBarCase {
    const char* name;
    bool cancel;
    bool save;
    // Sets a check that answers true, so this flag decides whether a check exists, not whether it
    // passes.
    bool canSave;
    // Prefix for the names of the bar's buttons; when empty, the test looks for names that begin
    // with "tid".
    std::optional<QString> id;
    bool customBar;
    bool expectCancel;
    bool expectSubmit;
};

class HeadBarTest : public DialogFrames, public testing::WithParamInterface<HeadBarCase> {};

// Callbacks are set only when the row asks for them, because the frame decides from their presence
// which buttons to show. The row's expectations are then compared with what can be found in the
// open dialog.
TEST_P(HeadBarTest, ShowsTheButtonsItsParametersAskFor) {
    const HeadBarCase& c = GetParam();
    int saves = 0;
    BasicDialogHead::Options options{.title = u"Edit the mode"_s, .id = c.id};
    if (c.cancel) options.onCancel = [] {};
    if (c.save) options.onSave = framesCounting(saves);
    if (c.canSave) options.canSave = [] { return true; };
    if (c.customBar) options.bottomBar = new QLabel(u"Own bar"_s);
    auto* body = new QLabel(u"Body"_s);
    body->setObjectName(u"body"_s);
    auto* head = new BasicDialogHead(body, options);
    open(head);
    // With the id "mode" the cancel button is looked up as "mode_dialog_cancel", without an id as
    // "tid_dialog_cancel".
    const QString prefix = c.id.value_or(u"tid"_s);
    EXPECT_EQ(find(prefix + u"_dialog_cancel"_s) != nullptr, c.expectCancel);
    EXPECT_EQ(find(prefix + u"_dialog_submit"_s) != nullptr, c.expectSubmit);
    // The caller's own bar counts as a bottom bar even though neither standard button is there.
    EXPECT_EQ(head->hasBottomBar(), c.expectCancel || c.expectSubmit || c.customBar);
    // A submit button with no Cancel beside it has a fixed width of 320; when both show, they
    // share the bar equally.
    if (c.expectSubmit && !c.expectCancel) {
        EXPECT_EQ(get(prefix + u"_dialog_submit"_s).width(), 320);
    }
    if (c.expectSubmit && c.expectCancel) {
        EXPECT_EQ(get(prefix + u"_dialog_submit"_s).width(), get(prefix + u"_dialog_cancel"_s).width());
    }
    // The body may use 0.7 of the window's height without a bar, 0.57 with one.
    const int windowHeight = window().popupOverlay()->height();
    // The cast drops the fraction, so for an overlay 655 high the limit is 373 with a bar (373.35)
    // and 458 without one (458.5). The frame has to round the same way.
    const double share = head->hasBottomBar() ? 0.57 : 0.7;
    EXPECT_EQ(head->findChild<QLabel*>(u"body"_s)->maximumHeight(), static_cast<int>(windowHeight * share));
    // Looked up without the prefix: the close button keeps this name even in the row that sets an
    // id.
    EXPECT_NE(find(u"tid_close"_s), nullptr);
    EXPECT_EQ(head->accessibleName(), u"Edit the mode"_s);
}

// A check without a save still brings up the submit button, and a bar of the caller's own replaces
// both standard buttons even when their callbacks are set.
INSTANTIATE_TEST_SUITE_P(Bars, HeadBarTest,
                         testing::Values(HeadBarCase{"Nothing", false, false, false, {}, false, false, false},
                                         HeadBarCase{"CancelAndSave", true, true, false, {}, false, true, true},
                                         HeadBarCase{"SaveAlone", false, true, false, {}, false, false, true},
                                         HeadBarCase{"CanSaveWithoutSave", false, false, true, {}, false, false, true},
                                         HeadBarCase{"CancelOnly", true, false, false, {}, false, true, false},
                                         HeadBarCase{"WithId", true, true, false, u"mode"_s, false, true, true},
                                         HeadBarCase{"OwnBarWinsOverSave", true, true, false, {}, true, false, false}),
                         [](const testing::TestParamInfo<HeadBarCase>& info) { return std::string(info.param.name); });

// The button's enabled state is brought up to date by refresh(), while a press asks canSave once
// more. Both are needed, since the data can change between a refresh and a press.
TEST_F(DialogFrames, HeadSaveFollowsCanSaveAtEachRefreshAndAsksItAgainOnPress) {
    bool valid = false;
    int saves = 0;
    auto* head = new BasicDialogHead(new QLineEdit, {.title = u"Rename"_s,
                                                     .onSave = framesCounting(saves),
                                                     .onCancel = [] {},
                                                     .canSave = [&valid] { return valid; }});
    open(head);
    QWidget& save = get(u"tid_dialog_submit"_s);
    EXPECT_FALSE(save.isEnabled());
    // A disabled button ignores the click, so the save must not run.
    click(save);
    EXPECT_EQ(saves, 0);
    valid = true;
    head->refresh();
    EXPECT_TRUE(save.isEnabled());
    // Still checked when pressed: the data changed after the last refresh.
    valid = false;
    click(save);
    EXPECT_EQ(saves, 0);
    valid = true;
    // No refresh has happened since the refused press, so that press must have left the button
    // enabled for this one to save.
    click(save);
    EXPECT_EQ(saves, 1);
}

TEST_F(DialogFrames, HeadWithCanSaveButNoSaveOnlyChecks) {
    int checks = 0;
    open(new BasicDialogHead(new QLabel(u"Body"_s), {.title = u"Check"_s, .canSave = [&checks] {
                                                         ++checks;
                                                         return true;
                                                     }}));
    // Building the frame may ask canSave too, so the test notes the count here and expects the
    // press to add exactly one. The press must not close the dialog either.
    const int atBuild = checks;
    click(get(u"tid_dialog_submit"_s));
    EXPECT_EQ(checks, atBuild + 1);
    EXPECT_EQ(openLayers(), 1);
}

// The actions are listed as delete, learn, extend but must appear as extend, delete, learn: the
// one given as a widget moves to the front, and the icons keep their order.
TEST_F(DialogFrames, HeadActionsPutWidgetsBeforeIconsAndAnIconWithoutTapShowsItsTip) {
    int taps = 0;
    auto* head = new BasicDialogHead(
        new QLabel(u"Body"_s),
        {.title = u"Session"_s,
         .actions = {BasicDialogHead::Action{DialogIcons::kDeleteOutline, u"delete"_s, [&taps] { ++taps; }},
                     BasicDialogHead::Action{DialogIcons::kSchool, u"learn"_s, nullptr},
                     BasicDialogHead::Action{new QLabel(u"3 min"_s), u"extend"_s, [&taps] { taps += 10; }}}});
    open(head);
    QWidget& widgetAction = get(u"bar_right_side_action_extend"_s);
    // Casting to a reference throws if the widget is of another type, so a wrong kind of button
    // fails the test here.
    auto& deleteAction = dynamic_cast<KsIconButton&>(get(u"bar_right_side_action_delete"_s));
    auto& learn = dynamic_cast<KsIconButton&>(get(u"bar_right_side_action_learn"_s));
    EXPECT_LT(widgetAction.x(), deleteAction.x());
    EXPECT_LT(deleteAction.x(), learn.x());
    EXPECT_EQ(DialogFrame::actionColor(DialogIcons::kDeleteOutline), KitColors::kRed);
    EXPECT_EQ(DialogFrame::actionColor(DialogIcons::kSchool), QColor(0xFFB76FF7));
    EXPECT_EQ(DialogFrame::actionColor(DialogIcons::kDownload), QColor(0xFF18B24B));
    EXPECT_EQ(DialogFrame::actionColor(DialogIcons::kUpload), KitColors::kOrange);
    // The learn action has a null callback, so its click must show the tip instead of calling it.
    int tips = 0;
    QObject::connect(&learn, &KsIconButton::tooltipShown, [&tips] { ++tips; });
    click(learn);
    EXPECT_EQ(tips, 1);
    click(deleteAction);
    click(widgetAction);
    // Delete adds 1 and extend adds 10, so one run of each gives 11, while a missed extend would
    // leave 1.
    EXPECT_EQ(taps, 11);
}

// A press refused by onValidate must not mark the frame as saving, or the next valid press would
// be lost. After a save that returns true the frame stays busy, so the second click and the direct
// pressSave() must both be dropped.
TEST_F(DialogFrames, HeadlessSavesOnceAfterAValidatedPress) {
    int saves = 0;
    bool valid = false;
    auto* frame = new BasicDialogHeadless(new QLabel(u"Body"_s), {.onSave = [&saves]() -> QCoro::Task<bool> {
                                                                      ++saves;
                                                                      co_return true;
                                                                  },
                                                                  .onValidate = [&valid] { return valid; }});
    open(frame);
    QWidget& save = get(u"tid_dialog_submit"_s);
    click(save);
    EXPECT_EQ(saves, 0);
    EXPECT_FALSE(frame->isSaving());
    valid = true;
    click(save);
    click(save);
    frame->pressSave();
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(frame->isSaving());
    EXPECT_TRUE(dynamic_cast<ProgressButton&>(save).isBusy());
}

// A save that fails must not leave Save spinning for good: it is pressable again, and
// the failure is logged.
struct FrameFailedSaveCase {
    const char* name;
    // Chooses between the two ways to fail: an exception when true, a plain answer of false
    // otherwise.
    bool throws;
};

class FailedSaveTest : public DialogFrames, public testing::WithParamInterface<FrameFailedSaveCase> {};

// Runs the same failing save through both headless frames. The counters carry over from one to the
// other: two presses on the first and one on the second make three saves.
TEST_P(FailedSaveTest, ClearsSavingAndLogs) {
    int saves = 0;
    QStringList logged;
    const bool throws = GetParam().throws;
    auto failing = [&saves, throws]() -> QCoro::Task<bool> {
        ++saves;
        // Thrown inside the coroutine, so it reaches the frame through the task when that is
        // awaited, not from the call itself.
        if (throws) throw std::runtime_error("store refused");
        co_return false;
    };
    auto log = [&logged](const QString& line) { logged << line; };
    auto* headless = new BasicDialogHeadless(new QLabel(u"A"_s), {.onSave = failing, .id = u"a"_s, .logError = log});
    open(headless);
    click(get(u"a_dialog_submit"_s));
    EXPECT_FALSE(headless->isSaving());
    EXPECT_FALSE(dynamic_cast<ProgressButton&>(get(u"a_dialog_submit"_s)).isBusy());
    // The second press proves that the first failure released the button. Each failure logs one
    // line, hence two saves and two lines.
    click(get(u"a_dialog_submit"_s));
    EXPECT_EQ(saves, 2);
    // Stops the test on a wrong count, since first() must not be called on an empty list.
    ASSERT_EQ(logged.size(), 2);
    EXPECT_TRUE(logged.first().startsWith(u"Dialog save failed"_s));
    if (throws) {
        EXPECT_TRUE(logged.first().contains(u"store refused"_s));
    }

    auto* newer = new BasicDialogHeadlessNew(new QLabel(u"B"_s), {.title = u"B"_s, .onSave = failing, .logError = log});
    open(newer);
    // pressSave() is called directly rather than through click(), so the events have to be drained
    // by hand before the state is checked.
    newer->pressSave();
    testing_support::drainEvents();
    EXPECT_FALSE(newer->isSaving());
    EXPECT_EQ(saves, 3);
}

INSTANTIATE_TEST_SUITE_P(Failures, FailedSaveTest,
                         testing::Values(FrameFailedSaveCase{"Refused", false}, FrameFailedSaveCase{"Thrown", true}),
                         [](const testing::TestParamInfo<FrameFailedSaveCase>& info) {
                             return std::string(info.param.name);
                         });

// While loading, the spinner replaces both buttons and Esc does not close the layer. Because the
// caller supplies the loading flag, two presses give two saves, unlike a frame without the flag,
// which stays busy after its first successful save.
TEST_F(DialogFrames, HeadlessLoadingShowsOnlyTheSpinnerAndACallerFlagKeepsSavePressable) {
    int saves = 0;
    auto* frame = new BasicDialogHeadless(new QLabel(u"Body"_s), {.onSave = framesCounting(saves), .isLoading = true});
    open(frame);
    EXPECT_NE(find(u"tid_dialog_loading"_s), nullptr);
    EXPECT_EQ(find(u"tid_dialog_cancel"_s), nullptr);
    EXPECT_EQ(find(u"tid_dialog_submit"_s), nullptr);
    press(Qt::Key_Escape);
    EXPECT_EQ(openLayers(), 1);
    frame->setLoading(false);
    // Lets the frame settle after the flag changes, before its buttons are looked up.
    testing_support::drainEvents();
    click(get(u"tid_dialog_submit"_s));
    click(get(u"tid_dialog_submit"_s));
    EXPECT_EQ(saves, 2);
    // No onCancel was given, so Cancel closes the layer itself.
    click(get(u"tid_dialog_cancel"_s));
    EXPECT_EQ(openLayers(), 0);
}

TEST_F(DialogFrames, HeadlessTitleRowShowsWithOnlyATrailingWidget) {
    open(new BasicDialogHeadless(new QLabel(u"Body"_s), {.titleTrailing = new QLabel(u"Trailing"_s)}));
    auto* title = find<QLabel>(u"dialog_headless_title"_s);
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->text().isEmpty());
    // The first dialog is still open, so this one makes two layers; the count shows that a frame
    // with no options at all still opens.
    open(new BasicDialogHeadless(new QLabel(u"Body"_s), {}));
    EXPECT_EQ(openLayers(), 2);
}

TEST_F(DialogFrames, HeadlessNewWithoutTitleOrActionsHasNoBarAndNoButtonsWithoutActions) {
    auto* bare = new BasicDialogHeadlessNew(new QLabel(u"Body"_s), {});
    open(bare);
    EXPECT_EQ(find(u"tid_close"_s), nullptr);
    EXPECT_EQ(find(u"tid_dialog_cancel"_s), nullptr);
    EXPECT_FALSE(bare->hasBottomBar());
    // Neither a close icon nor Cancel: Esc leaves it open.
    press(Qt::Key_Escape);
    EXPECT_EQ(openLayers(), 1);
}

// A caller's onCancel takes the place of closing: the Cancel button and Esc each run it, which
// makes two calls, and the layer stays. Only the close icon then removes it.
TEST_F(DialogFrames, HeadlessNewBarActionIdsAndCancelRunsTheCallersCancel) {
    int cancels = 0;
    open(new BasicDialogHeadlessNew(new QLabel(u"Body"_s),
                                    {.title = u"Rule"_s,
                                     .onCancel = [&cancels] { ++cancels; },
                                     .barActions = {{DialogIcons::kDeleteOutline, u"delete"_s, [] {}},
                                                    {DialogIcons::kSchool, std::nullopt, [] {}}}}));
    EXPECT_NE(find(u"bar_right_side_action_delete"_s), nullptr);
    // An action without an id gets "null" at the end of its name.
    EXPECT_NE(find(u"bar_right_side_action_null"_s), nullptr);
    click(get(u"tid_dialog_cancel"_s));
    press(Qt::Key_Escape);
    EXPECT_EQ(cancels, 2);
    EXPECT_EQ(openLayers(), 1);
    click(get(u"tid_close"_s));
    EXPECT_EQ(openLayers(), 0);
}

TEST_F(DialogFrames, KeysFocusAndNameFollowTheDesktopRules) {
    int saves = 0;
    auto* field = new QLineEdit;
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->addWidget(field);
    auto* headless = new BasicDialogHeadless(body, {.title = u"Name the mode"_s, .onSave = framesCounting(saves)});
    // Must be set before open(), since the focus is checked as soon as the dialog is shown.
    headless->setFirstField(field);
    auto answer = open(headless);
    EXPECT_EQ(QApplication::focusWidget(), field);
    EXPECT_EQ(BlurredPopup::containing(headless)->accessibleName(), u"Name the mode"_s);
    // Tab goes round inside the dialog.
    for (int i = 0; i < 6; ++i) {
        press(Qt::Key_Tab);
        ASSERT_TRUE(headless->isAncestorOf(QApplication::focusWidget()));
    }
    // The Tab presses moved the focus, so it goes back to the field to show that Return there
    // submits.
    field->setFocus();
    press(Qt::Key_Return);
    EXPECT_EQ(saves, 1);
    press(Qt::Key_Escape);
    // The outer optional is filled once the layer has closed; the empty inner one means it closed
    // without a result.
    ASSERT_TRUE(answer->has_value());
    EXPECT_FALSE(answer->value().has_value());

    // The first field takes the focus without being named.
    auto* named = new QLineEdit;
    auto* form = new QWidget;
    auto* rows = new QVBoxLayout(form);
    // The button stands before the field on purpose: the focus must skip it and land on the text
    // field.
    rows->addWidget(new QPushButton(u"Pick a colour"_s));
    rows->addWidget(named);
    open(new BasicDialogHead(form, {.title = u"Avatar"_s, .onCancel = [] {}, .canSave = [] { return true; }}));
    EXPECT_EQ(QApplication::focusWidget(), named);

    // Without a field, focus starts on the submit button.
    auto* alone = new BasicDialogHeadless(new QLabel(u"Body"_s), {.onSave = framesCounting(saves)});
    open(alone);
    // Searched within this dialog, because the one opened before it is still there and has a
    // submit button of the same name.
    EXPECT_EQ(QApplication::focusWidget(), alone->findChild<QWidget*>(u"tid_dialog_submit"_s));
}

}  // namespace
