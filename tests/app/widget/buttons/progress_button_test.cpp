/*
 * Checks the progress button's label size, its busy state around an asynchronous action, its
 * keyboard and screen reader behaviour, and the link control beside it. A hand gate holds the
 * asynchronous action open, so a test can look at the button, press it again or delete it in the
 * middle of the run. Opening the gate resumes the action within the same call, which is why the
 * checks after it need no event loop. The link tests pass in their own opener, so no real address
 * is opened.
 */
#include "app/widget/buttons/progress_button.h"
#include "app/widget/buttons/link.h"
#include "app/widget/theme/button_styles.h"
#include "tests/support/hand_gate.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// An action the test finishes by hand.
QCoro::Task<void> waitForProgressGate(testing_support::HandGate& gate, int& started) {
    // Counted before the wait, so the number rises as soon as the action is called. Both
    // references are kept across the wait, so the gate and the counter must outlive the task.
    ++started;
    co_await gate.wait();
}

struct LabelFitCase {
    const char* name;
    // Without a value the button takes its default height, which the test expects to be 46.
    std::optional<int> height;
    bool keepFontSize;
    qreal fontSize;
};

class ProgressButtonLabelFit : public testing::TestWithParam<LabelFitCase> {};

TEST_P(ProgressButtonLabelFit, ShrinksTheLabelToTheHeight) {
    const auto& c = GetParam();
    ProgressButton button({.onPressed = [] {},
                           .style = ButtonStyles::PRIMARY(),
                           .text = u"Save"_s,
                           .height = c.height,
                           .keepFontSize = c.keepFontSize});
    // Guards the dereference below, as the style's font size is optional.
    ASSERT_TRUE(button.labelStyle().fontSize);
    EXPECT_NEAR(*button.labelStyle().fontSize, c.fontSize, 0.01);
    EXPECT_EQ(button.height(), c.height.value_or(46));
    // Pixel sizes are whole numbers, so the font gets the rounded value: 12.52 becomes 13 and 20 /
    // 2.875, about 6.96, becomes 7.
    EXPECT_EQ(button.font().pixelSize(), qRound(c.fontSize));
}

// The shrunk sizes equal the height divided by 2.875, so 36 gives 12.52. The default height of 46
// would give 16, but the label stays at 14: it shrinks and does not grow. Keeping the font size
// leaves 14 at height 36 too.
INSTANTIATE_TEST_SUITE_P(ProgressButton, ProgressButtonLabelFit,
                         testing::Values(LabelFitCase{"DefaultHeightKeeps14", std::nullopt, false, 14},
                                         LabelFitCase{"Height36Shrinks", 36, false, 12.52},
                                         LabelFitCase{"KeepFontSize", 36, true, 14},
                                         LabelFitCase{"Height20", 20, false, 20 / 2.875}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProgressButton, WithoutAnActionIsDisabled) {
    ProgressButton button({.style = ButtonStyles::PRIMARY(), .text = u"Save"_s});
    EXPECT_FALSE(button.isEnabled());
}

TEST(ProgressButton, BusyWhileItsActionRunsAndIgnoresPressesMeanwhile) {
    testing_support::HandGate gate;
    int started = 0;
    int plain = 0;
    std::vector<QString> order;
    ProgressButton button({.onPressed =
                               [&] {
                                   ++plain;
                                   order.push_back(u"plain"_s);
                               },
                           .onPressedAsync = [&]() -> QCoro::Task<void> {
                               // This lambda is no coroutine itself. It notes its turn at once and
                               // hands back the task that waits at the gate.
                               order.push_back(u"async"_s);
                               return waitForProgressGate(gate, started);
                           },
                           .style = ButtonStyles::PRIMARY(),
                           .text = u"Save"_s,
                           .busyText = u"Saving"_s,
                           .icon = char16_t(0xe145)});
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    // The action starts first; the plain one runs at once after, without waiting.
    EXPECT_EQ(order, (std::vector<QString>{u"async"_s, u"plain"_s}));
    EXPECT_TRUE(button.isBusy());
    // Busy is not the same as disabled: the button stays enabled and drops the presses itself.
    EXPECT_TRUE(button.isEnabled());
    EXPECT_EQ(button.shownText(), u"Saving"_s);

    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::keyClick(&button, Qt::Key_Space);
    // Neither the second click nor the key reached an action, so both counters stay at one.
    EXPECT_EQ(started, 1);
    EXPECT_EQ(plain, 1);

    gate.open();
    EXPECT_FALSE(button.isBusy());
    EXPECT_EQ(button.shownText(), u"Save"_s);
    QTest::keyClick(&button, Qt::Key_Space);
    // The finished action has released the button, so this press counts again.
    EXPECT_EQ(plain, 2);
}

TEST(ProgressButton, DestroyedWhileItsActionRunsIsLeftAlone) {
    testing_support::HandGate gate;
    int started = 0;
    auto* button =
        new ProgressButton({.onPressedAsync = [&] { return waitForProgressGate(gate, started); }, .text = u"Save"_s});
    button->click();
    ASSERT_TRUE(button->isBusy());
    // The action is still waiting here, so its end comes after the button is gone.
    delete button;
    gate.open();  // reaches no destroyed button
    EXPECT_EQ(started, 1);
}

TEST(ProgressButton, BusyChildReplacesTheContentWhileBusy) {
    auto* child = new QLabel(u"Pay"_s);
    auto* busyChild = new QLabel(u"Paying"_s);
    ProgressButton button({.onPressed = [] {}, .child = child, .busyChild = busyChild});
    button.show();
    EXPECT_TRUE(child->isVisible());
    EXPECT_FALSE(busyChild->isVisible());
    button.setBusy(true);
    EXPECT_FALSE(child->isVisible());
    EXPECT_TRUE(busyChild->isVisible());
    // Mouse events pass through the child to the button beneath; otherwise a click on the label
    // would not press it.
    EXPECT_TRUE(child->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(ProgressButton, CallersBusyFlagShowsBusyWithoutTouchingItsOwn) {
    int pressed = 0;
    // The flag is set by the caller with no action running, so it stays until setBusy(false)
    // clears it.
    ProgressButton button({.onPressed = [&] { ++pressed; }, .text = u"Send"_s, .busy = true});
    EXPECT_TRUE(button.isBusy());
    EXPECT_EQ(button.shownText(), u"Send"_s);  // no busy text: the label stays
    button.click();
    EXPECT_EQ(pressed, 0);
    button.setBusy(false);
    button.click();
    EXPECT_EQ(pressed, 1);
}

TEST(ProgressButton, KeysPressItAndReadersHearItsLabelOrTooltip) {
    int pressed = 0;
    ProgressButton labelled({.testId = u"tid_save"_s, .onPressed = [&] { ++pressed; }, .text = u"Save"_s});
    EXPECT_EQ(labelled.objectName(), u"tid_save"_s);
    EXPECT_EQ(labelled.accessibleName(), u"Save"_s);
    EXPECT_EQ(labelled.focusPolicy(), Qt::StrongFocus);
    labelled.show();
    QTest::keyClick(&labelled, Qt::Key_Return);
    QTest::keyClick(&labelled, Qt::Key_Space);
    // Return and Space press it once each.
    EXPECT_EQ(pressed, 2);

    // With no label to read out, the tooltip becomes the accessible name.
    ProgressButton iconOnly({.onPressed = [] {}, .icon = char16_t(0xe145), .tooltip = u"Add"_s});
    EXPECT_EQ(iconOnly.accessibleName(), u"Add"_s);
}

TEST(Link, OpensOnlyWebAndMailAddressesAndTriesTwice) {
    std::vector<QUrl> launched;
    // Notes each address and reports failure, which makes the link try again.
    const auto failing = [&](const QUrl& url) {
        launched.push_back(url);
        return false;
    };
    Link web(u"Help"_s, QUrl(u"https://example.org/help"_s), std::nullopt, failing);
    web.show();
    QTest::mouseClick(&web, Qt::LeftButton);
    EXPECT_EQ(launched.size(), 2u) << "a failed opening is tried once more";

    launched.clear();
    // None of these schemes may reach the opener, not even for a first try.
    for (const QString& address : {u"file:///etc/passwd"_s, u"javascript:alert(1)"_s, u"smb://host/share"_s}) {
        Link other(u"x"_s, QUrl(address), std::nullopt, failing);
        other.show();
        QTest::mouseClick(&other, Qt::LeftButton);
    }
    EXPECT_TRUE(launched.empty());
    EXPECT_TRUE(UrlOpener::isAllowed(QUrl(u"mailto:help@example.org"_s)));
}

TEST(Link, CopiesItsWholeTextWithCtrlC) {
    Link link(u"https://example.org"_s, QUrl(u"https://example.org"_s), std::nullopt, [](const QUrl&) { return true; });
    link.show();
    link.setFocus();
    // Emptied first, so text left from earlier cannot make the check pass.
    QApplication::clipboard()->setText(QString());
    QTest::keyClick(&link, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), u"https://example.org"_s);
    EXPECT_EQ(link.accessibleName(), u"https://example.org"_s);
}

}  // namespace
