/*
 * Checks what marking a widget with an id does under different settings: naming it, reporting its
 * clicks, or entering it in a registry through which values are read and set by id. The settings
 * are static, so each test calls configure before it marks anything instead of relying on what an
 * earlier test left. The registry is shared too, and controls drop out of it when destroyed; the
 * checks for an empty registry rest on that.
 */
#include "app/widget/testable/testable_wrapper.h"
#include "app/widget/markdown/markdown_text.h"
#include "app/widget/testable/automation_registry.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// One row of settings with the outcome expected after two clicks: how many were reported, and
// whether the registry knows the button.
struct TestableBuildCase {
    const char* name;
    TestableWrapper::Build build;
    bool automation;
    int clicksReported;
    bool registered;
};

class TestableWrapperBuild : public testing::TestWithParam<TestableBuildCase> {};

TEST_P(TestableWrapperBuild, MarksByBuild) {
    const auto& c = GetParam();
    std::vector<QString> clicks;
    TestableWrapper::configure({.build = c.build, .automationEnabled = c.automation, .onClick = [&](const QString& id) {
                                    clicks.push_back(id);
                                }});
    QPushButton button(u"Go"_s);
    button.resize(80, 30);
    // The same pointer comes back: the widget is marked in place, with no other widget put around
    // it.
    EXPECT_EQ(TestableWrapper::wrapTestable(&button, u"tid_go"_s), &button);
    EXPECT_EQ(button.objectName(), u"tid_go"_s) << "tests find controls by their id in every build";
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    // A second click tells reporting every release (2) from reporting only the first (1).
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(int(clicks.size()), c.clicksReported);
    if (!clicks.empty()) EXPECT_EQ(clicks.front(), u"tid_go"_s);
    // An unregistered id does not yield the button, so the comparison is false and must match the
    // row's last value.
    EXPECT_EQ(AutomationRegistry::find(u"tid_go"_s) == &button, c.registered);
}

// Automation is switched on for production and staging as well, yet only the development build
// registers the button. The row names become part of the test names, so they must be unique and
// free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    TestableWrapper, TestableWrapperBuild,
    testing::Values(
        TestableBuildCase{"ProductionReportsEveryRelease", TestableWrapper::Build::production, true, 2, false},
        TestableBuildCase{"StagingAddsNothing", TestableWrapper::Build::staging, true, 0, false},
        TestableBuildCase{"DevelopmentWithoutAutomation", TestableWrapper::Build::development, false, 0, false},
        TestableBuildCase{"DevelopmentWithAutomation", TestableWrapper::Build::development, true, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A missing id and wrap = false each leave the widget untouched: it keeps its old object name and
// stays out of the registry.
TEST(TestableWrapper, WithoutIdOrWrapLeavesTheViewAlone) {
    TestableWrapper::configure({.build = TestableWrapper::Build::development, .automationEnabled = true});
    QLabel label;
    label.setObjectName(u"before"_s);
    EXPECT_EQ(TestableWrapper::wrapTestable(&label, std::nullopt), &label);
    EXPECT_EQ(TestableWrapper::wrapTestable(&label, u"tid_label"_s, {.wrap = false}), &label);
    EXPECT_EQ(label.objectName(), u"before"_s);
    EXPECT_TRUE(AutomationRegistry::ids().empty());
}

TEST(AutomationRegistry, ReadsAndSetsValuesAndForgetsDestroyedControls) {
    TestableWrapper::configure({.build = TestableWrapper::Build::development, .automationEnabled = true});
    QString set;
    // Made on the heap so that the test can destroy it midway and look at the registry afterwards.
    auto* label = new QLabel(u"01:30"_s);
    TestableWrapper::wrapTestable(label, u"tid_duration"_s, {.onSetValue = [&](const QString& v) { set = v; }});
    auto* failing = new QLabel;
    TestableWrapper::wrapTestable(failing, u"tid_failing"_s,
                                  {.findValue = []() -> QString { throw std::runtime_error("unreadable"); }});
    // No reader was given for this label, so its value is the text it shows.
    EXPECT_EQ(AutomationRegistry::value(u"tid_duration"_s), u"01:30"_s);
    {
        // Cut to 5 characters for display, but the value read is the full Markdown source,
        // asterisks included. The inner scope destroys the widget, which takes it out of the
        // registry before the final check.
        MarkdownText description(u"Read **two** chapters"_s, {.maxLength = 5});
        TestableWrapper::wrapTestable(&description, u"tid_description"_s);
        EXPECT_EQ(AutomationRegistry::value(u"tid_description"_s), u"Read **two** chapters"_s)
            << "the whole text, uncut";
    }
    EXPECT_EQ(AutomationRegistry::value(u"tid_failing"_s), QString()) << "a reader's failure reads as empty";
    AutomationRegistry::setValue(u"tid_duration"_s, u"1:30"_s);
    // The text reaches the handler as it was sent, "1:30", without being brought into the label's
    // "01:30" form.
    EXPECT_EQ(set, u"1:30"_s);
    delete label;
    delete failing;
    EXPECT_EQ(AutomationRegistry::find(u"tid_duration"_s), nullptr);
    EXPECT_TRUE(AutomationRegistry::ids().empty());
}

// Forms built side by side (sign-in, recovery, sign-up) mark their fields with one id:
// the harness acts on the one that shows, and on the last marked when none does.
TEST(AutomationRegistry, OfControlsSharingAnIdTheShownOneIsActedOn) {
    TestableWrapper::configure({.build = TestableWrapper::Build::development, .automationEnabled = true});
    QWidget window;
    // One slot per field, so the final comparison shows which field's handler ran and that the
    // other two did not.
    std::vector<QString> set(3);
    std::vector<QLabel*> fields;
    for (int i = 0; i < 3; ++i) {
        auto* field = new QLabel(u"field %1"_s.arg(i), &window);
        // An explicitly hidden child stays hidden when its window is shown, so at first none of
        // the three is visible.
        field->hide();
        TestableWrapper::wrapTestable(field, u"page_login::hint_email_text"_s,
                                      {.onSetValue = [&set, i](const QString& v) { set[std::size_t(i)] = v; }});
        fields.push_back(field);
    }
    window.show();
    EXPECT_EQ(AutomationRegistry::find(u"page_login::hint_email_text"_s), fields[2]) << "none shows: the last";
    fields[0]->show();
    EXPECT_EQ(AutomationRegistry::find(u"page_login::hint_email_text"_s), fields[0]);
    EXPECT_EQ(AutomationRegistry::value(u"page_login::hint_email_text"_s), u"field 0"_s);
    AutomationRegistry::setValue(u"page_login::hint_email_text"_s, u"ann@family.test"_s);
    EXPECT_EQ(set, (std::vector<QString>{u"ann@family.test"_s, QString(), QString()}));
    delete fields[0];
    // With the shown field gone, the choice falls back to the last one marked among those left.
    EXPECT_EQ(AutomationRegistry::find(u"page_login::hint_email_text"_s), fields[2]);
    // Two fields still carry the id, but it is listed once.
    EXPECT_EQ(AutomationRegistry::ids(), std::vector<QString>{u"page_login::hint_email_text"_s});
}

}  // namespace
