/*
 * Gives the state of an unlocked goal two sets of titles, a general one and one for the parent,
 * and reads the state back from stored data.
 */
#include "app/enum/unlocked_goal_status.h"


using namespace Qt::StringLiterals;

LocKey UnlockedGoalStatusExt::titleKey(UnlockedGoalStatus value) {
    const QString page = u"unlocked_goal_status"_s;
    switch (value) {
    case UnlockedGoalStatus::waiting_approval: return LocKey(page, u"waiting_approval"_s);
    case UnlockedGoalStatus::approved_not_received: return LocKey(page, u"approved_not_received"_s);
    case UnlockedGoalStatus::rejected: return LocKey(page, u"rejected"_s);
    case UnlockedGoalStatus::received: return LocKey(page, u"received"_s);
    }
    return {};
}

QString UnlockedGoalStatusExt::title(UnlockedGoalStatus value) { return titleKey(value).text(); }

LocKey UnlockedGoalStatusExt::parentTitleKey(UnlockedGoalStatus value) {
    // The parent's wording comes from three different pages; only rejected uses the same key as
    // titleKey, so a change to that text shows in both.
    switch (value) {
    case UnlockedGoalStatus::waiting_approval: return LocKey(u"activity_mobile_widget"_s, u"for_approval_button"_s);
    case UnlockedGoalStatus::approved_not_received: return LocKey(u"unlocked_goal_status"_s, u"to_provide"_s);
    case UnlockedGoalStatus::rejected: return LocKey(u"unlocked_goal_status"_s, u"rejected"_s);
    case UnlockedGoalStatus::received: return LocKey(u"global"_s, u"provided"_s);
    }
    return {};
}

QString UnlockedGoalStatusExt::parentTitle(UnlockedGoalStatus value) { return parentTitleKey(value).text(); }

std::optional<UnlockedGoalStatus> UnlockedGoalStatusParser::toUnlockedGoalStatus(const platform::Value& value) {
    const QString* text = value.asText();
    // A value that holds no text gives nullopt, just as an unknown name does. A text goes on to
    // the overload for strings, which does the matching.
    return text ? toUnlockedGoalStatus(*text) : std::nullopt;
}

std::optional<UnlockedGoalStatus> UnlockedGoalStatusParser::toUnlockedGoalStatus(const QString& text) {
    // The case-sensitive match is asked for here because parseEnumByName ignores case by default.
    return parseEnumByName<UnlockedGoalStatus>(text, Qt::CaseSensitive);
}
