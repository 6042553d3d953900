#pragma once

#include "app/model/profile.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/user_card/mode_details_row_widget.h"

#include <QWidget>

#include <functional>
#include <optional>

// One mode to choose from, as one focusable card: picture, name, the "in use" or
// "selected" mark, the availability details and the time spent today; for a parent,
// while a mode is in use, a link to the mode's editor. Its accessible name is
// "mode, availability"; a click, Enter or Space taps it.
class ModeSelectorRowWidget : public QWidget {
    Q_OBJECT
public:
    struct Options {
        Profile mode;
        ModeDetailsFigures figures;
        std::function<void()> onTap;  // none: the card is inert
        std::optional<QString> currentModeId;
        std::optional<QString> selectedModeId;
        bool viewerIsManager = false;
    };

    static inline const QColor kIdleBorder = KitColors::kBorder;

    explicit ModeSelectorRowWidget(Options options, QWidget* parent = nullptr);

    bool isCtaAllowed() const;
    bool isSelected() const;
    QColor borderColor() const;
    ModeDetailsRowWidget* details() const { return details_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Options options_;
    ModeDetailsRowWidget* details_ = nullptr;
};
