#pragma once

#include <QtGlobal>

// A time of day: an hour and a minute. The hour is not limited to 0–23 (24:00 is
// midnight at the end of the day).
struct TimeOfDay {
    int hour = 0;
    int minute = 0;

    friend bool operator==(const TimeOfDay&, const TimeOfDay&) = default;
};
