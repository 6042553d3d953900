/*
 * Drives the bonuses and rewards pages from the page table down to the stored documents. A test
 * seeds documents under accounts/fam, shows a page, taps and types in its editor, then compares
 * both the table's cells and the store with what was entered. The fixture signs a user in, makes
 * that user the family's manager and fills the openers before a page is built. Saving and
 * refreshing the table finish asynchronously, so the tests pump events until a condition holds
 * before they go on. Refusals are provoked by replacing the manager list with a stranger's id.
 */
#include "app/root/bonuses_rewards_routes.h"

#include "app/main/globals_provider.h"
#include "app/root/main_page_table.h"
#include "app/root/root_openers.h"
#include "app/routing/openers.h"
#include "app/services/global_data_holder.h"
#include "app/widget/overlay/top_styled_toast.h"
#include "platform/firestore/firestore.h"
#include "server/server.h"
#include "tests/app/support/scoped_texts.h"
#include "tests/app/widget/dialogs/dialog_test_window.h"
#include "tests/support/account_sign_in.h"
#include "tests/support/cheap_auth_options.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QUuid>

#include <algorithm>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

// The bonuses and rewards pages as the page table builds them, over the store of a
// signed-in family, in the program's window with its popups and toasts. The user manages
// the family unless a test says otherwise.
class BonusesRewardsRoutesTest : public DialogTestWindow {
protected:
    void SetUp() override {
        backend().setAuthOptions(testing_support::cheapAuthOptions());
        DialogTestWindow::SetUp();
        server_ = std::make_unique<server::Server>(backend());
        const auto uid = testing_support::signInToAccount(backend(), u"ann@family.test"_s, u"fam"_s);
        // The uid is dereferenced next, so a failed sign-in has to stop here. A fatal failure in
        // SetUp also keeps the test body from running.
        ASSERT_TRUE(uid);
        uid_ = *uid;
        setManagers({uid_});
        container().globalDataHolder().accountId.add(u"fam"_s);
        fillOpeners(container());
    }
    void TearDown() override {
        // The page is deleted while the window and container it was built over still exist. If the
        // window has already destroyed it, the QPointer reads null and the delete does nothing.
        delete page_.data();
        DialogTestWindow::TearDown();
    }

    // Writes the account document with the manager list as its one field. SetUp passes the
    // signed-in uid; the refusal tests call it again with another id, so that the user loses the
    // right to write.
    void setManagers(const QStringList& uids) {
        ValueList managers;
        for (const QString& uid : uids) managers.push_back(Value(uid));
        store(u"accounts/fam"_s, {{u"accountManagers"_s, Value(managers)}});
    }
    // The assertion returns from this helper alone: a failed write marks the test as failed, but
    // the calling test runs on.
    void store(const QString& path, const ValueMap& fields) {
        ASSERT_TRUE(testing_support::run(backend().serverFirestore()->doc(path).set(fields)));
    }
    // Gives nullopt for a missing document and for a failed read alike, so a caller that
    // dereferences the result needs the document to be there.
    std::optional<ValueMap> stored(const QString& path) {
        auto read = testing_support::run(backend().serverFirestore()->doc(path).get());
        if (!read || !read->exists()) return std::nullopt;
        return read->data();
    }
    std::vector<platform::firestore::DocumentSnapshot> storedIn(const QString& collection) {
        auto listing = testing_support::run(backend().serverFirestore()->collection(collection).get());
        return listing ? listing->docs() : std::vector<platform::firestore::DocumentSnapshot>();
    }
    // The page of `route` as the parent shell builds it.
    template <typename Page>
    Page* showPage(const QString& route) {
        // The page is made without a parent; adding it to the window's layout below hands it to
        // the window, and page_ merely watches it.
        auto* page = MainPageTable::makePage(container(), {route, Value()}, std::nullopt, nullptr);
        page_ = page;
        window().layout()->addWidget(page);
        page->show();
        testing_support::drainEvents();
        // The cast gives null when the route built a page of another class. An ASSERT cannot be
        // used in a function that returns a value, so the mismatch is reported and the null goes
        // back to the caller.
        auto* typed = qobject_cast<Page*>(page);
        EXPECT_NE(typed, nullptr) << route.toStdString() << " built another page";
        return typed;
    }
    template <typename W = QWidget>
    W* inWindow(const QString& tid) {
        return window().findChild<W*>(tid);
    }
    // The row count alone would not do: a fresh table has 0 rows before its first pass, so waiting
    // for 0 would succeed at once. The engine must also have items to show, with no pass running
    // and no filling under way.
    static bool waitSettled(AdvancedTableWidget* table, int rows) {
        return testing_support::processEventsUntil([table, rows] {
            return !table->engine().isPassRunning() && !table->model().isFilling() && table->engine().shownItems() &&
                   table->model().rowCount() == rows;
        });
    }
    static QString cell(AdvancedTableWidget* table, int row, int column) {
        return table->model().index(row, column).data().toString();
    }
    // visualRect answers in viewport coordinates, so the click goes to the viewport and not to the
    // view itself. It lands in the middle of the row's first column, which has to be scrolled into
    // sight.
    void tapRow(AdvancedTableWidget* table, int row) {
        QAbstractItemView& view = table->rowsView();
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier,
                          view.visualRect(table->model().index(row, 0)).center());
        testing_support::drainEvents();
    }
    // Typing inserts at the cursor, so the text the editor loaded is removed first; otherwise 50
    // typed into a field holding 10 would join the old digits. The text arrives as key events,
    // just as a user would enter it.
    void retype(const QString& tid, const QString& text) {
        auto* edit = find<QLineEdit>(tid);
        ASSERT_NE(edit, nullptr) << tid.toStdString();
        edit->setFocus();
        edit->selectAll();
        edit->del();
        QTest::keyClicks(edit, text);
        testing_support::drainEvents();
    }
    // Lists the types of the toasts still in the overlay, earlier ones included, so a test can
    // count them to tell one refusal from the next.
    std::vector<ToastType> toasts() {
        std::vector<ToastType> shown;
        for (auto* toast : window().toastOverlay()->findChildren<DismissibleToast*>()) shown.push_back(toast->type());
        return shown;
    }
    bool hasToast(ToastType type) {
        return testing_support::processEventsUntil([&] {
            const auto shown = toasts();
            return std::find(shown.begin(), shown.end(), type) != shown.end();
        });
    }
    // The fallback is a number that no test expects, so a missing or non-integer field cannot pass
    // for a real value such as a duration of 0.
    static qint64 number(const ValueMap& map, const QString& key) {
        const Value* value = map.find(key);
        return value && value->asInteger() ? *value->asInteger() : -12345;
    }
    // The fallback text keeps a missing field apart from one stored as an empty string.
    static QString text(const ValueMap& map, const QString& key) {
        const Value* value = map.find(key);
        return value && value->asText() ? *value->asText() : u"(none)"_s;
    }

    // Built over the base fixture's backend. As a member of the derived class it is destroyed
    // before the base's own members.
    std::unique_ptr<server::Server> server_;
    QPointer<QWidget> page_;
    QString uid_;
};

TEST_F(BonusesRewardsRoutesTest, ANewBonusIsStoredWholeStartingAtTheTimeOfSaving) {
    auto* page = showPage<BonusesScreenMobileWeb>(u"/bonuses"_s);
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitSettled(page->table(), 0));
    QWidget* add = inWindow(u"page_bonuses::add_a_bonus"_s);
    ASSERT_NE(add, nullptr);
    click(*add);
    ASSERT_EQ(openLayers(), 1);
    // The blanks around the name are deliberate: the stored name is expected without them.
    retype(u"page_bonuses::bonus_name"_s, u"  Weekend  "_s);
    retype(u"tid_bonus_tokens"_s, u"25"_s);
    retype(u"tid_bonus_gems"_s, u"-20"_s);
    // Integer division drops the fraction of a second, and the save comes after this reading, so
    // the stored start is compared with a tolerance of one second.
    const qint64 savedAt = clock().micros() / 1'000'000;
    // Enter in a field saves.
    find<QLineEdit>(u"page_bonuses::bonus_name"_s)->setFocus();
    press(Qt::Key_Return);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return openLayers() == 0; }));

    ASSERT_TRUE(waitSettled(page->table(), 1));
    const auto docs = storedIn(u"accounts/fam/bonuses"_s);
    ASSERT_EQ(docs.size(), 1u);
    const ValueMap written = docs[0].data();
    EXPECT_EQ(text(written, u"name"_s), u"Weekend"_s);
    EXPECT_EQ(number(written, u"multiplierTokens"_s), 25);
    EXPECT_EQ(number(written, u"multiplierGems"_s), -20);
    // These fields were not touched in the editor; they must still be written, with a new bonus's
    // values.
    EXPECT_EQ(written.find(u"automatic"_s)->asBool(), std::optional(true));
    EXPECT_EQ(written.find(u"hidden"_s)->asBool(), std::optional(false));
    EXPECT_EQ(number(written, u"duration"_s), 0);
    const auto startAt = written.find(u"startAt"_s)->asTimestamp();
    ASSERT_TRUE(startAt);
    EXPECT_NEAR(double(startAt->seconds), double(savedAt), 1.0);
    // The row's texts.
    EXPECT_EQ(cell(page->table(), 0, 0), u"Weekend"_s);
    EXPECT_EQ(cell(page->table(), 0, 1), u"+25%"_s);
    EXPECT_EQ(cell(page->table(), 0, 2), u"-20%"_s);
    EXPECT_EQ(page->table()->model().index(0, 0).data(AdvancedTableModel::RowTestIdRole).toString(),
              u"tid_bonus_name_Weekend"_s);
}

TEST_F(BonusesRewardsRoutesTest, EditingABonusRewritesEveryFieldAsItWasRead) {
    // Automatic, hidden, duration and startAt differ from what a new bonus gets on saving. An edit
    // that rebuilt the document from fresh values, or moved the start to the time of saving, would
    // therefore fail the comparison at the end.
    const ValueMap original{{u"automatic"_s, false},
                            {u"description"_s, u"On Saturdays"_s},
                            {u"duration"_s, 3600},
                            {u"hidden"_s, true},
                            {u"multiplierGems"_s, 0},
                            {u"multiplierTokens"_s, 10},
                            {u"name"_s, u"Weekend"_s},
                            {u"startAt"_s, Value(platform::Timestamp{1'700'000'000, 0})},
                            {u"img"_s, u"avatars/_CAU_002.png"_s},
                            {u"localizedName"_s, u""_s},
                            {u"localizedDescription"_s, u""_s}};
    store(u"accounts/fam/bonuses/b1"_s, original);
    auto* page = showPage<BonusesScreenMobileWeb>(u"/bonuses"_s);
    ASSERT_TRUE(waitSettled(page->table(), 1));
    // A positive multiplier gets a plus sign, while zero is shown without one.
    EXPECT_EQ(cell(page->table(), 0, 1), u"+10%"_s);
    EXPECT_EQ(cell(page->table(), 0, 2), u"0%"_s);
    tapRow(page->table(), 0);
    ASSERT_EQ(openLayers(), 1);
    retype(u"tid_bonus_gems"_s, u"-100"_s);
    click(get(u"global::save"_s));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return openLayers() == 0; }));
    ASSERT_TRUE(testing_support::processEventsUntil([&] {
        const auto now = stored(u"accounts/fam/bonuses/b1"_s);
        return now && number(*now, u"multiplierGems"_s) == -100;
    }));
    // The whole maps are compared, so a field that is lost, added or changed besides
    // multiplierGems fails the test.
    ValueMap expected = original;
    expected.insert(u"multiplierGems"_s, Value(-100));
    EXPECT_EQ(*stored(u"accounts/fam/bonuses/b1"_s), expected);
    ASSERT_TRUE(waitSettled(page->table(), 1));
    EXPECT_EQ(cell(page->table(), 0, 2), u"-100%"_s);
}

TEST_F(BonusesRewardsRoutesTest, DeletingABonusAsksThenDeletesAndClosesTheEditor) {
    store(u"accounts/fam/bonuses/b1"_s, Bonus{.multiplierTokens = 10, .name = u"Weekend"_s}.forRequest());
    auto* page = showPage<BonusesScreenMobileWeb>(u"/bonuses"_s);
    ASSERT_TRUE(waitSettled(page->table(), 1));
    tapRow(page->table(), 0);
    ASSERT_EQ(openLayers(), 1);
    click(get(u"tid_delete"_s));
    // The editor is the first layer and the question the second. Esc takes away just the upper
    // one, from 2 to 1, while submitting the question later closes both.
    ASSERT_EQ(openLayers(), 2);
    // Cancel keeps the editor and the bonus.
    press(Qt::Key_Escape);
    EXPECT_EQ(openLayers(), 1);
    EXPECT_TRUE(stored(u"accounts/fam/bonuses/b1"_s));
    click(get(u"tid_delete"_s));
    click(get(u"tid_dialog_submit"_s));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return openLayers() == 0; }));
    EXPECT_FALSE(stored(u"accounts/fam/bonuses/b1"_s));
    EXPECT_TRUE(hasToast(ToastType::SUCCESS));
    ASSERT_TRUE(waitSettled(page->table(), 0));
}

TEST_F(BonusesRewardsRoutesTest, EscClosesTheEditorAndNothingIsWritten) {
    auto* page = showPage<BonusesScreenMobileWeb>(u"/bonuses"_s);
    ASSERT_TRUE(waitSettled(page->table(), 0));
    click(*inWindow(u"page_bonuses::add_a_bonus"_s));
    retype(u"page_bonuses::bonus_name"_s, u"Weekend"_s);
    retype(u"tid_bonus_tokens"_s, u"5"_s);
    press(Qt::Key_Escape);
    EXPECT_EQ(openLayers(), 0);
    // A write started by mistake would still be on its way; the pending events run first so that
    // it would show up in the store.
    testing_support::drainEvents();
    EXPECT_TRUE(storedIn(u"accounts/fam/bonuses"_s).empty());
}

TEST_F(BonusesRewardsRoutesTest, ABuiltInBonusIsListedAndFoundUnderItsTranslatedName) {
    testing_support::ScopedTexts texts(u"bonus_names"_s, {{u"early"_s, u"Early bird"_s}});
    Bonus builtIn;
    // This bonus has no plain name, just the key of a text that ScopedTexts supplies, so the name
    // in its row has to come from the translation.
    builtIn.localizedName = u"bonus_names::early"_s;
    builtIn.multiplierTokens = 5;
    store(u"accounts/fam/bonuses/b1"_s, builtIn.forRequest());
    store(u"accounts/fam/bonuses/b2"_s, Bonus{.name = u"Weekend"_s}.forRequest());
    auto* page = showPage<BonusesScreenMobileWeb>(u"/bonuses"_s);
    ASSERT_TRUE(waitSettled(page->table(), 2));
    // Sorted by name.
    EXPECT_EQ(cell(page->table(), 0, 0), u"Early bird"_s);
    EXPECT_EQ(cell(page->table(), 1, 0), u"Weekend"_s);
    TableEngine& engine = page->table()->engine();
    // The word occurs in the translated name and not in the key bonus_names::early, so a match
    // shows that the search looks at what the user sees.
    engine.onTextSearch(u"bird"_s);
    // One millisecond more than the debounce is advanced and the timer's handler is then called
    // directly, so the test does not wait in real time.
    advance(std::chrono::milliseconds(TableEngine::kSearchDebounceMs + 1));
    engine.onSearchTimer();
    ASSERT_TRUE(waitSettled(page->table(), 1));
    EXPECT_EQ(cell(page->table(), 0, 0), u"Early bird"_s);
}

// A member who does not manage the family may not write the bonuses: the editor stays
// open with an error toast, and nothing is stored.
TEST_F(BonusesRewardsRoutesTest, ARefusedWriteShowsAnErrorAndKeepsTheEditorOpen) {
    store(u"accounts/fam/bonuses/b1"_s, Bonus{.multiplierTokens = 10, .name = u"Weekend"_s}.forRequest());
    // The signed-in user is no longer in the list. Reading still works, as the row waited for
    // below shows; it is the writes that are refused.
    setManagers({u"someone-else"_s});
    auto* page = showPage<BonusesScreenMobileWeb>(u"/bonuses"_s);
    ASSERT_TRUE(waitSettled(page->table(), 1));
    click(*inWindow(u"page_bonuses::add_a_bonus"_s));
    retype(u"page_bonuses::bonus_name"_s, u"Holiday"_s);
    retype(u"tid_bonus_tokens"_s, u"5"_s);
    retype(u"tid_bonus_gems"_s, u"5"_s);
    click(get(u"global::save"_s));
    ASSERT_TRUE(hasToast(ToastType::ERROR));
    EXPECT_EQ(openLayers(), 1);
    EXPECT_EQ(find<QLineEdit>(u"page_bonuses::bonus_name"_s)->text(), u"Holiday"_s);
    press(Qt::Key_Escape);

    // Nor changed, nor deleted.
    tapRow(page->table(), 0);
    retype(u"tid_bonus_tokens"_s, u"50"_s);
    click(get(u"global::save"_s));
    // The toast from the refused new bonus may still be up, so the refused change is recognised by
    // the count reaching 2, and the refused deletion further down by 3.
    testing_support::processEventsUntil([&] { return toasts().size() >= 2; });
    EXPECT_EQ(openLayers(), 1);
    click(get(u"tid_delete"_s));
    click(get(u"tid_dialog_submit"_s));
    testing_support::processEventsUntil([&] { return toasts().size() >= 3; });
    // Submitting closed the question; the editor beneath it stays because the deletion was
    // refused.
    EXPECT_EQ(openLayers(), 1);
    for (ToastType type : toasts()) EXPECT_EQ(type, ToastType::ERROR);
    EXPECT_EQ(storedIn(u"accounts/fam/bonuses"_s).size(), 1u);
    EXPECT_EQ(number(*stored(u"accounts/fam/bonuses/b1"_s), u"multiplierTokens"_s), 10);
}

TEST_F(BonusesRewardsRoutesTest, TheChoosersOpenerAnswersTheBonusWithoutWritingIt) {
    ASSERT_TRUE(Openers::current().bonusDialog);
    auto answer = std::make_shared<std::optional<Bonus>>();
    // The lambda captures nothing and takes what it needs as parameters: a coroutine copies those
    // into its own frame, whereas captures would stay in the lambda object. The shared pointer
    // lets the test read the answer after the coroutine has stored it.
    auto keep = [](QWidget* from, std::shared_ptr<std::optional<Bonus>> out) -> QCoro::Task<void> {
        auto opening = Openers::current().bonusDialog(from, Bonus());
        *out = co_await std::move(opening);
    };
    // QCoro starts a task when it is called, so the dialog is already being opened here. The task
    // is kept in a named variable for the rest of the test.
    auto running = keep(opener(), answer);
    (void)running;
    testing_support::drainEvents();
    ASSERT_EQ(openLayers(), 1);
    retype(u"page_bonuses::bonus_name"_s, u"Holiday"_s);
    retype(u"tid_bonus_tokens"_s, u"5"_s);
    retype(u"tid_bonus_gems"_s, u"0"_s);
    click(get(u"global::save"_s));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return answer->has_value(); }));
    EXPECT_EQ((*answer)->name, u"Holiday"_s);
    // The opener hands back what was typed, and with nothing stored the bonus has no id yet.
    EXPECT_FALSE((*answer)->id);
    EXPECT_TRUE(storedIn(u"accounts/fam/bonuses"_s).empty());
}

TEST_F(BonusesRewardsRoutesTest, ANewRewardIsStoredUnderAFreshIdAndAnEditRewritesIt) {
    auto* page = showPage<RewardsScreenMobileWeb>(u"/rewards"_s);
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitSettled(page->table(), 0));
    click(*inWindow(u"page_rewards::add_a_reward"_s));
    ASSERT_EQ(openLayers(), 1);
    retype(u"page_rewards::reward_name"_s, u"Cinema"_s);
    retype(u"tid_reward_tokens"_s, u"5"_s);
    retype(u"tid_reward_gems"_s, u"-2"_s);
    press(Qt::Key_Return);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return openLayers() == 0; }));
    ASSERT_TRUE(waitSettled(page->table(), 1));
    const auto docs = storedIn(u"accounts/fam/rewards"_s);
    ASSERT_EQ(docs.size(), 1u);
    // Comparing the whole map also fails on an extra field: a reward is stored with exactly these
    // four, localizedName being empty when the name was typed.
    EXPECT_EQ(docs[0].data(),
              (ValueMap{{u"gems"_s, -2}, {u"name"_s, u"Cinema"_s}, {u"tokens"_s, 5}, {u"localizedName"_s, u""_s}}));
    // fromString gives a null id for text that is not a UUID, so this checks the form of the
    // document's id.
    EXPECT_FALSE(QUuid::fromString(docs[0].id()).isNull());
    // No plus sign on the rewards page.
    EXPECT_EQ(cell(page->table(), 0, 1), u"5"_s);
    EXPECT_EQ(cell(page->table(), 0, 2), u"-2"_s);

    tapRow(page->table(), 0);
    ASSERT_EQ(openLayers(), 1);
    retype(u"tid_reward_gems"_s, u"3"_s);
    click(get(u"global::save"_s));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return openLayers() == 0; }));
    ASSERT_TRUE(testing_support::processEventsUntil([&] {
        const auto now = stored(u"accounts/fam/rewards/"_s + docs[0].id());
        return now && number(*now, u"gems"_s) == 3;
    }));
    // The edit was found under the same id, and a single document remains, so saving rewrote the
    // reward and did not add a second one.
    EXPECT_EQ(storedIn(u"accounts/fam/rewards"_s).size(), 1u);
}

TEST_F(BonusesRewardsRoutesTest, DeletingARewardAsksThenDeletes) {
    store(u"accounts/fam/rewards/r1"_s, Reward{.gems = 1, .name = u"Cinema"_s, .tokens = 5}.forRequest());
    auto* page = showPage<RewardsScreenMobileWeb>(u"/rewards"_s);
    ASSERT_TRUE(waitSettled(page->table(), 1));
    tapRow(page->table(), 0);
    click(get(u"tid_delete"_s));
    ASSERT_EQ(openLayers(), 2);
    click(get(u"tid_dialog_submit"_s));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return openLayers() == 0; }));
    EXPECT_FALSE(stored(u"accounts/fam/rewards/r1"_s));
    EXPECT_TRUE(hasToast(ToastType::SUCCESS));
    ASSERT_TRUE(waitSettled(page->table(), 0));
}

TEST_F(BonusesRewardsRoutesTest, ARefusedRewardWriteShowsAnErrorAndKeepsTheEditorOpen) {
    // The user is signed in but not among the managers, so the empty page still loads while saving
    // is refused.
    setManagers({u"someone-else"_s});
    auto* page = showPage<RewardsScreenMobileWeb>(u"/rewards"_s);
    ASSERT_TRUE(waitSettled(page->table(), 0));
    click(*inWindow(u"page_rewards::add_a_reward"_s));
    retype(u"page_rewards::reward_name"_s, u"Cinema"_s);
    retype(u"tid_reward_tokens"_s, u"5"_s);
    retype(u"tid_reward_gems"_s, u"0"_s);
    click(get(u"global::save"_s));
    ASSERT_TRUE(hasToast(ToastType::ERROR));
    EXPECT_EQ(openLayers(), 1);
    EXPECT_TRUE(storedIn(u"accounts/fam/rewards"_s).empty());
}

}  // namespace
