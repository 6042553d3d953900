/*
 * Reads mode rules from stored documents, writes and copies them through one field table, and
 * works out the text shown for a rule. A row of the table may rely on one above it, as priority
 * does on the rule type. The field readers signal a bad value by throwing;
 * ModeRule::fromDocumentSnapshot catches that, logs it and returns nothing, so one unreadable
 * document costs its caller one rule. The two factories build starting rules in code, without the
 * table.
 */
#include "app/model/rule/mode_rule.h"

#include "app/extensions/string_extensions.h"
#include "app/model/activity.h"
#include "app/model/record_table.h"
#include "app/model/record_log.h"
#include "app/utils/loc_key.h"

#include <QTimeZone>

using namespace Qt::StringLiterals;
using namespace RecordFields;
using platform::Timestamp;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

// Matched exactly against a rule's name in getDisplayName, where the name then serves as a
// localisation key, so the wording is not free to change.
constexpr auto kBlockedInDeviceSettings = u"Blocked in Device Settings";

// An exemption in either stored form: {"avatarId", "dateString"}, or the older
// {"avatarId", "date": timestamp}, whose date is the UTC day of the instant plus 12 h.
ModeRuleExemption readExemption(const ValueMap& map) {
    ModeRuleExemption exemption;
    exemption.first = text(map, u"avatarId");
    // The newer form wins when both are present. With neither, or with a "date" that is not a
    // timestamp, the day stays unset and the exemption is still kept.
    if (auto dateString = optionalText(map, u"dateString")) {
        exemption.second = *dateString;
    } else if (const Value* date = present(map, u"date"); date && date->isTimestamp()) {
        // The twelve hours bring a local midnight onto its own calendar day: midnight of 10 March
        // at UTC+2 is 22:00 UTC on 9 March, and adding 12 h gives 10:00 on 10 March. The plain UTC
        // day would be 9 March.
        const QDateTime shifted = date->asTimestamp()->toDateTime().addSecs(12 * 3600).toTimeZone(QTimeZone::utc());
        exemption.second = shifted.date().toString(u"yyyy-MM-dd"_s);
    }
    return exemption;
}

QString numberText(double value) { return platform::doubleToString(value); }

// A missing type is an allowing rule (older documents). A type this program does not
// know is refused rather than read as ALLOWED, which would turn a rule it cannot
// interpret into a grant of screen time.
ModeRuleType storedRuleType(const ValueMap& map, QStringView key) {
    const auto stored = optionalText(map, key);
    if (!stored) return ModeRuleType::ALLOWED;
    const auto type = _ModeRuleTypeParser::toModeRuleTypeEnum(*stored);
    // This ends the read of the whole rule, which is why the line below can dereference type
    // unchecked.
    if (!type) fail(u"Unknown ruleType \""_s + *stored + u"\""_s);
    return *type;
}

// Missing, the priority of the rule's type (read before it).
void readPriority(ModeRule& rule, const ValueMap& map, QStringView key) {
    // If the priority row moved above ruleType in the table, a document without a priority would
    // get the default of the record's initial type.
    rule.priority = integerOr(map, key, ModeRule::defaultPriority(rule.ruleType));
}

void readCalendars(ModeRule& rule, const ValueMap& map, QStringView key, RecordLog& log) {
    const Value* calendars = map.find(key);
    if (!calendars) return;
    // Null passes on to the calendar reader, while any other value that is not a list is refused
    // here under this field's key.
    if (!calendars->isNull() && !calendars->isList()) failKind(key, u"List", *calendars);
    rule.calendars = Calendar::fromDocumentSnapshotAsList(*calendars, log);
}

// Writes the "dateString" form alone, so an exemption read from an older "date" is stored in the
// newer form at the next write.
ValueMap exemptionMap(const ModeRuleExemption& exemption) {
    return ValueMap{{u"avatarId"_s, exemption.first}, {u"dateString"_s, optionalValue(exemption.second)}};
}

#define FIELD(name, ...) RECORD_FIELD(ModeRule, name, __VA_ARGS__)

// In the order of the stored map; the id is the document's. Time is counted fully
// unless the rule says otherwise: a document without a multiplier must not make every
// minute under the rule free.
constexpr auto kModeRuleFields = std::to_array({
    FIELD(enabled, read::boolOr<true>),
    FIELD(name, read::required<QString>),
    FIELD(ruleType, storedRuleType),
    FIELD(priority, readPriority),
    FIELD(modes, read::required<QStringList>),
    FIELD(avatars, read::required<QStringList>),
    FIELD(devices, read::required<QStringList>),
    FIELD(calendars, readCalendars),
    FIELD(userBaseTime, read::lenientInt<0>),
    FIELD(maxAllowedTime, read::lenientInt<0>),
    FIELD(multiplier, read::lenientDouble<1.0>),
    FIELD(illegalMultiplier, read::lenientDouble<0.0>),
    FIELD(minutesPerToken, read::lenientDouble<0.0>),
    FIELD(warning, read::lenientInt<0>),
    FIELD(allowConcurrency, read::boolOr<true>),
    FIELD(ttl, read::optional<Timestamp>),
    field<ModeRule, &ModeRule::excludeCalendars, read::mapList<readExemption>, &ModeRule::Changes::excludeCalendars,
          mapListValue<exemptionMap, ModeRuleExemption>>(
        u"excludeCalendars"),
    field<ModeRule, &ModeRule::id, nullptr, &ModeRule::Changes::id>(u"id", FieldUse::Copy),
});

#undef FIELD

}  // namespace

QString ModeRuleTypeExtension::title(ModeRuleType type) {
    return type == ModeRuleType::RESTRICTED ? u"Restricted"_s : u"Allowed"_s;
}

std::optional<ModeRuleType> _ModeRuleTypeParser::toModeRuleTypeEnum(const QString& text) {
    return parseEnumByName<ModeRuleType>(text);
}

std::optional<ModeRule> ModeRule::fromDocumentSnapshot(const QString& id, const ValueMap& map, RecordLog& log) {
    try {
        ModeRule rule;
        rule.id = id;
        readFields(rule, map, kModeRuleFields, log);
        return rule;
    } catch (const RecordFormatError& failure) {
        log.readFailure(u"ModeRule"_s, failure.message());
        return std::nullopt;
    }
}

ValueMap ModeRule::forRequest() const { return writeFields(*this, kModeRuleFields); }

ModeRule ModeRule::copyWith(const Changes& changes) const { return copyFields(*this, changes, kModeRuleFields); }

// A lower priority orders first: 0 against 1 gives -1. Different rules of equal priority give 0,
// so a 0 does not mean the same rule. Comparing rather than subtracting cannot overflow.
int ModeRule::compareTo(const ModeRule& other) const {
    return priority < other.priority ? -1 : priority > other.priority ? 1 : 0;
}

ModeRule ModeRule::instance() {
    // Designated initialisers must follow the order in which the members are declared. Members not
    // named here, such as modes and calendars, keep their defaults.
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
    // Priority 1 places this rule after the allowing instance, which has 0, when ordered by
    // compareTo.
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
    // A single "ALL" entry decides, whatever else the list holds; an empty list counts as some
    // modes.
    return modes.contains(u"ALL"_s) ? ConsequencesType::BLOCK_ALL_MODES : ConsequencesType::BLOCK_SOME_MODES;
}

QString ModeRule::getDisplayName(const std::vector<Activity>& activities) const {
    // A rule without calendars (which the editor never saves) has no end date to show.
    const bool hasEnd = !calendars.empty() && calendars.front().endDate.has_value();
    // Only the first calendar is looked at. For these rules the name is a localisation key, and
    // the linked activities are not consulted.
    if (hasEnd || name == kBlockedInDeviceSettings) return LocKey(u"mode_rule_static"_s, name).text();
    if (!isConsequencesForActivity()) return name;
    std::vector<const Activity*> linked;
    // The id is tested before it is dereferenced, so a rule that has none links to no activity and
    // ends with its plain name.
    for (const Activity& activity : activities)
        if (activity.consequencesModeRuleId && id && *activity.consequencesModeRuleId == *id) linked.push_back(&activity);
    // Two passes make an incomplete activity anywhere in the list win over one waiting for
    // approval ahead of it. Within a pass the first in the caller's order is named.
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
    // ::toString is qualified because the member toString hides the free function of that name
    // inside this class. ttl and excludeCalendars are not printed.
    return u"ModeRule{id: "_s + id.value_or(u"null"_s) + u", enabled: "_s + boolean(enabled) + u", name: "_s + name +
           u", ruleType: "_s + ::toString(ruleType) + u", priority: "_s + QString::number(priority) + u", modes: "_s +
           list(modes) + u", avatars: "_s + list(avatars) + u", devices: "_s + list(devices) + u", calendars: "_s +
           list(calendarTexts) + u", userBaseTime: "_s + QString::number(userBaseTime) + u", maxAllowedTime: "_s +
           QString::number(maxAllowedTime) + u", multiplier: "_s + numberText(multiplier) +
           u", illegalMultiplier: "_s + numberText(illegalMultiplier) + u", minutesPerToken: "_s +
           numberText(minutesPerToken) + u", warning: "_s + QString::number(warning) + u", allowConcurrency: "_s +
           boolean(allowConcurrency) + u"}"_s;
}
