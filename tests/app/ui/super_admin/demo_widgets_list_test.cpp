/*
 * Tests the demo page behind its staff flag: what it loads, how a redraw treats its parts and how
 * its validated switches behave. The page reads the question and picture while it loads, so a test
 * stores them before calling `page()`, which sets the flag, builds the page and, for staff, waits
 * until loading is done. The application's own wiring is kept, except that the picture's address
 * comes from the test storage and each question load is counted. The last test reaches the page
 * through the staff dashboard instead.
 */
#include "app/ui/super_admin/demo_widgets_list.h"
#include "app/main/globals_provider.h"
#include "app/root/back_office_routes.h"
#include "app/root/icon_routes.h"
#include "app/services/global_data_holder.h"
#include "app/services/quiz_service.h"
#include "app/ui/quizes/play_quiz_dialog.h"
#include "platform/firestore/firestore.h"
#include "platform/storage/storage.h"
#include "server/seed/demo_media.h"

#include "tests/support/screen_test.h"

#include <QAbstractButton>
#include <QLabel>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The demo page over the test back end: the staff flag, the public questions and the
// back end's own demo picture.
class DemoWidgetsListTest : public testing_support::ScreenTest {
protected:
    DemoWidgetsList::Dependencies dependencies() {
        auto dependencies = IconRoutes::demoWidgetsList(container());
        // The picture's address from the test back end's storage, where the server keeps it.
        dependencies.demoMediaAddress = [this]() -> QCoro::Task<std::optional<QString>> {
            auto& storage = backend().storage();
            const auto address =
                storage.downloadUrlNow(storage.defaultBucket(), QString::fromUtf16(server::kDemoAnimationPath));
            // A lookup that yields no address is passed on as an empty optional, not as an error.
            co_return address ? std::optional<QString>(*address) : std::nullopt;
        };
        // The capture copies the original loader before the assignment replaces it, so the wrapper
        // calls that copy and not itself. It counts before calling, so a load that fails is
        // counted too.
        dependencies.loadPublicQuestion = [this, load = dependencies.loadPublicQuestion] {
            ++loads;
            return load();
        };
        return dependencies;
    }
    // Puts the picture into the default bucket, the same one that the address lookup in
    // `dependencies()` reads.
    void publishPicture() {
        auto& storage = backend().storage();
        ASSERT_TRUE(server::publishDemoMedia(storage, storage.defaultBucket()));
    }
    // The audience decides whether the question really is public: "PUBLIC" makes it so, while
    // "ACCOUNT" stores one that the page must not show. The id is fixed, so there is one such
    // question at most.
    void publicQuestion(const QString& audience) {
        QuizQuestion question = QuizQuestion::newInstance(platform::Timestamp{1'700'000'000, 0});
        question.id = u"q1"_s;
        question.questionType = QuizQuestionType::SELECT_ONE;
        question.publishedTo = {audience};
        question.questionText = u"Which one flies?"_s;
        question.answersOptions = {u"owl"_s, u"cat"_s};
        question.correctAnswers = {u"owl"_s};
        // Differs from the address in the test storage, so a test can tell whether the page put
        // its own picture in place of this one.
        question.mediaFile = u"https://media.example.org/owl.gif"_s;
        question.random = platform::ValueMap{{u"0"_s, u"m"_s}, {u"1"_s, u"m"_s}};
        ASSERT_TRUE(
            testing_support::run(backend().firestore()->doc(u"quizzes_questions/q1"_s).set(question.forRequest())));
    }
    // The flag is set before the page is built, so the page starts out knowing it. Only staff are
    // waited for, because the page loads nothing for others and the wait would run out. The check
    // is an EXPECT because an ASSERT can't be used in a function that returns a value.
    DemoWidgetsList& page(bool staff) {
        container().globalDataHolder().isSuperAdmin.add(staff);
        auto* list = show(new DemoWidgetsList(dependencies()));
        if (staff) EXPECT_TRUE(waitUntil([list] { return list->initialised(); }));
        return *list;
    }
    int loads = 0;
};

TEST_F(DemoWidgetsListTest, IsForStaffOnly) {
    auto& list = page(false);
    // Gives a load that was wrongly started the chance to show up before the counter is read.
    testing_support::drainEvents();
    EXPECT_TRUE(get(u"tid_demo_widgets_staff_only"_s).isVisible());
    EXPECT_FALSE(get(u"tid_demo_widgets_panel"_s).isVisible());
    // The question must not even be asked for, which is more than hiding the panel.
    EXPECT_EQ(loads, 0);
    EXPECT_FALSE(list.initialised());
    // Becoming staff shows the page and loads it once.
    container().globalDataHolder().isSuperAdmin.add(true);
    EXPECT_TRUE(waitUntil([&list] { return list.initialised(); }));
    EXPECT_TRUE(get(u"tid_demo_widgets_panel"_s).isVisible());
    EXPECT_EQ(loads, 1);
}

struct DemoQuestionCase {
    const char* name;
    std::optional<QString> audience;  // the stored question's; none: no question
    // Also decides the rest of the outcome: with an editor the page and its player hold one
    // question, without one both are empty.
    bool editor;
};

class DemoWidgetsListQuizTest : public DemoWidgetsListTest, public ::testing::WithParamInterface<DemoQuestionCase> {};

TEST_P(DemoWidgetsListQuizTest, EmbedsTheEditorOnlyForAPublicQuestionShownWithTheBackEndsPicture) {
    publishPicture();
    if (GetParam().audience) publicQuestion(*GetParam().audience);
    auto& list = page(true);
    // The player is there in every case, only without questions, whereas the editor is missing
    // altogether when there is nothing to edit.
    EXPECT_EQ(find(u"tid_edit_quiz_dialog"_s) != nullptr, GetParam().editor);
    auto* player = find<PlayQuizDialog>(u"tid_play_quiz_dialog"_s);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->questions().empty(), !GetParam().editor);
    ASSERT_EQ(list.questions().size(), GetParam().editor ? 1u : 0u);
    if (GetParam().editor) {
        auto& storage = backend().storage();
        // The stored question names another address, so a match here shows that the page replaced
        // it with the picture from storage.
        EXPECT_EQ(
            list.questions()[0].mediaFile,
            storage.downloadUrlNow(storage.defaultBucket(), QString::fromUtf16(server::kDemoAnimationPath)).value());
    }
    grab(list, u"demo_widgets_list_"_s + QString::fromLatin1(GetParam().name));
}

INSTANTIATE_TEST_SUITE_P(Questions, DemoWidgetsListQuizTest,
                         ::testing::Values(DemoQuestionCase{"Public", u"PUBLIC"_s, true},
                                           DemoQuestionCase{"OnlyForOneFamily", u"ACCOUNT"_s, false},
                                           DemoQuestionCase{"None", std::nullopt, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DemoWidgetsListTest, EveryRedrawDrawsANewTextAndKeepsThePlayerOfTheSameList) {
    publicQuestion(u"PUBLIC"_s);
    auto& list = page(true);
    const QString first = list.expandableText();
    // Splitting keeps empty parts, so the count is right only if exactly one space stands between
    // the words.
    EXPECT_EQ(first.split(u' ').size(), DemoWidgetsList::kExpandableWords);
    QWidget* player = list.quizPlayerWidget();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->objectName(), u"tid_play_quiz_dialog"_s);
    list.rebuild();
    EXPECT_NE(list.expandableText(), first);
    // Compares the widget itself: a redraw with the same questions must keep the player, not build
    // an equal one.
    EXPECT_EQ(list.quizPlayerWidget(), player);
    EXPECT_EQ(static_cast<QLabel&>(get(u"tid_demo_expandable_text"_s)).text(), list.expandableText());
}

TEST_F(DemoWidgetsListTest, TheValidatedSwitchesWaitThenLetTheirChangeThroughOrNot) {
    // Builds the page by hand, since `page()` takes its own dependencies and leaves no room to
    // replace the toast and the wait.
    auto deps = dependencies();
    QStringList toasts;
    int waits = 0;
    deps.showToast = [&toasts](const QString& text) { toasts.append(text); };
    // Returns at once, so the test checks the length of the wait without spending that second.
    deps.wait = [&waits](std::chrono::milliseconds wait) -> QCoro::Task<void> {
        EXPECT_EQ(wait, std::chrono::seconds(1));
        ++waits;
        co_return;
    };
    container().globalDataHolder().isSuperAdmin.add(true);
    auto* list = show(new DemoWidgetsList(std::move(deps)));
    ASSERT_TRUE(waitUntil([list] { return list->initialised(); }));
    // The switch's name ending, its state after one click, and the toasts that click causes. Each
    // switch starts on. With "true" the validation passes, so it goes off and reports "false";
    // with "false" it is refused and stays on; with "null" there is no validation, so it changes
    // without the first toast.
    struct Row {
        QString name;
        bool on;
        QStringList toasts;
    };
    for (const Row& row : {Row{u"asyncValidation=true"_s, false, {u"1 sec validation"_s, u"false"_s}},
                           Row{u"asyncValidation=false"_s, true, {u"1 sec validation"_s}},
                           Row{u"asyncValidation=null"_s, false, {u"false"_s}}}) {
        toasts.clear();
        auto& field = static_cast<QAbstractButton&>(get(u"tid_demo_switch_"_s + row.name));
        EXPECT_TRUE(field.isChecked());
        click(field);
        testing_support::drainEvents();
        EXPECT_EQ(field.isChecked(), row.on) << row.name.toStdString();
        EXPECT_EQ(toasts, row.toasts) << row.name.toStdString();
    }
    // One wait for each of the two validated switches, and none for "null".
    EXPECT_EQ(waits, 2);
}

TEST_F(DemoWidgetsListTest, TheStaffDashboardShowsThePageAtDevTools) {
    // The flag is off, so the dashboard still brings up the page at this route, and the page
    // itself shows the staff-only notice.
    container().globalDataHolder().isSuperAdmin.add(false);
    container().globalDataHolder().routePath.add(u"/dev_tools"_s);
    auto* dashboard = show(BackOfficeRoutes::makeDashboard(container()));
    EXPECT_EQ(dashboard->objectName(), u"tid_super_admin_dashboard_view"_s);
    EXPECT_NE(find(u"tid_demo_widgets_list"_s), nullptr);
    EXPECT_TRUE(get(u"tid_demo_widgets_staff_only"_s).isVisible());
}

}  // namespace
