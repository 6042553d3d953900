#pragma once

#include "app/utils/enum_support.h"
#include "app/widget/theme/kit_colors.h"

#include <QColor>
#include <QWidget>

class QVariantAnimation;

KESTROVA_ENUM(IconAnimationType, rotation, pulse, bounce)

// An icon that turns, pulses or bobs without end (a waiting goal, a pending payment).
class AnimatedIconWidget : public QWidget {
    Q_OBJECT
public:
    struct Options {
        char16_t icon = 0;  // a Material Icons glyph
        QColor colour = KitColors::kTextStrong;
        int size = 16;
        IconAnimationType type = IconAnimationType::rotation;
        int durationMs = 3000;
    };

    // How the icon is drawn at time t of a cycle (0 … 1).
    struct Pose {
        double angle = 0;
        double scale = 1;
        double opacity = 1;
        double dy = 0;
    };

    explicit AnimatedIconWidget(Options options, QWidget* parent = nullptr);

    static Pose poseAt(IconAnimationType type, double t);
    // What each frame sets.
    void setProgress(double t);
    double progress() const { return t_; }

    QSize sizeHint() const override { return {options_.size, options_.size}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Options options_;
    QVariantAnimation* animation_ = nullptr;
    double t_ = 0;
};
