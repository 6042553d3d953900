#pragma once

#include <QRectF>

#include <optional>

// Where a coach-mark card goes: its distances from the window's left, top, right and
// bottom edges; an absent one leaves that edge free.
struct GuidePopupCoordinates {
    std::optional<double> left;
    std::optional<double> top;
    std::optional<double> right;
    std::optional<double> bottom;

    static constexpr double kGap = 20;

    // Beside `target` in a window of `width` × `height`, on the side facing the window's
    // middle; on a phone the card spans the window above or below the target.
    static GuidePopupCoordinates calc(const QRectF& target, bool phone, double width, double height);

    friend bool operator==(const GuidePopupCoordinates&, const GuidePopupCoordinates&) = default;
};
