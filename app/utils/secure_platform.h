#pragma once

#include <QString>

// Which platform the program runs as. The desktop edition plays the macOS build:
// isMacOS is true and every other test false. The web edition answers as a
// browser build does: the platform cannot be asked there, so every test is false.
class SecurePlatform {
public:
    static bool isMacOS();
    static bool isWindows();
    static bool isLinux();
    static bool isIOS();
    static bool isAndroid();
    static bool isFuchsia();
    static bool isAnyMobile() { return isIOS() || isAndroid() || isFuchsia(); }

    // True in the web edition (`--edition web`).
    static bool isWeb();

    // Set once at start from the embedding's edition ("desktop" or "web").
    static void setEdition(const QString& edition);
};
