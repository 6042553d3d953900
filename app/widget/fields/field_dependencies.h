#pragma once

#include <QDateTime>

#include <functional>

// What the date and time fields read: the corrected present, in the app time zone
// (a screen's route fills it from the time service).
struct FieldDependencies {
    std::function<QDateTime()> now;
};
