/*
 * Names controls for the UI tests and, depending on the build, reports their clicks or keeps them
 * in a registry that the harness reads and drives by id. Both parts share one state: configure()
 * fills in the settings, mark() reads them for each control, and find(), value(), setValue() and
 * error() pick their control through automationElement(). configure() has to run before the first
 * control is marked, because controls marked earlier are not revisited. Under the default settings
 * a mark sets only the object name.
 */
#include "app/widget/testable/testable_wrapper.h"

#include "app/utils/process_state.h"
#include "app/widget/markdown/markdown_text.h"
#include "app/widget/testable/automation_registry.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>

#include <algorithm>
#include <map>
#include <vector>

namespace {
struct TestableState {
    TestableWrapper::Settings settings;
    // Every living control marked with an id, in the order they were marked.
    std::map<QString, std::vector<AutomationRegistry::Element>> elements;
    // Empty while nobody listens; clear() leaves it in place.
    std::function<void(const QString&, QWidget*)> onAdded;
};

TestableState& testableState() { return ProcessState::current().get<TestableState>(); }

// Reports a click for every mouse release over the control it watches.
class TestableClickReporter : public QObject {
public:
    // The view is the QObject parent, so the reporter is deleted with it and mark() need not keep
    // the pointer.
    TestableClickReporter(QWidget* view, QString id) : QObject(view), id_(std::move(id)) {
        view->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* widget = static_cast<QWidget*>(watched);
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const auto& onClick = testableState().settings.onClick;
            // A pressed widget keeps receiving the mouse until the release, even when the pointer
            // has left it; the rectangle test drops such releases. On a control 80 wide and 30
            // high, x runs from 0 to 79, so a release at (80, 10) reports nothing.
            if (widget->rect().contains(mouse->position().toPoint()) && onClick) onClick(id_);
        }
        // False passes the event on, so the control still acts on its own click.
        return false;
    }

private:
    QString id_;
};
}  // namespace

void TestableWrapper::configure(Settings settings) { testableState().settings = std::move(settings); }

const TestableWrapper::Settings& TestableWrapper::settings() { return testableState().settings; }

void TestableWrapper::mark(QWidget* view, const std::optional<QString>& id, const Options& options) {
    if (!view || !id || !options.wrap) return;
    view->setObjectName(*id);
    const Settings& current = settings();
    switch (current.build) {
    case Build::production: new TestableClickReporter(view, *id); break;
    case Build::staging: break;
    case Build::development:
        if (current.automationEnabled) AutomationRegistry::add(*id, view, options);
        break;
    }
}

namespace {
// The control the harness acts on for `id`: of the living controls marked with it, the
// last marked one that shows (forms built side by side share ids, one shown at a time),
// else the last marked one.
const AutomationRegistry::Element* automationElement(const QString& id) {
    auto& elements = testableState().elements;
    const auto found = elements.find(id);
    if (found == elements.end()) return nullptr;
    const AutomationRegistry::Element* living = nullptr;
    // For A (showing), B (hidden) and C (destroyed), marked in that order, the walk skips C, keeps
    // B as the fallback and returns A. Were A hidden too, B would be the answer. The result points
    // into the vector, so it must not be kept across an add() or clear().
    for (auto each = found->second.rbegin(); each != found->second.rend(); ++each) {
        if (!each->widget) continue;
        if (each->widget->isVisible()) return &*each;
        if (!living) living = &*each;
    }
    return living;
}
}  // namespace

void AutomationRegistry::add(const QString& id, QWidget* widget, const TestableWrapper::Options& options) {
    auto& elements = testableState().elements;
    // Dead entries go on every addition, so the registry holds only what is on screen.
    for (auto entry = elements.begin(); entry != elements.end();) {
        // Hidden controls stay; only destroyed ones go. Those destroyed since the last addition
        // are still listed, which is why the lookups test the pointer themselves.
        std::erase_if(entry->second, [](const Element& element) { return element.widget.isNull(); });
        entry = entry->second.empty() ? elements.erase(entry) : std::next(entry);
    }
    std::vector<Element>& marked = elements[id];
    // A control marked again under the same id moves to the end with its new options, and so
    // counts as the last marked one.
    std::erase_if(marked, [widget](const Element& element) { return element.widget == widget; });
    marked.push_back(Element{id, widget, options});
    // Called last, so the listener already finds the control in the registry. It runs from a copy,
    // so it may replace or clear itself through setOnAdded().
    if (const auto onAdded = testableState().onAdded) onAdded(id, widget);
}

void AutomationRegistry::setOnAdded(std::function<void(const QString& id, QWidget* widget)> onAdded) {
    testableState().onAdded = std::move(onAdded);
}

QString AutomationRegistry::error(const QString& id) {
    const Element* element = automationElement(id);
    if (!element || !element->options.onRequestError) return {};
    try {
        return element->options.onRequestError();
    } catch (...) {
        return {};
    }
}

QWidget* AutomationRegistry::find(const QString& id) {
    const Element* element = automationElement(id);
    return element ? element->widget.data() : nullptr;
}

QString AutomationRegistry::value(const QString& id) {
    const Element* element = automationElement(id);
    if (!element) return {};
    try {
        // A reader has the final word: an empty result or an exception gives an empty value and
        // does not fall through to the control's own text below.
        if (element->options.findValue) return element->options.findValue();
    } catch (...) {
        return {};
    }
    if (auto* markdown = qobject_cast<MarkdownText*>(element->widget.data())) return markdown->text();
    if (auto* label = qobject_cast<QLabel*>(element->widget.data())) return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(element->widget.data())) return button->text();
    return element->widget->toolTip();
}

void AutomationRegistry::setValue(const QString& id, const QString& value) {
    const Element* element = automationElement(id);
    if (!element || !element->options.onSetValue) return;
    try {
        element->options.onSetValue(value);
    } catch (...) {
        // The harness sees the old value; a setter's failure never reaches the screen.
    }
}

std::vector<QString> AutomationRegistry::ids() {
    std::vector<QString> result;
    // The map keeps the ids sorted, so they come out in key order, not in the order of marking.
    for (const auto& [id, marked] : testableState().elements)
        if (std::any_of(marked.begin(), marked.end(), [](const Element& element) { return !element.widget.isNull(); }))
            result.push_back(id);
    return result;
}

// Forgets the controls without deleting them; their object names, the settings and the listener
// stay.
void AutomationRegistry::clear() { testableState().elements.clear(); }
