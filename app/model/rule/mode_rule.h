#pragma once

#include "app/enum/consequences_type.h"
#include "app/model/calendar/calendar.h"
#include "app/utils/enum_support.h"
#include "app/utils/tuple.h"
#include "platform/value/value.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class Activity;
class RecordLog;

KESTROVA_ENUM(ModeRuleType, ALLOWED, RESTRICTED)

inline QString modeRuleTypeName(ModeRuleType type) { return enumName(type); }

namespace ModeRuleTypeExtension {
// "Allowed" or "Restricted"; not localised.
QString title(ModeRuleType type);
}  // namespace ModeRuleTypeExtension

namespace _ModeRuleTypeParser {
// The value whose name equals the text without regard to case, or none.
std::optional<ModeRuleType> toModeRuleTypeEnum(const QString& text);
}  // namespace _ModeRuleTypeParser

// An exemption from a rule: the avatar, and the local date ("yyyy-MM-dd") or none for
// every date.
using ModeRuleExemption = Tuple<QString, std::optional<QString>>;

// A rule that grants (ALLOWED) or takes away (RESTRICTED) modes for chosen avatars and
// devices at the times of its calendars. A document of "accounts/{accountId}/mode_rule".
struct ModeRule {
    std::optional<QString> id;
    bool enabled = true;
    QString name;
    ModeRuleType ruleType = ModeRuleType::ALLOWED;
    qint64 priority = 0;
    QStringList modes;
    QStringList avatars;
    QStringList devices;
    std::vector<Calendar> calendars;
    qint64 userBaseTime = 0;
    qint64 maxAllowedTime = 0;
    double multiplier = 1;
    double illegalMultiplier = 0;
    double minutesPerToken = 5;
    qint64 warning = 0;
    bool allowConcurrency = true;
    std::optional<platform::Timestamp> ttl;
    std::vector<ModeRuleExemption> excludeCalendars;

    struct Changes {
        std::optional<std::optional<QString>> id;
        std::optional<bool> enabled;
        std::optional<QString> name;
        std::optional<ModeRuleType> ruleType;
        std::optional<qint64> priority;
        std::optional<QStringList> modes;
        std::optional<QStringList> avatars;
        std::optional<QStringList> devices;
        std::optional<std::vector<Calendar>> calendars;
        std::optional<qint64> userBaseTime;
        std::optional<qint64> maxAllowedTime;
        std::optional<double> multiplier;
        std::optional<double> illegalMultiplier;
        std::optional<double> minutesPerToken;
        std::optional<qint64> warning;
        std::optional<bool> allowConcurrency;
        std::optional<platform::Timestamp> ttl;
        std::optional<std::vector<ModeRuleExemption>> excludeCalendars;
    };

    // The priority a rule of that type has when none is stored.
    static qint64 defaultPriority(ModeRuleType type) { return type == ModeRuleType::RESTRICTED ? 1 : 0; }

    // None, after logging the failure at error level, when the document cannot be read.
    static std::optional<ModeRule> fromDocumentSnapshot(const QString& id, const platform::ValueMap& map,
                                                        RecordLog& log);
    // The seventeen stored keys; never the id.
    platform::ValueMap forRequest() const;
    // Changing the type keeps the priority.
    ModeRule copyWith(const Changes& changes) const;

    // Priority ascending; rules of equal priority compare equal.
    int compareTo(const ModeRule& other) const;

    // A new rule for the editor.
    static ModeRule instance();
    // The start of an activity's consequence rule.
    static ModeRule restrictedInstance(const std::optional<QString>& id);

    // The given records whose id the rule lists, in their order ("ALL" selects nothing).
    template <typename T>
    std::vector<T> getModes(const std::vector<T>& all) const { return listed(all, modes); }
    template <typename T>
    std::vector<T> getDevices(const std::vector<T>& all) const { return listed(all, devices); }
    template <typename T>
    std::vector<T> getAvatars(const std::vector<T>& all) const { return listed(all, avatars); }

    ConsequencesType getConsequencesType() const;
    // Consequence rules are recognised by a double quote in their name.
    bool isConsequencesForActivity() const { return name.contains(u'"'); }

    // The name shown to users, given the avatar's current activities.
    QString getDisplayName(const std::vector<Activity>& activities) const;

    QString toString() const;

    friend bool operator==(const ModeRule&, const ModeRule&) = default;

private:
    template <typename T>
    static std::vector<T> listed(const std::vector<T>& all, const QStringList& ids) {
        std::vector<T> result;
        for (const T& item : all) {
            if constexpr (requires { item.id.has_value(); }) {
                if (item.id && ids.contains(*item.id)) result.push_back(item);
            } else if (ids.contains(item.id)) {
                result.push_back(item);
            }
        }
        return result;
    }
};
