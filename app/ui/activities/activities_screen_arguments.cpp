/*
 * Carries the activities page's opening filters to and from a page request's value map, and reads
 * the status filter from a page address. Statuses have two spellings: text, as in an address,
 * holds stored titles joined by commas, while the list that toValue writes holds enum names.
 * fromValue accepts both and tells them apart by the value's kind.
 */
#include "app/ui/activities/activities_screen_arguments.h"

using namespace Qt::StringLiterals;

namespace {

const QString kActivitiesArgumentStatuses = u"defaultStatusFilter"_s;
const QString kActivitiesArgumentAvatar = u"avatarId"_s;
const QString kActivitiesArgumentFilterType = u"avatarFilterType"_s;

}  // namespace

ActivitiesScreenArguments ActivitiesScreenArguments::fromRoutingData(
    const std::optional<QString>& defaultStatusFilter) {
    ActivitiesScreenArguments arguments;
    if (!defaultStatusFilter) return arguments;
    std::vector<ActivityStatusEnum> statuses;
    for (const QString& piece : defaultStatusFilter->split(u',')) {
        if (auto status = parseEnumBy<ActivityStatusEnum>(piece, ActivityStatusEnumExt::storedForm, Qt::CaseSensitive))
            statuses.push_back(*status);
    }
    // Text in which no piece matches still sets the filter, to an empty list; only a missing text
    // leaves it unset.
    arguments.defaultStatusFilter = std::move(statuses);
    return arguments;
}

ActivitiesScreenArguments ActivitiesScreenArguments::fromValue(const platform::Value& value) {
    ActivitiesScreenArguments arguments;
    const platform::Value* statuses = value.find(kActivitiesArgumentStatuses);
    if (statuses && statuses->isText()) {
        arguments = fromRoutingData(*statuses->asText());
    } else if (statuses && statuses->asList()) {
        std::vector<ActivityStatusEnum> list;
        for (const platform::Value& item : *statuses->asList())
            if (item.isText())
                if (auto status = parseEnumByName<ActivityStatusEnum>(*item.asText(), Qt::CaseSensitive))
                    list.push_back(*status);
        arguments.defaultStatusFilter = std::move(list);
    }
    const platform::Value* type = value.find(kActivitiesArgumentFilterType);
    if (type && type->isText()) {
        // The type decides whether there is an avatar filter at all: if it is missing or unknown,
        // an avatar id in the map is ignored. A known type without an id gives a filter whose
        // avatarId is unset.
        if (auto kind = parseEnumByName<DataFilterTypeEnum>(*type->asText(), Qt::CaseSensitive)) {
            AvatarFilter filter{.type = *kind};
            const platform::Value* avatar = value.find(kActivitiesArgumentAvatar);
            if (avatar && avatar->isText()) filter.avatarId = *avatar->asText();
            arguments.avatarFilter = filter;
        }
    }
    return arguments;
}

platform::Value ActivitiesScreenArguments::toValue() const {
    platform::ValueMap map;
    if (defaultStatusFilter) {
        platform::ValueList statuses;
        for (ActivityStatusEnum status : *defaultStatusFilter) statuses.push_back(platform::Value(enumName(status)));
        map.insert(kActivitiesArgumentStatuses, platform::Value(std::move(statuses)));
    }
    if (avatarFilter) {
        map.insert(kActivitiesArgumentFilterType, platform::Value(enumName(avatarFilter->type)));
        // The key is written even without an avatar, holding an empty value; that is not text, so
        // fromValue leaves avatarId unset again.
        map.insert(kActivitiesArgumentAvatar,
                   avatarFilter->avatarId ? platform::Value(*avatarFilter->avatarId) : platform::Value());
    }
    return platform::Value(std::move(map));
}
