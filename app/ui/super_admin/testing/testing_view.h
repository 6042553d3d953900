#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class MaterialTabsNew;
class SwitchField;

// The staff page "/testing": this device's UI-test automation switch (it takes effect
// at the web application's next start) and the stored tests in two tabs, "web" and
// "mobile", each a table over its collection.
class TestingView : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        std::function<bool()> automationEnabled;
        std::function<void(bool enabled)> setAutomation;
        // The table of "web_automation" or "mobile_automation".
        std::function<QWidget*(const QString& collectionName, QWidget* parent)> makeTable;
        int initialTab = 0;
    };

    explicit TestingView(Dependencies dependencies, QWidget* parent = nullptr);

    // The tab the page address names ("testing_tab"), clamped to the tabs there are.
    static int tabOf(const std::optional<QString>& testingTab, int tabCount);

    SwitchField* automationSwitch() const { return switch_; }
    MaterialTabsNew* tabs() const { return tabs_; }

private:
    Dependencies dependencies_;
    SwitchField* switch_ = nullptr;
    MaterialTabsNew* tabs_ = nullptr;
};
