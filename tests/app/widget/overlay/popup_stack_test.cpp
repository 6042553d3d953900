/*
 * Tests the layers that popups and sheets put over the app's page: how they share blur and shade,
 * when their manager notifies, who gets input and focus, and how each layer gives its answer. The
 * usual path is to call window(), open a layer from a widget, drain events so that it settles, end
 * it and drain again so that the waiting coroutine stores the result. An answer has two levels:
 * the outer optional is filled once the layer has ended, the inner one only if it ended with a
 * value.
 */
#include "app/main/globals_provider.h"
#include "app/widget/kit_motion.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/overlay/popup_stack_manager.h"
#include "tests/support/app_test.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStackedLayout>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The real container as the window, with a page beneath its overlays: a button, a text
// field that has the focus, and a window shortcut.
class PopupStackTest : public testing_support::AppTest {
protected:
    // With animations reduced a layer settles and closes within a drain of the event loop, so no
    // test has to wait for time to pass.
    PopupStackTest() { KitMotion::setReduced(true); }

    // Builds the page on the first call and after that only returns the container, so tests call
    // it first just to have the page there. The focus is set after the window is shown and
    // activated, as a field in an inactive window does not hold it.
    GlobalsProvider& window() {
        GlobalsProvider& provider = container();
        if (!page_) {
            page_ = new QWidget;
            page_->setObjectName(u"tid_page"_s);
            auto* layout = new QVBoxLayout(page_);
            button_ = new QPushButton(u"Beneath"_s, page_);
            field_ = new QLineEdit(page_);
            layout->addWidget(button_);
            layout->addWidget(field_);
            QObject::connect(button_, &QPushButton::clicked, [this] { ++clicks_; });
            // A QShortcut works for the whole window by default, wherever the focus is. With a
            // layer open it stays quiet because its parent, the page, is disabled.
            auto* shortcut = new QShortcut(QKeySequence(u"Ctrl+S"_s), page_);
            QObject::connect(shortcut, &QShortcut::activated, [this] { ++shortcuts_; });
            provider.layout()->addWidget(page_);
            provider.resize(640, 480);
            provider.show();
            provider.activateWindow();
            field_->setFocus();
            testing_support::drainEvents();
        }
        return provider;
    }

    PopupStackManager& manager() { return PopupStackManager::of(window().popupOverlay()); }

    // Opens `content` from `opener` and keeps the answer in `answer` once it comes.
    static void open(QWidget* opener, QWidget* content, std::optional<BlurredPopup::Result>& answer) {
        // The lambda captures nothing on purpose: captures would die with the lambda when open()
        // returns, while parameters live on in the coroutine. `out` is still a reference, so the
        // caller's optional must stay in place until the layer has ended.
        auto keep = [](QWidget* from, QWidget* shown, std::optional<BlurredPopup::Result>& out) -> QCoro::Task<void> {
            auto task = PopupStack::showInPopup(from, shown);
            out = co_await std::move(task);
        };
        // The coroutine has already run up to its first wait, so the layer has been asked for by
        // now. Dropping the task does not stop it; it resumes by itself when the layer gives its
        // answer.
        auto running = keep(opener, content, answer);
        (void)running;
    }

    // Leaves out finished layers, which may still be children of the overlay until they are
    // deleted. The order is that of the child list, and the tests take at(0) as the lower layer
    // and at(1) as the one over it.
    std::vector<BlurredPopup*> layers() {
        std::vector<BlurredPopup*> out;
        for (QObject* child : window().popupOverlay()->children())
            if (auto* layer = qobject_cast<BlurredPopup*>(child); layer && !layer->finished()) out.push_back(layer);
        return out;
    }

    // Sends the click to the native window and lets Qt find the widget under it. A click sent to
    // the widget itself would reach it even under a layer, and the tests of blocked input would
    // prove nothing.
    void clickAt(QWidget& widget) {
        const QPoint at = widget.mapTo(&window(), widget.rect().center());
        QTest::mouseClick(window().windowHandle(), Qt::LeftButton, {}, at);
        testing_support::drainEvents();
    }

    // Null until window() has run, as are the button and the field. The container owns it once it
    // is in the layout.
    QWidget* page_ = nullptr;
    QPushButton* button_ = nullptr;
    QLineEdit* field_ = nullptr;
    int clicks_ = 0;
    int shortcuts_ = 0;
};

struct PopupShareCase {
    int open;
    double blur;
    double shade;
};

class PopupShareTest : public PopupStackTest, public testing::WithParamInterface<PopupShareCase> {};

TEST_P(PopupShareTest, EveryLayerDrawsItsShareOfOneBlurAndShade) {
    const PopupShareCase& c = GetParam();
    EXPECT_NEAR(PopupStackManager::blurIntensityFor(c.open), c.blur, 1e-3);
    EXPECT_NEAR(PopupStackManager::overlayOpacityFor(c.open), c.shade, 1e-3);
    // Sized once and not grown afterwards: each waiting coroutine holds a reference to its
    // element, which a reallocation would leave dangling.
    std::vector<std::optional<BlurredPopup::Result>> answers(static_cast<std::size_t>(c.open));
    window();
    for (auto& answer : answers) open(button_, new QLabel(u"Layer"_s), answer);
    testing_support::drainEvents();
    EXPECT_EQ(manager().openCount(), c.open);
    for (BlurredPopup* layer : layers()) {
        EXPECT_NEAR(layer->blurIntensity(), c.blur, 1e-3);
        EXPECT_NEAR(layer->overlayOpacity(), c.shade, 1e-3);
    }
    // layers() returns a list of its own, so ending layers here does not disturb the loop.
    for (BlurredPopup* layer : layers()) layer->finish();
    testing_support::drainEvents();
    EXPECT_EQ(manager().openCount(), 0);
    EXPECT_EQ(manager().getBlurIntensity(), 0.0);
    EXPECT_EQ(manager().getOverlayOpacity(), 0.0);
    EXPECT_FALSE(window().popupOverlay()->isVisible());
}

// The shades add up to 0.4 however many layers are open: 2 × 0.2 or 3 × 0.1333. The blur falls
// more slowly: a second layer brings each from 5 to 3.5714, not to 2.5. With no layer open nothing
// may be drawn at all.
INSTANTIATE_TEST_SUITE_P(Layers, PopupShareTest,
                         testing::Values(PopupShareCase{0, 0.0, 0.0}, PopupShareCase{1, 5.0, 0.4},
                                         PopupShareCase{2, 3.5714, 0.2}, PopupShareCase{3, 2.3810, 0.4 / 3}));

TEST_F(PopupStackTest, PushesAndPopsInOneTurnMakeOneNotification) {
    // A manager of its own, apart from the container's, so that no real layer adds to the counts.
    PopupStackManager stack;
    int told = 0;
    stack.registerCallback([&] { ++told; });
    // The clock stands still: both layers get one id, and popping one keeps the other.
    const qint64 first = stack.push();
    const qint64 second = stack.push();
    EXPECT_EQ(first, second);
    stack.pop(first);
    EXPECT_EQ(stack.openCount(), 1);
    EXPECT_EQ(told, 0);  // not during the turn
    testing_support::drainEvents();
    EXPECT_EQ(told, 1);
    EXPECT_EQ(stack.notifications(), 1);
    // Opened and closed in the same turn: still one.
    stack.pop(stack.push());
    testing_support::drainEvents();
    EXPECT_EQ(told, 2);

    // A layer gone before the notification is not rebuilt.
    int goneTold = 0;
    const auto gone = stack.registerCallback([&] { ++goneTold; });
    stack.push();
    // The push has already asked for a notification. Whether a callback is told must therefore be
    // settled when the notification goes out, not when it is asked for.
    stack.unregisterCallback(gone);
    testing_support::drainEvents();
    EXPECT_EQ(goneTold, 0);
}

TEST_F(PopupStackTest, ASecondLayerRedrawsBothOnceWithTheSharesOfTwo) {
    window();
    std::optional<BlurredPopup::Result> a;
    std::optional<BlurredPopup::Result> b;
    open(button_, new QLabel(u"First"_s), a);
    testing_support::drainEvents();
    BlurredPopup* first = layers().at(0);
    // Read after the first layer has settled, so the difference below comes from the second layer
    // alone.
    const int before = first->rebuilds();
    // Opened from within the first layer, as a dialog would open another one.
    open(first->content(), new QLabel(u"Second"_s), b);
    testing_support::drainEvents();
    BlurredPopup* second = layers().at(1);
    window().grab().save(QStringLiteral(KESTROVA_SCREENSHOT_DIR "/popup_stack_two_layers.png"));
    EXPECT_EQ(first->rebuilds(), before + 1);
    EXPECT_NEAR(first->blurIntensity(), 3.5714, 1e-3);
    EXPECT_NEAR(second->overlayOpacity(), 0.2, 1e-3);
    // Each layer keeps a small picture of what lies beneath, which blurs quickly.
    EXPECT_LE(second->backdropSize().width() * 4, window().width());
    // In a window of 640 by 480 this allows at most 160 by 120. The next line is needed too,
    // because an empty size would pass both limits.
    EXPECT_LE(second->backdropSize().height() * 4, window().height());
    EXPECT_FALSE(second->backdropSize().isEmpty());
    second->finish();
    first->finish();
    testing_support::drainEvents();
    EXPECT_TRUE(a.has_value() && b.has_value());
}

// A dialog that opens with a title: the keys typed next go into its first field, not
// into the layer around it.
TEST_F(PopupStackTest, FocusGoesToTheFirstFieldPastATitle) {
    window();
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->addWidget(new QLabel(u"Title"_s));
    auto* first = new QLineEdit;
    layout->addWidget(first);
    layout->addWidget(new QLineEdit);
    std::optional<BlurredPopup::Result> answer;
    open(button_, content, answer);
    testing_support::drainEvents();

    EXPECT_TRUE(first->hasFocus());
    // Sent to the window, so it lands in whatever has the focus. Had the layer itself kept it, the
    // field would stay empty.
    QTest::keyClick(window().windowHandle(), Qt::Key_7);
    EXPECT_EQ(first->text(), u"7"_s);
    EXPECT_TRUE(field_->text().isEmpty());
    layers().at(0)->finish();
    testing_support::drainEvents();
}

TEST_F(PopupStackTest, NothingBeneathTakesInputAndFocusComesBack) {
    window();
    // The test ends by checking that the focus returns here, which means something only if it
    // starts here.
    ASSERT_TRUE(field_->hasFocus());
    auto* answerButton = new QPushButton(u"Answer"_s);
    std::optional<BlurredPopup::Result> answer;
    open(button_, answerButton, answer);
    testing_support::drainEvents();
    BlurredPopup* layer = layers().at(0);
    // The layer is the context, so the connection cannot call it once it is gone. The value given
    // to finish() is what the waiting opener receives.
    QObject::connect(answerButton, &QPushButton::clicked, layer, [layer] { layer->finish(QVariant(42)); });

    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(qobject_cast<QPushButton*>(QApplication::focusWidget())->text(), u"Answer"_s);
    // Focus is in the layer; the page takes no click, key or shortcut and reads as unavailable.
    EXPECT_TRUE(answerButton->hasFocus());
    EXPECT_FALSE(page_->isEnabled());
    clickAt(*button_);
    QTest::keyClick(window().windowHandle(), Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(window().windowHandle(), Qt::Key_X);
    testing_support::drainEvents();
    EXPECT_EQ(clicks_, 0);
    EXPECT_EQ(shortcuts_, 0);
    EXPECT_TRUE(field_->text().isEmpty());

    // A second layer turns the first one off in turn.
    std::optional<BlurredPopup::Result> inner;
    open(answerButton, new QLineEdit, inner);
    testing_support::drainEvents();
    EXPECT_FALSE(layer->isEnabled());
    layers().at(1)->finish();
    testing_support::drainEvents();
    ASSERT_TRUE(inner.has_value());
    // finish() without an argument ends the layer with no value: the outer optional is filled, the
    // inner one is empty.
    EXPECT_FALSE(inner->has_value());
    EXPECT_TRUE(layer->isEnabled());
    // Ending the inner layer enables the one beneath it again and gives the focus back to the
    // button that had it, not to the page.
    EXPECT_TRUE(answerButton->hasFocus());

    clickAt(*answerButton);
    ASSERT_TRUE(answer.has_value());
    ASSERT_TRUE(answer->has_value());
    EXPECT_EQ((*answer)->toInt(), 42);
    // The page is back, with the focus where it was.
    EXPECT_TRUE(page_->isEnabled());
    EXPECT_TRUE(field_->hasFocus());
    clickAt(*button_);
    QTest::keyClick(window().windowHandle(), Qt::Key_S, Qt::ControlModifier);
    testing_support::drainEvents();
    // Exactly one of each: the click and the shortcut sent while the layer was open were dropped,
    // not kept back for later.
    EXPECT_EQ(clicks_, 1);
    EXPECT_EQ(shortcuts_, 1);
}

TEST_F(PopupStackTest, ALayerWhoseOpenerDiesClosesWithNoValue) {
    window();
    auto* opener = new QWidget(page_);
    std::optional<BlurredPopup::Result> answer;
    open(opener, new QLabel(u"Orphan"_s), answer);
    testing_support::drainEvents();
    ASSERT_EQ(layers().size(), 1u);
    // Nobody calls finish() here. The layer has to notice the end of its opener, answer whoever
    // waits and give the page back, or the page would stay disabled for good.
    delete opener;
    testing_support::drainEvents();
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->has_value());
    EXPECT_TRUE(layers().empty());
    EXPECT_EQ(manager().openCount(), 0);
    EXPECT_TRUE(page_->isEnabled());
}

TEST_F(PopupStackTest, AWindowTornDownWithALayerOpenFromItsPage) {
    // The page is made before the overlay host, so the window destroys it first and the
    // layer hears of its opener's end while the window's children are being destroyed.
    auto* window = new QWidget;
    auto* layout = new QStackedLayout(window);
    // Keeps both widgets visible. The default mode shows only the current one, so page and host
    // could not lie over each other.
    layout->setStackingMode(QStackedLayout::StackAll);
    auto* page = new QWidget(window);
    auto* opener = new QPushButton(u"Open"_s, page);
    auto* host = new QWidget(window);
    // The popup finds the host by this object name, so a plain widget can play the part of the
    // container's overlay.
    host->setObjectName(QString::fromUtf16(PopupStack::kOverlayHostName));
    layout->addWidget(page);
    layout->addWidget(host);
    host->raise();
    window->resize(320, 200);
    window->show();
    std::optional<BlurredPopup::Result> answer;
    open(opener, new QLabel(u"Open"_s), answer);
    testing_support::drainEvents();
    // Makes sure the layer is really in force before the window goes, or the rest would test
    // nothing.
    ASSERT_TRUE(page->isEnabled() == false);
    delete window;
    testing_support::drainEvents();
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->has_value());
}

TEST_F(PopupStackTest, SheetsAndEscapeUseTheSameStack) {
    window();
    std::optional<BlurredPopup::Result> answer;
    // open() is tied to showInPopup(), so the sheet gets a helper of its own. As there, nothing is
    // captured, because the coroutine outlives the call.
    auto keep = [](QWidget* from, std::optional<BlurredPopup::Result>& out) -> QCoro::Task<void> {
        auto task = PopupStack::showInModalBottomSheet(from, new QLineEdit);
        out = co_await std::move(task);
    };
    auto running = keep(button_, answer);
    (void)running;
    testing_support::drainEvents();
    ASSERT_EQ(layers().size(), 1u);
    EXPECT_EQ(manager().openCount(), 1);
    EXPECT_NE(layers().at(0)->findChild<QWidget*>(u"tid_popup_sheet"_s), nullptr);
    QTest::keyClick(window().windowHandle(), Qt::Key_Escape);
    testing_support::drainEvents();
    EXPECT_FALSE(answer.has_value());  // Esc closes only a dialog that says it may
    // The same key has just left the sheet open, so this setting alone makes the difference for
    // the second press.
    layers().at(0)->setClosableByEscape(true);
    QTest::keyClick(window().windowHandle(), Qt::Key_Escape);
    testing_support::drainEvents();
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->has_value());
    EXPECT_TRUE(field_->hasFocus());
}

}  // namespace
