#pragma once

#include <QPointer>
#include <QWidget>

class QStackedWidget;
class TestController;
class TestRunnerProgress;
class TestableOverlays;

// The UI-test framework's wrapper around the application: the application's area, the
// framework's pages in front of it (the test list, the reports), the progress line at
// the bottom of the window while a test runs (40 % opaque, without status or step
// text), a short flash over each element a step found, and with test elements on the
// overlays over them (see `TestableOverlays`; a tap on one opens its test actions).
// Disabled, it is only the application's area: no controller, no pages, no shortcut.
class TestRunner : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        bool enabled = false;
        TestController* controller = nullptr;  // none when disabled
        qreal progressOpacity = 0.4;
        bool flashFoundElements = true;
        bool testElementsEnabled = false;
        qreal globalOverlayOpacity = 0.4;
    };

    explicit TestRunner(Settings settings, QWidget* parent = nullptr);

    // The area the application lives in (the capture boundary's place).
    QWidget* appArea() const { return appArea_; }
    // Puts `page` in front of the application until it is closed (deleted).
    void pushPage(QWidget* page);
    // The page in front; null while the application shows.
    QWidget* currentPage() const;
    // The framework's list of stored tests, to choose and run (also Ctrl+Shift+T).
    void openTestList();
    // The test actions of one element (what a tap on its overlay opens).
    void openTestActions(const QString& testableId);
    // The marks over the test elements; null unless test elements are on.
    TestableOverlays* overlays() const { return overlays_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void flash(QWidget* element);
    void placeProgress();

    Settings settings_;
    QStackedWidget* stack_ = nullptr;
    QWidget* appArea_ = nullptr;
    TestRunnerProgress* progress_ = nullptr;
    TestableOverlays* overlays_ = nullptr;
};
