/*
 * Checks which floating actions the dashboard offers and what each one opens. An action depends on
 * three things: the page, whether its entry in Openers is set, and, for the quiz, whether the
 * account has the quizzes feature. fillOpeners() installs recorders that append a line to opened
 * instead of showing dialogs, withQuizzes() sends an account down the stream, and showActions()
 * builds the widget on both. The openers are filled before the widget is built, while the account
 * may change afterwards.
 */
#include "app/ui/mobile_main/dashboard_screen/dashboard_floating_actions.h"
#include "app/routing/openers.h"
#include "app/utils/value_stream_controller.h"
#include "tests/support/screen_test.h"

#include <QPushButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// allOpeners false leaves just the mode and user dialogs available; ids is the expected list, in
// order.
struct DashboardActionsCase {
    const char* name;
    QString page;
    bool quizzes;
    bool allOpeners;
    QStringList ids;
};

void PrintTo(const DashboardActionsCase& c, std::ostream* os) { *os << c.name; }

// Compared as a list, so the order counts as well as the content; the quiz comes after these four.
const QStringList kFloatingAllButQuiz = {u"switch_mode::choose_mode_mobile"_s, u"global::change_user"_s,
                                         u"global::add_activity"_s, u"global::add_session"_s};

class DashboardActionsTest : public testing_support::ScreenTest {
protected:
    void fillOpeners(bool all) {
        Openers& openers = Openers::current();
        openers.switchMode = [this](QWidget*, const Openers::SwitchMode& args) {
            opened.append(u"switchMode:"_s + args.avatarId + u':' + args.viewerAvatarId + u':' +
                          args.deviceId.value_or(QString()) + (args.closable ? u":closable"_s : u""_s));
        };
        openers.switchUser = [this](QWidget*) { opened.append(u"switchUser"_s); };
        // The three openers below are left as they are, and the case with only some dialogs needs
        // them to be unset at that point for their actions to be missing.
        if (!all) return;
        openers.createActivity = [this](QWidget*, const std::optional<QString>& id) {
            opened.append(u"createActivity"_s + id.value_or(QString()));
        };
        openers.addManualSession = [this](QWidget*, const std::optional<QString>& id) {
            opened.append(u"addManualSession"_s + id.value_or(QString()));
        };
        openers.playQuiz = [this](QWidget*, const Openers::PlayQuiz& args) {
            opened.append(u"playQuiz:"_s + QString::number(args.questionIds.size()) + u':' +
                          QString::number(args.pauseAfterAnswerMs));
        };
    }

    DashboardFloatingActions* showActions(const QString& page) {
        DashboardFloatingActions::Dependencies dependencies{
            .account = liveSourceOf(account),
            .thisDeviceId = [] { return std::optional<QString>(u"mac1"_s); },
            .makeHelpButton = [](QWidget* parent) -> QWidget* {
                auto* help = new QPushButton(u"Help"_s, parent);
                help->setObjectName(u"fab_ai_help"_s);
                return help;
            }};
        return show(new DashboardFloatingActions(std::move(dependencies), u"mom"_s, page));
    }

    // Keeps the widget's own order, which the comparisons rely on.
    static QStringList ids(const DashboardFloatingActions& actions) {
        QStringList shown;
        for (const ActionData& action : actions.actions()) shown.append(action.id);
        return shown;
    }

    // Each call sends a whole new account, so passing false takes the feature away instead of
    // leaving the earlier state.
    void withQuizzes(bool on) {
        Account family;
        family.accountId = u"fam"_s;
        if (on) family.featuresEnabled = {u"quizzes"_s};
        account.add(family);
    }

    ValueStreamController<Account> account;
    QStringList opened;
};

class DashboardActionsPerPage : public DashboardActionsTest,
                                public ::testing::WithParamInterface<DashboardActionsCase> {};

TEST_P(DashboardActionsPerPage, OnlyTheHomePageHasActionsEachWhileItsDialogCanOpen) {
    const DashboardActionsCase& c = GetParam();
    fillOpeners(c.allOpeners);
    withQuizzes(c.quizzes);
    DashboardFloatingActions* actions = showActions(c.page);
    EXPECT_EQ(ids(*actions), c.ids);
    // The static list must agree with the widget. It is given just the page and the quiz flag, so
    // it can match the case with only some dialogs only by looking at the current Openers itself.
    const std::vector<QString> forPage = DashboardFloatingActions::actionIdsFor(c.page, c.quizzes);
    EXPECT_EQ(QStringList(forPage.begin(), forPage.end()), c.ids);
    QWidget* help = find(u"fab_ai_help"_s);
    ASSERT_TRUE(help);
    EXPECT_TRUE(help->isVisible()) << "the help button is always there";
}

// On the home page with only some dialogs, quizzes are on but the quiz is missing because it has
// no opener. On the devices page everything is available and the list is still empty, so the page
// alone decides there.
INSTANTIATE_TEST_SUITE_P(
    Pages, DashboardActionsPerPage,
    ::testing::Values(DashboardActionsCase{"HomeWithQuizzes", u"/main"_s, true, true,
                                           kFloatingAllButQuiz + QStringList{u"quizzes::play_quizz"_s}},
                      DashboardActionsCase{"HomeWithoutQuizzes", u"/main"_s, false, true, kFloatingAllButQuiz},
                      DashboardActionsCase{"HomeWithOnlySomeDialogs",
                                           u"/main"_s,
                                           true,
                                           false,
                                           {u"switch_mode::choose_mode_mobile"_s, u"global::change_user"_s}},
                      DashboardActionsCase{"Devices", u"/devices"_s, true, true, {}},
                      DashboardActionsCase{"Modes", u"/modes"_s, false, true, {}},
                      DashboardActionsCase{"UnknownPage", u"/nowhere"_s, true, true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DashboardActionsTest, EachActionOpensItsDialogAndTheQuizFollowsTheFamily) {
    fillOpeners(true);
    withQuizzes(false);
    DashboardFloatingActions* actions = showActions(u"/main"_s);
    EXPECT_EQ(ids(*actions), kFloatingAllButQuiz);
    // The widget is already shown; the fifth action has to appear from the account stream without
    // building it again.
    withQuizzes(true);
    EXPECT_EQ(ids(*actions).last(), u"quizzes::play_quizz"_s) << "always the fifth, once the family has quizzes";
    // Taps in list order, so opened also proves which action leads to which dialog. "mom" appears
    // twice because it is both the avatar and the viewer, "mac1" is the device id from the
    // dependencies, and "playQuiz:0:1000" means no question ids and a pause of 1000 ms. Nothing
    // after createActivity or addManualSession means no id was given.
    for (const ActionData& action : actions->actions()) action.onTap();
    EXPECT_EQ(opened, (QStringList{u"switchMode:mom:mom:mac1"_s, u"switchUser"_s, u"createActivity"_s,
                                   u"addManualSession"_s, u"playQuiz:0:1000"_s}))
        << "the mode choice from here has no close button";
    // The menu opens from its button and each entry is a control of the action's id.
    click(get(u"floating_action_button"_s));
    EXPECT_TRUE(actions->isOpen());
    EXPECT_TRUE(find(u"quizzes::play_quizz"_s));
    grab(window(), u"dashboard_floating_actions_open"_s);
}

}  // namespace
