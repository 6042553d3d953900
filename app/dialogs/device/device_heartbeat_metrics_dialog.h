#pragma once

#include "app/dialogs/device/heartbeat_chart.h"
#include "app/model/device.h"
#include "app/widget/dialogs/dialog_frame.h"

// A device's heartbeats minute by minute over the last hours: whether it was reachable
// and in what state. A box's chart reads the states as a box reports them.
class DeviceHeartbeatMetricsDialog : public DialogFrame {
    Q_OBJECT
public:
    static constexpr int kWidth = 720;

    DeviceHeartbeatMetricsDialog(const Device& device, HeartbeatChart::Dependencies dependencies,
                                 QWidget* parent = nullptr);

    HeartbeatChart* chart() const { return chart_; }

private:
    HeartbeatChart* chart_ = nullptr;
};
