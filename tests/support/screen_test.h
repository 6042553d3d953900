#pragma once

#include "tests/support/app_test.h"

#include <QAbstractItemModelTester>
#include <QAbstractItemView>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace testing_support {

// The fixture of screen and widget tests, over the App's fixture: one offscreen window
// that the screen under test lives in (gone before the services), widgets found by
// their tid_… object names, clicks and typing through QTest, the fake clock moved with
// the events it makes due handled, pictures of widgets under the build folder, and
// Qt's checks of an item model for as long as the test runs.
class ScreenTest : public AppTest {
protected:
    ScreenTest();
    ~ScreenTest() override;
    void TearDown() override;

    // The window (made at the first call), shown at `size` when first made.
    QWidget& window();
    // Puts `widget` into the window, filling it, and shows the window.
    template <typename W>
    W* show(W* widget) {
        place(widget);
        return widget;
    }
    // The popups' layer over the whole window, hidden until a popup shows, as the
    // program's window has one (size the window first).
    QWidget& addPopupLayer();
    // Shows `page` filling the window with the popups' layer stacked over it, as a page
    // sits in the program's window; the layer.
    QWidget& showUnderPopupLayer(QWidget* page);
    // Closes and destroys the window and everything in it now.
    void closeWindow();

    // The widget of that object name in the window, or null.
    template <typename W = QWidget>
    W* find(const QString& tid) const {
        return window_ ? window_->findChild<W*>(tid) : nullptr;
    }
    // The same, when the test cannot go on without it (the test fails when absent).
    QWidget& get(const QString& tid) const;
    // The visible widget of that object name (forms shown in turn may share names); null,
    // with the test failed, when none is.
    template <typename W = QWidget>
    W* visible(const QString& tid) {
        for (W* widget : window().findChildren<W*>(tid))
            if (widget->isVisible()) return widget;
        ADD_FAILURE() << "no visible " << tid.toStdString();
        return nullptr;
    }

    // A left click at `at` (the widget's middle when not given).
    void click(QWidget& widget, std::optional<QPoint> at = std::nullopt);
    void type(QWidget& widget, const QString& text);
    // Moves the fake clock on and handles what became due (timers of the screens run
    // on real time; their work is called directly).
    void advanceClock(std::chrono::microseconds by);
    // Handles events until `condition` holds; false when it never did.
    bool waitUntil(const std::function<bool()>& condition);

    // A picture of `widget` as `name`.png in the build's screenshot folder; its path.
    QString grab(QWidget& widget, const QString& name);

    // Checks every change of `view`'s model against Qt's rules from now until the
    // test ends; a broken rule stops the test program with Qt's message.
    void checkModel(QAbstractItemView& view);

private:
    void place(QWidget* widget);

    std::vector<std::unique_ptr<QAbstractItemModelTester>> modelTesters_;
    std::unique_ptr<QWidget> window_;
};

}  // namespace testing_support
