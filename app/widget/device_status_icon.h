#pragma once

#include "app/model/session_status.h"

#include <QWidget>

class QTimer;

// A device's session at a glance: nothing for a session that ended normally, a red
// clock-lock for one that ended against the rules, and a pulsing live dot for a live
// session (green when allowed, red against the rules, amber while the device is silent).
class DeviceStatusIcon : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 20;
    static constexpr int kPulseMs = 60;

    explicit DeviceStatusIcon(SessionStatusEnum status, QWidget* parent = nullptr);

    SessionStatusEnum status() const { return status_; }
    bool isLive() const;
    // The pulse's phase in [0, 1); one step of the animation, which the timer schedules.
    qreal phase() const { return phase_; }
    void pulse();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SessionStatusEnum status_;
    qreal phase_ = 0;
    QTimer* timer_ = nullptr;
};
