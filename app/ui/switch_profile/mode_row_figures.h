#pragma once

#include "app/services/mode_allowance.h"
#include "app/widget/user_card/mode_details_row_widget.h"

#include <QDateTime>

#include <optional>

// The figures and labels of one mode row, from the mode's allowance at `now` (a
// date-time of the family zone) and the member's time left today.
namespace ModeRowFigures {

// The availability types under which the row lists the mode's windows.
bool isShowingTimeSlotsAllowed(ModeAvailabilityType availability);
// The mode's own limit today (a whole day when its time does not count).
qint64 dailyLimit(const Profile& mode, const QDateTime& now);
// The whole seconds spent in the mode's sessions.
qint64 timeUsed(const std::vector<Session>& modeSessions);

ModeDetailsFigures compute(const ModeAllowance& allowance, const std::optional<QString>& currentModeId,
                           const ModeAllowance::TimeLeft& timeLeft, const QDateTime& now);

}  // namespace ModeRowFigures
