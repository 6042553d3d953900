/*
 * Flattens the web rules into a map of named channel arguments.
 */
#include "app/model/web_rules.h"

#include "app/model/record_fields.h"

using namespace Qt::StringLiterals;
using platform::ValueMap;

ValueMap WebRules::toChannelArgs() const {
    using RecordFields::toValueList;
    ValueMap args{{u"manageMode"_s, name(manageMode)},
                  {u"blockedDomains"_s, toValueList(blockedDomains)},
                  {u"allowedDomains"_s, toValueList(allowedDomains)},
                  {u"blockedCategories"_s, toValueList(blockedCategories)},
                  {u"allowedCategories"_s, toValueList(allowedCategories)}};
    // The table points at the members, so *id is the optional and **id its text. Only an unset id
    // is left out: one that is set but empty is still sent.
    const std::pair<QString, const std::optional<QString>*> ids[] = {
        {u"accountId"_s, &accountId}, {u"userId"_s, &userId},   {u"avatarId"_s, &avatarId},
        {u"deviceId"_s, &deviceId},   {u"modeId"_s, &modeId}, {u"sessionId"_s, &sessionId}};
    for (const auto& [key, id] : ids)
        if (*id) args.insert(key, **id);
    return args;
}
