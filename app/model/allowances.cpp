/*
 * Holds daily screen-time budgets: reading and writing a Day and a week of them through field
 * tables, finding the Day for a date, and supplying starting values by user type. A week reads
 * each weekday as a Day, and a Day reads its numbers through seconds(). Missing numbers take
 * fallbacks, but a malformed number or a missing weekday fails the read.
 */
#include "app/model/allowances.h"

#include "app/model/record_table.h"

#include <QHashFunctions>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace RecordFields;
using platform::Value;
using platform::ValueMap;

namespace {

// Whole seconds. Some clients store whole numbers as doubles (3600.0); losing the whole
// avatar or mode over that would be worse than reading the number it plainly is.
qint64 seconds(const ValueMap& map, QStringView key, qint64 fallback) {
    const Value* value = present(map, key);
    if (!value) return fallback;
    if (value->isInteger()) return *value->asInteger();
    if (value->isDouble()) {
        const double number = *value->asDouble();
        // The range check comes before the cast because converting a double beyond qint64 is
        // undefined; NaN and infinity are ruled out first.
        if (std::isfinite(number) && number == std::trunc(number) && std::abs(number) < 9.0e15) return qint64(number);
    }
    // A value such as 3600.5 or a text ends here and fails the read, and does not quietly become
    // the fallback.
    failKind(key, u"int", *value);
}
// The fallback is a template argument so that each field's reader is a plain function the
// constexpr table can name.
template <qint64 Fallback>
qint64 secondsOr(const ValueMap& map, QStringView key) {
    return seconds(map, key, Fallback);
}

#define DAY_FIELD(name, fallback) field<Day, &Day::name, secondsOr<fallback>>(u"" #name)

constexpr auto kDayFields = std::to_array({
    DAY_FIELD(limitSeconds, 0),
    DAY_FIELD(maxSeconds, 86400),
    DAY_FIELD(warningSeconds, 0),
});

#undef DAY_FIELD

// Every weekday must hold a map.
constexpr auto kWeekFields = std::to_array({
    RECORD_FIELD(Allowances, mon, read::part<Day>),
    RECORD_FIELD(Allowances, tue, read::part<Day>),
    RECORD_FIELD(Allowances, wed, read::part<Day>),
    RECORD_FIELD(Allowances, thu, read::part<Day>),
    RECORD_FIELD(Allowances, fri, read::part<Day>),
    RECORD_FIELD(Allowances, sat, read::part<Day>),
    RECORD_FIELD(Allowances, sun, read::part<Day>),
});

}  // namespace

Day Day::fromJson(const ValueMap& map) {
    Day day(0, 86400, 0);
    readFields(day, map, kDayFields);
    return day;
}

ValueMap Day::forRequest() const { return writeFields(*this, kDayFields); }

QString Day::toString() const {
    return u"Day{limitSeconds: "_s + QString::number(limitSeconds) + u", maxSeconds: "_s + QString::number(maxSeconds) +
           u", warningSeconds: "_s + QString::number(warningSeconds) + u"}"_s;
}

size_t qHash(const Day& day, size_t seed) noexcept {
    return qHashMulti(seed, day.limitSeconds, day.maxSeconds, day.warningSeconds);
}

Allowances Allowances::fromJson(const ValueMap& map) {
    // Day has no default constructor, so the week needs placeholder values until readFields
    // replaces them.
    const Day unread(0, 86400, 0);
    Allowances week(unread, unread, unread, unread, unread, unread, unread);
    readFields(week, map, kWeekFields);
    return week;
}

ValueMap Allowances::forRequest() const { return writeFields(*this, kWeekFields); }

// The days' JSON forms are their stored forms.
ValueMap Allowances::toJson() const {
    return inKeyOrder(forRequest(), {u"fri", u"mon", u"sat", u"sun", u"thu", u"tue", u"wed"});
}

// A change replaces a whole Day; to alter only its limit, pass a Day that repeats the other two
// numbers.
Allowances Allowances::copyWith(const Changes& changes) const { return copyFields(*this, changes, kWeekFields); }

// The reference points into this object and must not outlive it. Any number outside 1 to 6 gives
// Sunday, including the 0 Qt returns for an invalid date.
const Day& Allowances::ofWeekday(int weekday) const {
    switch (weekday) {
    case 1: return mon;
    case 2: return tue;
    case 3: return wed;
    case 4: return thu;
    case 5: return fri;
    case 6: return sat;
    default: return sun;
    }
}

const Day& Allowances::get(const QDateTime& dateTime) const { return ofWeekday(dateTime.date().dayOfWeek()); }

size_t qHash(const Allowances& a, size_t seed) noexcept {
    return qHashMulti(seed, a.mon, a.tue, a.wed, a.thu, a.fri, a.sat, a.sun);
}

Allowances Allowances::getInstance(UserType userType) {
    if (userType == UserType::ACCOUNT_MANAGER) {
        const Day day(82800, 82800, 1800);
        return Allowances(day, day, day, day, day, day, day);
    }
    // Every user type other than ACCOUNT_MANAGER gets these budgets.
    const Day weekday(3600, 18000, 1800);
    const Day weekend(7200, 25200, 1800);
    return Allowances(weekday, weekday, weekday, weekday, weekday, weekend, weekend);
}
