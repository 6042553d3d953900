#include "app/model/allowances.h"

#include "app/model/record_fields.h"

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
        if (std::isfinite(number) && number == std::trunc(number) && std::abs(number) < 9.0e15) return qint64(number);
    }
    failKind(key, u"int", *value);
}

}  // namespace

Day Day::fromJson(const ValueMap& map) {
    return Day(seconds(map, u"limitSeconds", 0), seconds(map, u"maxSeconds", 86400), seconds(map, u"warningSeconds", 0));
}

ValueMap Day::forRequest() const {
    return ValueMap{
        {u"limitSeconds"_s, limitSeconds}, {u"maxSeconds"_s, maxSeconds}, {u"warningSeconds"_s, warningSeconds}};
}

QString Day::toString() const {
    return u"Day{limitSeconds: "_s + QString::number(limitSeconds) + u", maxSeconds: "_s + QString::number(maxSeconds) +
           u", warningSeconds: "_s + QString::number(warningSeconds) + u"}"_s;
}

size_t qHash(const Day& day, size_t seed) noexcept {
    return qHashMulti(seed, day.limitSeconds, day.maxSeconds, day.warningSeconds);
}

Allowances Allowances::fromJson(const ValueMap& map) {
    auto day = [&](QStringView key) { return Day::fromJson(RecordFields::map(map, key)); };
    return Allowances(day(u"mon"), day(u"tue"), day(u"wed"), day(u"thu"), day(u"fri"), day(u"sat"), day(u"sun"));
}

ValueMap Allowances::forRequest() const {
    return ValueMap{{u"mon"_s, mon.forRequest()}, {u"tue"_s, tue.forRequest()}, {u"wed"_s, wed.forRequest()},
                    {u"thu"_s, thu.forRequest()}, {u"fri"_s, fri.forRequest()}, {u"sat"_s, sat.forRequest()},
                    {u"sun"_s, sun.forRequest()}};
}

ValueMap Allowances::toJson() const {
    return ValueMap{{u"fri"_s, fri.toJson()}, {u"mon"_s, mon.toJson()}, {u"sat"_s, sat.toJson()},
                    {u"sun"_s, sun.toJson()}, {u"thu"_s, thu.toJson()}, {u"tue"_s, tue.toJson()},
                    {u"wed"_s, wed.toJson()}};
}

Allowances Allowances::copyWith(const Changes& c) const {
    return Allowances(c.mon.value_or(mon), c.tue.value_or(tue), c.wed.value_or(wed), c.thu.value_or(thu),
                      c.fri.value_or(fri), c.sat.value_or(sat), c.sun.value_or(sun));
}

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
    const Day weekday(3600, 18000, 1800);
    const Day weekend(7200, 25200, 1800);
    return Allowances(weekday, weekday, weekday, weekday, weekday, weekend, weekend);
}
