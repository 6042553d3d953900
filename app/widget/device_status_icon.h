#pragma once

#include "app/model/session_status.h"

#include <QWidget>

class QPainter;
class QVariantAnimation;

// A session at a glance: nothing (and no space) for one that ended normally, a red
// clock-lock for one that ended against the rules, and for a running session an icon
// that pulses (green dot when allowed, red clock-lock against the rules, orange dot while
// the device is silent). The pulse scales the icon about its centre from 0.6 to 1.0 over
// a second and back. Its accessible name is the status's text.
class DeviceStatusIcon : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 20;
    static constexpr int kPulseMs = 1000;  // one way; a full beat takes twice as long
    static constexpr qreal kSmallest = 0.6;

    explicit DeviceStatusIcon(SessionStatusEnum status, QWidget* parent = nullptr);

    SessionStatusEnum status() const { return status_; }
    // A new status: the pulse starts going live, stops (back to its start) leaving live,
    // and runs on between two live statuses. The same status changes nothing.
    void setStatus(SessionStatusEnum status);
    static bool isLive(SessionStatusEnum status);
    bool isLive() const { return isLive(status_); }
    bool isPulsing() const;
    // The scale the icon is drawn at now.
    qreal scale() const;
    // The status as the session lists word it, for the accessible name.
    static QString statusText(SessionStatusEnum status);
    static QColor colorOf(SessionStatusEnum status);
    // Draws the status's icon into `box` (kSize square) at `scale`, as the widget does;
    // for painted rows, which show it without the pulse.
    static void paintStatus(QPainter& painter, const QRectF& box, SessionStatusEnum status, qreal scale = 1.0);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyStatus();

    SessionStatusEnum status_;
    QVariantAnimation* pulse_ = nullptr;
    bool hiddenForNormalEnd_ = false;
};
