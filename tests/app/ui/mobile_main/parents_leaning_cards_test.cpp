/*
 * Runs the learning card carousel, its star rating and the step sheet against recorded callbacks.
 * Accounts and devices arrive through streams, while the available cards, the dialog's answer and
 * the clock are under the test's control. Most user actions end as a line in a shared log, so a
 * test can compare which callback ran, for which card and in what order. The cards themselves are
 * taken from the real general list, so the tests depend on it holding cards of certain shapes. The
 * rating and sheet fixtures build on the carousel fixture and reuse its log.
 */
#include "app/ui/mobile_main/dashboard_screen/parents_leaning_cards.h"
#include "app/extensions/string_extensions.h"
#include "app/services/learning_cards_service.h"
#include "app/ui/mobile_main/dashboard_screen/steps_widget.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/overlay/blurred_popup.h"
#include "tests/app/support/scoped_texts.h"
#include "tests/support/screen_test.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::ScreenTest;

namespace {

using Cards = ParentsLeaningCards::AvailableCards;

Account learningCardsAccount() { return Account::fromDocumentSnapshot(u"acc"_s, {{u"name"_s, u"Family"_s}}); }

// The id doubles as the name, since the tests only care how many devices there are.
Device learningCardsDevice(const QString& id) { return Device().copyWith({.id = id, .name = id}); }

// A missing card marks the test as failed but does not stop it: the caller goes on with an empty
// card.
LearningCard learningCardOf(LearningActionEnum action) {
    for (const LearningCard& card : LearningCardsService::generalList())
        if (card.completingAction == action) return card;
    ADD_FAILURE() << "no card for the action";
    return {};
}

// Picks the first card with exactly this many steps. By default cards that complete through an
// action are passed over, so that the review path is the one under test.
LearningCard learningCardWithSteps(int steps, bool withAction = false) {
    for (const LearningCard& card : LearningCardsService::generalList())
        if (int(card.steps.size()) == steps && bool(card.completingAction) == withAction) return card;
    ADD_FAILURE() << "no card with " << steps << " steps";
    return {};
}

// Collects what the widgets report. Each entry in calls is a word and an id or action name, so one
// list shows both the kind of call and its target.
struct LearningCardsLog {
    std::vector<QString> calls;
    std::vector<platform::ValueMap> events;
    int tourReady = 0;
    int devicesPage = 0;
};

class ParentsLeaningCardsTest : public ScreenTest {
protected:
    // Every callback only records, so no account is changed and no page is opened. Both the
    // carousel and the step sheet take this set, which lets their tests read the same log.
    LearningCardProgress progress() {
        return {
            .started = [this](const Account&, const LearningCard& c) { log.calls.push_back(u"started "_s + c.id); },
            .readyForReview = [this](const Account&,
                                     const LearningCard& c) { log.calls.push_back(u"review "_s + c.id); },
            .readyForReviewByAction = [this](const Account&,
                                             LearningActionEnum a) { log.calls.push_back(u"action "_s + enumName(a)); },
            .markCompleted = [this](const Account&,
                                    const LearningCard& c) { log.calls.push_back(u"completed "_s + c.id); },
            .openDevicesPage = [this](QWidget*) { ++log.devicesPage; },
        };
    }
    // The cards are stored before the carousel is built, and availableCards reads the member anew
    // at each call, so a test can swap them later. The comment dialog is replaced by an answer
    // from the fixture, where none means cancelled. The clock is handed over in whole
    // milliseconds, so 599,000 microseconds count as 599.
    ParentsLeaningCards* open(Cards cards) {
        available = std::move(cards);
        carousel = show(new ParentsLeaningCards({
            .account = liveSourceOf(account),
            .devices = liveSourceOf(devices),
            .availableCards = [this](const Account&) { return available; },
            .preloadImages = {},
            .progress = progress(),
            .logEvent = [this](GaEvents, platform::ValueMap p) { log.events.push_back(std::move(p)); },
            .openLearningCards = [](QWidget*, const QString&) {},
            .askComment = [this](QWidget*) -> QCoro::Task<std::optional<QString>> { co_return comment; },
            .markTourTarget = [this](QWidget* card) { tourTarget = card; },
            .tourTargetReady = [this] { ++log.tourReady; },
            .monotonicMs = [this] { return clock().monotonicMicros() / 1000; },
        }));
        return carousel;
    }

    ValueStreamController<Account> account;
    ValueStreamController<std::vector<Device>> devices;
    Cards available;
    std::optional<QString> comment;
    ParentsLeaningCards* carousel = nullptr;
    // A guarded pointer turns null if the marked card is deleted, so it cannot dangle after a
    // rebuild.
    QPointer<QWidget> tourTarget;
    LearningCardsLog log;
};

// A card is available from the start, yet the carousel stays empty and takes no height until the
// account arrives.
TEST_F(ParentsLeaningCardsTest, NothingShowsWithoutAnAccountOrCards) {
    open({{learningCardWithSteps(1), LearningCardStatus::ACTIVE}});
    EXPECT_FALSE(carousel->isShowingCards());
    EXPECT_EQ(carousel->heightForWidth(480), 0);
    devices.add(std::vector<Device>{learningCardsDevice(u"a"_s), learningCardsDevice(u"b"_s)});
    EXPECT_TRUE(log.calls.empty());  // the device list before the account does nothing
    account.add(learningCardsAccount());
    EXPECT_TRUE(carousel->isShowingCards());
    // The expected card is 48 pixels narrower than the carousel, and its height is the carousel's
    // width divided by kAspectRatio. The tolerance of 0.02 absorbs the rounding to whole pixels.
    EXPECT_NEAR(carousel->cardAt(0)->width() / double(carousel->cardAt(0)->height()),
                (carousel->width() - 48) / (carousel->width() / ParentsLeaningCards::kAspectRatio), 0.02);
}

// Goes through the keys, a dot, the arrow buttons and dragging on three cards, so pages run from 0
// to 2. The general list must hold at least three cards.
TEST_F(ParentsLeaningCardsTest, TheCarouselStopsAtItsEnds) {
    const std::vector<LearningCard> all = LearningCardsService::generalList();
    open({{all[0], LearningCardStatus::ACTIVE},
          {all[1], LearningCardStatus::ACTIVE},
          {all[2], LearningCardStatus::ACTIVE}});
    account.add(learningCardsAccount());
    auto& previous = *find<QAbstractButton>(u"tid_learning_cards_previous"_s);
    auto& next = *find<QAbstractButton>(u"tid_learning_cards_next"_s);
    EXPECT_FALSE(previous.isEnabled());
    EXPECT_TRUE(next.isEnabled());
    // Left on the first page neither wraps round to the last nor leaves the range.
    QTest::keyClick(carousel, Qt::Key_Left);
    EXPECT_EQ(carousel->page(), 0);
    QTest::keyClick(carousel, Qt::Key_Right);
    EXPECT_EQ(carousel->page(), 1);
    // Dots are numbered from zero like the pages, so dot 2 jumps to the third card.
    click(get(u"tid_learning_cards_dot_2"_s));
    EXPECT_EQ(carousel->page(), 2);
    EXPECT_TRUE(previous.isEnabled());
    EXPECT_FALSE(next.isEnabled());
    click(next);
    EXPECT_EQ(carousel->page(), 2);
    // Dragged past the last card the strip stays put.
    QWidget& viewport = get(u"tid_learning_cards_viewport"_s);
    // Plays a whole drag at a fixed height: press, a move to the middle, a move to the end,
    // release. From 300 to 100 the moves are at 200 and 100. The release carries no pressed
    // buttons, as Qt reports the state after the event. sendEvent delivers directly, so the page
    // can be checked right after.
    const auto drag = [&viewport](int fromX, int toX) {
        const auto send = [&viewport](QEvent::Type type, int x, Qt::MouseButtons buttons) {
            const QPointF at(x, 50);
            QMouseEvent event(type, at, viewport.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(&viewport, &event);
        };
        send(QEvent::MouseButtonPress, fromX, Qt::LeftButton);
        send(QEvent::MouseMove, (fromX + toX) / 2, Qt::LeftButton);
        send(QEvent::MouseMove, toX, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, toX, Qt::NoButton);
    };
    drag(300, 100);
    EXPECT_EQ(carousel->page(), 2);
    // Dragged right, the previous card.
    drag(100, 350);
    EXPECT_EQ(carousel->page(), 1);
    grab(*carousel, u"learning_cards_middle"_s);

    // A new delivery with fewer cards clamps the page; one card has no controls.
    available = {{all[0], LearningCardStatus::ACTIVE}};
    // Changing the member alone tells the carousel nothing. The new account is the event that
    // makes it ask for its cards again, and page 1 no longer exists then.
    account.add(Account::fromDocumentSnapshot(u"acc2"_s, {{u"name"_s, u"Family 2"_s}}));
    EXPECT_EQ(carousel->page(), 0);
    // isVisibleTo looks at the button's own state below the carousel, whether or not the window is
    // on screen.
    EXPECT_FALSE(find<QWidget>(u"tid_learning_cards_previous"_s)->isVisibleTo(carousel));
}

// The account is known first here, so the device list counts. One device does nothing, and the
// step to two reports the action exactly once.
TEST_F(ParentsLeaningCardsTest, ASecondDeviceMarksTheDeviceLinkingCard) {
    open({{learningCardWithSteps(1), LearningCardStatus::ACTIVE}});
    account.add(learningCardsAccount());
    devices.add(std::vector<Device>{learningCardsDevice(u"a"_s)});
    EXPECT_TRUE(log.calls.empty());
    devices.add(std::vector<Device>{learningCardsDevice(u"a"_s), learningCardsDevice(u"b"_s)});
    EXPECT_EQ(log.calls, std::vector<QString>{u"action DEVICE_LINKED"_s});
}

// The delay is called by hand and time moves only through the test clock, so nothing really waits.
// At 599 ms the call is too early, at 600 ms it reports, and a further call must not report twice.
TEST_F(ParentsLeaningCardsTest, TheTourHearsOfTheFirstCardSixHundredMillisecondsAfterItIsLaidOut) {
    open({{learningCardWithSteps(1), LearningCardStatus::ACTIVE}});
    account.add(learningCardsAccount());
    // The card is marked as the target at once; only the ready signal waits.
    EXPECT_EQ(tourTarget.data(), carousel->cardAt(0));
    advanceClock(std::chrono::milliseconds(599));
    carousel->onReadinessDelay();
    EXPECT_EQ(log.tourReady, 0);
    advanceClock(std::chrono::milliseconds(1));
    carousel->onReadinessDelay();
    EXPECT_EQ(log.tourReady, 1);
    carousel->onReadinessDelay();
    EXPECT_EQ(log.tourReady, 1);
}

struct RatingCase {
    const char* name;
    int stars;
    std::optional<QString> comment;  // what the dialog answers (none: cancelled)
    bool completed;
    // A completed rating keeps its stars, while a cancelled comment puts the selection back to 0.
    int selectedAfter;
};

class LearningCardRatingTest : public ParentsLeaningCardsTest, public ::testing::WithParamInterface<RatingCase> {};

// One click on a star either completes the card and logs one event, or, when the comment is
// cancelled, leaves no trace at all.
TEST_P(LearningCardRatingTest, RatesAndCompletesTheCardWaitingForReview) {
    const RatingCase& c = GetParam();
    const LearningCard card = learningCardWithSteps(1);
    comment = c.comment;
    open({{card, LearningCardStatus::WAITING_REVIEW}});
    account.add(learningCardsAccount());
    // A card waiting for review offers no history and does not open on a tap, which leaves the
    // stars as the way to answer it.
    EXPECT_FALSE(find<QWidget>(u"tid_learning_cards_history"_s)->isVisibleTo(carousel));
    EXPECT_FALSE(carousel->cardAt(0)->isTappable());
    auto* rating = carousel->findChild<RatingWidget*>();
    ASSERT_NE(rating, nullptr);
    click(get(u"tid_rating_star_"_s + QString::number(c.stars)));
    // The comment is asked for in a coroutine, so the result may come later. A cancelled rating
    // logs nothing, hence the selection is the second way to end the wait.
    ASSERT_TRUE(waitUntil([&] { return !log.calls.empty() || rating->selected() == c.selectedAfter; }));
    if (c.completed) {
        EXPECT_EQ(log.calls, std::vector<QString>{u"completed "_s + card.id});
        ASSERT_EQ(log.events.size(), 1u);
        // The stars are sent as a 64-bit integer, and a comment that was never given goes out as
        // an empty text: four stars without a dialog send 4 and "".
        EXPECT_EQ(log.events[0], (platform::ValueMap{{u"rate"_s, platform::Value(qint64(c.stars))},
                                                     {u"comment"_s, platform::Value(c.comment.value_or(QString()))}}));
    } else {
        EXPECT_TRUE(log.calls.empty());
        EXPECT_TRUE(log.events.empty());
    }
    EXPECT_EQ(rating->selected(), c.selectedAfter);
}

// Four stars complete although the dialog would answer with a cancel, so they do not wait for a
// comment. Two stars depend on it: a text or an empty answer completes, no answer does not.
INSTANTIATE_TEST_SUITE_P(Stars, LearningCardRatingTest,
                         ::testing::Values(RatingCase{"four_at_once", 4, std::nullopt, true, 4},
                                           RatingCase{"two_with_a_comment", 2, u"too long"_s, true, 2},
                                           RatingCase{"two_cancelled", 2, std::nullopt, false, 0},
                                           // An empty comment still rates.
                                           RatingCase{"two_empty", 2, u""_s, true, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// The stars are named for a screen reader and reached with the arrow keys.
TEST_F(ParentsLeaningCardsTest, StarsAreNamedAndMovedByArrows) {
    // Sets the text for the duration of the test, so the names do not depend on the translations.
    // The number is simply filled in, which gives "1 stars".
    testing_support::ScopedTexts names(u"parent_learning_cards"_s, {{u"rating_star_name"_s, u"{} stars"_s}});
    const LearningCard card = learningCardWithSteps(1);
    open({{card, LearningCardStatus::WAITING_REVIEW}});
    account.add(learningCardsAccount());
    QWidget* first = &get(u"tid_rating_star_1"_s);
    EXPECT_EQ(first->accessibleName(), u"1 stars"_s);
    EXPECT_EQ(get(u"tid_rating_star_5"_s).accessibleName(), u"5 stars"_s);
    // A widget gets keyboard focus only in an active window, and activation may take effect later,
    // so the focus is waited for before any key is sent.
    window().activateWindow();
    first->setFocus();
    ASSERT_TRUE(waitUntil([&] { return first->hasFocus(); }));
    QTest::keyClick(first, Qt::Key_Left);
    EXPECT_TRUE(first->hasFocus()) << "the first star stays";
    // Two steps to the right lead from star 1 over star 2 to star 3. Each key goes to the star
    // that should hold the focus by then.
    QTest::keyClick(first, Qt::Key_Right);
    QTest::keyClick(&get(u"tid_rating_star_2"_s), Qt::Key_Right);
    QWidget* third = &get(u"tid_rating_star_3"_s);
    EXPECT_TRUE(third->hasFocus());
    // No comment is set in this test, so a star that asked for one would end as cancelled. Three
    // stars complete the card all the same.
    QTest::keyClick(third, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return !log.calls.empty(); }));
    EXPECT_EQ(log.calls, std::vector<QString>{u"completed "_s + card.id});
}

// Closing moves the card on just as a rating does, but no rating event may be logged.
TEST_F(ParentsLeaningCardsTest, TheCloseIconCompletesWithoutARating) {
    const LearningCard card = learningCardWithSteps(1);
    open({{card, LearningCardStatus::WAITING_REVIEW}});
    account.add(learningCardsAccount());
    click(get(u"tid_learning_card_close"_s));
    EXPECT_EQ(log.calls, std::vector<QString>{u"completed "_s + card.id});
    EXPECT_TRUE(log.events.empty());
}

class StepsWidgetTest : public ParentsLeaningCardsTest {
protected:
    // The popup layer and some content must be in the window before the sheet can open over them.
    // The sheet is deleted some time after it closes, so callers keep the result in a QPointer and
    // not in a raw pointer.
    StepsWidget* sheet(const LearningCard& card, LearningCardStatus status) {
        window().resize(900, 700);
        addPopupLayer();
        show(new QWidget);
        auto* steps = new StepsWidget(progress(), learningCardsAccount(), card, status, 0);
        auto showing = PopupStack::showInModalBottomSheet(&window(), steps);
        (void)showing;
        return steps;
    }
    // The button is looked up inside the sheet on every press, so the sheet must still exist when
    // this is called.
    void pressMain(StepsWidget& steps) { click(*steps.findChild<QWidget*>(u"tid_learning_card_main_button"_s)); }
};

// Steps are counted from 0 inside and from 1 in the title. Three presses lead to step 3, back
// leads to 2, one press returns to 3, and the next one, on the last step, asks for review and
// closes the sheet.
TEST_F(StepsWidgetTest, AManyStepCardCountsItsStepsAndItsLastStepAsksForReview) {
    const LearningCard card = learningCardWithSteps(4);
    QPointer<StepsWidget> steps = sheet(card, LearningCardStatus::ACTIVE);
    // The title has two placeholders and each inject fills one, first the current step and then
    // the total, here 1 and 4.
    EXPECT_EQ(steps->headerTitle(),
              StringExtensions::inject(
                  StringExtensions::inject(locText(u"parent_learning_cards"_s, u"step_title"_s), u"1"_s), u"4"_s));
    grab(*steps, u"learning_card_steps"_s);
    for (int i = 0; i < 3; ++i) pressMain(*steps);
    EXPECT_EQ(steps->currentStep(), 3);
    click(*steps->findChild<QWidget*>(u"global::back"_s));
    EXPECT_EQ(steps->currentStep(), 2);
    pressMain(*steps);
    pressMain(*steps);
    EXPECT_EQ(log.calls, std::vector<QString>{u"review "_s + card.id});
    EXPECT_TRUE(waitUntil([&] { return steps.isNull(); }));
}

// For a card in the history the button reads as close, and pressing it must not report any
// progress, so the log stays empty.
TEST_F(StepsWidgetTest, AFinishedCardOnlyCloses) {
    const LearningCard card = learningCardWithSteps(1);
    QPointer<StepsWidget> steps = sheet(card, LearningCardStatus::HISTORY);
    EXPECT_EQ(steps->headerTitle(), card.title.text());
    EXPECT_EQ(steps->mainButtonText(), locText(u"global"_s, u"close"_s));
    pressMain(*steps);
    EXPECT_TRUE(log.calls.empty());
    EXPECT_TRUE(waitUntil([&] { return steps.isNull(); }));
}

// With n steps the first n - 1 presses only move forward and the last one opens the devices page.
// The card is logged as started and not as ready for review.
TEST_F(StepsWidgetTest, TheDeviceLinkingCardsLastStepOpensTheDevicesPage) {
    const LearningCard card = learningCardOf(LearningActionEnum::DEVICE_LINKED);
    QPointer<StepsWidget> steps = sheet(card, LearningCardStatus::ACTIVE);
    for (std::size_t i = 0; i < card.steps.size(); ++i) pressMain(*steps);
    EXPECT_EQ(log.calls, std::vector<QString>{u"started "_s + card.id});
    EXPECT_EQ(log.devicesPage, 1);
    // Deletion follows the closing with a delay, so the guarded pointer is polled until it turns
    // null.
    EXPECT_TRUE(waitUntil([&] { return steps.isNull(); }));
}

}  // namespace
