/*
 * Reads, writes, copies and compares modes through one table of fields, and answers questions
 * about their schedule, limits and links. Each table entry ties a key to a member and its reader,
 * so a new field needs an entry there to take part in these operations. A document that cannot be
 * read becomes a placeholder that remembers the failure, and that memory is what later stops it
 * from being sent. The schedule questions work on seconds of the day and a weekday key, both taken
 * from the caller's date and time in its own zone.
 */
#include "app/model/profile.h"

#include "app/model/built_in_text.h"
#include "app/model/record_table.h"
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

// Wall-clock time, with milliseconds dropped: 06:30:15 gives 23415. The result runs from 0 to
// 86399, so it never reaches a full day's 86400.
qint64 secondOfDay(const QDateTime& dateTime) {
    const QTime time = dateTime.time();
    return time.hour() * 3600 + time.minute() * 60 + time.second();
}

QString weekdayKeyOf(const QDateTime& dateTime) { return TimeSlot::weekdayKey(dateTime.date().dayOfWeek()); }

// The slots' JSON forms (the stored forms are the table's).
ValueList slotMaps(const std::vector<TimeSlot>& slots) {
    ValueList maps;
    for (const TimeSlot& slot : slots) maps.emplace_back(slot.toJson());
    return maps;
}

// Read from its text form, so "0.5" and 0.5 read alike; anything else present fails.
void readIllegalMultiplier(Profile& profile, const ValueMap& map, QStringView key) {
    const Value* stored = map.find(key);
    // A missing key leaves the member's default of 0 in place.
    if (!stored) return;
    bool ok = false;
    profile.illegalMultiplier = stored->toString().trimmed().toDouble(&ok);
    if (!ok) fail(u"\""_s + key.toString() + u"\": not a number: "_s + stored->toString());
}

void readProfileColour(Profile& profile, const ValueMap& map, QStringView key) {
    // The cast keeps the low 32 bits, so a colour stored as a signed number reads the same as its
    // unsigned form: -16741142 and 4278226154 both give 0xFF008CEA. profileArgb writes the
    // unsigned one.
    if (auto argb = optionalInteger(map, key)) profile.bgColor = QColor::fromRgba(quint32(*argb));
}

qint64 profileArgb(const QColor& colour) { return qint64(colour.rgba()); }

// Has to match the default in ProfileFields, so that a stored mode without the key and a new mode
// block the same category.
QStringList adultByDefault(const ValueMap& map, QStringView key) { return textListOr(map, key, {u"adult"_s}); }

WebManageMode storedWebManageMode(const ValueMap& map, QStringView key) {
    const auto stored = optionalText(map, key);
    // A name that toWebManageMode does not know falls back like a missing one, so it does not turn
    // the whole mode into a placeholder.
    return (stored ? toWebManageMode(*stored) : std::nullopt).value_or(WebManageMode::RESTRICT_SOME_WEBSITES);
}

// Entries that need more than a reader call field directly: name leaves out copying, bgColor
// brings its own writer, and id has no reader and serves copying alone.
#define FIELD(name, ...) RECORD_FIELD(Profile, name, __VA_ARGS__)

// In the order of the stored map; the id is the document's, never compared. A copy
// edits the name after the localised name (see copyWith).
constexpr auto kProfileFields = std::to_array({
    FIELD(allowConcurrency, read::boolOr<true>),
    FIELD(allowances, read::part<Allowances>),
    FIELD(blocked, read::boolOr<false>),
    FIELD(linkedSmartIds, read::required<QStringList>),
    FIELD(multiplier, read::lenientDouble<1.0>),
    FIELD(illegalMultiplier, readIllegalMultiplier),
    field<Profile, &Profile::name, read::required<QString>>(u"name", FieldUse::All & ~FieldUse::Copy),
    FIELD(timeSlots, read::partList<TimeSlot>),
    FIELD(icon, read::integerOr<kIconCardGiftcard>),
    field<Profile, &Profile::bgColor, readProfileColour, &Profile::Changes::bgColor, profileArgb>(u"bgColor"),
    FIELD(restrictApps, read::boolOr<false>),
    FIELD(blockedCategories, read::textListOrEmpty),
    FIELD(allowApps, read::boolOr<false>),
    FIELD(allowedCategories, read::textListOrEmpty),
    FIELD(simpleRestrictApps, read::boolOr<false>),
    FIELD(simpleAllowApps, read::boolOr<false>),
    FIELD(localizedName, read::textOrEmpty),
    FIELD(webBlockedDomains, read::textListOrEmpty),
    FIELD(webAllowedDomains, read::textListOrEmpty),
    FIELD(webBlockedCategories, adultByDefault),
    FIELD(webAllowedCategories, read::textListOrEmpty),
    FIELD(webManageMode, storedWebManageMode),
    field<Profile, &Profile::id, nullptr, &Profile::Changes::id>(u"id", FieldUse::Copy),
});

#undef FIELD

}  // namespace

Profile Profile::fromDocumentSnapshot(const QString& id, const ValueMap& map) {
    try {
        Profile profile;
        // Set by hand because the table does not read the id from the map.
        profile.id = id;
        readFields(profile, map, kProfileFields);
        return profile;
    } catch (const RecordFormatError& error) {
        // Built from fresh fields, not from the half-read profile, whose earlier fields may
        // already hold stored values.
        ProfileFields f;
        f.id = id;
        f.name = u"Error: "_s + error.message();
        Profile profile(std::move(f));
        profile.parseFailure_ = error.message();
        return profile;
    }
}

platform::Expected<ValueMap> Profile::forRequest() const {
    // A placeholder holds defaults and an error text as its name; sending those would put them in
    // place of the real settings.
    if (parseFailure_) return placeholderWriteRefused(u"Profile", id.value_or(QString()), *parseFailure_);
    return writeFields(*this, kProfileFields);
}

ValueMap Profile::toJson() const {
    ValueMap json = writeFields(*this, kProfileFields);
    // The table writes the stored forms of the slots and allowances; the JSON forms go in under
    // the same keys. The id is added here since the table does not write it. A placeholder is not
    // refused.
    json.insert(u"timeSlots"_s, slotMaps(timeSlots));
    json.insert(u"allowances"_s, allowances.toJson());
    json.insert(u"id"_s, optionalValue(id));
    return inKeyOrder(json, {u"timeSlots", u"linkedSmartIds", u"allowances", u"blocked", u"name", u"multiplier",
                             u"illegalMultiplier", u"allowConcurrency", u"id"});
}

Profile Profile::copyWith(const Changes& c) const {
    Profile copy = copyFields(*this, c, kProfileFields);
    // Must come after copyFields: the name is compared with the localised name the copy ends up
    // with, which the same changes may have just replaced.
    copy.name = editedTextOf(c.name, name, copy.localizedName);
    return copy;
}

QString Profile::displayName() const { return displayTextOf(name, localizedName); }

AppsManageMode Profile::appsManageMode() const {
    // Several flags can be set at once, so the order decides: the flags for single apps go before
    // those for categories, and within each pair restricting goes before allowing. With
    // simpleAllowApps and restrictApps both true the answer is ALLOW_SOME_APPS.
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
        // The start belongs to the slot, the end does not: 06:00 to 22:00 holds 21600 but not
        // 79200. An end of 0 means the slot runs to the end of the day. Where slots overlap, the
        // first in stored order wins, not the earliest.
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
        // A slot that starts at this very second is the current one, not the next. With slots at
        // 08:00 and 14:00, 09:00 gives the later one and 14:00 gives none. As the list is sorted,
        // the first match is the nearest.
        if (slot.startTimeInSeconds() > second && (end == 0 || end > second)) return slot;
    }
    return std::nullopt;
}

std::optional<std::pair<QDateTime, TimeSlot>> Profile::nextAnyDayTimeSlot(const QDateTime& dateTime) const {
    // Midnight of each following calendar day, not midnight plus whole 24-hour steps: on
    // the day the clocks go back those steps end at 23:00 of the same day, which would
    // offer today's own slot as the next day's.
    const QTimeZone zone = dateTime.timeZone();
    // Stops before the same weekday comes round again, so a mode with slots on Mondays alone gives
    // none when asked on a Monday.
    for (int i = 1; i <= 6; ++i) {
        const QDateTime candidate = AppTimeZone::at(dateTime.date().addDays(i), QTime(0, 0), zone);
        const auto slots = getTimeSlots(weekdayKeyOf(candidate));
        if (!slots.empty()) return std::pair{candidate, slots.front()};
    }
    return std::nullopt;
}

bool Profile::hasTimeLimit() const {
    // 86400 seconds is the whole day and so no limit; a single weekday with another value is
    // enough.
    for (int weekday = 1; weekday <= 7; ++weekday)
        if (allowances.ofWeekday(weekday).limitSeconds != 86400) return true;
    return false;
}

bool Profile::isAvatarRegistered(const std::optional<QString>& avatarId, const std::optional<QString>& accountId) const {
    // The account link counts only as the sole entry, and then for whichever avatar is asked
    // about. With "acc_7" and "avat_3" both linked, avatar 4 of account 7 is not registered, while
    // avatar 3 is.
    if (linkedSmartIds.size() == 1 && accountId && linkedSmartIds.first() == u"acc_"_s + *accountId) return true;
    return avatarId && linkedSmartIds.contains(u"avat_"_s + *avatarId);
}

// The parse failure is not in the table either, so it plays no direct part in equality.
bool operator==(const Profile& a, const Profile& b) { return sameFields(a, b, kProfileFields); }

// Equal modes must hash alike, so only fields that equality compares may go in; adding the id
// would break lookups. Modes that differ only in other fields share a hash and are told apart by
// equality.
size_t qHash(const Profile& profile, size_t seed) noexcept {
    return qHashMulti(seed, profile.name, profile.localizedName, profile.linkedSmartIds, profile.multiplier);
}
