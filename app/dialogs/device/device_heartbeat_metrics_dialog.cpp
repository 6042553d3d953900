/*
 * Shows one heartbeat chart under a title that carries the device's name, picking the box or the
 * general chart by the device. The dialog only lays the chart out; the chart receives the
 * dependencies and the device id and loads its data itself.
 */
#include "app/dialogs/device/device_heartbeat_metrics_dialog.h"

#include "app/extensions/string_extensions.h"
#include "app/utils/loc_key.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

DeviceHeartbeatMetricsDialog::DeviceHeartbeatMetricsDialog(const Device& device,
                                                           HeartbeatChart::Dependencies dependencies, QWidget* parent)
    : DialogFrame(parent) {
    QVBoxLayout* column =
        sheetColumn(StringExtensions::inject(locText(u"device_heartbeat_dialog"_s, u"title"_s), device.name), 20,
                    u"close_heartbeat_metrics_dialog"_s);
    setPreferredWidth(kWidth);
    setMaximumWidth(kWidth);
    // Only one branch runs, so `dependencies` is moved once. Both charts share a base class, which
    // lets the lines below treat them alike.
    if (device.isKestrovaBox())
        chart_ = new KestrovaBoxHeartbeatChart(std::move(dependencies), device.id, this);
    else
        chart_ = new GeneralHeartbeatChart(std::move(dependencies), device.id, this);
    chart_->setContentsMargins(24, 16, 24, 24);
    column->addWidget(chart_, 1);
    setFirstField(chart_->chart());
    setEscapeAction([this] { closeWith(); });
}
