#include "app/model/profile.h"

#include "app/model/built_in_text.h"
#include "app/model/record_fields.h"
#include "app/utils/app_time_zone.h"

#include <QHashFunctions>
#include <QTimeZone>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace RecordFields;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

qint64 secondOfDay(const QDateTime& dateTime) {
    const QTime time = dateTime.time();
    return time.hour() * 3600 + time.minute() * 60 + time.second();
}

QString weekdayKeyOf(const QDateTime& dateTime) { return TimeSlot::weekdayKey(dateTime.date().dayOfWeek()); }

ValueList slotMaps(const std::vector<TimeSlot>& slots, bool json) {
    ValueList maps;
    for (const TimeSlot& slot : slots) maps.emplace_back(json ? slot.toJson() : slot.forRequest());
    return maps;
}

}  // namespace

Profile Profile::fromDocumentSnapshot(const QString& id, const ValueMap& map) {
    try {
        ProfileFields f;
        f.id = id;
        f.allowConcurrency = boolOr(map, u"allowConcurrency", true);
        f.allowances = Allowances::fromJson(RecordFields::map(map, u"allowances"));
        f.blocked = boolOr(map, u"blocked", false);
        f.linkedSmartIds = textList(map, u"linkedSmartIds");
        f.multiplier = lenientDouble(map, u"multiplier", 1);
        f.illegalMultiplier = 0;
        if (const Value* illegal = map.find(u"illegalMultiplier")) {
            bool ok = false;
            f.illegalMultiplier = illegal->toString().trimmed().toDouble(&ok);
            if (!ok) fail(u"\"illegalMultiplier\": not a number: "_s + illegal->toString());
        }
        f.name = text(map, u"name");
        f.timeSlots.clear();
        for (const Value& slot : list(map, u"timeSlots"))
            f.timeSlots.push_back(TimeSlot::fromJson(elementMap(u"timeSlots", slot)));
        f.icon = integerOr(map, u"icon", kIconCardGiftcard);
        if (auto argb = optionalInteger(map, u"bgColor")) f.bgColor = QColor::fromRgba(quint32(*argb));
        f.restrictApps = boolOr(map, u"restrictApps", false);
        f.blockedCategories = textListOr(map, u"blockedCategories", {});
        f.allowApps = boolOr(map, u"allowApps", false);
        f.allowedCategories = textListOr(map, u"allowedCategories", {});
        f.simpleRestrictApps = boolOr(map, u"simpleRestrictApps", false);
        f.simpleAllowApps = boolOr(map, u"simpleAllowApps", false);
        f.localizedName = textOr(map, u"localizedName", QString());
        f.webBlockedDomains = textListOr(map, u"webBlockedDomains", {});
        f.webAllowedDomains = textListOr(map, u"webAllowedDomains", {});
        f.webBlockedCategories = textListOr(map, u"webBlockedCategories", {u"adult"_s});
        f.webAllowedCategories = textListOr(map, u"webAllowedCategories", {});
        const auto storedMode = optionalText(map, u"webManageMode");
        f.webManageMode =
            (storedMode ? toWebManageMode(*storedMode) : std::nullopt).value_or(WebManageMode::RESTRICT_SOME_WEBSITES);
        return Profile(std::move(f));
    } catch (const RecordFormatError& error) {
        ProfileFields f;
        f.id = id;
        f.name = u"Error: "_s + error.message();
        Profile profile(std::move(f));
        profile.parseFailure_ = error.message();
        return profile;
    }
}

platform::Expected<ValueMap> Profile::forRequest() const {
    if (parseFailure_) return placeholderWriteRefused(u"Profile", id.value_or(QString()), *parseFailure_);
    ValueMap map{
        {u"allowConcurrency"_s, allowConcurrency},
        {u"allowances"_s, allowances.forRequest()},
        {u"blocked"_s, blocked},
        {u"linkedSmartIds"_s, toValueList(linkedSmartIds)},
        {u"multiplier"_s, multiplier},
        {u"illegalMultiplier"_s, illegalMultiplier},
        {u"name"_s, name},
        {u"timeSlots"_s, slotMaps(timeSlots, false)},
    };
    appendLookAndRestrictions(map);
    return map;
}

ValueMap Profile::toJson() const {
    ValueMap map{
        {u"timeSlots"_s, slotMaps(timeSlots, true)},
        {u"linkedSmartIds"_s, toValueList(linkedSmartIds)},
        {u"allowances"_s, allowances.toJson()},
        {u"blocked"_s, blocked},
        {u"name"_s, name},
        {u"multiplier"_s, multiplier},
        {u"illegalMultiplier"_s, illegalMultiplier},
        {u"allowConcurrency"_s, allowConcurrency},
        {u"id"_s, optionalValue(id)},
    };
    appendLookAndRestrictions(map);
    return map;
}

void Profile::appendLookAndRestrictions(ValueMap& map) const {
    map.insert(u"icon"_s, icon);
    map.insert(u"bgColor"_s, qint64(bgColor.rgba()));
    map.insert(u"restrictApps"_s, restrictApps);
    map.insert(u"blockedCategories"_s, toValueList(blockedCategories));
    map.insert(u"allowApps"_s, allowApps);
    map.insert(u"allowedCategories"_s, toValueList(allowedCategories));
    map.insert(u"simpleRestrictApps"_s, simpleRestrictApps);
    map.insert(u"simpleAllowApps"_s, simpleAllowApps);
    map.insert(u"localizedName"_s, localizedName);
    map.insert(u"webBlockedDomains"_s, toValueList(webBlockedDomains));
    map.insert(u"webAllowedDomains"_s, toValueList(webAllowedDomains));
    map.insert(u"webBlockedCategories"_s, toValueList(webBlockedCategories));
    map.insert(u"webAllowedCategories"_s, toValueList(webAllowedCategories));
    map.insert(u"webManageMode"_s, ::name(webManageMode));
}

Profile Profile::copyWith(const Changes& c) const {
    Profile copy = *this;
    keepOr(copy.localizedName, c.localizedName);
    copy.name = editedTextOf(c.name, name, copy.localizedName);
    if (c.id) copy.id = *c.id;
    keepOr(copy.allowConcurrency, c.allowConcurrency);
    if (c.allowances) copy.allowances = *c.allowances;
    keepOr(copy.blocked, c.blocked);
    keepOr(copy.linkedSmartIds, c.linkedSmartIds);
    keepOr(copy.multiplier, c.multiplier);
    keepOr(copy.illegalMultiplier, c.illegalMultiplier);
    keepOr(copy.timeSlots, c.timeSlots);
    keepOr(copy.icon, c.icon);
    keepOr(copy.bgColor, c.bgColor);
    keepOr(copy.restrictApps, c.restrictApps);
    keepOr(copy.blockedCategories, c.blockedCategories);
    keepOr(copy.allowApps, c.allowApps);
    keepOr(copy.allowedCategories, c.allowedCategories);
    keepOr(copy.simpleRestrictApps, c.simpleRestrictApps);
    keepOr(copy.simpleAllowApps, c.simpleAllowApps);
    keepOr(copy.webBlockedDomains, c.webBlockedDomains);
    keepOr(copy.webAllowedDomains, c.webAllowedDomains);
    keepOr(copy.webBlockedCategories, c.webBlockedCategories);
    keepOr(copy.webAllowedCategories, c.webAllowedCategories);
    keepOr(copy.webManageMode, c.webManageMode);
    return copy;
}

QString Profile::displayName() const { return displayTextOf(name, localizedName); }

AppsManageMode Profile::appsManageMode() const {
    if (simpleRestrictApps) return AppsManageMode::RESTRICT_SOME_APPS;
    if (simpleAllowApps) return AppsManageMode::ALLOW_SOME_APPS;
    if (restrictApps) return AppsManageMode::RESTRICT_SOME_APP_CATEGORIES;
    if (allowApps) return AppsManageMode::ALLOW_SOME_APP_CATEGORIES;
    return AppsManageMode::ALL_APPS_ALLOWED;
}

std::vector<TimeSlot> Profile::getTimeSlots(const QString& weekdayKey) const {
    std::vector<TimeSlot> slots;
    for (const TimeSlot& slot : timeSlots)
        if (slot.days.contains(weekdayKey)) slots.push_back(slot);
    std::stable_sort(slots.begin(), slots.end(), [](const TimeSlot& a, const TimeSlot& b) {
        return a.startTimeInSeconds() < b.startTimeInSeconds();
    });
    return slots;
}

std::optional<TimeSlot> Profile::getTimeslotBySecondsAndWeekDay(qint64 second, const QString& weekdayKey) const {
    for (const TimeSlot& slot : timeSlots) {
        if (!slot.days.contains(weekdayKey)) continue;
        const qint64 end = slot.endTimeInSeconds();
        if (slot.startTimeInSeconds() <= second && (end == 0 || end > second)) return slot;
    }
    return std::nullopt;
}

std::optional<TimeSlot> Profile::getCurrentTimeSlot(const QDateTime& dateTime) const {
    return getTimeslotBySecondsAndWeekDay(secondOfDay(dateTime), weekdayKeyOf(dateTime));
}

std::optional<TimeSlot> Profile::getNextTimeSlot(const QDateTime& dateTime) const {
    const qint64 second = secondOfDay(dateTime);
    for (const TimeSlot& slot : getTimeSlots(weekdayKeyOf(dateTime))) {
        const qint64 end = slot.endTimeInSeconds();
        if (slot.startTimeInSeconds() > second && (end == 0 || end > second)) return slot;
    }
    return std::nullopt;
}

std::optional<std::pair<QDateTime, TimeSlot>> Profile::nextAnyDayTimeSlot(const QDateTime& dateTime) const {
    // Midnight of each following calendar day, not midnight plus whole 24-hour steps: on
    // the day the clocks go back those steps end at 23:00 of the same day, which would
    // offer today's own slot as the next day's.
    const QTimeZone zone = dateTime.timeZone();
    for (int i = 1; i <= 6; ++i) {
        const QDateTime candidate = AppTimeZone::at(dateTime.date().addDays(i), QTime(0, 0), zone);
        const auto slots = getTimeSlots(weekdayKeyOf(candidate));
        if (!slots.empty()) return std::pair{candidate, slots.front()};
    }
    return std::nullopt;
}

bool Profile::hasTimeLimit() const {
    for (int weekday = 1; weekday <= 7; ++weekday)
        if (allowances.ofWeekday(weekday).limitSeconds != 86400) return true;
    return false;
}

bool Profile::isAvatarRegistered(const std::optional<QString>& avatarId, const std::optional<QString>& accountId) const {
    if (linkedSmartIds.size() == 1 && accountId && linkedSmartIds.first() == u"acc_"_s + *accountId) return true;
    return avatarId && linkedSmartIds.contains(u"avat_"_s + *avatarId);
}

bool operator==(const Profile& a, const Profile& b) {
    return a.allowConcurrency == b.allowConcurrency && a.allowances == b.allowances && a.blocked == b.blocked &&
           a.linkedSmartIds == b.linkedSmartIds && a.multiplier == b.multiplier &&
           a.illegalMultiplier == b.illegalMultiplier && a.name == b.name && a.timeSlots == b.timeSlots &&
           a.icon == b.icon && a.bgColor == b.bgColor && a.restrictApps == b.restrictApps &&
           a.blockedCategories == b.blockedCategories && a.allowApps == b.allowApps &&
           a.allowedCategories == b.allowedCategories && a.simpleRestrictApps == b.simpleRestrictApps &&
           a.simpleAllowApps == b.simpleAllowApps && a.localizedName == b.localizedName &&
           a.webBlockedDomains == b.webBlockedDomains && a.webAllowedDomains == b.webAllowedDomains &&
           a.webBlockedCategories == b.webBlockedCategories && a.webAllowedCategories == b.webAllowedCategories &&
           a.webManageMode == b.webManageMode;
}

size_t qHash(const Profile& profile, size_t seed) noexcept {
    return qHashMulti(seed, profile.name, profile.localizedName, profile.linkedSmartIds, profile.multiplier);
}
