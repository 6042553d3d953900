#pragma once

#include "app/widget/theme/kit_colors.h"

#include <QColor>
#include <QRadioButton>

#include <functional>
#include <optional>

// A radio button in a 32 x 32 box. A tap chooses it (never unchooses it) and reports
// true, also when it was already chosen.
class RadioField : public QRadioButton {
    Q_OBJECT
public:
    struct Options {
        bool value = false;
        std::function<void(bool)> onChanged;
        std::optional<QColor> fillColor;  // when chosen; KitColors::kControlOff when not
    };

    static constexpr int kSide = 32;

    explicit RadioField(Options options, QWidget* parent = nullptr);

    bool value() const { return isChecked(); }
    // The caller's value, taken every time.
    void setValue(bool value) { setChecked(value); }
    void chooseByUser();

    QSize sizeHint() const override { return {kSide, kSide}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void chosenByUser();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
    void nextCheckState() override;

private:
    Options options_;
};
