#include "app/model/rule/mode_rule.h"

#include "app/extensions/string_extensions.h"
#include "app/model/activity.h"
#include "app/model/record_fields.h"
#include "app/services/log_service.h"
#include "app/utils/loc_key.h"
#include "app/utils/parsing_utils.h"

#include <QTimeZone>

using namespace Qt::StringLiterals;
using platform::Timestamp;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

constexpr auto kBlockedInDeviceSettings = u"Blocked in Device Settings";

// An exemption in either stored form: {"avatarId", "dateString"}, or the older
// {"avatarId", "date": timestamp}, whose date is the UTC day of the instant plus 12 h.
ModeRuleExemption readExemption(const ValueMap& map) {
    ModeRuleExemption exemption;
    exemption.first = RecordFields::text(map, u"avatarId");
    if (auto dateString = RecordFields::optionalText(map, u"dateString")) {
        exemption.second = *dateString;
    } else if (const Value* date = RecordFields::present(map, u"date"); date && date->isTimestamp()) {
        const QDateTime shifted = date->asTimestamp()->toDateTime().addSecs(12 * 3600).toTimeZone(QTimeZone::utc());
        exemption.second = shifted.date().toString(u"yyyy-MM-dd"_s);
    }
    return exemption;
}

QString numberText(double value) { return platform::doubleToString(value); }

}  // namespace

QString ModeRuleTypeExtension::title(ModeRuleType type) {
    return type == ModeRuleType::RESTRICTED ? u"Restricted"_s : u"Allowed"_s;
}

std::optional<ModeRuleType> _ModeRuleTypeParser::toModeRuleTypeEnum(const QString& text) {
    return parseEnumByName<ModeRuleType>(text);
}

std::optional<ModeRule> ModeRule::fromDocumentSnapshot(const QString& id, const ValueMap& map, LogService& log) {
    try {
        ModeRule rule;
        rule.id = id;
        rule.enabled = RecordFields::boolOr(map, u"enabled", true);
        rule.name = RecordFields::text(map, u"name");
        // A missing type is an allowing rule (older documents). A type this program does
        // not know is refused rather than read as ALLOWED, which would turn a rule it
        // cannot interpret into a grant of screen time.
        if (auto stored = RecordFields::optionalText(map, u"ruleType")) {
            auto type = _ModeRuleTypeParser::toModeRuleTypeEnum(*stored);
            if (!type) RecordFields::fail(u"Unknown ruleType \""_s + *stored + u"\""_s);
            rule.ruleType = *type;
        } else {
            rule.ruleType = ModeRuleType::ALLOWED;
        }
        rule.priority = RecordFields::integerOr(map, u"priority", defaultPriority(rule.ruleType));
        rule.modes = RecordFields::textList(map, u"modes");
        rule.avatars = RecordFields::textList(map, u"avatars");
        rule.devices = RecordFields::textList(map, u"devices");
        if (const Value* calendars = map.find(u"calendars")) {
            if (!calendars->isNull() && !calendars->isList()) RecordFields::failKind(u"calendars", u"List", *calendars);
            rule.calendars = Calendar::fromDocumentSnapshotAsList(*calendars);
        }
        rule.userBaseTime = ParsingUtils::parseInt(map, u"userBaseTime"_s, 0);
        rule.maxAllowedTime = ParsingUtils::parseInt(map, u"maxAllowedTime"_s, 0);
        // Time is counted fully unless the rule says otherwise: a document without a
        // multiplier must not make every minute under the rule free.
        rule.multiplier = ParsingUtils::parseDouble(map, u"multiplier"_s, 1);
        rule.illegalMultiplier = ParsingUtils::parseDouble(map, u"illegalMultiplier"_s, 0);
        rule.minutesPerToken = ParsingUtils::parseDouble(map, u"minutesPerToken"_s, 0);
        rule.warning = ParsingUtils::parseInt(map, u"warning"_s, 0);
        rule.allowConcurrency = RecordFields::boolOr(map, u"allowConcurrency", true);
        rule.ttl = RecordFields::optionalTimestamp(map, u"ttl");
        if (auto exemptions = RecordFields::optionalList(map, u"excludeCalendars")) {
            for (const Value& element : *exemptions)
                rule.excludeCalendars.push_back(readExemption(RecordFields::elementMap(u"excludeCalendars", element)));
        }
        return rule;
    } catch (const RecordFormatError& failure) {
        log.error(failure.message(),
                  ValueMap{{u"methodName"_s, u"fromDocumentSnapshot"_s}, {u"className"_s, u"ModeRule"_s}});
        return std::nullopt;
    }
}

ValueMap ModeRule::forRequest() const {
    ValueList calendarMaps;
    for (const Calendar& calendar : calendars) calendarMaps.emplace_back(calendar.forRequest());
    ValueList exemptions;
    for (const ModeRuleExemption& exemption : excludeCalendars)
        exemptions.emplace_back(ValueMap{{u"avatarId"_s, exemption.first},
                                         {u"dateString"_s, exemption.second ? Value(*exemption.second) : Value()}});
    return ValueMap{
        {u"enabled"_s, enabled},
        {u"name"_s, name},
        {u"ruleType"_s, modeRuleTypeName(ruleType)},
        {u"priority"_s, priority},
        {u"modes"_s, RecordFields::toValueList(modes)},
        {u"avatars"_s, RecordFields::toValueList(avatars)},
        {u"devices"_s, RecordFields::toValueList(devices)},
        {u"calendars"_s, std::move(calendarMaps)},
        {u"userBaseTime"_s, userBaseTime},
        {u"maxAllowedTime"_s, maxAllowedTime},
        {u"multiplier"_s, multiplier},
        {u"illegalMultiplier"_s, illegalMultiplier},
        {u"minutesPerToken"_s, minutesPerToken},
        {u"warning"_s, warning},
        {u"allowConcurrency"_s, allowConcurrency},
        {u"ttl"_s, ttl ? Value(*ttl) : Value()},
        {u"excludeCalendars"_s, std::move(exemptions)},
    };
}

ModeRule ModeRule::copyWith(const Changes& c) const {
    ModeRule copy = *this;
    if (c.id) copy.id = *c.id;
    RecordFields::keepOr(copy.enabled, c.enabled);
    RecordFields::keepOr(copy.name, c.name);
    RecordFields::keepOr(copy.ruleType, c.ruleType);
    RecordFields::keepOr(copy.priority, c.priority);
    RecordFields::keepOr(copy.modes, c.modes);
    RecordFields::keepOr(copy.avatars, c.avatars);
    RecordFields::keepOr(copy.devices, c.devices);
    RecordFields::keepOr(copy.calendars, c.calendars);
    RecordFields::keepOr(copy.userBaseTime, c.userBaseTime);
    RecordFields::keepOr(copy.maxAllowedTime, c.maxAllowedTime);
    RecordFields::keepOr(copy.multiplier, c.multiplier);
    RecordFields::keepOr(copy.illegalMultiplier, c.illegalMultiplier);
    RecordFields::keepOr(copy.minutesPerToken, c.minutesPerToken);
    RecordFields::keepOr(copy.warning, c.warning);
    RecordFields::keepOr(copy.allowConcurrency, c.allowConcurrency);
    RecordFields::keepOr(copy.ttl, c.ttl);
    RecordFields::keepOr(copy.excludeCalendars, c.excludeCalendars);
    return copy;
}

int ModeRule::compareTo(const ModeRule& other) const {
    return priority < other.priority ? -1 : priority > other.priority ? 1 : 0;
}

ModeRule ModeRule::instance() {
    return ModeRule{.id = std::nullopt,
                    .enabled = true,
                    .name = {},
                    .ruleType = ModeRuleType::ALLOWED,
                    .priority = 0,
                    .multiplier = 1,
                    .illegalMultiplier = 0,
                    .minutesPerToken = 5,
                    .warning = 0,
                    .allowConcurrency = true};
}

ModeRule ModeRule::restrictedInstance(const std::optional<QString>& id) {
    return ModeRule{.id = id,
                    .enabled = true,
                    .name = {},
                    .ruleType = ModeRuleType::RESTRICTED,
                    .priority = 1,
                    .multiplier = 0,
                    .illegalMultiplier = 0,
                    .minutesPerToken = 0,
                    .warning = 0,
                    .allowConcurrency = false};
}

ConsequencesType ModeRule::getConsequencesType() const {
    return modes.contains(u"ALL"_s) ? ConsequencesType::BLOCK_ALL_MODES : ConsequencesType::BLOCK_SOME_MODES;
}

QString ModeRule::getDisplayName(const std::vector<Activity>& activities) const {
    // A rule without calendars (which the editor never saves) has no end date to show.
    const bool hasEnd = !calendars.empty() && calendars.front().endDate.has_value();
    if (hasEnd || name == kBlockedInDeviceSettings) return LocKey(u"mode_rule_static"_s, name).text();
    if (!isConsequencesForActivity()) return name;
    std::vector<const Activity*> linked;
    for (const Activity& activity : activities)
        if (activity.consequencesModeRuleId && id && *activity.consequencesModeRuleId == *id) linked.push_back(&activity);
    for (const Activity* activity : linked)
        if (!activity->isComplete())
            return StringExtensions::inject(LocKey(u"page_activity"_s, u"consequences_block_msg"_s).text(),
                                            activity->instance.displayName());
    for (const Activity* activity : linked)
        if (activity->status == ActivityStatusEnum::approval_required)
            return StringExtensions::inject(LocKey(u"page_activity"_s, u"consequences_approval_required_msg"_s).text(),
                                            activity->instance.displayName());
    return name;
}

QString ModeRule::toString() const {
    QStringList calendarTexts;
    for (const Calendar& calendar : calendars) calendarTexts.append(calendar.toString());
    const auto list = [](const QStringList& items) { return u"["_s + items.join(u", "_s) + u"]"_s; };
    const auto boolean = [](bool value) { return value ? u"true"_s : u"false"_s; };
    return u"ModeRule{id: "_s + id.value_or(u"null"_s) + u", enabled: "_s + boolean(enabled) + u", name: "_s + name +
           u", ruleType: "_s + ::toString(ruleType) + u", priority: "_s + QString::number(priority) + u", modes: "_s +
           list(modes) + u", avatars: "_s + list(avatars) + u", devices: "_s + list(devices) + u", calendars: "_s +
           list(calendarTexts) + u", userBaseTime: "_s + QString::number(userBaseTime) + u", maxAllowedTime: "_s +
           QString::number(maxAllowedTime) + u", multiplier: "_s + numberText(multiplier) +
           u", illegalMultiplier: "_s + numberText(illegalMultiplier) + u", minutesPerToken: "_s +
           numberText(minutesPerToken) + u", warning: "_s + QString::number(warning) + u", allowConcurrency: "_s +
           boolean(allowConcurrency) + u"}"_s;
}
