#pragma once

#include "platform/value/value.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

// A route read as a URI: its path and its decoded query parameters.
struct RoutingData {
    QString path;
    std::vector<std::pair<QString, QString>> params;  // in order of first appearance

    // The value of a query parameter, or none.
    std::optional<QString> operator[](const QString& key) const;
};

namespace StringExtensions {

// The placeholder written for an absent value.
inline constexpr char16_t kAbsentValue[] = u"?????";

// Fills the first "{}" of a text with a value's text form ("?????" when absent).
QString inject(const QString& text, const std::optional<QString>& value);
QString inject(const QString& text, const QString& value);
QString inject(const QString& text, const char16_t* value);
QString inject(const QString& text, qint64 value);
QString inject(const QString& text, int value);
QString inject(const QString& text, double value);
QString inject(const QString& text, bool value);
QString inject(const QString& text, const QDateTime& value);
QString inject(const QString& text, const platform::Value& value);
QString inject(const QString& text, std::nullopt_t);

// The version and build numbers of "1.39.1+386" as one number each: (1391, 386).
std::pair<qint64, qint64> _parseVersionBuild(const QString& version);
// Whether a version text is at least another, by its version and its build.
bool isVersionGreaterOrEq(const QString& version, const QString& other);

// The value of a query parameter as written (not decoded), searching routes in
// fragments too; none when absent.
std::optional<QString> getUrlParam(const QString& text, const QString& name);
// The URL without the named query parameter.
QString removeUrlParameter(const QString& url, const QString& name);
RoutingData getRoutingData(const QString& route);

// SHA-256 of the UTF-8 bytes, 64 lower-case hexadecimal digits.
QString toSha256(const QString& text);
// A decimal integer (optional sign, blanks around ignored), or 0.
qint64 toInt(const QString& text);
QString toCapitalize(const QString& text);
// Longer than 30 characters: the first 30 and "…".
QString truncateWithEllipsis(const QString& text);

// The text form used when a value fills a placeholder.
QString valueText(const QDateTime& value);

}  // namespace StringExtensions

// Two-letter initials of a name: first letters of the first two words, or the first
// and the last letter of a single word, upper-cased; "" for an empty name.
QString getShortName(const QString& name);
