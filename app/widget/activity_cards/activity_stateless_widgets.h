#pragma once

#include "app/enum/activity_status_enum.h"

#include <QColor>
#include <QWidget>

// The colour code of activity status in every activity list: a white symbol on a round
// coloured badge. Pink clock: waiting for approval; green check: approved; blue
// hourglass: due, in progress or nearly done; orange replay arrow: rejected.
namespace ActivityStatelessWidgets {

enum class Badge { approvalRequired, completed, toDo, rejected };

struct BadgeLook {
    QColor colour;
    char16_t glyph = 0;
};
BadgeLook look(Badge badge);
// The badge shown for a status (`done` counts as approved).
Badge badgeFor(ActivityStatusEnum status);

// The badge as a small widget: a 16-point symbol with 2 points of padding.
QWidget* approvalRequiredIcon(QWidget* parent = nullptr);
QWidget* completedIcon(QWidget* parent = nullptr);
QWidget* toDoIcon(QWidget* parent = nullptr);
QWidget* rejectedIcon(QWidget* parent = nullptr);
QWidget* icon(Badge badge, QWidget* parent = nullptr, int symbol = 16);

inline constexpr char16_t kClockGlyph = 0xe8b5;      // schedule
inline constexpr char16_t kCheckGlyph = 0xe86c;      // check_circle
inline constexpr char16_t kHourglassGlyph = 0xe88b;  // hourglass_empty
inline constexpr char16_t kReplayGlyph = 0xe042;     // replay
inline constexpr char16_t kCalendarGlyph = 0xe935;   // calendar_today

}  // namespace ActivityStatelessWidgets
