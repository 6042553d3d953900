/*
 * Reads typed values out of loosely typed maps, in two manners. The number and text readers never
 * fail: they go through the value's text form and fall back to a default or to nothing. The
 * collection readers check the kinds and return a type error that names the key, while a missing
 * or null entry counts as an empty collection.
 */
#include "app/utils/parsing_utils.h"

#include "app/utils/validators.h"

using namespace Qt::StringLiterals;

namespace {
platform::Error typeError(const QString& message) { return platform::Error{u"TypeError"_s, message}; }
}  // namespace

// Empty text and text that does not parse give the same default, so a caller cannot tell them
// apart.
qint64 ParsingUtils::parseIntS(const QString& text, qint64 defaultValue) {
    if (text.isEmpty()) return defaultValue;
    return Validators::tryParseInt(text).value_or(defaultValue);
}

qint64 ParsingUtils::parseInt(const ValueMap& map, QStringView key, qint64 defVal) {
    const platform::Value* v = map.find(key);
    if (!v) return defVal;
    return parseIntS(v->toString(), defVal);
}

double ParsingUtils::parseDoubleS(const QString& text, double defaultValue) {
    if (text.isEmpty()) return defaultValue;
    return Validators::tryParseDouble(text).value_or(defaultValue);
}

double ParsingUtils::parseDouble(const ValueMap& map, QStringView key, double defVal) {
    const platform::Value* v = map.find(key);
    if (!v) return defVal;
    return parseDoubleS(v->toString(), defVal);
}

std::optional<double> ParsingUtils::parseDoubleNullable(const ValueMap& map, QStringView key) {
    const platform::Value* v = map.find(key);
    if (!v || v->isNull()) return std::nullopt;
    // The key is known to hold something here, so the 0 stands for a value whose text does not
    // parse.
    return parseDouble(map, key, 0);
}

QString ParsingUtils::parseString(const ValueMap& map, QStringView key, const QString& defaultValue) {
    const platform::Value* v = map.find(key);
    return v ? v->toString() : defaultValue;
}

std::optional<QString> ParsingUtils::parseStringNullable(const ValueMap& map, QStringView key) {
    const platform::Value* v = map.find(key);
    if (!v || v->isNull()) return std::nullopt;
    return v->toString();
}

std::optional<platform::Timestamp> ParsingUtils::parseTimestampNullable(const ValueMap& map, QStringView key) {
    const platform::Value* v = map.find(key);
    // A missing key and a value that yields no timestamp both give nothing, without an error.
    return v ? v->asTimestamp() : std::nullopt;
}

platform::Expected<QStringList> ParsingUtils::parseStringSet(const ValueMap& map, QStringView key) {
    const platform::Value* v = map.find(key);
    if (!v || v->isNull()) return QStringList();
    const platform::ValueList* list = v->asList();
    if (!list) return typeError(u"\"" + key.toString() + u"\" is not a list");
    QStringList set;
    for (const platform::Value& item : *list) {
        const QString* text = item.asText();
        // One wrong item rejects the whole list; the texts gathered so far are not returned.
        if (!text) return typeError(u"\"" + key.toString() + u"\" holds an item that is not a text");
        // ["a", "b", "a"] gives ["a", "b"]. Each text is searched for among those already kept, so
        // the work grows with the square of the length, which suits short lists.
        if (!set.contains(*text)) set.append(*text);
    }
    return set;
}

platform::Expected<platform::ValueMap> ParsingUtils::parseDynamicMap(const ValueMap& map) {
    const platform::Value* v = map.find(u"settings");
    if (!v || v->isNull()) return ValueMap();
    if (!v->asMap()) return typeError(u"\"settings\" is not a map"_s);
    return *v->asMap();
}

// The pairs come in the map's own iteration order, and a single value that is not a text fails the
// whole read.
platform::Expected<QList<std::pair<QString, QString>>> ParsingUtils::parseStringMap(const ValueMap& map) {
    const platform::Value* v = map.find(u"initialAvatarMap");
    QList<std::pair<QString, QString>> result;
    if (!v || v->isNull()) return result;
    if (!v->asMap()) return typeError(u"\"initialAvatarMap\" is not a map"_s);
    for (const auto& [key, value] : *v->asMap()) {
        if (!value.asText()) return typeError(u"\"initialAvatarMap\" holds a value that is not a text"_s);
        result.append({key, *value.asText()});
    }
    return result;
}

// Takes the value itself rather than a map and a key, and looks for the entry inside it.
std::optional<platform::Timestamp> ParsingUtils::parseDate(const platform::Value& value) {
    const platform::Value* end = value.find(u"endTime");
    return end ? end->asTimestamp() : std::nullopt;
}
