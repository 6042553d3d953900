/*
 * Checks how a start without a usable display is recognised and reported, at two levels. The first
 * table calls DisplayCheck::missingDisplay directly with a hand-built environment and arguments.
 * The second runs the whole program through ProgramRun and looks at its exit, its standard error,
 * its log and the data folder. The expected message tells the two failures apart: no display
 * named, or one named that cannot be reached.
 */
#include "host/display_check.h"
#include "tests/host/support/program_run.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct DisplayVariablesCase {
    const char* name;
    std::vector<std::pair<QString, QString>> variables;
    bool missing;
    // Defaults to no arguments, so only the rows about options need to give them.
    QStringList arguments = {};
};

class DisplayVariablesTest : public testing::TestWithParam<DisplayVariablesCase> {};

TEST_P(DisplayVariablesTest, AreMissingOnlyWhenNothingNamesADisplayOrAPlatform) {
    // Starts empty instead of copying the system environment, so a DISPLAY set in the developer's
    // own session cannot change the result.
    QProcessEnvironment environment;
    for (const auto& [name, value] : GetParam().variables) environment.insert(name, value);
    const std::optional<QString> missing = DisplayCheck::missingDisplay(environment, GetParam().arguments);
    EXPECT_EQ(missing.has_value(), GetParam().missing);
    if (missing) EXPECT_TRUE(missing->contains(u"DISPLAY"_s));
}

// A value that is empty or only a space counts as not set. Naming a platform, by variable or by
// option, is enough without a display, but "-platform" after "--" is no longer an option and so
// does not count.
INSTANTIATE_TEST_SUITE_P(
    Environments, DisplayVariablesTest,
    testing::Values(DisplayVariablesCase{"Nothing", {}, true},
                    DisplayVariablesCase{"EmptyDisplay", {{u"DISPLAY"_s, u""_s}, {u"WAYLAND_DISPLAY"_s, u" "_s}}, true},
                    DisplayVariablesCase{"X11", {{u"DISPLAY"_s, u":0"_s}}, false},
                    DisplayVariablesCase{"Wayland", {{u"WAYLAND_DISPLAY"_s, u"wayland-0"_s}}, false},
                    DisplayVariablesCase{"PlatformChosen", {{u"QT_QPA_PLATFORM"_s, u"offscreen"_s}}, false},
                    DisplayVariablesCase{"PlatformOption", {}, false, {u"-platform"_s, u"offscreen"_s}},
                    DisplayVariablesCase{"PlatformOptionAfterTheEnd", {}, true, {u"--"_s, u"-platform"_s}},
                    DisplayVariablesCase{"OtherOptions", {}, true, {u"--data-dir"_s, u"/srv/family"_s}}),
    [](const auto& info) { return std::string(info.param.name); });

// A display number nothing listens on.
QString unusedDisplay() {
    // Both the socket and the lock file must be absent: with either one for 700 present, 701 is
    // tried next. If all hundred numbers are taken the result is empty, and the caller's assertion
    // stops the test.
    for (int number = 700; number < 800; ++number)
        if (!QFileInfo::exists(u"/tmp/.X11-unix/X%1"_s.arg(number)) &&
            !QFileInfo::exists(u"/tmp/.X%1-lock"_s.arg(number)))
            return u":%1"_s.arg(number);
    return {};
}

// The program started where it cannot open a window: it says why, on standard error and in
// its log, and ends with code 1 instead of an abort; the data folder is not touched.
struct NoWindowCase {
    const char* name;
    // When false, the program starts without --data-dir; the folder must be absent afterwards in
    // either case.
    bool givesDataFolder;
    std::vector<std::pair<QString, QString>> variables;  // "unused" stands for a display nobody serves
    // A part of the message, looked for in both standard error and the log.
    const char* says;
};

class ProgramWithoutWindowTest : public testing::TestWithParam<NoWindowCase> {};

TEST_P(ProgramWithoutWindowTest, SaysWhyOnStandardErrorAndInItsLogAndEndsWithOne) {
    ProgramRun program;
    ASSERT_TRUE(program.ready());
    // Only the path is worked out here. The folder is not created, so finding it at the end would
    // mean the program made it.
    const QString data = QDir(program.home()).filePath(u"family"_s);
    for (const auto& [name, value] : GetParam().variables) {
        const QString display = value == u"unused" ? unusedDisplay() : value;
        ASSERT_FALSE(display.isEmpty());
        program.environment().insert(name, display);
    }
    QStringList arguments;
    if (GetParam().givesDataFolder) arguments << u"--data-dir"_s << data;
    program.start(arguments);
    ASSERT_TRUE(program.waitForEnd()) << "the program still runs";
    const QString says = QString::fromLatin1(GetParam().says);
    // An abort would be reported as CrashExit, so the exit code below only means something
    // together with this check.
    EXPECT_EQ(program.process().exitStatus(), QProcess::NormalExit) << program.standardError().toStdString();
    EXPECT_EQ(program.process().exitCode(), 1) << program.standardError().toStdString();
    EXPECT_TRUE(program.standardError().contains(says)) << program.standardError().toStdString();
    EXPECT_TRUE(program.log().contains(says)) << program.log().toStdString();
    EXPECT_FALSE(QFileInfo::exists(data));
}

// The last two rows name a display or a platform, which the variable check accepts, so they expect
// the message about reaching the window system instead.
INSTANTIATE_TEST_SUITE_P(Starts, ProgramWithoutWindowTest,
                         testing::Values(NoWindowCase{"NoOptions", false, {}, "no display is named"},
                                         NoWindowCase{"DataFolderGiven", true, {}, "no display is named"},
                                         NoWindowCase{"DisplayNobodyServes",
                                                      true,
                                                      {{u"DISPLAY"_s, u"unused"_s}},
                                                      "the window system could not be reached"},
                                         NoWindowCase{"X11ChosenWithoutDisplay",
                                                      false,
                                                      {{u"QT_QPA_PLATFORM"_s, u"xcb"_s}},
                                                      "the window system could not be reached"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
