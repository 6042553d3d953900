/*
 * Builds one 480 by 320 window on first use and drives the widgets inside it for a test. Widgets
 * enter through a shared placing step that adds them to the window's layout, shows the window and
 * drains events, and clicks, typing and clock moves drain events as well, so a test can assert
 * right after the call. Teardown destroys the window before the base fixture's teardown runs.
 */
#include "tests/support/screen_test.h"

#include "app/widget/kit_motion.h"
#include "app/widget/overlay/blurred_popup.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QStackedLayout>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace testing_support {

namespace {
const QSize kScreenTestWindowSize(480, 320);
}

// Screens are looked at in their final state: nothing shakes or fades.
ScreenTest::ScreenTest() { KitMotion::setReduced(true); }

// Closing again after TearDown is harmless, as both the tester list and the window pointer are
// then empty.
ScreenTest::~ScreenTest() { closeWindow(); }

void ScreenTest::TearDown() {
    closeWindow();
    // Pages a navigator took off its stack wait for their deletion: they go now, before
    // the services their work would reach.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    AppTest::TearDown();
}

QWidget& ScreenTest::window() {
    if (!window_) {
        window_ = std::make_unique<QWidget>();
        window_->setObjectName(u"tid_screen_test_window"_s);
        auto* layout = new QVBoxLayout(window_.get());
        layout->setContentsMargins(0, 0, 0, 0);
        window_->resize(kScreenTestWindowSize);
    }
    return *window_;
}

QWidget& ScreenTest::addPopupLayer() {
    auto* layer = new QWidget(&window());
    layer->setObjectName(QString::fromUtf16(PopupStack::kOverlayHostName));
    // The layer is in no layout, so it keeps the window's size at this moment: after a later
    // resize to 800 by 600 it would still cover only 480 by 320.
    layer->setGeometry(window().rect());
    layer->hide();
    return *layer;
}

QWidget& ScreenTest::showUnderPopupLayer(QWidget* page) {
    auto* root = new QWidget;
    auto* stack = new QStackedLayout(root);
    stack->setStackingMode(QStackedLayout::StackAll);
    // The page first, so that it goes before the layer as the window goes.
    page->setParent(root);
    auto* layer = new QWidget(root);
    layer->setObjectName(QString::fromUtf16(PopupStack::kOverlayHostName));
    stack->addWidget(page);
    stack->addWidget(layer);
    // QStackedLayout puts a newly added widget that isn't current beneath the others, so without
    // this the page would cover the layer.
    layer->raise();
    // Hidden explicitly, so showing the window in place() doesn't reveal it.
    layer->hide();
    place(root);
    return *layer;
}

void ScreenTest::place(QWidget* widget) {
    QWidget& host = window();
    host.layout()->addWidget(widget);
    host.show();
    drainEvents();
}

void ScreenTest::closeWindow() {
    // The testers watch models that go with the window.
    modelTesters_.clear();
    window_.reset();
}

QWidget& ScreenTest::get(const QString& tid) const {
    QWidget* widget = find(tid);
    if (!widget) throw std::logic_error("no widget named " + tid.toStdString());
    return *widget;
}

void ScreenTest::click(QWidget& widget, std::optional<QPoint> at) {
    QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, at.value_or(widget.rect().center()));
    drainEvents();
}

void ScreenTest::type(QWidget& widget, const QString& text) {
    // Takes focus first, for widgets that accept text only while focused.
    widget.setFocus();
    QTest::keyClicks(&widget, text);
    drainEvents();
}

void ScreenTest::advanceClock(std::chrono::microseconds by) {
    advance(by);
    drainEvents();
}

bool ScreenTest::waitUntil(const std::function<bool()>& condition) { return processEventsUntil(condition); }

QString ScreenTest::grab(QWidget& widget, const QString& name) {
    const QString folder = QString::fromUtf8(KESTROVA_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name + u".png"_s);
    EXPECT_TRUE(widget.grab().save(path)) << path.toStdString();
    return path;
}

void ScreenTest::checkModel(QAbstractItemView& view) {
    ASSERT_NE(view.model(), nullptr);
    modelTesters_.push_back(std::make_unique<QAbstractItemModelTester>(
        view.model(), QAbstractItemModelTester::FailureReportingMode::Fatal));
}

}  // namespace testing_support
