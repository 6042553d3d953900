#include "app/widget/testable/testable_wrapper.h"

#include "app/utils/process_state.h"
#include "app/widget/markdown/markdown_text.h"
#include "app/widget/testable/automation_registry.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>

#include <map>

namespace {
struct TestableState {
    TestableWrapper::Settings settings;
    std::map<QString, AutomationRegistry::Element> elements;
};

TestableState& testableState() { return ProcessState::current().get<TestableState>(); }

// Reports a click for every mouse release over the control it watches.
class TestableClickReporter : public QObject {
public:
    TestableClickReporter(QWidget* view, QString id) : QObject(view), id_(std::move(id)) {
        view->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* widget = static_cast<QWidget*>(watched);
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const auto& onClick = testableState().settings.onClick;
            if (widget->rect().contains(mouse->position().toPoint()) && onClick) onClick(id_);
        }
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

void AutomationRegistry::add(const QString& id, QWidget* widget, const TestableWrapper::Options& options) {
    auto& elements = testableState().elements;
    // Dead entries go on every addition, so the registry holds only what is on screen.
    std::erase_if(elements, [](const auto& entry) { return entry.second.widget.isNull(); });
    elements[id] = Element{id, widget, options};
}

QWidget* AutomationRegistry::find(const QString& id) {
    auto& elements = testableState().elements;
    const auto found = elements.find(id);
    return found == elements.end() ? nullptr : found->second.widget.data();
}

QString AutomationRegistry::value(const QString& id) {
    auto& elements = testableState().elements;
    const auto found = elements.find(id);
    if (found == elements.end() || !found->second.widget) return {};
    const Element& element = found->second;
    try {
        if (element.options.findValue) return element.options.findValue();
    } catch (...) {
        return {};
    }
    if (auto* markdown = qobject_cast<MarkdownText*>(element.widget.data())) return markdown->text();
    if (auto* label = qobject_cast<QLabel*>(element.widget.data())) return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(element.widget.data())) return button->text();
    return element.widget->toolTip();
}

void AutomationRegistry::setValue(const QString& id, const QString& value) {
    auto& elements = testableState().elements;
    const auto found = elements.find(id);
    if (found == elements.end() || !found->second.widget || !found->second.options.onSetValue) return;
    try {
        found->second.options.onSetValue(value);
    } catch (...) {
        // The harness sees the old value; a setter's failure never reaches the screen.
    }
}

std::vector<QString> AutomationRegistry::ids() {
    std::vector<QString> result;
    for (const auto& [id, element] : testableState().elements)
        if (element.widget) result.push_back(id);
    return result;
}

void AutomationRegistry::clear() { testableState().elements.clear(); }
