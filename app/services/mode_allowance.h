#pragma once

#include "app/model/activity.h"
#include "app/model/device.h"
#include "app/model/profile.h"
#include "app/model/rule/mode_rule.h"
#include "app/model/session.h"
#include "app/utils/enum_support.h"
#include "app/utils/tuple.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class ModeRuleService;

// The kind of one entry of a mode's window list for one moment.
KESTROVA_ENUM(TimeSlotType, PREV, CURRENT, FUTURE, TEMP_ALLOWED, TEMP_RESTRICTED)

// Whether a mode may be used now, and if not the first reason found.
KESTROVA_ENUM(ModeAvailabilityType,
    ALL_GOOD,
    TEMP_ALLOWED,
    TEMP_RESTRICTED,
    DISABLED_FOR_ALL,
    DISABLED_FOR_USER,
    NOT_ENOUGHT_TOKENS,
    TODAY_TIME_EXCEEDED,
    MODE_TIME_EXCEEDED,
    NOT_ALLOWED_TODAY,
    NOT_ALLOWED_NOW)

// A mode as one avatar would see it on one device: which of its windows apply at a
// moment, whether it may be used then and why not. Built for every mode an avatar may
// be offered and sorted by compareTo; not stored.
class ModeAllowance {
public:
    // (label, set only for a rule's entry; kind; window).
    using Window = Tuple3<std::optional<QString>, TimeSlotType, TimeSlot>;
    // (seconds the avatar can still use today; seconds possible today if tokens were
    // no limit), as TimeBarService::getTimeLeftToday gives them.
    using TimeLeft = Tuple<qint64, qint64>;

    // What every mode offered to one avatar is judged against: its sessions of today,
    // its mode rules and its current activities. Shared by the allowances of one list,
    // so offering ten modes does not copy them ten times.
    struct Shared {
        std::vector<Session> sessions;
        std::vector<ModeRule> modeRules;
        std::vector<Activity> activities;
    };

    ModeAllowance(Profile profile, QString avatarId, std::optional<Device> device, const ModeRuleService& modeRuleService,
                  std::vector<Session> sessions, std::vector<ModeRule> modeRules, std::vector<Activity> activities);
    ModeAllowance(Profile profile, QString avatarId, std::optional<Device> device, const ModeRuleService& modeRuleService,
                  std::shared_ptr<const Shared> shared);

    // The windows at `now` (a date-time of the family zone): the single entry of the
    // rule that decides now, or today's windows that are over, current and to come.
    std::vector<Window> getListOfTimeSlots(const QDateTime& now) const;
    ModeAvailabilityType getModeAvailabilityType(const TimeLeft& timeLeft, const QDateTime& now) const;
    bool isAvailableNow(const TimeLeft& timeLeft, const QDateTime& now) const;
    // The allowance's sessions in this mode, in their order.
    std::vector<Session> getModeSessions() const;
    // The offered modes' order by the device clock's present moment: allowed by a rule
    // above a current window, above a window to come, above the rest.
    int compareTo(const ModeAllowance& other) const;
    // The same at a given moment.
    int compareAt(const ModeAllowance& other, const QDateTime& now) const;

    const Profile& profile() const { return profile_; }
    const QString& avatarId() const { return avatarId_; }

private:
    Profile profile_;
    QString avatarId_;
    std::optional<Device> device_;
    const ModeRuleService* modeRuleService_;
    std::shared_ptr<const Shared> shared_;
};
