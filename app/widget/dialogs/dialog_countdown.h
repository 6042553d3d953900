#pragma once

#include <QTimer>

#include <functional>

// The seconds a dialog's button waits, counted on the device clock from the opening: a
// timer ticks every second, and a tick takes off the whole seconds gone by since.
class DialogCountdown {
public:
    // Counts from `seconds` at once when positive; `onDrop` runs each time the seconds left drop.
    DialogCountdown(int seconds, std::function<void()> onDrop);
    DialogCountdown(const DialogCountdown&) = delete;
    DialogCountdown& operator=(const DialogCountdown&) = delete;

    int remaining() const { return remaining_; }
    bool isRunning() const { return timer_.isActive(); }
    void tick();

private:
    int seconds_;
    std::function<void()> onDrop_;
    QTimer timer_;
    qint64 startedMs_ = 0;
    int remaining_ = 0;
};
