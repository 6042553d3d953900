/*
 * Builds the items of a seven-column day grid from the weekday keys and their translated names,
 * leaving selection and taps to the grid base class.
 */
#include "app/ui/mobile_modes/dialogs/weekday_toggles.h"

#include "app/constants/app_constants.h"
#include "app/model/time_slot.h"
#include "app/utils/loc_key.h"
#include "app/utils/tuple.h"

using namespace Qt::StringLiterals;

namespace {

std::vector<DayToggleGrid::Item> weekdayToggleItems() {
    std::vector<DayToggleGrid::Item> items;
    // The full names are matched to the keys by position, so both lists must run in the same day
    // order. A missing full name becomes an empty string through value(i).
    const QStringList fullNames = AppConstants::DAYS_FULL_MODES();
    const QStringList& keys = TimeSlot::weekdayKeys();
    for (int i = 0; i < keys.size(); ++i) {
        const QString& key = keys.at(i);
        const QString shortName = locText(u"app_constants"_s, key);
        items.push_back({.key = key,
                         .label = shortName,
                         .fullName = fullNames.value(i),
                         .id = WeekdayToggles::testId(shortName, key)});
    }
    return items;
}

}  // namespace

WeekdayToggles::WeekdayToggles(QStringList chosen, std::function<void(const QString& key)> onToggled, QWidget* parent)
    : DayToggleGrid(weekdayToggleItems(), 7, {}, std::move(chosen), std::move(onToggled), parent) {}

// The id contains the translated short name, so it changes with the language.
QString WeekdayToggles::testId(const QString& shortName, const QString& key) {
    return u"tid_checkbox"_s + Tuple<QString, QString>(shortName, key).toString();
}
