#pragma once

#include "app/utils/app_time_zone.h"
#include "app/utils/device_clock.h"
#include "tests/support/manual_clock.h"

#include <QDateTime>
#include <QTimeZone>

#include <chrono>

namespace testing_support {

// One clock for the App and the back end while it lives: it replaces the device
// clock, and a back end built with it stamps from it too. Time moves only when the
// test says so.
class FakeClock : public ManualClock {
public:
    explicit FakeClock(const QDateTime& start) : ManualClock(start), override_([this] { return micros(); }) {}

    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(micros() / 1000, QTimeZone::utc()); }

private:
    DeviceClock::Override override_;
};

// Sets the app time zone while it lives and restores the previous one.
class ScopedAppTimeZone {
public:
    explicit ScopedAppTimeZone(const QTimeZone& zone) : previous_(AppTimeZone::zone()) { AppTimeZone::set(zone); }
    explicit ScopedAppTimeZone(const char* id) : ScopedAppTimeZone(QTimeZone(QByteArray(id))) {}
    ~ScopedAppTimeZone() { AppTimeZone::set(previous_); }
    ScopedAppTimeZone(const ScopedAppTimeZone&) = delete;
    ScopedAppTimeZone& operator=(const ScopedAppTimeZone&) = delete;

private:
    QTimeZone previous_;
};

}  // namespace testing_support
