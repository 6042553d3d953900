#pragma once

#include "app/model/profile.h"

#include <QWidget>

#include <optional>
#include <vector>

// Modes as a row of chips that wraps onto further lines, 8 apart: each mode's icon and
// name in the mode's colour, a tap opening the mode's editor (when it can be opened). No
// mode shows a dash.
class ModesTextWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kChipGap = 8;
    static constexpr int kLineGap = 4;

    explicit ModesTextWidget(std::vector<Profile> modes, QWidget* parent = nullptr);
    static ModesTextWidget* single(const std::optional<Profile>& mode, QWidget* parent = nullptr);

    const std::vector<Profile>& modes() const { return modes_; }

private:
    std::vector<Profile> modes_;
};
