/*
 * Draws a session status as a small dot or clock-lock icon and animates it while the session is
 * live. The status decides the size, the visibility, the accessible name and whether the animation
 * runs; `setStatus` brings these in line after a change. Each animation step only asks for a
 * repaint, and `paintEvent` then reads the current scale. The drawing itself is static, so it can
 * also be used with another painter and no widget.
 */
#include "app/widget/device_status_icon.h"

#include "app/utils/loc_key.h"
#include "app/widget/material_icons.h"
#include "app/widget/theme/kit_colors.h"

#include <QPainter>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace {
constexpr char16_t kDeviceStatusLockClock = 0xef57;  // lock_clock
}  // namespace

DeviceStatusIcon::DeviceStatusIcon(SessionStatusEnum status, QWidget* parent) : QWidget(parent), status_(status) {
    setObjectName(u"tid_device_status_icon"_s);
    pulse_ = new QVariantAnimation(this);
    // Out over one second and back over the next, as one animation.
    pulse_->setDuration(2 * kPulseMs);
    // Equal values at both ends let the loop restart without a jump. Progress is linear between
    // the keys: 500 ms into the 2000 ms beat the scale is 0.8.
    pulse_->setStartValue(kSmallest);
    pulse_->setKeyValueAt(0.5, 1.0);
    pulse_->setEndValue(kSmallest);
    pulse_->setLoopCount(-1);
    connect(pulse_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    applyStatus();
    if (isLive()) pulse_->start();
}

bool DeviceStatusIcon::isLive(SessionStatusEnum status) {
    return status == SessionStatusEnum::LIVE || status == SessionStatusEnum::LIVE_ILLEGAL ||
           status == SessionStatusEnum::LIVE_OFFLINE;
}

bool DeviceStatusIcon::isPulsing() const { return pulse_->state() == QAbstractAnimation::Running; }

// A stopped animation would still report its start value of 0.6, so a still icon is given full
// size explicitly.
qreal DeviceStatusIcon::scale() const { return isPulsing() ? pulse_->currentValue().toReal() : 1.0; }

QString DeviceStatusIcon::statusText(SessionStatusEnum status) {
    switch (status) {
    case SessionStatusEnum::LIVE:
    // Both statuses share one text, so the accessible name does not tell them apart; only the icon
    // does.
    case SessionStatusEnum::LIVE_ILLEGAL: return SessionStatus::LIVE();
    case SessionStatusEnum::LIVE_OFFLINE: return SessionStatus::OFFLINE();
    case SessionStatusEnum::FINISHED_ILLEGAL: return locText(u"global"_s, u"limited"_s);
    case SessionStatusEnum::FINISHED_NORMAL: return {};
    }
    return {};
}

QColor DeviceStatusIcon::colorOf(SessionStatusEnum status) {
    switch (status) {
    case SessionStatusEnum::LIVE: return KitColors::kSessionLive;
    case SessionStatusEnum::LIVE_ILLEGAL:
    case SessionStatusEnum::FINISHED_ILLEGAL: return KitColors::kSessionIllegal;
    case SessionStatusEnum::LIVE_OFFLINE: return KitColors::kSessionOffline;
    case SessionStatusEnum::FINISHED_NORMAL: return KitColors::kText;
    }
    return KitColors::kText;
}

void DeviceStatusIcon::setStatus(SessionStatusEnum status) {
    if (status == status_) return;
    // `isLive()` reads `status_`, so the old answer has to be taken before the assignment below.
    // The two then differ only when the pulse must start or stop.
    const bool wasLive = isLive();
    status_ = status;
    applyStatus();
    if (!wasLive && isLive()) pulse_->start();
    if (wasLive && !isLive()) {
        pulse_->stop();
        pulse_->setCurrentTime(0);
    }
    update();
}

void DeviceStatusIcon::applyStatus() {
    setAccessibleName(statusText(status_));
    if (status_ == SessionStatusEnum::FINISHED_NORMAL) {
        setFixedSize(0, 0);
        // Qt counts a widget that has not been shown yet as hidden. One built with a normal end
        // therefore leaves the flag unset and takes no space through its 0 × 0 size alone. The
        // flag is set only when this call did the hiding, so a widget hidden by others stays
        // hidden on the next status.
        if (!isHidden()) {
            hide();
            hiddenForNormalEnd_ = true;
        }
        return;
    }
    setFixedSize(kSize, kSize);
    // Shown again only when it hid itself, never against its parent's wish.
    if (hiddenForNormalEnd_) {
        hiddenForNormalEnd_ = false;
        show();
    }
}

QSize DeviceStatusIcon::sizeHint() const {
    return status_ == SessionStatusEnum::FINISHED_NORMAL ? QSize(0, 0) : QSize(kSize, kSize);
}

void DeviceStatusIcon::paintEvent(QPaintEvent*) {
    if (status_ == SessionStatusEnum::FINISHED_NORMAL) return;
    QPainter painter(this);
    paintStatus(painter, QRectF(0, 0, kSize, kSize), status_, scale());
}

void DeviceStatusIcon::paintStatus(QPainter& painter, const QRectF& box, SessionStatusEnum status, qreal scale) {
    if (status == SessionStatusEnum::FINISHED_NORMAL) return;
    // The painter may belong to a row that goes on drawing, so its transform, pen and brush are
    // put back at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = box.center();
    // Moving the origin to the centre and back makes the scaling work from there; otherwise the
    // icon would slide toward the painter's origin as it shrinks. With a box from 0 to 20 and a
    // scale of 0.6, its edges land at 4 and 16.
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);
    const QColor colour = colorOf(status);
    if (status == SessionStatusEnum::FINISHED_ILLEGAL || status == SessionStatusEnum::LIVE_ILLEGAL) {
        painter.drawPixmap(box.toRect(), MaterialIcons::icon(kDeviceStatusLockClock, kSize, colour).pixmap(kSize));
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        // The radii stay 2 inside the box: a 20-wide box gives a dot 16 across, or 9.6 at the
        // smallest scale.
        painter.drawEllipse(centre, box.width() / 2.0 - 2, box.height() / 2.0 - 2);
    }
    painter.restore();
}
