/*
 * Drives the surveys page and the learning cards page in the program's window, with its popups and
 * toasts. The fixture signs a member in, selects family, user and child, and waits until those
 * selections have loaded. Survey tests write documents straight to the server's store, act through
 * clicks and keys, and wait for the store and the table to follow. The staff test first signs in
 * again with staff claims. The cards test reads its cards from the service's general list instead
 * of the store.
 */
#include "app/root/surveys_cards_routes.h"

#include "app/main/globals_provider.h"
#include "app/root/main_page_table.h"
#include "app/services/global_data_holder.h"
#include "app/services/learning_cards_service.h"
#include "app/services/selected_dependencies_service.h"
#include "app/ui/mobile_main/dashboard_screen/learning_card_widget.h"
#include "app/ui/mobile_main/dashboard_screen/steps_widget.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/fields/switch_field.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/overlay/top_styled_toast.h"
#include "app/widget/table/typed_rows.h"
#include "platform/auth/auth_types.h"
#include "platform/firestore/firestore.h"
#include "tests/app/support/scoped_texts.h"
#include "tests/app/widget/dialogs/dialog_test_window.h"
#include "tests/support/cheap_auth_options.h"
#include "tests/support/known_computer.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;

namespace {

// The two pages as the page table builds them, over the store of the signed-in family
// "fam" (member "u1", child "kid"), in the program's window with its popups and toasts.
class SurveysCardsRoutesTest : public DialogTestWindow {
protected:
    void SetUp() override {
        backend().setAuthOptions(testing_support::cheapAuthOptions());
        DialogTestWindow::SetUp();
        // A failed sign-in becomes an empty id, which the next line turns into a fatal failure.
        uid_ = testing_support::signInOnKnownComputer(backend()).value_or(QString());
        ASSERT_FALSE(uid_.isEmpty());
        // Merged, so other fields the user document may have are kept.
        ASSERT_TRUE(testing_support::run(
            backend()
                .serverFirestore()
                ->doc(u"users/u1"_s)
                .set({{u"email"_s, u"ann@family.test"_s}}, platform::firestore::SetOptions{.merge = true})));
        holder().accountId.add(u"fam"_s);
        holder().userId.add(u"u1"_s);
        holder().avatarId.add(u"kid"_s);
        SelectedDependenciesService& hub = container().selectedDependenciesService();
        // The ids set above are resolved later, as events run. The vote checked below carries the
        // family and the e-mail, so no test may start before avatar, user and account are there.
        ASSERT_TRUE(testing_support::processEventsUntil([&] {
            const auto& avatar = hub.selectedAvatar.currentValue();
            const auto& user = hub.selectedUser.currentValue();
            return avatar && avatar->id == u"kid" && user && user->email == u"ann@family.test"_s &&
                   hub.currentAccount.currentValue().has_value();
        }));
    }
    void TearDown() override {
        // The page goes before the base tear-down. The guarded pointer is null if the page is
        // already gone, and deleting null does nothing.
        delete page_.data();
        DialogTestWindow::TearDown();
    }
    GlobalDataHolder& holder() { return container().globalDataHolder(); }

    // The same person, now also a staff member of the service.
    void becomeStaff() {
        ASSERT_TRUE(backend().authStore().setCustomClaims(uid_, {{u"account_id"_s, u"fam"_s},
                                                                 {u"email"_s, u"ann@family.test"_s},
                                                                 {QString::fromUtf16(platform::kStaffClaim), true}}));
        // Signing out and in again after the claims are set gives a session that was made with
        // them.
        ASSERT_TRUE(testing_support::run(clients().auth->signOut()));
        ASSERT_TRUE(
            testing_support::run(clients().auth->signInWithEmailAndPassword(u"ann@family.test"_s, u"Family-pass-1"_s)));
        holder().isSuperAdmin.add(true);
    }
    void store(const QString& path, const ValueMap& fields) {
        ASSERT_TRUE(testing_support::run(backend().serverFirestore()->doc(path).set(fields)));
    }
    std::optional<ValueMap> stored(const QString& path) {
        auto read = testing_support::run(backend().serverFirestore()->doc(path).get());
        if (!read || !read->exists()) return std::nullopt;
        return read->data();
    }
    // A failed read gives an empty list, just as an empty collection does, so callers compare
    // against an exact size.
    std::vector<platform::firestore::DocumentSnapshot> storedSurveys() {
        auto listing = backend().serverFirestore()->collection(u"surveys"_s).get();
        auto found = testing_support::run(std::move(listing));
        return found ? found->docs() : std::vector<platform::firestore::DocumentSnapshot>();
    }
    template <typename W = QWidget>
    W* inWindow(const QString& tid) {
        // Matches by object name across the whole window and gives null if nothing fits, which
        // also serves to check that a widget is gone.
        return window().findChild<W*>(tid);
    }
    // Returns the plain widget; the tests cast it statically to the page type, so route and cast
    // have to agree.
    QWidget* showRoute(const QString& route) {
        QWidget* page = MainPageTable::makePage(container(), {route, Value()}, std::nullopt, nullptr);
        page_ = page;
        window().layout()->addWidget(page);
        page->show();
        testing_support::drainEvents();
        return page;
    }
    // Collects the labels of the toasts that exist at this moment, so it is called inside a wait.
    QStringList toastTexts() {
        QStringList texts;
        for (auto* toast : window().toastOverlay()->findChildren<DismissibleToast*>())
            for (auto* label : toast->findChildren<QLabel*>()) texts.append(label->text());
        return texts;
    }
    // A missing or non-text field reads as "(none)", so a failed comparison prints something
    // readable instead of dereferencing null.
    static QString textOf(const ValueMap& map, QStringView key) {
        const QString* text = map.value(key).asText();
        return text ? *text : u"(none)"_s;
    }

    // The first line of a text is the question and each "- " line an option: q1 has two, q2 three,
    // and "one" too few to be accepted. As a member it is in place before SetUp runs.
    testing_support::ScopedTexts texts_{u"surveys_test"_s,
                                        {{u"q1"_s, u"Which colour?\n- Red\n- Blue"_s},
                                         {u"q2"_s, u"Which day?\n- Mon\n- Tue\n- Wed"_s},
                                         {u"one"_s, u"Only one\n- Yes"_s}}};
    testing_support::ScopedTexts thanks_{u"surveys"_s, {{u"thank_you_for_time"_s, u"Thanks!"_s}}};
    QString uid_;
    QPointer<QWidget> page_;
};

TEST_F(SurveysCardsRoutesTest, AMemberVotesOnceThenTheSurveyLeavesTheList) {
    store(u"surveys/s1"_s, {{u"mapKey"_s, u"surveys_test::q1"_s}, {u"enabled"_s, true}});
    auto* page = static_cast<SurveysScreenMobileWeb*>(showRoute(u"/surveys"_s));
    // Options count from 0, so number 1 of q1 is "Blue" and the stored optionIndex has to be 1.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return inWindow(u"survey_option_1"_s) != nullptr; }));
    EXPECT_EQ(inWindow(u"survey_option_1"_s)->accessibleName(), u"Blue"_s);
    click(*inWindow(u"survey_option_1"_s));
    // The document id is survey id plus avatar id, so a child has one place for a vote per survey.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return stored(u"survey_votes/s1_kid"_s).has_value(); }));
    const ValueMap vote = *stored(u"survey_votes/s1_kid"_s);
    EXPECT_EQ(textOf(vote, u"accountId"), u"fam"_s);
    EXPECT_EQ(textOf(vote, u"userEmail"), u"ann@family.test"_s);
    EXPECT_EQ(vote.value(u"optionIndex").asInteger(), std::optional<qint64>(1));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return toastTexts().contains(u"Thanks!"_s); }));
    // Vote, toast and list are waited for one by one, as they come about through separate events.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return page->openSurveys().empty(); }));
    EXPECT_FALSE(inWindow(u"survey_option_1"_s));

    // The list no longer offers it; the e-mail of the vote is shown nowhere.
    for (QLabel* label : window().findChildren<QLabel*>()) EXPECT_FALSE(label->text().contains(u"ann@"_s));
}

TEST_F(SurveysCardsRoutesTest, StaffAddEditAndDeleteSurveysInTheTableWithLiveResults) {
    becomeStaff();
    // The creation time of 1000 s after the epoch makes this the older survey, so it moves to row
    // 1 when a new one is added.
    store(
        u"surveys/s1"_s,
        {{u"mapKey"_s, u"surveys_test::q2"_s}, {u"enabled"_s, false}, {u"createdAt"_s, platform::Timestamp{1000, 0}}});
    // Question q2 has options 0 to 2. The vote for 0 counts there, while 7 matches no option and
    // shows in the total alone: total 2, counts 1, 0, 0.
    for (const auto& [avatar, index] : {std::pair{u"a1"_s, 0}, {u"a2"_s, 7}})
        store(u"survey_votes/s1_"_s + avatar, {{u"surveyId"_s, u"s1"_s},
                                               {u"avatarId"_s, avatar},
                                               {u"accountId"_s, u"other"_s},
                                               {u"optionIndex"_s, qint64(index)},
                                               {u"userEmail"_s, u"secret@other.test"_s}});
    auto* page = static_cast<SurveysScreenMobileWeb*>(showRoute(u"/surveys"_s));
    ASSERT_TRUE(page->isStaff());
    AdvancedTableWidget* table = page->table();
    ASSERT_TRUE(table);
    // Looks the row up afresh on each call, so it follows live updates. The list must exist and
    // hold row i before it is called.
    const auto row = [&](int i) -> const SurveysAdminRow& {
        return typed_table::rowAt<SurveysAdminRow>(*table->model().list(), table->model().rowIndex(i));
    };
    // The order of the conditions matters: the list is checked before its rows, and the tally
    // before its total.
    ASSERT_TRUE(testing_support::processEventsUntil([&] {
        return table->model().list() && table->model().rowCount() == 1 && row(0).tally && row(0).tally->total == 2;
    }));
    EXPECT_EQ(row(0).tally->counts, (std::vector<qint64>{1, 0, 0}));
    EXPECT_EQ(row(0).question, u"Which day?"_s);
    // A voter's e-mail is shown nowhere.
    for (QLabel* label : window().findChildren<QLabel*>()) EXPECT_FALSE(label->text().contains(u"secret@"_s));

    // Add: a key whose text has one option is refused under the fields; then a good one.
    click(*inWindow(u"surveys::add_survey"_s));
    ASSERT_EQ(openLayers(), 1);
    QLineEdit* key = find<QLineEdit>(u"super_admin::localisation_name"_s);
    ASSERT_TRUE(key);
    QTest::keyClicks(key, u"surveys_test::one"_s);
    press(Qt::Key_Return);
    // The dialog layer is still open after the refusal, so the same field can be corrected.
    EXPECT_EQ(openLayers(), 1);
    EXPECT_TRUE(find(u"tid_survey_error"_s)->isVisible());
    // With all text selected, the next typing replaces the refused key instead of adding to it.
    key->selectAll();
    // Typed with a space on both sides; the stored key is expected without them.
    QTest::keyClicks(key, u" surveys_test::q1 "_s);
    press(Qt::Key_Return);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return openLayers() == 0 && storedSurveys().size() == 2; }));
    for (const auto& doc : storedSurveys()) {
        // The new survey's id is not known beforehand, so it is found as the one that is not s1.
        if (doc.id() == u"s1") continue;
        EXPECT_EQ(textOf(doc.data(), u"mapKey"), u"surveys_test::q1"_s);
        EXPECT_EQ(textOf(doc.data(), u"createdBy"), u"ann@family.test"_s);
        // A new survey starts switched off.
        EXPECT_EQ(doc.data().value(u"enabled").asBool(), std::optional(false));
        EXPECT_TRUE(doc.data().value(u"createdAt").isTimestamp());
    }
    // The store already has the second survey, but the table follows in its own time, and the
    // clicks below go by row number.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return table->model().rowCount() == 2; }));

    // Edit the older survey (second, newest first): switched on through the editor.
    QAbstractItemView& view = table->rowsView();
    // Confirms that row 1 is the old survey before a click is aimed at that position.
    ASSERT_EQ(*row(1).survey.id, u"s1"_s);
    click(*view.viewport());
    // Rows are drawn by the view and are not widgets of their own, so the click goes to the middle
    // of the cell's rectangle in the viewport.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier,
                      view.visualRect(table->model().index(1, 0)).center());
    testing_support::drainEvents();
    ASSERT_EQ(openLayers(), 1);
    click(*find(u"tid_survey_enabled"_s));
    press(Qt::Key_Return);
    ASSERT_TRUE(testing_support::processEventsUntil(
        [&] { return stored(u"surveys/s1"_s)->value(u"enabled").asBool() == std::optional(true); }));
    // Saving the switch must leave the key as it was.
    EXPECT_EQ(textOf(*stored(u"surveys/s1"_s), u"mapKey"), u"surveys_test::q2"_s);

    // Delete it from its editor after the confirmation: the survey and its votes go.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return row(1).survey.enabled; }));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier,
                      view.visualRect(table->model().index(1, 0)).center());
    testing_support::drainEvents();
    click(*find(u"global::delete"_s));
    // The confirmation lies over the editor as a second layer; submitting it has to close both.
    ASSERT_EQ(openLayers(), 2);
    click(*find(u"tid_dialog_submit"_s));
    ASSERT_TRUE(testing_support::processEventsUntil([&] {
        return openLayers() == 0 && !stored(u"surveys/s1"_s) && !stored(u"survey_votes/s1_a1"_s) &&
               !stored(u"survey_votes/s1_a2"_s);
    }));
    // The survey added above is still there, so the deletion took s1 alone.
    EXPECT_EQ(storedSurveys().size(), 1u);
}

TEST_F(SurveysCardsRoutesTest, ATileOrAHitOpensItsStepsWithEnter) {
    auto* page = static_cast<LearningCardsScreenMobileWeb*>(showRoute(u"/learning_cards"_s));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return !page->gridCards().empty(); }));
    // The widget name is built from the id of the first card in the grid, so the test depends on
    // no particular card.
    auto* tile = inWindow<LearningCardWidget>(u"tid_learning_card_"_s + page->gridCards().front().first.id);
    ASSERT_TRUE(tile);
    tile->setFocus();
    QTest::keyClick(tile, Qt::Key_Return);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return find<StepsWidget>(QString()) != nullptr; }));
    EXPECT_EQ(find<StepsWidget>(QString())->currentStep(), 0);
    // The guarded pointer turns null when the widget is destroyed. Waiting for that keeps the
    // later search from finding this first steps widget again.
    QPointer<StepsWidget> first = find<StepsWidget>(QString());
    BlurredPopup::containing(first)->finish();
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return !first && openLayers() == 0; }));

    // A step that is not the first one of its card: its hit opens there.
    const std::vector<LearningCard> cards = LearningCardsService::generalList();
    std::optional<std::pair<QString, int>> target;
    // Takes the first card with more than one step and aims at its last: four steps give index 3.
    // The index is thus at least 1 and differs from the step a tile opens.
    for (const LearningCard& card : cards)
        if (card.steps.size() > 1 && !target) target = std::pair(card.id, int(card.steps.size()) - 1);
    ASSERT_TRUE(target);
    // The id was taken from this same list, so the search finds it and the result can be
    // dereferenced.
    const LearningCard& card =
        *std::find_if(cards.begin(), cards.end(), [&](const LearningCard& c) { return c.id == target->first; });
    const QString plain = card.steps[size_t(target->second)].text.text().simplified();
    ASSERT_FALSE(plain.isEmpty());
    // The query is at most the first 12 characters of the step's text, after runs of white space
    // have been reduced to single spaces.
    page->onTextSearch(plain.left(12));
    testing_support::drainEvents();
    ASSERT_FALSE(page->results().empty());
    const auto& entry = page->results().front();
    // Copied, as it is needed after the popup has opened. Other cards may match the same words, so
    // the check goes by the hit that was found and not by the target.
    const LearningCardsSearch::Hit hit = entry.hits.back();
    // The name joins card id and step index, so step 3 of a card "a" would be
    // tid_learning_card_hit_a_3.
    auto* hitTile = inWindow(u"tid_learning_card_hit_%1_%2"_s.arg(entry.card.id).arg(hit.stepIndex));
    ASSERT_TRUE(hitTile);
    hitTile->setFocus();
    QTest::keyClick(hitTile, Qt::Key_Return);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return find<StepsWidget>(QString()) != nullptr; }));
    // The hit opens at its own step, where the tile above opened at step 0.
    EXPECT_EQ(find<StepsWidget>(QString())->currentStep(), hit.stepIndex);
}

}  // namespace
