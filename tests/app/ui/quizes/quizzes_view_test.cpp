/*
 * Drives the quiz administration page against the fixture's backend and checks both what the page
 * shows and what ends up in the quizzes_questions collection. Tests seed that collection, open the
 * page under a popup layer and act through its methods or named widgets. They then wait for rows,
 * toasts or stored documents before asserting, because the page reads and writes asynchronously.
 * Toasts are caught in a list instead of being drawn, so a test can check a progress message and
 * its outcome in order.
 */
#include "app/main/globals_provider.h"
#include "app/root/icon_routes.h"
#include "app/routing/openers.h"
#include "app/ui/quizes/play_quiz_dialog.h"
#include "app/root/staff_page_table.h"
#include "app/ui/quizes/quizzes_view.h"
#include "app/widget/dialogs/mobile_confirm_dialog.h"
#include "app/widget/tabs/material_tabs_new.h"
#include "platform/firestore/firestore.h"

#include "tests/support/screen_test.h"

#include <QAbstractItemView>
#include <QTabBar>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;

namespace {

// The text and the sampling keys derive from the id, so a question can be recognised in a table or
// in a copy: p2 gives "Question p2", Kp2 and Lp2. createdSeconds decides the order of the rows.
QuizQuestion quizzesViewQuestion(const QString& id, QStringList audiences, qint64 createdSeconds) {
    QuizQuestion question = QuizQuestion::newInstance(platform::Timestamp{createdSeconds, 0});
    question.id = id;
    question.publishedTo = std::move(audiences);
    question.questionText = u"Question "_s + id;
    question.questionType = QuizQuestionType::SELECT_ONE;
    question.answersOptions = {u"a"_s, u"b"_s};
    question.correctAnswers = {u"a"_s};
    question.random = ValueMap{{u"0"_s, QString(u"K"_s + id)}, {u"1"_s, QString(u"L"_s + id)}};
    return question;
}

class QuizzesViewTest : public testing_support::ScreenTest {
protected:
    // ASSERT_TRUE needs a void function, and a failure returns from store alone, not from the
    // calling test.
    void store(const QuizQuestion& question) {
        ASSERT_TRUE(testing_support::run(
            backend().firestore()->doc(u"quizzes_questions/"_s + question.id).set(question.forRequest())));
    }
    // Reads a document back without going through the page. A failed read, a missing document and
    // one that does not parse all give nullopt, so a caller that dereferences the result relies on
    // the document being there.
    std::optional<QuizQuestion> stored(const QString& id) {
        auto snapshot = testing_support::run(backend().firestore()->doc(u"quizzes_questions/"_s + id).get());
        if (!snapshot || !snapshot->exists()) return std::nullopt;
        auto question = QuizQuestion::fromDocumentSnapshot(id, snapshot->data());
        return question ? std::optional(*question) : std::nullopt;
    }
    // Documents that do not parse are skipped, and a failed read gives the same empty list as an
    // empty collection.
    std::vector<QuizQuestion> all() {
        std::vector<QuizQuestion> questions;
        auto snapshot = testing_support::run(backend().firestore()->collection(u"quizzes_questions"_s).get());
        if (!snapshot) return questions;
        for (const auto& doc : snapshot->docs())
            if (auto question = QuizQuestion::fromDocumentSnapshot(doc.id(), doc.data())) questions.push_back(*question);
        return questions;
    }
    // Starts from the dependencies the app's own route builds and replaces the toast alone, so
    // saves and deletes run the app's code against the test backend.
    QuizzesView::Dependencies dependencies() {
        auto deps = IconRoutes::quizzesView(container());
        deps.toast = [this](const QString& text, bool error) { toasts.append((error ? u"error: "_s : u""_s) + text); };
        return deps;
    }
    // The page under a popup layer, for the dialogs it opens.
    QuizzesView& page(QuizzesView::Dependencies deps) {
        auto* view = new QuizzesView(std::move(deps));
        showUnderPopupLayer(view);
        return *view;
    }
    QuizzesView& page() { return page(dependencies()); }
    // -1 stands for no table yet, so a wait for 0 rows cannot pass before the table exists.
    int shownRows(QuizzesView& view) { return view.table() ? view.table()->rowsView().model()->rowCount() : -1; }

    // In order of arrival. An action that runs to its end leaves two entries, progress and
    // outcome, which is why tests wait for a size of 2.
    QStringList toasts;
};

TEST_F(QuizzesViewTest, EachTabListsItsAudienceNewestFirstAndOnlyThePublicOneAddsOrPlays) {
    store(quizzesViewQuestion(u"p1"_s, {u"PUBLIC"_s}, 100));
    store(quizzesViewQuestion(u"p2"_s, {u"PUBLIC"_s, u"COMMUNITY"_s}, 200));
    store(quizzesViewQuestion(u"a1"_s, {u"ACCOUNT"_s}, 300));
    auto& view = page();
    EXPECT_EQ(view.tabs()->objectName(), u"quizzes_tab"_s);
    EXPECT_EQ(view.tabs()->tabBar()->count(), 3);
    // p2 has two audiences and counts in two tabs: public holds p1 and p2, community p2, account
    // a1.
    const std::vector<int> expected{2, 1, 1};
    for (int tab = 0; tab < 3; ++tab) {
        view.tabs()->tabBar()->setCurrentIndex(tab);
        ASSERT_TRUE(waitUntil([&] { return shownRows(view) == expected[std::size_t(tab)]; })) << tab;
        EXPECT_EQ(find(u"tid_add_quiz"_s) != nullptr, tab == 0);
        EXPECT_EQ(find(u"tid_play_random"_s) != nullptr, tab == 0);
        checkModel(view.table()->rowsView());
    }
    view.tabs()->tabBar()->setCurrentIndex(0);
    ASSERT_TRUE(waitUntil([&] { return shownRows(view) == 2; }));
    // p2 was created at 200 and p1 at 100, so newest first puts p2 in row 0.
    const QModelIndex first = view.table()->rowsView().model()->index(0, 0);
    EXPECT_EQ(first.data().toString(), u"Question p2"_s);
    // The row's actions, named after the question; review only for a proposal.
    view.table()->rowsView().setCurrentIndex(first);
    // The actions appear after the row becomes current, so one is waited for and the others are
    // then checked directly.
    ASSERT_TRUE(waitUntil([this] { return find(u"tid_edit_Question p2"_s) != nullptr; }));
    EXPECT_NE(find(u"tid_delete_Question p2"_s), nullptr);
    EXPECT_NE(find(u"tid_play_Question p2"_s), nullptr);
    // p2 is public and still proposed to the community, so the review actions show on the public
    // tab as well.
    EXPECT_NE(find(u"tid_approve_Question p2"_s), nullptr);
    EXPECT_NE(find(u"tid_reject_community_Question p2"_s), nullptr);
    grab(view, u"quizzes_view_public"_s);
}

TEST_F(QuizzesViewTest, ApprovingPublishesACopyAndLeavesTheProposalWithoutCommunity) {
    const QuizQuestion proposal = quizzesViewQuestion(u"c1"_s, {u"COMMUNITY"_s}, 100);
    store(proposal);
    auto& view = page();
    // The copy must carry the time of approval. A time taken when the page opened would be an hour
    // off and fail the check below.
    advanceClock(std::chrono::hours(1));
    view.approveCommunity(proposal);
    // Approval makes two writes, and both must land: the public copy as a second document, and the
    // proposal with its audience list emptied.
    ASSERT_TRUE(waitUntil([&] { return all().size() == 2 && stored(u"c1"_s)->publishedTo.isEmpty(); }));
    for (const QuizQuestion& question : all()) {
        // The copy gets an id of its own that the test does not know, so it is found as the
        // document that is not c1.
        if (question.id == u"c1"_s) continue;
        EXPECT_EQ(question.publishedTo, QStringList{u"PUBLIC"_s});
        EXPECT_EQ(question.random, proposal.random);  // the sampling keys travel with the copy
        EXPECT_EQ(question.questionText, proposal.questionText);
        EXPECT_EQ(question.createdAt.millisecondsSinceEpoch(), now().toMSecsSinceEpoch());
    }
    EXPECT_EQ(toasts, (QStringList{u"page_super_admin::approving_quiz"_s, u"page_super_admin::approved_quiz"_s}));
}

TEST_F(QuizzesViewTest, ApprovingAProposalForAnAccountKeepsItThere) {
    const QuizQuestion proposal = quizzesViewQuestion(u"c2"_s, {u"COMMUNITY"_s, u"ACCOUNT"_s}, 100);
    store(proposal);
    auto& view = page();
    view.approveCommunity(proposal);
    // Approval takes COMMUNITY out of the list and leaves the other entries, so ACCOUNT stays. A
    // proposal for the community alone ends with an empty list instead.
    ASSERT_TRUE(waitUntil([&] { return stored(u"c2"_s)->publishedTo == QStringList{u"ACCOUNT"_s}; }));
    EXPECT_FALSE(stored(u"c2"_s)->isCommunityPendingReview());
}

TEST_F(QuizzesViewTest, RejectingWithdrawsTheProposalWithoutDeletingIt) {
    const QuizQuestion proposal = quizzesViewQuestion(u"c3"_s, {u"COMMUNITY"_s}, 100);
    store(proposal);
    auto& view = page();
    view.tabs()->tabBar()->setCurrentIndex(1);
    ASSERT_TRUE(waitUntil([&] { return shownRows(view) == 1; }));
    view.rejectCommunity(proposal);
    // The row goes without a reload by the test: the open table has to follow the changed
    // document.
    ASSERT_TRUE(waitUntil([&] { return shownRows(view) == 0; }));
    // Stops the test here if the document is gone, since the next line dereferences it.
    ASSERT_TRUE(stored(u"c3"_s));
    EXPECT_TRUE(stored(u"c3"_s)->publishedTo.isEmpty());
    EXPECT_EQ(toasts, (QStringList{u"quizzes::toast_rejecting_quiz"_s, u"quizzes::toast_rejected_quiz"_s}));
}

TEST_F(QuizzesViewTest, AFailedWriteSaysSoInsteadOfDone) {
    auto deps = dependencies();
    int saves = 0;
    // Every save is counted and then refused, so saves tells how many writes were tried.
    deps.save = [&saves](QuizQuestion) -> QCoro::Task<platform::Expected<void>> {
        ++saves;
        co_return platform::Error{u"permission-denied"_s, u"refused"_s};
    };
    auto& view = page(std::move(deps));
    // The proposal is not stored in the backend; with save replaced, both actions work from the
    // object passed in.
    const QuizQuestion proposal = quizzesViewQuestion(u"c4"_s, {u"COMMUNITY"_s}, 100);
    view.rejectCommunity(proposal);
    ASSERT_TRUE(waitUntil([&] { return toasts.size() == 2; }));
    EXPECT_EQ(toasts, (QStringList{u"quizzes::toast_rejecting_quiz"_s, u"error: refused"_s}));
    // A public copy that was not written leaves the proposal as it is.
    toasts.clear();
    view.approveCommunity(proposal);
    ASSERT_TRUE(waitUntil([&] { return toasts.size() == 2; }));
    EXPECT_EQ(toasts, (QStringList{u"page_super_admin::approving_quiz"_s, u"error: refused"_s}));
    // One save for each action. Approval stops at the refused copy; had it gone on to change the
    // proposal, the count would be 3.
    EXPECT_EQ(saves, 2);
}

TEST_F(QuizzesViewTest, TheEditorsResultIsSavedAndCancelWritesNothing) {
    auto& view = page();
    view.addQuiz();
    ASSERT_TRUE(waitUntil([this] { return find(u"tid_edit_quiz_dialog"_s) != nullptr; }));
    click(get(u"tid_edit_quiz_dialog_cancel"_s));
    ASSERT_TRUE(waitUntil([this] { return find(u"tid_edit_quiz_dialog"_s) == nullptr; }));
    // A save wrongly started by Cancel could still be waiting in the event loop. Draining it lets
    // such a save show before the checks that nothing happened.
    testing_support::drainEvents();
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_TRUE(all().empty());

    view.addQuiz();
    ASSERT_TRUE(waitUntil([this] { return find<EditQuizDialog>(u"tid_edit_quiz_dialog"_s) != nullptr; }));
    // The question text is the one field the test sets; the rest keeps the editor's initial
    // values, and submit accepts them.
    find<EditQuizDialog>(u"tid_edit_quiz_dialog"_s)->onQuestionChanged(u"Did you know?"_s);
    click(get(u"tid_edit_quiz_dialog_submit"_s));
    ASSERT_TRUE(waitUntil([&] { return toasts.size() == 2; }));
    EXPECT_EQ(toasts, (QStringList{u"quizzes::saving_quiz"_s, u"global::done"_s}));
    ASSERT_EQ(all().size(), 1u);
    EXPECT_EQ(all()[0].questionText, u"Did you know?"_s);
    // A question made from scratch gets sampling keys too, not just a copy of an approved one.
    EXPECT_TRUE(all()[0].random);
}

TEST_F(QuizzesViewTest, DeletingAsksFirst) {
    const QuizQuestion question = quizzesViewQuestion(u"p1"_s, {u"PUBLIC"_s}, 100);
    store(question);
    auto& view = page();
    // deleteQuiz returns while the dialog is still unanswered, so the test can click; the delete
    // follows the answer.
    view.deleteQuiz(question);
    ASSERT_TRUE(waitUntil([this] { return window().findChild<MobileConfirmDialog*>() != nullptr; }));
    click(get(u"tid_dialog_cancel"_s));
    // The first dialog must be gone before the second call, or the next wait could be met by the
    // old one.
    ASSERT_TRUE(waitUntil([this] { return window().findChild<MobileConfirmDialog*>() == nullptr; }));
    EXPECT_TRUE(stored(u"p1"_s));
    view.deleteQuiz(question);
    ASSERT_TRUE(waitUntil([this] { return window().findChild<MobileConfirmDialog*>() != nullptr; }));
    click(get(u"tid_dialog_submit"_s));
    ASSERT_TRUE(waitUntil([&] { return toasts.size() == 2; }));
    EXPECT_EQ(toasts, (QStringList{u"quizzes::deleting_quiz"_s, u"global::done"_s}));
    EXPECT_FALSE(stored(u"p1"_s));
}

TEST_F(QuizzesViewTest, TheRandomQuizWithAnEmptyBankOpensAnEmptyPlayer) {
    auto& view = page();
    // Nothing is stored, so there is nothing to draw; the player must still open and show its
    // empty state.
    view.playRandomQuiz();
    ASSERT_TRUE(waitUntil([this] { return find(u"tid_quiz_empty"_s) != nullptr; }));
}

TEST_F(QuizzesViewTest, TheShellsPlayActionOpensAPlayerThatDrawsItsOwnQuestions) {
    store(quizzesViewQuestion(u"p1"_s, {u"PUBLIC"_s}, 100));
    // Installs the app's actions in Openers::current(), so it has to run before playQuiz is read.
    IconRoutes::fillOpeners(container());
    ASSERT_TRUE(Openers::current().playQuiz);
    auto& view = page();
    // With no ids given, the player picks from the stored questions, here the single p1.
    Openers::current().playQuiz(&view, {.questionIds = {}, .pauseAfterAnswerMs = 1000});
    ASSERT_TRUE(waitUntil([this] {
        auto* player = find<PlayQuizDialog>(u"tid_play_quiz_dialog"_s);
        // The dialog exists before its questions have arrived, so the wait covers loading too.
        return player && !player->loading();
    }));
    EXPECT_EQ(find<PlayQuizDialog>(u"tid_play_quiz_dialog"_s)->questions().size(), 1u);
}

TEST_F(QuizzesViewTest, TheStaffPageTableBuildsThePage) {
    std::unique_ptr<QWidget> made(StaffPageTable::makePage(container(), u"/quizzes_super"_s, nullptr));
    // The cast gives null for a widget of another type and for no widget at all, so one check
    // covers both.
    EXPECT_NE(dynamic_cast<QuizzesView*>(made.get()), nullptr);
}

}  // namespace
