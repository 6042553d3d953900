/*
 * Tells the user why no window can open, at two moments. missingDisplay() judges from the
 * environment and arguments alone, before Qt tries. After that a DisplayCheck object swaps in a
 * message handler that turns Qt's fatal message into a readable sentence and exit code 1, until
 * platformReady() or the destructor puts the former handler back. The handler takes no context, so
 * the watch lives in file-level variables.
 */
#include "host/display_check.h"

#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

// The watch in place, for Qt's message handler, which takes no context.
DisplayCheck* gDisplayCheckWatch = nullptr;
QtMessageHandler gDisplayCheckPrevious = nullptr;
std::function<void()> gDisplayCheckBeforeExit;

void displayCheckHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        if (gDisplayCheckPrevious) gDisplayCheckPrevious(type, context, message);
        return;
    }
    std::fprintf(stderr, "%s\n", qPrintable(DisplayCheck::failureText(message.trimmed())));
    std::fflush(stderr);
    // std::_Exit() need not flush the standard streams, so both are flushed by hand.
    std::fflush(stdout);
    if (gDisplayCheckBeforeExit) gDisplayCheckBeforeExit();
    // Half made, the application must not be torn down: nothing else is left to close.
    std::_Exit(1);
}

}  // namespace

std::optional<QString> DisplayCheck::missingDisplay(const QProcessEnvironment& environment,
                                                    const QStringList& arguments) {
    // A platform chosen by hand (offscreen, vnc, eglfs) needs no display of the session.
    if (!environment.value(u"QT_QPA_PLATFORM"_s).trimmed().isEmpty()) return std::nullopt;
    for (const QString& argument : arguments) {
        // Arguments after "--" are not options: with no display named, {"--", "-platform", "vnc"}
        // still gets the sentence, while {"-platform", "vnc"} returns nothing.
        if (argument == u"--") break;
        if (argument == u"-platform" || argument == u"--platform" || argument.startsWith(u"-platform="_s) ||
            argument.startsWith(u"--platform="_s))
            return std::nullopt;
    }
    if (!environment.value(u"DISPLAY"_s).trimmed().isEmpty()) return std::nullopt;
    if (!environment.value(u"WAYLAND_DISPLAY"_s).trimmed().isEmpty()) return std::nullopt;
    return u"Kestrova cannot open its window: no display is named (neither DISPLAY nor WAYLAND_DISPLAY is set). "
           "Start it from a desktop session, or name the display (DISPLAY=:0)."_s;
}

QString DisplayCheck::failureText(const QString& detail) {
    QString text =
        u"Kestrova cannot open its window: the window system could not be reached. Start it from a desktop session, "
        "or check that the display named by DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM is running."_s;
    if (!detail.isEmpty()) text += u"\nQt said: "_s + detail;
    return text;
}

DisplayCheck::DisplayCheck(std::function<void()> beforeExit) {
    gDisplayCheckWatch = this;
    // Stored before the handler goes in, because a fatal message may arrive as soon as it is
    // installed.
    gDisplayCheckBeforeExit = std::move(beforeExit);
    gDisplayCheckPrevious = qInstallMessageHandler(displayCheckHandler);
}

DisplayCheck::~DisplayCheck() { platformReady(); }

void DisplayCheck::platformReady() {
    // Makes a second call harmless: the destructor calls this again after an explicit
    // platformReady(), and without the check it would install a null handler, which resets Qt to
    // its default and drops whatever handler was installed since.
    if (gDisplayCheckWatch != this) return;
    qInstallMessageHandler(gDisplayCheckPrevious);
    gDisplayCheckWatch = nullptr;
    gDisplayCheckPrevious = nullptr;
    gDisplayCheckBeforeExit = nullptr;
}
