/*
 * Checks that Control+Alt+C asks to quit exactly once per press, whatever has the focus, and that
 * near misses do nothing. The table tests the key handler alone, with a plain callback and a rival
 * shortcut in the window. The later tests send the same keys to a complete desktop root and count
 * its quit signal, once with a popup open and once in the web edition. Events are drained after
 * each step, because focus and key handling may finish in the event loop.
 */
#include "app/widget/prod/quit_shortcuts.h"
#include "app/main/globals_provider.h"
#include "app/root/desktop_root.h"
#include "app/utils/secure_platform.h"
#include "app/widget/kit_motion.h"
#include "app/widget/overlay/blurred_popup.h"
#include "tests/support/app_test.h"
#include "tests/support/test_support.h"

#include <QLayout>
#include <QLineEdit>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct QuitKeyCase {
    const char* name;
    Qt::KeyboardModifiers modifiers;
    // Expected callback count after one press plus one auto-repeat, so 1 also proves that the
    // repeat was ignored.
    int calls;
};

class QuitShortcutsTest : public testing_support::AppTest, public testing::WithParamInterface<QuitKeyCase> {
protected:
    // Set in the constructor, so motion is already reduced when the test body creates its widgets.
    QuitShortcutsTest() { KitMotion::setReduced(true); }
};

TEST_P(QuitShortcutsTest, OnlyControlAltCCallsOncePerPress) {
    QWidget window;
    auto* field = new QLineEdit(&window);
    int otherShortcut = 0;
    // Bound to the same keys on the same window, to show which of the two gets the press.
    auto* shortcut = new QShortcut(QKeySequence(u"Ctrl+Alt+C"_s), &window);
    QObject::connect(shortcut, &QShortcut::activated, [&] { ++otherShortcut; });
    window.show();
    field->setFocus();
    testing_support::drainEvents();
    int calls = 0;
    // It receives no widget, only the callback, although the keys go to the line edit; it
    // therefore has to notice keys sent to other widgets.
    QuitShortcuts quit([&] { ++calls; });
    QTest::keyClick(field, Qt::Key_C, GetParam().modifiers);
    // Held down: the repeats are the same press.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_C, GetParam().modifiers, u"c"_s, true);
    QApplication::sendEvent(field, &repeat);
    testing_support::drainEvents();
    EXPECT_EQ(calls, GetParam().calls);
    // A matching press must be consumed: the rival shortcut stays silent and no letter lands in
    // the field. Other combinations may go on to the field, so nothing is claimed for them.
    if (GetParam().calls > 0) {
        EXPECT_EQ(otherShortcut, 0);
        EXPECT_TRUE(field->text().isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, QuitShortcutsTest,
                         testing::Values(QuitKeyCase{"ControlAlt", Qt::ControlModifier | Qt::AltModifier, 1},
                                         QuitKeyCase{"MetaAlt", Qt::MetaModifier | Qt::AltModifier, 0},
                                         QuitKeyCase{"ControlOnly", Qt::ControlModifier, 0},
                                         QuitKeyCase{"ControlAltShift",
                                                     Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

class DesktopRootQuitTest : public testing_support::AppTest {};

TEST_F(DesktopRootQuitTest, TheRootAsksToQuitAlsoOverAPopup) {
    KitMotion::setReduced(true);
    GlobalsProvider& provider = container();
    auto* root = new DesktopRoot(provider);
    provider.layout()->addWidget(root);
    provider.resize(640, 480);
    provider.show();
    testing_support::drainEvents();
    QSignalSpy asked(root, &DesktopRoot::quitRequested);

    auto* field = new QLineEdit;
    auto opening = PopupStack::showInPopup(root, field);
    testing_support::drainEvents();
    ASSERT_TRUE(field->hasFocus());
    // Sent to the field inside the popup and not to the root, yet the root must still emit its
    // signal.
    QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
    testing_support::drainEvents();
    EXPECT_EQ(asked.count(), 1);
    // Closing the popup completes the task returned on opening, which the last check confirms.
    BlurredPopup::containing(field)->finish();
    testing_support::drainEvents();
    EXPECT_TRUE(opening.isReady());
}

TEST_F(DesktopRootQuitTest, TheWebEditionHasNoQuitShortcut) {
    // The edition is chosen before the root is built, so that it is in force during construction.
    SecurePlatform::setEdition(u"web"_s);
    GlobalsProvider& provider = container();
    auto* root = new DesktopRoot(provider);
    provider.layout()->addWidget(root);
    provider.show();
    testing_support::drainEvents();
    QSignalSpy asked(root, &DesktopRoot::quitRequested);
    QTest::keyClick(root, Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
    testing_support::drainEvents();
    EXPECT_EQ(asked.count(), 0);
}

}  // namespace
