#include "app/widget/device_status_icon.h"

#include "app/widget/material_icons.h"
#include "app/widget/theme/kit_colors.h"

#include <QPainter>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {
constexpr char16_t kDeviceStatusLockClock = 0xef57;  // lock_clock
constexpr qreal kDeviceStatusPulseStep = 0.04;
}  // namespace

DeviceStatusIcon::DeviceStatusIcon(SessionStatusEnum status, QWidget* parent) : QWidget(parent), status_(status) {
    setObjectName(u"tid_device_status_icon"_s);
    setAccessibleName(toString(status_));
    if (status_ == SessionStatusEnum::FINISHED_NORMAL) {
        setFixedSize(0, 0);
        hide();
        return;
    }
    setFixedSize(kSize, kSize);
    if (isLive()) {
        timer_ = new QTimer(this);
        timer_->setInterval(kPulseMs);
        connect(timer_, &QTimer::timeout, this, &DeviceStatusIcon::pulse);
        timer_->start();
    }
}

bool DeviceStatusIcon::isLive() const {
    return status_ == SessionStatusEnum::LIVE || status_ == SessionStatusEnum::LIVE_ILLEGAL ||
           status_ == SessionStatusEnum::LIVE_OFFLINE;
}

void DeviceStatusIcon::pulse() {
    phase_ += kDeviceStatusPulseStep;
    if (phase_ >= 1) phase_ -= 1;
    update();
}

QSize DeviceStatusIcon::sizeHint() const {
    return status_ == SessionStatusEnum::FINISHED_NORMAL ? QSize(0, 0) : QSize(kSize, kSize);
}

void DeviceStatusIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (status_ == SessionStatusEnum::FINISHED_ILLEGAL) {
        painter.drawPixmap(0, 0, MaterialIcons::icon(kDeviceStatusLockClock, kSize, KitColors::kRed).pixmap(kSize));
        return;
    }
    if (!isLive()) return;
    const QColor colour = status_ == SessionStatusEnum::LIVE           ? KitColors::kSuccessGreen
                          : status_ == SessionStatusEnum::LIVE_ILLEGAL ? KitColors::kRed
                                                                       : KitColors::kGold;
    const QPointF centre(width() / 2.0, height() / 2.0);
    // A halo that grows and fades around a steady dot.
    const qreal halo = 4 + phase_ * (kSize / 2.0 - 4);
    painter.setPen(Qt::NoPen);
    painter.setBrush(KitColors::withAlpha(colour, 0.45 * (1 - phase_)));
    painter.drawEllipse(centre, halo, halo);
    painter.setBrush(colour);
    painter.drawEllipse(centre, 4, 4);
}
