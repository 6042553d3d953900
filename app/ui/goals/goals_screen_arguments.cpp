/*
 * Takes the first tab's index out of a page request's map, using a number directly and sending
 * text through the routing parser; a missing or unreadable entry ends as tab 0.
 */
#include "app/ui/goals/goals_screen_arguments.h"

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

GoalsScreenArguments GoalsScreenArguments::fromValue(const platform::Value& arguments) {
    const platform::Value* index = arguments.find(u"initialInnerTabIndex");
    if (!index) return {};
    if (const std::optional<qint64> number = index->asInteger()) {
        // Far outside the tabs either way; the page clamps it.
        const qint64 limit = std::numeric_limits<int>::max();
        // Clamped before the narrowing, so 5000000000 becomes 2147483647 instead of wrapping to an
        // unrelated number.
        return {int(std::clamp<qint64>(*number, -limit, limit))};
    }
    if (const QString* text = index->asText()) return fromRoutingData(*text);
    return {};
}

GoalsScreenArguments GoalsScreenArguments::fromRoutingData(const QString& initialInnerTabIndex) {
    bool ok = false;
    const int index = initialInnerTabIndex.trimmed().toInt(&ok);
    return {ok ? index : 0};
}
