/*
 * Stacks the framework's pages over the application and shows a test run on top of it. The
 * application's area is the first entry of the stack and stays there; pages are added behind it in
 * order, and the last one is in front. The controller's signals drive the rest: its progress feeds
 * the line at the bottom, the start of a run clears the pages, and a found element gets a
 * highlight. When disabled or without a controller, the constructor stops after the stack, and the
 * later methods check for that.
 */
#include "app/automation/test_runner.h"

#include "app/automation/test_controller.h"
#include "app/automation/test_list_page.h"
#include "app/automation/test_step_registry.h"
#include "app/automation/testable_actions_page.h"
#include "app/automation/testable_overlays.h"
#include "app/widget/theme/kit_colors.h"

#include <QPainter>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int kTestRunnerProgressHeight = 6;
constexpr int kTestRunnerFlashMillis = 300;

// A short highlight over a found element; it removes itself.
class TestRunnerFlash : public QWidget {
public:
    // Being a child of the element, the highlight moves and dies with it. The timer has this
    // widget as its context, so nothing fires if the element goes first. Mouse events pass
    // through, so a tap made during the flash still reaches the element.
    explicit TestRunnerFlash(QWidget* element) : QWidget(element) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(element->rect());
        show();
        raise();
        QTimer::singleShot(kTestRunnerFlashMillis, this, &QObject::deleteLater);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), KitColors::withAlpha(KitColors::kPrimary, 0.3));
        painter.setPen(QPen(KitColors::kPrimary, 2));
        painter.drawRect(rect().adjusted(1, 1, -1, -1));
    }
};

}  // namespace

// The line at the bottom: the share of the running test's steps done.
class TestRunnerProgress : public QWidget {
public:
    TestRunnerProgress(qreal opacity, QWidget* parent) : QWidget(parent), opacity_(opacity) {
        setObjectName(u"tid_test_runner_progress"_s);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }
    void setProgress(int done, int total) {
        done_ = done;
        total_ = total;
        update();
    }
    // Zero steps count as no progress, which also avoids dividing by zero before the first
    // `setProgress`.
    qreal share() const { return total_ > 0 ? qreal(done_) / total_ : 0.0; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setOpacity(opacity_);
        painter.fillRect(rect(), KitColors::kBorder);
        painter.fillRect(QRectF(0, 0, width() * share(), height()), KitColors::kPrimary);
    }

private:
    qreal opacity_;
    int done_ = 0;
    int total_ = 0;
};

TestRunner::TestRunner(Settings settings, QWidget* parent) : QWidget(parent), settings_(settings) {
    setObjectName(u"tid_test_runner"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    layout->addWidget(stack_);
    appArea_ = new QWidget(stack_);
    appArea_->setObjectName(u"tid_test_runner_app"_s);
    auto* appLayout = new QVBoxLayout(appArea_);
    appLayout->setContentsMargins(0, 0, 0, 0);
    stack_->addWidget(appArea_);
    // From here on `progress_` and `overlays_` stay null when disabled, so code that uses them
    // must check first, as `placeProgress` does.
    if (!settings_.enabled || !settings_.controller) return;

    progress_ = new TestRunnerProgress(settings_.progressOpacity, this);
    TestController* controller = settings_.controller;
    connect(controller, &TestController::progressChanged, this, [this](int done, int total) {
        progress_->setProgress(done, total);
    });
    // Pages are deleted from the end until only index 0, the application's area, is left. The line
    // itself stays hidden outside a run.
    connect(controller, &TestController::runningChanged, this, [this](bool running) {
        progress_->setVisible(running);
        if (running) {
            // A run shows the application: the list or report it was started from goes.
            while (stack_->count() > 1) delete stack_->widget(stack_->count() - 1);
            placeProgress();
            progress_->raise();
        }
    });
    connect(controller, &TestController::pageShown, this, [this](QWidget* page) { pushPage(page); });
    // The connection is made only once, here, so changing the setting afterwards would have no
    // effect.
    if (settings_.flashFoundElements)
        connect(controller, &TestController::elementFound, this, [this](QWidget* element) { flash(element); });
    if (settings_.testElementsEnabled)
        overlays_ = new TestableOverlays({.globalOverlayOpacity = settings_.globalOverlayOpacity,
                                          .openActions = [this](const QString& id) { openTestActions(id); }},
                                         this);
    auto* shortcut = new QShortcut(QKeySequence(u"Ctrl+Shift+T"_s), this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [this] { openTestList(); });
}

// The stack takes ownership of the page. A page is closed by deleting it, which is what the
// `destroyed` connection waits for; hiding it would not bring back the page below.
void TestRunner::pushPage(QWidget* page) {
    if (!page) return;
    stack_->addWidget(page);
    stack_->setCurrentWidget(page);
    // The switch waits for the next event loop turn because the page is still being destroyed when
    // the signal comes. With two pages open, closing the front one leaves a count of 2, so index
    // 1, the other page, is shown.
    connect(page, &QObject::destroyed, this, [this] {
        // The stack drops the page itself; what was under it shows again.
        QTimer::singleShot(0, this, [this] { stack_->setCurrentIndex(stack_->count() - 1); });
    });
}

QWidget* TestRunner::currentPage() const {
    QWidget* current = stack_->currentWidget();
    return current == appArea_ ? nullptr : current;
}

void TestRunner::openTestList() {
    if (!settings_.enabled || !settings_.controller) return;
    pushPage(new TestListPage(*settings_.controller));
}

void TestRunner::openTestActions(const QString& testableId) {
    if (!settings_.enabled || !settings_.controller) return;
    // The controller's own registry wins, so the page offers the kinds that controller was set up
    // with; the process-wide one is the fallback.
    const TestStepRegistry* registry = settings_.controller->settings().registry;
    pushPage(new TestableActionsPage(testableId, registry ? *registry : TestStepRegistry::shared()));
}

void TestRunner::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeProgress();
}

void TestRunner::placeProgress() {
    // The line is outside the layout, so it must be placed by hand on each resize and at the start
    // of a run. In a window 600 px high its top is at 594.
    if (progress_) progress_->setGeometry(0, height() - kTestRunnerProgressHeight, width(), kTestRunnerProgressHeight);
}

void TestRunner::flash(QWidget* element) {
    if (element) new TestRunnerFlash(element);
}
