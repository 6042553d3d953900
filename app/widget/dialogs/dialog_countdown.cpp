/*
 * Counts down by the device clock rather than by the number of ticks, so one late tick can take
 * off several seconds and still runs the callback once.
 */
#include "app/widget/dialogs/dialog_countdown.h"

#include "app/utils/device_clock.h"

#include <algorithm>

DialogCountdown::DialogCountdown(int seconds, std::function<void()> onDrop)
    : seconds_(seconds), onDrop_(std::move(onDrop)) {
    if (seconds_ <= 0) return;
    remaining_ = seconds_;
    startedMs_ = DeviceClock::nowMillis();
    timer_.setInterval(1000);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { tick(); });
    timer_.start();
}

void DialogCountdown::tick() {
    if (remaining_ <= 0) {
        timer_.stop();
        return;
    }
    const qint64 now = DeviceClock::nowMillis();
    if (now < startedMs_) {
        // The clock went back: count on from where the countdown stands.
        startedMs_ = now - qint64(seconds_ - remaining_) * 1000;
        return;
    }
    // Of 10 seconds, 3400 ms after the start leave 10 - 3 = 7; a very late tick stops at 0.
    const int left = std::max(0, seconds_ - static_cast<int>((now - startedMs_) / 1000));
    if (left >= remaining_) return;
    remaining_ = left;
    if (remaining_ == 0) timer_.stop();
    if (onDrop_) onDrop_();
}
