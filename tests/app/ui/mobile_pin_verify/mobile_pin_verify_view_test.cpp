/*
 * Drives the PIN pad widget and the lock behind it through wrong PINs, waits, reopened pads,
 * helper links, keyboard input and the choice of a new PIN. The fixture shows the pad either
 * embedded in a container page or as a popup, whose result a small coroutine puts into an optional
 * once it closes. The count of wrong PINs outlives the widget, so several tests delete a pad and
 * build another to see what is kept. Time moves by hand: the clock is advanced first and the pad
 * is told to count afterwards. Popup tests pump events until a state is reached, because saving,
 * verifying and closing finish later than the tap that starts them.
 */
#include "app/ui/mobile_pin_verify/mobile_pin_verify_view.h"
#include "app/extensions/int_extensions.h"
#include "app/extensions/string_extensions.h"
#include "app/main/globals_provider.h"
#include "app/root/screen_routes.h"
#include "app/utils/loc_key.h"
#include "app/utils/process_state.h"
#include "app/widget/kit_motion.h"
#include "app/widget/overlay/blurred_popup.h"
#include "tests/support/app_test.h"
#include "tests/support/container_page.h"
#include "tests/support/test_support.h"

#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The user id is derived from the member id, so "p1" becomes "u_p1". Emails and stored PINs go by
// the user id, which is why later checks expect "u_p1".
Avatar pinPadMember(const QString& id, UserType type, const QString& name = u"Ann Lee"_s) {
    AvatarFields fields;
    fields.id = id;
    fields.name = name;
    fields.userId = u"u_"_s + id;
    fields.userType = type;
    return Avatar(fields);
}

// The pad over the real container (its popup and toast layers), with the route's
// dependencies; the parents' notices are counted rather than sent.
class PinPadTest : public testing_support::AppTest {
protected:
    // Set before a page or a pad is built, so the widgets of the test start out with reduced
    // motion.
    PinPadTest() { KitMotion::setReduced(true); }
    // Runs before the base fixture is torn down. Pads still parented to the page are deleted with
    // it, so a test deletes a pad itself only when it wants to reopen one; without a page this
    // deletes null, which does nothing.
    ~PinPadTest() override { delete page_; }

    // Builds the page on first use and keeps it. Popup tests call this once at their start because
    // they then pass page_ itself, which is null until that call.
    QWidget& page() {
        if (!page_) page_ = testing_support::containerPage(container(), QSize(800, 700));
        return *page_;
    }

    // Starts from the route's real dependencies and replaces three of them. The lambdas read the
    // fixture's members when they are called, so a test can fill adminPins or emails after this
    // returns, but the dependencies must not be used once the fixture is gone.
    MobilePinVerifyView::Dependencies dependencies() {
        MobilePinVerifyView::Dependencies d = ScreenRoutes::mobilePinVerify(container());
        d.notifyParents = [this](const QString& message) { notices.append(message); };
        d.adminPins = [this] { return PinSet(adminPins); };
        d.emailOfUser = [this](const QString& userId) -> std::optional<QString> {
            // An unknown user gives nullopt, not the empty string that QHash::value would return,
            // so "no email" stays distinct from an email that is blank.
            if (emails.contains(userId)) return emails.value(userId);
            return std::nullopt;
        };
        return d;
    }

    // Forces the embedded type whatever the caller's options say. The page owns the pad, and it is
    // shown at once because PinLinkTest reads isVisible() of its buttons, which Qt reports as true
    // only inside a shown widget tree.
    MobilePinVerifyView* embedded(MobilePinVerifyView::Options options) {
        options.type = PinViewType::EMBEDDED;
        auto* view = new MobilePinVerifyView(dependencies(), std::move(options), &page());
        page().layout()->addWidget(view);
        view->show();
        return view;
    }

    // Takes digits only: u'7' minus u'0' is 7, and another character would give a number outside 0
    // to 9. It ends with OK, so one call is one attempt, unless the pad is locked and drops the
    // taps.
    static void typePin(MobilePinVerifyView& view, const QString& pin) {
        for (QChar digit : pin) view.onButtonTap(digit.unicode() - u'0');
        view.onOk();
    }

    // Moves time on and lets the pad count.
    void pass(std::chrono::seconds by, MobilePinVerifyView& view) {
        advance(by);
        view.setCountDown();
    }

    // Folds two levels of "nothing there" into one nullopt: the outer result and the optional
    // inside it. Only when both hold a value is the stored map copied out.
    std::optional<platform::ValueMap> record() {
        const auto stored = preferences().getPinWrongAttemptTime();
        return stored && *stored ? std::optional<platform::ValueMap>(**stored) : std::nullopt;
    }

    QStringList notices;
    std::vector<QString> adminPins;
    QHash<QString, QString> emails;
    // Owned by the fixture and null until page() is first called.
    QWidget* page_ = nullptr;
};

// One row: how many wrong PINs are typed in all, the lock that follows the last of them, and the
// notices gathered by then. From the fourth on, the lock is 60 seconds times the count less three,
// so six wrong PINs give 3 x 60 = 180.
struct WrongPinCase {
    int wrong;
    qint64 lockSeconds;
    int notices;
};

class WrongPinTest : public PinPadTest, public ::testing::WithParamInterface<WrongPinCase> {};

TEST_P(WrongPinTest, LocksLongerFromTheFourthAndTellsParentsFromTheFifth) {
    const WrongPinCase& c = GetParam();
    MobilePinVerifyView* view =
        embedded({.pins = PinSet({u"2468"_s}), .avatar = pinPadMember(u"a1"_s, UserType::CHILD)});
    for (int i = 1; i <= c.wrong; ++i) {
        // A locked pad drops its keys, so an earlier lock has to be waited out or the next PIN
        // would not count. For six wrong PINs the waits are 61 seconds before the fifth and 121
        // before the sixth.
        if (view->isLocked()) pass(std::chrono::seconds(view->secondsLeft() + 1), *view);
        ASSERT_FALSE(view->isLocked());
        typePin(*view, u"1111"_s);
    }
    EXPECT_EQ(view->attemptCount(), c.wrong);
    EXPECT_EQ(view->isLocked(), c.lockSeconds > 0);
    // No time passes after the last wrong PIN, so the whole lock is still ahead, or 0 where there
    // is none.
    EXPECT_EQ(view->secondsLeft(), c.lockSeconds);
    EXPECT_EQ(view->errorText(), locText(u"mobile_pin_verify"_s, u"incorrect_pin"_s));
    EXPECT_EQ(notices.size(), c.notices);
    // The count must reach the preferences as well as the widget, since after a restart the record
    // is what the lock goes on from.
    ASSERT_TRUE(record());
    EXPECT_EQ(record()->value(u"attemptCount"_s), platform::Value(qint64(c.wrong)));
    // A notice may tell of the wrong attempts but must hold neither the digits that were tried nor
    // the right PIN.
    for (const QString& notice : notices) {
        EXPECT_FALSE(notice.contains(u"1111"_s));
        EXPECT_FALSE(notice.contains(u"2468"_s));
    }
}

// The rows sit on both sides of two borders: three and four wrong PINs for the first lock, four
// and five for the first notice. The count at the front keeps the generated test names unique, as
// in "4WrongPins".
INSTANTIATE_TEST_SUITE_P(MobilePinVerifyView, WrongPinTest,
                         ::testing::Values(WrongPinCase{1, 0, 0}, WrongPinCase{2, 0, 0}, WrongPinCase{3, 0, 0},
                                           WrongPinCase{4, 60, 0}, WrongPinCase{5, 120, 1}, WrongPinCase{6, 180, 2}),
                         [](const auto& info) { return std::to_string(info.param.wrong) + "WrongPins"; });

TEST_F(PinPadTest, ALockCountsDownToNothingAndTheKeysWaitForIt) {
    MobilePinVerifyView* view = embedded({.pins = PinSet({u"2468"_s})});
    for (int i = 0; i < 4; ++i) typePin(*view, u"1111"_s);
    ASSERT_TRUE(view->isLocked());
    // A tap during the lock is dropped rather than kept for later, so nothing is typed when the
    // lock ends.
    view->onButtonTap(2);
    EXPECT_EQ(view->typedLength(), 0);
    pass(59s, *view);
    EXPECT_EQ(view->secondsLeft(), 1);
    // 59 + 1 seconds is exactly the 60 of the lock, and the pad is open at that very second, not
    // one later.
    pass(1s, *view);
    EXPECT_FALSE(view->isLocked());
    typePin(*view, u"2468"_s);
    EXPECT_FALSE(record()) << "a right PIN removes the record";
}

TEST_F(PinPadTest, ReopenedMidLockShowsWhatIsReallyLeftAndSettingTheClockDoesNotEndIt) {
    MobilePinVerifyView* first = embedded({.pins = PinSet({u"2468"_s})});
    // The fourth wrong PIN locks for 60 seconds, which the loop waits out before the fifth. That
    // one starts a new lock of 120, none of which has passed when the loop ends.
    for (int i = 0; i < 5; ++i) {
        if (first->isLocked()) pass(std::chrono::seconds(first->secondsLeft() + 1), *first);
        typePin(*first, u"1111"_s);
    }
    ASSERT_EQ(first->secondsLeft(), 120);
    pass(25s, *first);
    // Deleting the widget leaves the second pad nothing to read from the first: its 120 - 25 = 95
    // seconds and its count of five must come from what is kept outside.
    delete first;

    MobilePinVerifyView* again = embedded({.pins = PinSet({u"2468"_s})});
    EXPECT_TRUE(again->isLocked());
    EXPECT_EQ(again->secondsLeft(), 95);
    EXPECT_EQ(again->attemptCount(), 5);
    // Someone sets the computer's clock a day ahead: the lock goes on.
    clock().stepWall(std::chrono::hours(24));
    // Only the wall time was moved, not the time that has passed, so a lock measured by the wall
    // clock would now be over. The remainder must stay at 95.
    again->setCountDown();
    EXPECT_TRUE(again->isLocked());
    EXPECT_EQ(again->secondsLeft(), 95);
    pass(96s, *again);
    EXPECT_FALSE(again->isLocked());
    delete again;

    // Reopened after the lock, the count goes on: the next wrong PIN locks longer.
    MobilePinVerifyView* later = embedded({.pins = PinSet({u"2468"_s})});
    EXPECT_FALSE(later->isLocked());
    EXPECT_EQ(later->attemptCount(), 5);
}

// Closing the pad and opening it again gives no fresh tries: the fourth wrong PIN locks
// and the fifth tells the parents, however often the pad was closed between them.
TEST_F(PinPadTest, ClosingAndReopeningThePadGivesNoFreshTries) {
    const Avatar child = pinPadMember(u"c1"_s, UserType::CHILD);
    MobilePinVerifyView* first = embedded({.pins = PinSet({u"2468"_s}), .avatar = child});
    for (int i = 0; i < 3; ++i) typePin(*first, u"1111"_s);
    delete first;

    MobilePinVerifyView* second = embedded({.pins = PinSet({u"2468"_s}), .avatar = child});
    EXPECT_EQ(second->attemptCount(), 3);
    EXPECT_FALSE(second->isLocked());
    // The same wrong PIN three times has counted three times, and a different one carries that
    // count on to four.
    typePin(*second, u"1112"_s);
    EXPECT_TRUE(second->isLocked());
    EXPECT_EQ(second->secondsLeft(), 60);
    // The 60-second lock has to be over before the third pad opens, or the digits typed there
    // would be dropped and the fifth attempt would not count.
    pass(61s, *second);
    delete second;

    MobilePinVerifyView* third = embedded({.pins = PinSet({u"2468"_s}), .avatar = child});
    EXPECT_EQ(third->attemptCount(), 4);
    EXPECT_FALSE(third->isLocked());
    EXPECT_TRUE(notices.isEmpty());
    typePin(*third, u"1113"_s);
    EXPECT_EQ(third->attemptCount(), 5);
    EXPECT_EQ(third->secondsLeft(), 120);
    EXPECT_EQ(notices.size(), 1) << "the fifth wrong PIN tells the parents";
    // The wait goes past the 120 seconds because even the right PIN cannot be typed during a lock.
    pass(121s, *third);
    typePin(*third, u"2468"_s);
    delete third;

    // Only the right PIN starts the count again.
    MobilePinVerifyView* fourth = embedded({.pins = PinSet({u"2468"_s}), .avatar = child});
    EXPECT_EQ(fourth->attemptCount(), 0);
}

// Tests the lock without a pad. Each block's ScopedProcessState plays one run of the program, and
// what passes from run to run is the clock and `stored`, so a later block shows what can be
// rebuilt from the record.
TEST(PinLock, ARestartGoesOnWithTheStoredTimeButNeverLongerThanTheLock) {
    testing_support::ManualClock clock(QDateTime(QDate(2024, 3, 1), QTime(12, 0), QTimeZone::utc()));
    std::optional<platform::ValueMap> stored;
    // Both closures refer to `stored`, so it must outlive every lock built on this record. Writing
    // nullopt empties it.
    const PinLock::Record record{.read = [&] { return stored; },
                                 .write = [&](const std::optional<platform::ValueMap>& r) { stored = r; }};
    {
        ScopedProcessState run;
        PinLock lock(clock, record);
        // refused() takes the number of wrong PINs before this one. The calls pass 0, 1, 2 and 3,
        // so the last is the fourth refusal and starts the 60-second lock.
        for (int count = 0; count < 4; ++count) lock.refused(count);
        EXPECT_EQ(lock.secondsLeft(), 60);
    }
    clock.advance(20s);
    {
        ScopedProcessState restarted;
        // 20 of the 60 seconds went by between the two runs, which leaves 40. The state is copied
        // out, since the lock itself is a temporary that ends with this line.
        const PinLock::State state = PinLock(clock, record).open();
        EXPECT_TRUE(state.locked);
        EXPECT_EQ(state.secondsLeft, 40);
        EXPECT_EQ(state.attemptCount, 4);
    }
    // The clock was set back a day before this start: the stored end lies far ahead,
    // but the lock lasts no longer than its 60 seconds.
    clock.stepWall(-std::chrono::hours(24));
    {
        ScopedProcessState restarted;
        // Without the limit, the day the clock was set back would have to be waited out as well as
        // the rest of the lock.
        EXPECT_EQ(PinLock(clock, record).open().secondsLeft, 60);
    }
    // Started after the lock ran out: no lock, but the count is kept.
    clock.stepWall(std::chrono::hours(24));
    // 61 seconds is longer than a whole lock, so the next run starts after its end however much
    // was waited before.
    clock.advance(61s);
    {
        ScopedProcessState restarted;
        const PinLock::State state = PinLock(clock, record).open();
        EXPECT_FALSE(state.locked);
        EXPECT_EQ(state.attemptCount, 4);
    }
    // A record whose time cannot be read gives no lock, even with a count of nine beside it. What
    // becomes of the count is not checked.
    stored = platform::ValueMap{{u"time"_s, u"not a time"_s}, {u"attemptCount"_s, qint64(9)}};
    {
        ScopedProcessState restarted;
        EXPECT_FALSE(PinLock(clock, record).open().locked);
    }
}

TEST_F(PinPadTest, KeyboardDigitsNumpadBackspaceAndEnter) {
    MobilePinVerifyView* view = embedded({.pins = PinSet({u"123456"_s})});
    view->setFocus();
    QTest::keyClicks(view, u"12"_s);
    QTest::keyClick(view, Qt::Key_3, Qt::KeypadModifier);
    EXPECT_EQ(view->typedLength(), 3);
    // Three digits are too few to be an attempt: the count stays at 0 and the digits stay typed,
    // as the next lines rely on.
    QTest::keyClick(view, Qt::Key_Enter);
    EXPECT_EQ(view->attemptCount(), 0) << "Enter with three digits does nothing";
    QTest::keyClick(view, Qt::Key_A);
    // 123 is still there and the letter was ignored, so 4, 5 and 6 fill the six places and 7 is
    // dropped. Backspace then takes the 6 away and the next key puts it back.
    QTest::keyClicks(view, u"4567"_s);
    EXPECT_EQ(view->typedLength(), 6) << "a seventh digit is ignored";
    QTest::keyClick(view, Qt::Key_Backspace);
    QTest::keyClick(view, Qt::Key_6);
    const QWidget* digits = view->findChild<QWidget*>(u"tid_pin_digits"_s);
    ASSERT_TRUE(digits);
    // The accessible name tells how many digits are typed, not which ones.
    EXPECT_EQ(digits->accessibleName(),
              StringExtensions::inject(locText(u"mobile_pin_verify"_s, u"digits_typed"_s), 6));
    bool proved = false;
    delete view;
    // A fresh pad takes the full PIN by keyboard alone and confirms with Return, the main key,
    // where the first part used Enter. `proved` is declared before the pad because the callback
    // writes to it by reference.
    view = embedded({.pins = PinSet({u"123456"_s}), .onSuccess = [&] { proved = true; }});
    view->setFocus();
    QTest::keyClicks(view, u"123456"_s);
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_TRUE(proved);
}

TEST_F(PinPadTest, TypingClearsTheErrorAndBackspaceDoesNot) {
    MobilePinVerifyView* view = embedded({.pins = PinSet({u"2468"_s})});
    typePin(*view, u"1111"_s);
    ASSERT_TRUE(view->errorText());
    // Clearing must leave the message up; it goes with the first digit of the next try.
    view->onClear();
    EXPECT_TRUE(view->errorText());
    view->onButtonTap(1);
    EXPECT_FALSE(view->errorText());
}

// `forgot` and `bypass` are the links expected before any PIN is typed, and the other fields set
// up the pad. A case without an avatar is a pad that asks for no particular member.
struct LinkCase {
    const char* name;
    std::optional<Avatar> avatar;
    bool withEmail;
    bool withAdminPins;
    bool forgot;
    bool bypass;
};

class PinLinkTest : public PinPadTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(PinLinkTest, WhichPadsOfferTheLinks) {
    const LinkCase& c = GetParam();
    // Emails are kept by user id, so a case without an avatar has nothing to store one under and
    // its withEmail has no effect.
    if (c.withEmail && c.avatar) emails.insert(c.avatar->userId, u"ann@family.test"_s);
    if (c.withAdminPins) adminPins = {u"9999"_s};
    MobilePinVerifyView* view = embedded({.pins = PinSet({u"2468"_s}), .avatar = c.avatar});
    EXPECT_EQ(view->isForgotPinButtonVisible(), c.forgot);
    EXPECT_EQ(view->isBypassWithAdminPinButtonVisible(), c.bypass);
    EXPECT_EQ(view->findChild<QPushButton*>(u"mobile_pin_verify::forgot_pin"_s)->isVisible(), c.forgot);
    EXPECT_EQ(view->findChild<QPushButton*>(u"mobile_pin_verify::bypass_with_admin_pin"_s)->isVisible(), c.bypass);
    // The fourth wrong PIN locks the pad, which must take away both links whatever the case showed
    // before.
    for (int i = 0; i < 4; ++i) typePin(*view, u"1111"_s);
    EXPECT_FALSE(view->isForgotPinButtonVisible() || view->isBypassWithAdminPinButtonVisible()) << "none while locked";
}

// The forgot link needs a parent with an email, and the bypass needs a child and at least one
// parent PIN. The first and third rows have both an email and a parent PIN, so the member's type
// alone decides which link shows.
INSTANTIATE_TEST_SUITE_P(
    MobilePinVerifyView, PinLinkTest,
    ::testing::Values(
        LinkCase{"ParentWithEmailMayForget", pinPadMember(u"p1"_s, UserType::ACCOUNT_MANAGER), true, true, true, false},
        LinkCase{"ParentWithoutEmail", pinPadMember(u"p1"_s, UserType::ACCOUNT_MANAGER), false, true, false, false},
        LinkCase{"ChildWithParentsPins", pinPadMember(u"c1"_s, UserType::CHILD), true, true, false, true},
        LinkCase{"ChildWithoutAnyParentPin", pinPadMember(u"c1"_s, UserType::CHILD), true, false, false, false},
        LinkCase{"ParentsPinsAsked", std::nullopt, true, true, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PinPadTest, ANewPinIsTypedTwiceAndAMismatchStartsOver) {
    QStringList chosen;
    // No PINs to check against and an onNewPin callback: the pad asks for a new PIN instead of
    // verifying one.
    MobilePinVerifyView* view = embedded({.onNewPin = [&](const QString& pin) { chosen.append(pin); }});
    EXPECT_EQ(view->title(), locText(u"mobile_pin_verify"_s, u"enter_new_pin"_s));
    typePin(*view, u"1234"_s);
    EXPECT_EQ(view->title(), locText(u"mobile_pin_verify"_s, u"confirm_new_pin"_s));
    // The mismatch drops both entries. 5678 is not kept as a first entry, so 13579 has to be typed
    // twice, and it reaches the callback once.
    typePin(*view, u"5678"_s);
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_EQ(view->title(), locText(u"mobile_pin_verify"_s, u"enter_new_pin"_s));
    typePin(*view, u"13579"_s);
    typePin(*view, u"13579"_s);
    EXPECT_EQ(chosen, QStringList{u"13579"_s});
}

TEST_F(PinPadTest, ANewPinThatCouldNotBeStoredKeepsThePopupOpen) {
    page();
    bool storeWorks = false;
    int saves = 0;
    std::optional<bool> answer;
    // The coroutine runs at once up to its co_await, so the pad is in the overlay when the test
    // looks for it below. `answer` stays empty while the popup is open. The captures live in the
    // lambda object, so `open` must outlive the running coroutine.
    auto open = [&]() -> QCoro::Task<void> {
        auto showing =
            MobilePinVerifyView::showPopup(page_, dependencies(), {.saveNewPin = [&](QString) -> QCoro::Task<bool> {
                                               ++saves;
                                               co_return storeWorks;
                                           }});
        answer = co_await std::move(showing);
    };
    auto running = open();
    auto* view = container().popupOverlay()->findChild<MobilePinVerifyView*>();
    ASSERT_TRUE(view);
    typePin(*view, u"4321"_s);
    typePin(*view, u"4321"_s);
    // The save counter rises before the pad has seen the result, so the test also waits until the
    // pad has finished saving.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return saves == 1 && !view->isSavingNewPin(); }));
    EXPECT_FALSE(answer) << "the popup stays while the PIN is not stored";
    EXPECT_EQ(view->title(), locText(u"mobile_pin_verify"_s, u"enter_new_pin"_s));
    // The callback reads this by reference, so the same popup can now succeed. The pad went back
    // to its first entry, hence the PIN is typed twice again.
    storeWorks = true;
    typePin(*view, u"4321"_s);
    typePin(*view, u"4321"_s);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer, true);
}

TEST_F(PinPadTest, WrongPinsInTheBypassCountInTheSameRecordAndLockTheOuterPad) {
    page();
    adminPins = {u"9999"_s};
    std::optional<bool> answer;
    auto open = [&]() -> QCoro::Task<void> {
        auto showing = MobilePinVerifyView::showPopup(
            page_, dependencies(), {.pins = PinSet({u"2468"_s}), .avatar = pinPadMember(u"c1"_s, UserType::CHILD)});
        answer = co_await std::move(showing);
    };
    auto running = open();
    auto* outer = container().popupOverlay()->findChild<MobilePinVerifyView*>();
    ASSERT_TRUE(outer);
    typePin(*outer, u"1111"_s);
    outer->findChild<QPushButton*>(u"mobile_pin_verify::bypass_with_admin_pin"_s)->click();
    MobilePinVerifyView* nested = nullptr;
    ASSERT_TRUE(testing_support::processEventsUntil([&] {
        for (auto* view : container().popupOverlay()->findChildren<MobilePinVerifyView*>())
            if (view != outer) nested = view;
        return nested != nullptr;
    }));
    // The outer pad has already counted one wrong PIN, so the third one here is the fourth in the
    // shared record and locks. The last round of the loop is dropped by that lock, which is why it
    // stays at 60 seconds.
    for (int i = 0; i < 4; ++i) typePin(*nested, u"1111"_s);
    EXPECT_TRUE(nested->isLocked());
    nested->findChild<QPushButton*>(u"global::cancel"_s)->click();
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return outer->isLocked(); }));
    EXPECT_EQ(outer->secondsLeft(), 60);
    // Cancelling the nested pad answers nothing for the outer one, whose popup stays open.
    EXPECT_FALSE(answer);

    // The bypass proves the pad.
    pass(61s, *outer);
    outer->findChild<QPushButton*>(u"mobile_pin_verify::bypass_with_admin_pin"_s)->click();
    // Reset first, or the pointer from the first bypass would end the wait at once. A popup that
    // has finished can still be in the overlay, so those are passed over in the search.
    nested = nullptr;
    ASSERT_TRUE(testing_support::processEventsUntil([&] {
        for (auto* view : container().popupOverlay()->findChildren<MobilePinVerifyView*>())
            if (view != outer && !BlurredPopup::containing(view)->finished()) nested = view;
        return nested != nullptr;
    }));
    // The parent's PIN in the nested pad completes the outer popup with true, though 2468 was
    // never typed.
    typePin(*nested, u"9999"_s);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer, true);
}

TEST_F(PinPadTest, AParentWhoForgotProvesItByMailAndSetsANewPinThatIsStored) {
    page();
    const Avatar parent = pinPadMember(u"p1"_s, UserType::ACCOUNT_MANAGER);
    // Without an email the pad offers a parent no forgot link to click.
    emails.insert(parent.userId, u"paul@family.test"_s);
    MobilePinVerifyView::Dependencies d = dependencies();
    int sentCodes = 0;
    d.forgotPin.sendCode = [&](QString) -> QCoro::Task<platform::Expected<void>> {
        ++sentCodes;
        co_return {};
    };
    d.forgotPin.verifyCode = [](QString, QString code) -> QCoro::Task<platform::Expected<bool>> {
        co_return code == u"ABCD"_s;
    };
    QStringList stored;
    // Keeps user and PIN in one string, so a single comparison checks that the PIN was saved once
    // and under the right user.
    d.saveUserPin = [&](QString userId, QString pin) -> QCoro::Task<bool> {
        stored.append(userId + u':' + pin);
        co_return true;
    };
    std::optional<bool> answer;
    auto open = [&]() -> QCoro::Task<void> {
        auto showing = MobilePinVerifyView::showPopup(page_, d, {.pins = PinSet({u"2468"_s}), .avatar = parent});
        answer = co_await std::move(showing);
    };
    auto running = open();
    auto* pad = container().popupOverlay()->findChild<MobilePinVerifyView*>();
    ASSERT_TRUE(pad);
    pad->findChild<QPushButton*>(u"mobile_pin_verify::forgot_pin"_s)->click();
    ASSERT_TRUE(pad->isForgotPinShown());
    auto* forgot = pad->findChild<ForgotPinView*>();
    ASSERT_TRUE(forgot);
    forgot->findChild<QAbstractButton*>(u"mobile_pin_verify::send_verification_code"_s)->click();
    // The code is typed only after the view reports it sent, because sending is asynchronous.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return forgot->codeSent(); }));
    QTest::keyClicks(forgot->findChild<QLineEdit*>(u"mobile_pin_verify::enter_verification_code"_s), u"ABCD"_s);
    forgot->findChild<QAbstractButton*>(u"mobile_pin_verify::verify_code"_s)->click();
    MobilePinVerifyView* newPin = nullptr;
    ASSERT_TRUE(testing_support::processEventsUntil([&] {
        // The verified code opens a second pad for the new PIN while the first is still in the
        // overlay, so the new one is whichever is not `pad`.
        for (auto* view : container().popupOverlay()->findChildren<MobilePinVerifyView*>())
            if (view != pad) newPin = view;
        return newPin != nullptr;
    }));
    EXPECT_FALSE(pad->isForgotPinShown());
    EXPECT_EQ(newPin->title(), locText(u"mobile_pin_verify"_s, u"enter_new_pin"_s));
    typePin(*newPin, u"8642"_s);
    typePin(*newPin, u"8642"_s);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return answer.has_value(); }));
    // Storing the new PIN counts as proof for the popup that was opened first; the forgotten PIN
    // is not asked for again.
    EXPECT_EQ(answer, true);
    EXPECT_EQ(stored, QStringList{u"u_p1:8642"_s});
    EXPECT_EQ(sentCodes, 1);
}

TEST_F(PinPadTest, ClosingThePopupIsNoProof) {
    page();
    std::optional<bool> answer;
    auto open = [&]() -> QCoro::Task<void> {
        auto showing = MobilePinVerifyView::showPopup(page_, dependencies(), {.pins = PinSet({u"2468"_s})});
        answer = co_await std::move(showing);
    };
    auto running = open();
    auto* view = container().popupOverlay()->findChild<MobilePinVerifyView*>();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->title(), locText(u"global"_s, u"help_enter_parent_pin"_s));
    view->findChild<QPushButton*>(u"tid_close"_s)->click();
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return answer.has_value(); }));
    // A closed popup answers false, which differs from the empty optional that means it is still
    // open.
    EXPECT_EQ(answer, false);
}

}  // namespace
