/*
 * Reads, writes and labels one multiplier entry. Reading is done by hand, key by key, and the
 * first failure ends it: the exception is caught in the same method, logged, and turned into an
 * empty result. Writing and copying go through the field table instead, so a new field needs a row
 * there as well as its own step in fromDocumentSnapshot. The label picks one of four texts by the
 * multiplier's value.
 */
#include "app/model/historical_multiplier.h"

#include "app/extensions/string_extensions.h"
#include "app/model/record_table.h"
#include "app/model/record_log.h"
#include "app/utils/loc_key.h"

#include <QLocale>

#include <cmath>
#include <stdexcept>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;

namespace {

const auto kLocPage = u"multiplier_field"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

// A key that is absent and one that holds null fail alike. It throws, so a caller needs a catch
// around it, as fromDocumentSnapshot has.
const Value& required(const ValueMap& map, const QString& key) {
    const Value* value = map.find(key);
    if (!value || value->isNull()) throw std::runtime_error(("missing \"" + key.toStdString() + "\"").c_str());
    return *value;
}

// A multiplier as people read it: 2 for 2.0, 1.5 for 1.5.
QString shortNumber(double value) {
    // The bound keeps the conversion to qint64 in range. Infinity equals its own trunc but fails
    // the bound, and NaN fails the comparison, so both take the line below.
    if (value == std::trunc(value) && std::abs(value) < 1e15) return QString::number(qint64(value));
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// Written and copied by the table; read below, as its failures are logged with their own texts.
constexpr auto kHistoricalMultiplierFields = std::to_array({
    RECORD_FIELD(HistoricalMultiplier, startTime, nullptr),
    RECORD_FIELD(HistoricalMultiplier, multiplier, nullptr),
    RECORD_FIELD(HistoricalMultiplier, note, nullptr),
    RECORD_FIELD(HistoricalMultiplier, createdAt, nullptr),
});

}  // namespace

std::optional<HistoricalMultiplier> HistoricalMultiplier::fromDocumentSnapshot(const ValueMap& map, RecordLog& log) {
    try {
        HistoricalMultiplier entry;
        const auto startTime = required(map, u"startTime"_s).asInteger();
        if (!startTime) throw std::runtime_error("\"startTime\" is not an integer");
        entry.startTime = *startTime;
        bool ok = false;
        entry.multiplier = required(map, u"multiplier"_s).toString().trimmed().toDouble(&ok);
        if (!ok) throw std::runtime_error("\"multiplier\" is not a number");
        const QString* note = required(map, u"note"_s).asText();
        if (!note) throw std::runtime_error("\"note\" is not a text");
        entry.note = *note;
        const auto createdAt = required(map, u"createdAt"_s).asTimestamp();
        if (!createdAt) throw std::runtime_error("\"createdAt\" is not a timestamp");
        entry.createdAt = *createdAt;
        // Reached only when all four keys were read, so a half-filled entry never leaves this
        // method.
        return entry;
    } catch (const std::exception& failure) {
        log.readFailure(u"HistoricalMultiplier"_s, QString::fromUtf8(failure.what()));
        return std::nullopt;
    }
}

ValueMap HistoricalMultiplier::forRequest() const { return RecordFields::writeFields(*this, kHistoricalMultiplierFields); }

HistoricalMultiplier HistoricalMultiplier::copyWith(const Changes& changes) const {
    return RecordFields::copyFields(*this, changes, kHistoricalMultiplierFields);
}

QString HistoricalMultiplier::getTextMultiplier() const {
    // The exact values come first because the cases below would take them too: 0 would read as 100
    // off. Of the rest, 1.5 gets the "time" text with "1.5", and 0.75 falls through to the "off"
    // text with "25".
    if (multiplier == 0) return loc(u"mult_0"_s);
    if (multiplier == 1) return loc(u"mult_1"_s);
    if (multiplier > 1) return StringExtensions::inject(loc(u"mult_x_time"_s), shortNumber(multiplier));
    // The percentage stays a double: a stored multiplier far below 0, or NaN, has no
    // 64-bit whole number to convert to.
    const double off = std::round((1 - multiplier) * 100);
    // With format 'f' and no decimals a large percentage is written out in full, without an
    // exponent; NaN and the infinities take the other branch.
    return StringExtensions::inject(loc(u"mult_x_off"_s),
                                    std::isfinite(off) ? QString::number(off, 'f', 0) : platform::doubleToString(off));
}

// Prints all four fields, though equality looks at two, so entries that compare equal can still
// print differently.
QString HistoricalMultiplier::toString() const {
    return u"HistoricalMultiplier{startTime: "_s + QString::number(startTime) + u", multiplier: "_s +
           platform::doubleToString(multiplier) + u", note: "_s + note + u", createdAt: "_s +
           Value(createdAt).toString() + u"}"_s;
}
