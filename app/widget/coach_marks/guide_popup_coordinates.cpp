/*
 * Turns a target's rectangle and the window's size into the edge distances of the card. The
 * target's centre is first sorted into one of nine places, and a switch on that place then picks
 * the edges to measure from. Right and bottom distances count inward from the far edges, hence the
 * `width -` and `height -` terms. The phone branch returns before the wide-window rules are
 * reached.
 */
#include "app/widget/coach_marks/guide_popup_coordinates.h"

namespace {
// The nine places of a target's centre, numbered as the layouts name them.
int guidePosition(double cx, double cy, double width, double height) {
    const double midX = width / 2;
    const double midY = height / 2;
    // The equality tests are exact: in a 400-wide window a centre at x = 200 is in the middle
    // column, one at 199.5 in the left.
    if (cx < midX) return cy < midY ? 1 : cy == midY ? 6 : 4;
    if (cx == midX) return cy < midY ? 7 : cy == midY ? 5 : 9;
    return cy < midY ? 2 : cy == midY ? 8 : 3;
}
}  // namespace

GuidePopupCoordinates GuidePopupCoordinates::calc(const QRectF& target, bool phone, double width, double height) {
    const double l = target.left();
    const double t = target.top();
    const double r = target.right();
    const double b = target.bottom();
    const double cx = (l + r) / 2;
    const double cy = (t + b) / 2;
    const int position = guidePosition(cx, cy, width, height);
    GuidePopupCoordinates out;

    if (phone) {
        out.left = 0;
        out.right = 0;
        switch (position) {
        case 1:
        case 2:
        case 5:
        case 7: out.top = b + kGap; break;
        case 3:
        case 4:
        case 9: out.bottom = height - t + kGap; break;
        default: out.top = height / 2; break;
        }
        return out;
    }

    // Up to 60% of the window's width the target leaves room beside it; a wider one gets the card
    // above or below, starting from its centre line.
    const bool narrow = r - l <= 0.6 * width;
    const bool isShort = b - t <= 0.6 * height;
    switch (position) {
    case 1:
        if (narrow) {
            out.left = r + kGap;
            out.top = isShort ? b + kGap : cy;
        } else {
            out.left = cx;
            out.top = b + kGap;
        }
        break;
    case 2:
        if (narrow) {
            // For a window 1000 wide and a target starting at 700 this is 320: the card ends at x
            // = 680, 20 short of the target.
            out.right = width - l + kGap;
            out.top = isShort ? b + kGap : cy;
        } else {
            out.right = width - cx;
            out.top = b + kGap;
        }
        break;
    case 3:
        if (narrow) {
            out.right = width - l + kGap;
            out.bottom = isShort ? height - t + kGap : height - cy;
        } else {
            out.right = width - cx;
            out.bottom = height - t + kGap;
        }
        break;
    case 4:
        if (narrow) {
            out.left = r + kGap;
            out.bottom = isShort ? height - t + kGap : height - cy;
        } else {
            out.left = cx;
            out.bottom = height - t + kGap;
        }
        break;
    case 5:
    case 7:
        out.left = width / 2;
        out.top = b + kGap;
        break;
    case 6:
        out.left = r + kGap;
        out.top = height / 2;
        break;
    case 8:
        out.right = width - l + kGap;
        out.top = height / 2;
        break;
    default:  // 9
        out.left = width / 2;
        out.bottom = height - t + kGap;
        break;
    }
    return out;
}
