/*
 * Paints a switch over Qt's check box and sends user toggles through toggleByUser(), whether they
 * come from the button or from a row around it. Without a guard the state flips at once; with one,
 * guardRunning_ blocks further presses until the answer arrives, and a refusal leaves the state
 * alone. The state shown is Qt's checked flag, which setValue() changes without calling onChanged
 * or emitting changedByUser.
 */
#include "app/widget/fields/switch_field.h"

#include "app/widget/guarded.h"
#include "app/widget/theme/kit_colors.h"

#include <QPainter>

namespace {
constexpr int kSwitchBoxWidth = 40;
constexpr int kSwitchBoxHeight = 20;
}  // namespace

SwitchField::SwitchField(Options options, QWidget* parent) : QCheckBox(parent), options_(std::move(options)) {
    setChecked(options_.value);
    setCursor(Qt::PointingHandCursor);
    const QMargins padding = options_.padding.value_or(QMargins(0, 10, 0, 10));
    setContentsMargins(padding);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setDisabled(options_.disabled);
}

void SwitchField::setValue(bool value) {
    // Against what is shown: a tap may have changed it since the last value was given.
    options_.value = value;
    if (isChecked() != value) setChecked(value);
}

// Takes the place of QWidget's setDisabled() to keep options_.disabled in step with the enabled
// state. toggleByUser() reads the option, so calling setEnabled() directly would leave it out of
// date.
void SwitchField::setDisabled(bool disabled) {
    options_.disabled = disabled;
    setEnabled(!disabled);
}

QSize SwitchField::sizeHint() const {
    const QMargins margins = contentsMargins();
    // The padding is kept as contents margins, so the default of 10 above and below gives 40 x 40.
    return {kSwitchBoxWidth + margins.left() + margins.right(), kSwitchBoxHeight + margins.top() + margins.bottom()};
}

bool SwitchField::hitButton(const QPoint& pos) const { return rect().contains(pos); }

void SwitchField::nextCheckState() {
    // The click itself changes nothing: toggleByUser decides.
    toggleByUser();
}

void SwitchField::toggleByUser() {
    if (options_.disabled || guardRunning_) return;
    if (!options_.guard) {
        setChecked(!isChecked());
        if (options_.onChanged) options_.onChanged(isChecked());
        Q_EMIT changedByUser(isChecked());
        return;
    }
    guardRunning_ = true;
    guarded(this, options_.guard(), [this](bool allowed) {
        // Cleared before the answer is looked at, so a refusal also lets the next press through.
        guardRunning_ = false;
        if (!allowed) return;
        setChecked(!isChecked());
        if (options_.onChanged) options_.onChanged(isChecked());
        Q_EMIT changedByUser(isChecked());
    });
}

void SwitchField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF box = QRectF(contentsRect());
    // The track sits at the left of the padded area and is centred in its height: in a 40 x 40
    // widget with default padding it starts at y = 20 - 10 = 10.
    const QRectF area(box.left(), box.center().y() - kSwitchBoxHeight / 2.0, kSwitchBoxWidth, kSwitchBoxHeight);
    paintTrack(painter, area, isChecked(), isEnabled(), options_.activeColor.value_or(kActiveColor));
    if (hasFocus()) {
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF track = QRectF(0, 0, 40, 20).translated(area.topLeft());
        painter.setPen(QPen(KitColors::kPrimary, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(track.adjusted(-2, -2, 2, 2), track.height() / 2 + 2, track.height() / 2 + 2);
    }
}

void SwitchField::paintTrack(QPainter& painter, const QRectF& area, bool on, bool enabled, const QColor& activeColor) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The switch is drawn at 0.7 of its natural size inside its box.
    const QRectF track = QRectF(0, 0, 40, 20).translated(area.topLeft());
    QColor trackColor = on ? activeColor : kTrackOff;
    if (!enabled) trackColor = KitColors::withAlpha(trackColor, 0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(trackColor);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal knob = track.height() - 4;
    // The knob keeps 2 from the track's edge: on a 40 x 20 track it is 16 wide and starts at x =
    // 22 when on and 2 when off.
    const qreal x = on ? track.right() - 2 - knob : track.left() + 2;
    painter.setBrush(KitColors::kOnColour);
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    painter.restore();
}
