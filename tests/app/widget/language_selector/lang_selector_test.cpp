/*
 * Runs the language selector through its whole cycle: a language arrives from the stream or the
 * menu, a loading card opens if needed, the texts are synchronised, and the callback reports the
 * language as applied. The fixture replaces the synchronisation with a gate, so a test can look at
 * the state while loading is still under way and then let it end. Saved and applied languages are
 * recorded in order, which separates a user's choice from a change made elsewhere. Posted work
 * runs only when events are drained, so most steps drain them before checking.
 */
#include "app/widget/language_selector/lang_selector.h"
#include "app/main/globals_provider.h"
#include "app/root/screen_routes.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/localisation_service_new.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/kit_motion.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/overlay/top_styled_toast.h"
#include "platform/core/callback_awaiter.h"
#include "tests/support/app_test.h"
#include "tests/support/test_support.h"

#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPointer>
#include <QStackedLayout>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The texts' synchronisation, held until the test lets it end.
struct LangSyncGate {
    int calls = 0;
    // One callback for each load still held. Calling it lets that load continue.
    std::vector<std::function<void(bool)>> waiting;

    // The call is counted before the coroutine suspends, so a test can check calls while the load
    // is still held.
    QCoro::Task<void> sync() {
        ++calls;
        auto held = platform::awaitCallback<bool>(
            [this](std::function<void(bool)> done) { waiting.push_back(std::move(done)); });
        co_await std::move(held);
    }
    void finish() {
        // The list is moved out before the callbacks run, because a resumed load may start another
        // one. That would append to waiting and invalidate the loop if it ran over the member
        // itself.
        auto all = std::move(waiting);
        // A moved-from vector has no specified content, so it is cleared explicitly.
        waiting.clear();
        for (auto& done : all) done(true);
        testing_support::drainEvents();
    }
};

class LangSelectorTest : public testing_support::AppTest {
protected:
    // Reduced motion keeps the tests from depending on animations before they check that a card
    // has closed.
    LangSelectorTest() { KitMotion::setReduced(true); }

    LangSelector* make(LangEnum initial = LangEnum::EN) {
        // The language is set before the selector exists, so the selector meets it as its first
        // value, not as a later change.
        language.add(initial);
        GlobalsProvider& window = container();
        page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        // The page becomes the selector's parent, so deleting the page deletes the selector too.
        selector = new LangSelector(
            {.language = liveSourceOf(language),
             .sync = [this] { return gate.sync(); },
             .saveLanguage = [this](LangEnum chosen) { saved.push_back(chosen); }},
            [this](LangEnum done) { applied.push_back(done); }, page);
        layout->addWidget(selector);
        window.layout()->addWidget(page);
        window.resize(800, 600);
        window.show();
        testing_support::drainEvents();
        return selector;
    }

    // The open loading card's text, or none.
    std::optional<QString> cardText() {
        // Three cases count as no card: the selector is gone, it has not opened one, or the card
        // has finished but still exists as an object.
        if (!selector || !selector->loadingCard() || selector->loadingCard()->finished()) return std::nullopt;
        auto* text = selector->loadingCard()->findChild<QLabel*>(u"tid_lang_loading_text"_s);
        return text ? std::optional<QString>(text->text()) : std::nullopt;
    }

    int openLayers() {
        int open = 0;
        // Finished layers can still be children of the overlay until they are deleted, so they are
        // skipped.
        for (auto* layer : container().popupOverlay()->findChildren<BlurredPopup*>())
            if (!layer->finished()) ++open;
        return open;
    }

    // Opens the menu with a click and picks `chosen` in it.
    void pick(LangEnum chosen) {
        // A failed ASSERT leaves only this helper and not the calling test, so later checks in
        // that test still run.
        QTest::mouseClick(selector, Qt::LeftButton);
        QMenu* menu = selector->menu();
        ASSERT_TRUE(menu);
        QAction* action = menu->findChild<QAction*>(u"tid_lang_action_"_s + LangEnumExt::code(chosen));
        ASSERT_TRUE(action);
        action->trigger();
        // Triggering an action from code does not close the menu as a click would, so it is closed
        // by hand.
        menu->close();
        testing_support::drainEvents();
    }

    ValueStreamController<LangEnum> language;
    LangSyncGate gate;
    std::vector<LangEnum> saved;
    std::vector<LangEnum> applied;
    QWidget* page = nullptr;
    // A QPointer, because some tests delete the page or window and the helper above must then see
    // null.
    QPointer<LangSelector> selector;
};

TEST_F(LangSelectorTest, TheFirstLanguageShowsTheCardUntilItsTextsAreLoaded) {
    make(LangEnum::UK);
    EXPECT_EQ(selector->current(), LangEnum::UK);
    // The card speaks the language being loaded, not the one shown before.
    EXPECT_EQ(cardText(), u"Завантаження локалізації"_s);
    // A language that came from the stream is already stored, so it must not be saved again.
    EXPECT_TRUE(saved.empty());
    EXPECT_TRUE(applied.empty());
    gate.finish();
    EXPECT_EQ(openLayers(), 0);
    EXPECT_EQ(applied, (std::vector<LangEnum>{LangEnum::UK}));
}

TEST_F(LangSelectorTest, TheMenuOffersTheSevenLanguagesUsersMayChoose) {
    make();
    // Ends the first load so that its card is out of the way before the click.
    gate.finish();
    QTest::mouseClick(selector, Qt::LeftButton);
    QMenu* menu = selector->menu();
    ASSERT_TRUE(menu);
    QStringList titles;
    for (QAction* action : menu->actions()) titles << action->text();
    EXPECT_EQ(titles, (QStringList{u"English"_s, u"Українська (Beta)"_s, u"Español (Beta)"_s, u"Português (Beta)"_s,
                                   u"Français (Alpha)"_s, u"Suomi (Alpha)"_s, u"日本語 (Alpha)"_s}));
    // Only the vertical position is compared, since that is what puts the menu below the button.
    EXPECT_EQ(menu->pos().y(), selector->mapToGlobal(QPoint(0, selector->height())).y()) << "under the button";
    menu->close();
    testing_support::drainEvents();

    const QPoint pointer(30, 5);
    // A right click opens the same menu at the pointer instead of below the button.
    QTest::mouseClick(selector, Qt::RightButton, {}, pointer);
    ASSERT_TRUE(selector->menu());
    EXPECT_EQ(selector->menu()->pos(), selector->mapToGlobal(pointer)) << "at the pointer";
}

TEST_F(LangSelectorTest, PickingFrenchShowsItsCardStoresItAndTellsWhenLoaded) {
    make();
    gate.finish();
    pick(LangEnum::FR);
    EXPECT_EQ(cardText(), u"Chargement de la localisation"_s);
    EXPECT_EQ(saved, (std::vector<LangEnum>{LangEnum::FR}));
    EXPECT_EQ(selector->current(), LangEnum::FR);
    gate.finish();
    EXPECT_EQ(openLayers(), 0);
    // EN comes from the initial load and FR from the pick, each reported once its texts were
    // there.
    EXPECT_EQ(applied, (std::vector<LangEnum>{LangEnum::EN, LangEnum::FR}));
}

TEST_F(LangSelectorTest, PickingTheCurrentLanguageDoesNothing) {
    make();
    gate.finish();
    pick(LangEnum::EN);
    EXPECT_FALSE(cardText());
    EXPECT_TRUE(saved.empty());
    // The single call is the initial load of EN. Picking it again must not start a second one.
    EXPECT_EQ(gate.calls, 1);
}

TEST_F(LangSelectorTest, AChangeMadeElsewhereIsAppliedWithoutCardOrStoring) {
    make();
    gate.finish();
    // DE is not among the seven menu entries, yet the selector has to follow it when it comes from
    // the stream.
    language.add(LangEnum::DE);
    testing_support::drainEvents();
    EXPECT_EQ(selector->current(), LangEnum::DE);
    EXPECT_FALSE(cardText());
    // One load for EN and one for DE: the texts are still needed even though no card is shown.
    EXPECT_EQ(gate.calls, 2);
    gate.finish();
    EXPECT_TRUE(saved.empty());
    EXPECT_EQ(applied, (std::vector<LangEnum>{LangEnum::EN, LangEnum::DE}));
}

TEST_F(LangSelectorTest, ALoadThatNeverEndsClosesTheCardWithAnErrorAndKeepsTheChoice) {
    make();
    gate.finish();
    pick(LangEnum::FR);
    ASSERT_TRUE(cardText());
    advance(LangSelector::kLoadingTimeout);
    // The timeout handler is called directly, so the result does not depend on a real timer
    // firing.
    selector->loadingTimedOut();
    testing_support::drainEvents();
    EXPECT_EQ(openLayers(), 0) << "the card cannot be closed by the user, so it closes itself";
    auto toasts = container().toastOverlay()->findChildren<DismissibleToast*>();
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts.front()->type(), ToastType::ERROR);
    EXPECT_EQ(selector->current(), LangEnum::FR);
    EXPECT_EQ(saved, (std::vector<LangEnum>{LangEnum::FR}));
    // The held load ends after the timeout and must still report FR, because giving up on the card
    // does not cancel the load.
    gate.finish();
    EXPECT_EQ(applied.back(), LangEnum::FR) << "the texts still arrive later";
}

TEST_F(LangSelectorTest, ClosingTheScreenClosesTheCard) {
    make();
    // The first load is deliberately left unfinished, so its card is open when the page goes.
    ASSERT_TRUE(cardText());
    // The card lives in the window's popup overlay and not under the page, so it does not
    // disappear as a child of the page and has to be closed by the selector.
    delete page;
    testing_support::drainEvents();
    EXPECT_EQ(openLayers(), 0);
    // The load resumes after its selector is gone and must not call the applied callback.
    gate.finish();
    EXPECT_TRUE(applied.empty());
}

TEST_F(LangSelectorTest, AWindowClosedWithTheCardOpenGoesCleanly) {
    // The page is made before the popup host, so it goes first as the window goes.
    auto frame = std::make_unique<QWidget>();
    auto* layout = new QStackedLayout(frame.get());
    layout->setStackingMode(QStackedLayout::StackAll);
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    // Neither saveLanguage nor an applied callback is given, so the selector has to work without
    // both.
    selector = new LangSelector({.language = liveSourceOf(language), .sync = [this] { return gate.sync(); }}, {});
    column->addWidget(selector);
    layout->addWidget(page);
    auto* popups = new QWidget;
    // The popup host is recognised by this object name, so without it the card would have no place
    // in this hand-built window.
    popups->setObjectName(QString::fromUtf16(PopupStack::kOverlayHostName));
    layout->addWidget(popups);
    popups->raise();
    popups->hide();
    frame->resize(400, 300);
    frame->show();
    language.add(LangEnum::EN);
    testing_support::drainEvents();
    ASSERT_TRUE(cardText());
    frame.reset();
    testing_support::drainEvents();
    // Resumes the load after the whole window is gone. There is nothing to compare: the test
    // passes if this runs without crashing.
    gate.finish();
}

TEST_F(LangSelectorTest, TheRouteSelectsAndStoresThePickedLanguage) {
    GlobalsProvider& window = container();
    auto* host = new QWidget;
    auto* layout = new QVBoxLayout(host);
    selector = ScreenRoutes::makeLangSelector(window, {}, host);
    layout->addWidget(selector);
    window.layout()->addWidget(host);
    window.show();
    testing_support::drainEvents();
    ASSERT_TRUE(selector->current());
    QTest::mouseClick(selector, Qt::LeftButton);
    ASSERT_TRUE(selector->menu());
    selector->menu()->findChild<QAction*>(u"tid_lang_action_fi"_s)->trigger();
    selector->menu()->close();
    EXPECT_EQ(LocalisationServiceNew::selectedAppLocale(), LangEnum::FI);
    // The locale changes at once, but the preference is written later, so the test processes
    // events until the code is stored.
    EXPECT_TRUE(testing_support::processEventsUntil(
        [] { return AppSharedPreferences::instance().getSelectedLanguageCode() == u"fi"_s; }));
}

}  // namespace
