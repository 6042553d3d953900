#pragma once

#include "app/enum/consequences_type.h"
#include "app/model/activity.h"
#include "app/model/calendar/calendar.h"
#include "app/model/calendar/calendar_status.h"
#include "app/model/profile.h"
#include "app/model/rule/mode_rule.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;
class QWidget;

// What happens when a child has not done a scheduled activity by its due time: all or
// some modes blocked until midnight, the rewards lost, or nothing. Blocking is carried by
// a RESTRICTED mode rule that this section builds for the schedule dialog to hand back;
// losing the rewards by the activity's flag. It holds the choice, the family's modes as
// they arrive, the chosen modes and its message, and draws its controls into the
// schedule dialog's time section.
class ScheduleConsequences {
public:
    // The data role that carries a mode row's test id in the mode list.
    static constexpr int kModeRowTestIdRole = Qt::UserRole + 20;

    // Reads the choice back from the activity's current rule and flag.
    ScheduleConsequences(const Activity& activity, std::optional<ModeRule> modeRule);

    ConsequencesType type() const { return type_; }
    const std::optional<std::vector<Profile>>& modes() const { return modes_; }
    const std::vector<Profile>& selectedModes() const { return selectedModes_; }
    const std::optional<QString>& error() const { return error_; }
    // Whether the dropdown is offered at all: never for a template.
    bool offered() const { return !isTemplate_; }

    // A pick in the dropdown; it clears the message.
    void choose(ConsequencesType type);
    // Back to no consequence with no mode chosen (no due time, the time section's reset).
    void clear();
    void setSelectedModes(std::vector<Profile> modes);
    // The family's modes, live. The first list also chooses the modes the given rule names.
    void setListOfModes(const std::vector<Profile>& modes);

    // The check Save runs, whatever the time type: a consequence needs a due time before
    // midnight, and blocking some modes needs at least one.
    std::optional<QString> validateConcequnces(const CalendarTimeSlot& window) const;
    void setError(std::optional<QString> error) { error_ = std::move(error); }

    // What Save writes: the activity's flag (true for NO_REWARDS, else none) ...
    std::optional<bool> noRewards() const;
    // ... and the rule: none without a due time or for a choice that blocks nothing; else
    // the given rule (a new one with `newUuid`) blocking from the due time to midnight on
    // the schedule's days, expiring exactly when the schedule does.
    std::optional<ModeRule> rule(const Calendar& schedule, const CalendarTimeSlot& window, ScheduleTimeType timeType,
                                 const std::function<QString()>& newUuid) const;

    // The dropdown, the no-effect note and the mode selector, as the time type allows;
    // `changed` runs after each pick.
    void addControls(QVBoxLayout* column, QWidget* parent, ScheduleTimeType timeType, std::function<void()> changed);
    // The message, when there is one.
    void addError(QVBoxLayout* column, QWidget* parent) const;

private:
    std::optional<ModeRule> modeRule_;
    bool isTemplate_ = false;
    bool rewardIsZero_ = false;
    ConsequencesType type_ = ConsequencesType::NONE;
    std::optional<std::vector<Profile>> modes_;
    std::vector<Profile> selectedModes_;
    std::optional<QString> error_;
};
