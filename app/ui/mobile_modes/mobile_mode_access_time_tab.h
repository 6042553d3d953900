#pragma once

#include "app/model/profile.h"
#include "app/model/time_slot.h"
#include "app/ui/mobile_modes/mode_editor_tab.h"

#include <QDateTime>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class KsIconButton;
class ModeTimeDayCard;

// The mode editor's access-time tab: a card per weekday, Monday to Sunday, with the
// windows in which the mode may be used, earliest first. A card's button opens the time
// slot dialog for that day; its answer replaces the access times of every weekday it
// names and leaves the other weekdays as they were.
class MobileModeAccessTimeTab : public ModeEditorTab {
    Q_OBJECT
public:
    struct Dependencies {
        // Required: the corrected present, in the app time zone (today, and the day the
        // times are shown on).
        std::function<QDateTime()> now;
    };

    MobileModeAccessTimeTab(Dependencies dependencies, UpdateMode updateMode, QWidget* parent = nullptr);

    void setMode(const Profile& mode) override;
    const std::optional<Profile>& mode() const { return mode_; }

    // The mode's slots with `days` taken off every slot (a slot left with no day goes),
    // in their order, and then `slots`.
    static std::vector<TimeSlot> replaceDays(const std::vector<TimeSlot>& old, const QStringList& days,
                                             const std::vector<TimeSlot>& slots);

    // Opens the time slot dialog for the weekday, as its card's button does.
    void editDay(const QString& weekdayKey);

private:
    void refresh();
    void showDay(ModeTimeDayCard* card, const QString& today);

    Dependencies dependencies_;
    std::optional<Profile> mode_;
    std::vector<ModeTimeDayCard*> cards_;
    // What each card shows, so an unchanged day is left alone (and keeps its focus).
    std::vector<QStringList> shown_;
};
