#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

// How the UI-test harness reads, sets and checks a control; each is optional and
// swallows its own failures.
struct TestableOptions {
    std::function<QString()> findValue;
    std::function<void(const QString&)> onSetValue;
    std::function<QString()> onRequestError;
    QString scrollableId;
    bool wrap = true;
};

// Gives a control its element id for the UI tests and the click analytics. The id is
// the control's objectName ("tid_…", or a text's "page::key"), so tests find it by
// name in every build; what else the mark does depends on the build:
// - production: every mouse release over the control reports a click naming the id;
// - staging: nothing more;
// - any other build: the control joins the automation registry while the
//   "automation_enabled_key" preference is on.
class TestableWrapper {
public:
    enum class Build { production, staging, development };

    // What the program's start decides once: the build, the automation switch and
    // where a production click goes (the analytics event).
    struct Settings {
        Build build = Build::development;
        bool automationEnabled = false;
        std::function<void(const QString& id)> onClick;
    };
    static void configure(Settings settings);
    static const Settings& settings();

    using Options = TestableOptions;

    // The view itself, marked with `id`; unmarked when the id is absent or `wrap` off.
    template <typename W>
    static W* wrapTestable(W* view, const std::optional<QString>& id, const Options& options = {}) {
        mark(view, id, options);
        return view;
    }

private:
    static void mark(QWidget* view, const std::optional<QString>& id, const Options& options);
};
