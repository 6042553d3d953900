#pragma once

#include "app/utils/app_time_zone.h"
#include "app/utils/device_clock.h"

#include <QDateTime>
#include <QTimeZone>

#include <chrono>

namespace testing_support {

// Replaces the device clock while it lives; time moves only when the test says so.
class FakeClock {
public:
    explicit FakeClock(const QDateTime& start) : micros_(start.toMSecsSinceEpoch() * 1000), override_([this] { return micros_; }) {}

    void set(const QDateTime& at) { micros_ = at.toMSecsSinceEpoch() * 1000; }
    void setMicros(qint64 micros) { micros_ = micros; }
    void advance(std::chrono::microseconds by) { micros_ += by.count(); }
    qint64 micros() const { return micros_; }
    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(micros_ / 1000, QTimeZone::utc()); }

private:
    qint64 micros_;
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
