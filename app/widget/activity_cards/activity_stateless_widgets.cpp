/*
 * Turns an activity's status into a round badge widget in three steps: badgeFor reduces the status
 * to one of a few badges, look gives the badge its colour and glyph, and icon builds the widget
 * that paints them. The named creators at the end are shortcuts through icon with its default
 * symbol size. Nothing is kept between calls, and a badge's look is fixed once it is built, so a
 * changed status needs a new widget.
 */
#include "app/widget/activity_cards/activity_stateless_widgets.h"

#include "app/widget/theme/kit_colors.h"
#include "app/widget/user_card/picture_painter.h"

#include <QPainter>

using namespace Qt::StringLiterals;

namespace {
constexpr int kStatusBadgePadding = 2;

// A white symbol on a round badge of the status colour.
class ActivityStatusBadge : public QWidget {
public:
    ActivityStatusBadge(ActivityStatelessWidgets::BadgeLook look, int symbol, QWidget* parent)
        : QWidget(parent), look_(look), symbol_(symbol) {
        // The padding goes on both sides: a symbol of 16 makes a badge 20 by 20.
        setFixedSize(symbol + 2 * kStatusBadgePadding, symbol + 2 * kStatusBadgePadding);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Without this the default pen would draw an outline around the circle.
        painter.setPen(Qt::NoPen);
        painter.setBrush(look_.colour);
        painter.drawEllipse(QRectF(rect()));
        PicturePainter::drawGlyph(painter, rect(), look_.glyph, symbol_, KitColors::kOnColour);
    }

private:
    ActivityStatelessWidgets::BadgeLook look_;
    int symbol_;
};
}  // namespace

ActivityStatelessWidgets::BadgeLook ActivityStatelessWidgets::look(Badge badge) {
    switch (badge) {
    case Badge::approvalRequired: return {KitColors::kActivityApprovalRequired, kClockGlyph};
    case Badge::completed: return {KitColors::kActivityApproved, kCheckGlyph};
    case Badge::toDo: return {KitColors::kActivityToDo, kHourglassGlyph};
    case Badge::rejected: return {KitColors::kActivityRejected, kReplayGlyph};
    }
    // Reached only by a value outside the enumerators. Leaving out a default label lets compilers
    // warn when a new badge has no case here.
    return {KitColors::kActivityToDo, kHourglassGlyph};
}

ActivityStatelessWidgets::Badge ActivityStatelessWidgets::badgeFor(ActivityStatusEnum status) {
    switch (status) {
    case ActivityStatusEnum::approval_required: return Badge::approvalRequired;
    case ActivityStatusEnum::approved:
    case ActivityStatusEnum::done: return Badge::completed;
    case ActivityStatusEnum::rejected: return Badge::rejected;
    // Any status not named above shows as to do, so a new one lands here without a warning.
    default: return Badge::toDo;
    }
}

QWidget* ActivityStatelessWidgets::icon(Badge badge, QWidget* parent, int symbol) {
    auto* widget = new ActivityStatusBadge(look(badge), symbol, parent);
    // The object name identifies the badge's kind, for instance to findChild; the painted look
    // does not depend on it.
    switch (badge) {
    case Badge::approvalRequired: widget->setObjectName(u"tid_status_approval_required"_s); break;
    case Badge::completed: widget->setObjectName(u"tid_status_completed"_s); break;
    case Badge::toDo: widget->setObjectName(u"tid_status_to_do"_s); break;
    case Badge::rejected: widget->setObjectName(u"tid_status_rejected"_s); break;
    }
    return widget;
}

QWidget* ActivityStatelessWidgets::approvalRequiredIcon(QWidget* parent) {
    return icon(Badge::approvalRequired, parent);
}
QWidget* ActivityStatelessWidgets::completedIcon(QWidget* parent) { return icon(Badge::completed, parent); }
QWidget* ActivityStatelessWidgets::toDoIcon(QWidget* parent) { return icon(Badge::toDo, parent); }
QWidget* ActivityStatelessWidgets::rejectedIcon(QWidget* parent) { return icon(Badge::rejected, parent); }
