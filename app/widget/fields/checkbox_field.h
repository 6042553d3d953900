#pragma once

#include "app/widget/theme/kit_colors.h"

#include <QCheckBox>
#include <QColor>

#include <functional>
#include <optional>

// A check box in a 32 x 32 box (Qt's QCheckBox: Space toggles, screen readers see it).
class CheckboxField : public QCheckBox {
    Q_OBJECT
public:
    struct Options {
        bool value = false;
        std::function<void(bool)> onChanged;
        bool readOnly = false;
        std::optional<QColor> activeColor;  // fill when checked
        std::optional<QColor> checkColor;   // tick when checked
        std::optional<QColor> borderColor;  // KitColors::kControlOff when absent
    };

    static constexpr int kSide = 32;

    explicit CheckboxField(Options options, QWidget* parent = nullptr);

    bool value() const { return isChecked(); }
    // The caller's value: taken when it differs from the one it passed before.
    void setValue(bool value);
    // A user's toggle (ignored while read-only).
    void toggleByUser();

    QSize sizeHint() const override { return {kSide, kSide}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void changedByUser(bool value);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
    void nextCheckState() override;

private:
    Options options_;
};
