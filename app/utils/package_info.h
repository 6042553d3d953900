#pragma once

#include <QString>

// The application's version and build number.
struct PackageInfo {
    QString version;
    QString buildNumber;

    static PackageInfo current();
    // Replaces what `current` gives (tests); an empty version means "unknown".
    static void setForTests(const PackageInfo& info);
};
