#pragma once

#include "app/widget/theme/kit_colors.h"

#include <QCheckBox>
#include <QColor>
#include <QMargins>

class QPainter;

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

// A switch (Qt's checkable button, so Space toggles it and screen readers see a check
// box). With a `guard` it changes only when the guard's answer is true; presses while a
// guard runs are ignored, so one flip can never become two.
class SwitchField : public QCheckBox {
    Q_OBJECT
public:
    using Guard = std::function<QCoro::Task<bool>()>;

    struct Options {
        bool value = false;
        std::function<void(bool)> onChanged;
        std::optional<QMargins> padding;  // 10 above and below when absent
        bool disabled = false;
        Guard guard;
        std::optional<QColor> activeColor;  // KitColors::kGreen when absent
    };

    static inline const QColor kActiveColor = KitColors::kGreen;
    static inline const QColor kTrackOff = KitColors::kControlOff;

    explicit SwitchField(Options options, QWidget* parent = nullptr);

    bool value() const { return isChecked(); }
    // The caller's value: taken when it differs from the one it passed before.
    void setValue(bool value);
    void setDisabled(bool disabled);
    bool isDisabled() const { return options_.disabled; }
    // A user's toggle: asks the guard when there is one.
    void toggleByUser();
    bool guardRunning() const { return guardRunning_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // Paints the track and knob into `area` (its natural 40 × 20), for lists that paint
    // their rows and show the real switch on the row in use only.
    static void paintTrack(QPainter& painter, const QRectF& area, bool on, bool enabled,
                           const QColor& activeColor = kActiveColor);

Q_SIGNALS:
    // Every change the user made (after the guard agreed).
    void changedByUser(bool value);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void nextCheckState() override;

private:
    Options options_;
    bool guardRunning_ = false;
};
