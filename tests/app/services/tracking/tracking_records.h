/*
 * Builds the ready-made account, child, device, mode, sessions and rules from which the tracking
 * tests start. The records refer to one another by fixed ids, so a changed id has to change in
 * each builder that names it. Builders return by value, and a test then alters its own copy for
 * the case at hand. Times are written as Berlin wall time and become timestamps on the way into a
 * record.
 */
#pragma once

#include "app/model/account.h"
#include "app/model/allowances.h"
#include "app/model/avatar.h"
#include "app/model/calendar/calendar.h"
#include "app/model/device.h"
#include "app/model/historical_multiplier.h"
#include "app/model/profile.h"
#include "app/model/rule/mode_rule.h"
#include "app/model/session.h"
#include "app/model/time_slot.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

// Records of one small family for the tracking tests: the child "kid" on the device
// "mac" in the mode "school" of the account "acc".
namespace tracking_records {

inline QDateTime berlinTime(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone("Europe/Berlin"));
}

// Goes through milliseconds since the epoch, so the zone of `at` no longer matters: 10:00 in
// Berlin in winter and 09:00 UTC give the same stamp.
inline platform::Timestamp stampOf(const QDateTime& at) {
    return platform::Timestamp::fromMillisecondsSinceEpoch(at.toMSecsSinceEpoch());
}

// Gives all seven days the same limits, so that a test's result doesn't hang on the weekday of its
// date.
inline Allowances everyDay(qint64 limitSeconds, qint64 maxSeconds) {
    const Day day(limitSeconds, maxSeconds, 900);
    return Allowances(day, day, day, day, day, day, day);
}

inline Account familyAccount(QStringList features = {}) {
    Account account;
    account.accountId = QStringLiteral("acc");
    account.featuresEnabled = std::move(features);
    return account;
}

inline Avatar kidAvatar() {
    AvatarFields fields;
    fields.id = QStringLiteral("kid");
    fields.name = QStringLiteral("Kid");
    fields.userId = QStringLiteral("kid-user");
    fields.userType = UserType::CHILD;
    fields.allowances = everyDay(7200, 10800);
    return Avatar(fields);
}

// Open all day, every day, linked to the child, with generous limits.
inline Profile schoolMode() {
    ProfileFields fields;
    fields.id = QStringLiteral("school");
    fields.name = QStringLiteral("School");
    // The link is the child's id "kid" behind the prefix "avat_"; the two must change together.
    fields.linkedSmartIds = {QStringLiteral("avat_kid")};
    fields.allowances = everyDay(86400, 86400);
    fields.timeSlots = {TimeSlot(TimeSlot::weekdayKeys(), QStringLiteral("00:00:00"), QStringLiteral("00:00:00"),
                                 QStringLiteral("all day"))};
    fields.allowConcurrency = false;
    return Profile(fields);
}

inline Device macDevice() {
    DeviceFields fields;
    fields.id = QStringLiteral("mac");
    fields.name = QStringLiteral("Mac");
    fields.accountIds = {QStringLiteral("acc")};
    return Device(fields);
}

// `updatedAt` starts equal to `createdAt`, so time measured from the last update counts from the
// creation unless a test moves it.
inline Session openSession(const QString& id, const platform::Timestamp& createdAt,
                           const QString& modeId = QStringLiteral("school")) {
    Session session;
    session.id = id;
    session.avatarId = QStringLiteral("kid");
    session.userId = QStringLiteral("kid-user");
    session.deviceId = QStringLiteral("mac");
    session.profileId = modeId;
    session.createdAt = createdAt;
    session.updatedAt = createdAt;
    return session;
}

// A finished session of the child that used `seconds` of the mode.
inline Session usedSession(const QString& id, const platform::Timestamp& createdAt, double seconds,
                           const QString& modeId = QStringLiteral("school")) {
    Session session = openSession(id, createdAt, modeId);
    session.secondsOnline = seconds;
    session.finished = true;
    return session;
}

// Every day since 2020, from `startSecond` to `endSecond` of the day (all day when both are 0).
inline ModeRule ruleFor(ModeRuleType type, const QString& name, qint64 startSecond = 0, qint64 endSecond = 0) {
    ModeRule rule = ModeRule::instance();
    std::vector<CalendarTimeSlot> slots;
    // With both bounds 0 the list stays empty, which stands for the whole day; 9 * 3600 and 11 *
    // 3600 give one slot from 09:00 to 11:00.
    if (startSecond != 0 || endSecond != 0) slots.push_back(CalendarTimeSlot(std::nullopt, startSecond, endSecond));
    rule.calendars = {Calendar(std::nullopt, std::nullopt, stampOf(berlinTime(2020, 1, 1)), std::nullopt,
                               std::move(slots), RecurrenceType::DAILY, {})};
    // Id and name are the same text; tests expect that name as the reason when the rule stops a
    // session.
    rule.id = name;
    rule.name = name;
    rule.ruleType = type;
    rule.priority = ModeRule::defaultPriority(type);
    rule.avatars = {QStringLiteral("ALL")};
    rule.devices = {QStringLiteral("ALL")};
    rule.modes = {QStringLiteral("ALL")};
    return rule;
}

}  // namespace tracking_records
