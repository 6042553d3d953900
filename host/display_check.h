#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Without a display Qt's window-system plugin ends the process with an abort, before the
// log has copied a line: the user sees nothing. The program asks here first, and while
// its application object is made, a plugin that fails ends it with a sentence and code 1.
class DisplayCheck {
public:
    // Why no window can be opened with these variables and arguments: no display named and
    // no platform chosen (QT_QPA_PLATFORM or Qt's -platform option). Nothing when one is
    // (whether it answers shows once Qt tries).
    static std::optional<QString> missingDisplay(const QProcessEnvironment& environment,
                                                 const QStringList& arguments = {});

    // From now until platformReady(), Qt's fatal message (its plugin found no display) is
    // written to standard error with what to do, `beforeExit` runs (the log writes out)
    // and the program ends with code 1. Only one watch at a time.
    explicit DisplayCheck(std::function<void()> beforeExit);
    ~DisplayCheck();
    DisplayCheck(const DisplayCheck&) = delete;
    DisplayCheck& operator=(const DisplayCheck&) = delete;

    // The application object is made: Qt's messages go where they went before.
    void platformReady();

    // What the program says when it cannot open a window, after Qt's own words (`detail`).
    static QString failureText(const QString& detail);
};
