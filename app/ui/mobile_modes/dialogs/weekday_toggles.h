#pragma once

#include "app/widget/calendar/day_toggle_grid.h"

#include <QStringList>

#include <functional>

using WeekdayToggle = DayToggle;

// The seven weekday toggles of the time dialogs, Monday to Sunday, in one row (keyboard
// and screen-reader manners are the grid's). The caller owns the chosen days: a tap
// reports the key ("mon" … "sun"), and the caller answers with setChosen.
class WeekdayToggles : public DayToggleGrid {
    Q_OBJECT
public:
    WeekdayToggles(QStringList chosen, std::function<void(const QString& key)> onToggled, QWidget* parent = nullptr);

    // "tid_checkbox" and the pair of the short name and the key, as the UI tests know it.
    static QString testId(const QString& shortName, const QString& key);
};
