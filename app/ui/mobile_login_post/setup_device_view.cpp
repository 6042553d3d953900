#include "app/ui/mobile_login_post/setup_device_view.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

SetupDeviceView::SetupDeviceView(Device device, QWidget* parent) : QWidget(parent), device_(std::move(device)) {
    setObjectName(u"tid_setup_device_view"_s);
    setAccessibleName(u"SetupDeviceView"_s);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(u"SetupDeviceView"_s, this), 0, Qt::AlignCenter);
}
