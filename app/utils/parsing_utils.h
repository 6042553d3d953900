#pragma once

#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QString>
#include <QStringList>

#include <optional>

// Lenient reads of document and JSON maps: numbers are read from the value's text
// form with a fixed fallback, so a stored number and a stored numeric text read alike.
class ParsingUtils {
public:
    using ValueMap = platform::ValueMap;

    static qint64 parseIntS(const QString& text, qint64 defaultValue);
    // The text form of a fractional number (2.5, also 2.0) is not a whole number: default.
    static qint64 parseInt(const ValueMap& map, QStringView key, qint64 defVal = 0);
    static double parseDoubleS(const QString& text, double defaultValue);
    static double parseDouble(const ValueMap& map, QStringView key, double defVal = 0);
    // None when the key is missing or null; a non-numeric value gives 0.
    static std::optional<double> parseDoubleNullable(const ValueMap& map, QStringView key);
    // A null value gives the text "null", not the default.
    static QString parseString(const ValueMap& map, QStringView key, const QString& defaultValue);
    static std::optional<QString> parseStringNullable(const ValueMap& map, QStringView key);
    static std::optional<platform::Timestamp> parseTimestampNullable(const ValueMap& map, QStringView key);
    // The texts of the list under the key, duplicates merged in first-occurrence
    // order. A missing or null key gives an empty set; anything but a list of texts
    // is a type error.
    static platform::Expected<QStringList> parseStringSet(const ValueMap& map, QStringView key);
    // A copy of the map under "settings" (empty when missing or null; not a map: type error).
    static platform::Expected<ValueMap> parseDynamicMap(const ValueMap& map);
    // A copy of the text map under "initialAvatarMap" (empty when missing or null).
    static platform::Expected<QList<std::pair<QString, QString>>> parseStringMap(const ValueMap& map);
    // The "endTime" entry of a map when it is a timestamp.
    static std::optional<platform::Timestamp> parseDate(const platform::Value& value);
};
