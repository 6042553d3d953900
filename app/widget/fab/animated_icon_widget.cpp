/*
 * Draws one glyph that moves in an endless loop. The animation runs a value from 0 to 1 and hands
 * it to setProgress, which stores it and asks for a repaint; paintEvent then turns it into a pose
 * with poseAt. Mouse events pass through to whatever lies beneath.
 */
#include "app/widget/fab/animated_icon_widget.h"

#include "app/widget/kit_motion.h"
#include "app/widget/material_icons.h"

#include <QPainter>
#include <QVariantAnimation>

#include <cmath>
#include <numbers>

AnimatedIconWidget::AnimatedIconWidget(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), animation_(new QVariantAnimation(this)) {
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setDuration(options_.durationMs);
    animation_->setLoopCount(-1);
    connect(animation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setProgress(value.toDouble()); });
    // With animations reduced the icon rests in its first pose.
    if (!KitMotion::reduced()) animation_->start();
}

AnimatedIconWidget::Pose AnimatedIconWidget::poseAt(IconAnimationType type, double t) {
    constexpr double pi = std::numbers::pi;
    Pose pose;
    switch (type) {
    case IconAnimationType::rotation: pose.angle = t * 360; break;
    case IconAnimationType::pulse: {
        // Two waves per cycle: at t = 0.125 s is 1, giving opacity 1 and scale 1.1; at t = 0.375
        // it is -1, giving 0.6 and 0.9.
        const double s = std::sin(t * 4 * pi);
        pose.opacity = 0.8 + 0.2 * s;
        pose.scale = 1 + 0.1 * s;
        break;
    }
    // Negative is up: -4 at t = 0.25, +4 at t = 0.75.
    case IconAnimationType::bounce: pose.dy = -4 * std::sin(t * 2 * pi); break;
    }
    return pose;
}

void AnimatedIconWidget::setProgress(double t) {
    t_ = t;
    update();
}

void AnimatedIconWidget::paintEvent(QPaintEvent*) {
    const Pose pose = poseAt(options_.type, t_);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(std::clamp(pose.opacity, 0.0, 1.0));
    // The origin moves to the centre first and back last, so turning and scaling happen about the
    // middle, not the corner.
    painter.translate(width() / 2.0, height() / 2.0 + pose.dy);
    painter.rotate(pose.angle);
    painter.scale(pose.scale, pose.scale);
    painter.translate(-width() / 2.0, -height() / 2.0);
    painter.setPen(options_.colour);
    painter.setFont(MaterialIcons::font(options_.size));
    painter.drawText(rect(), Qt::AlignCenter, MaterialIcons::glyph(options_.icon));
}
