/*
 * Text helpers for placeholders, versions, URL parameters, hashes and short display forms. The
 * inject overloads turn their argument into an optional string and meet in one function that does
 * the replacing. Version helpers share splitVersion and readInteger, where unreadable numbers end
 * up as 0 rather than as errors. URL parsing goes through splitQuery, which decodes names and
 * values, except in getUrlParam and for routes behind a "#", which work on the raw text.
 */
#include "app/extensions/string_extensions.h"

#include <QCryptographicHash>
#include <QTimeZone>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// Decodes one part of a query in the form encoding ("+" is a blank).
QString decodeQueryComponent(QString part) {
    // Blanks must be restored before percent-decoding: "a%2Bb+c" gives "a+b c", whereas the
    // reverse order would also turn the encoded plus into a blank.
    part.replace(u'+', u' ');
    return QUrl::fromPercentEncoding(part.toUtf8());
}

// Encodes one part of a query in the form encoding: unreserved characters stay,
// a blank becomes "+", everything else is percent-encoded.
QString encodeQueryComponent(const QString& part) {
    // Blanks are exempted here so that the next line can turn them into "+"; a real plus has
    // already become "%2B" by then and cannot be confused with them.
    QByteArray encoded = QUrl::toPercentEncoding(part, QByteArrayLiteral(" "));
    encoded.replace(' ', '+');
    return QString::fromLatin1(encoded);
}

// The decoded parameters of a query, in order of first appearance; a repeated
// name keeps its last value.
std::vector<std::pair<QString, QString>> splitQuery(const QString& query) {
    std::vector<std::pair<QString, QString>> params;
    for (const QString& piece : query.split(u'&', Qt::SkipEmptyParts)) {
        // Only the first "=" separates, so "t=x=y" has the value "x=y". A piece without one is a
        // name with an empty value.
        const qsizetype eq = piece.indexOf(u'=');
        const QString key = decodeQueryComponent(eq < 0 ? piece : piece.left(eq));
        const QString value = eq < 0 ? QString() : decodeQueryComponent(piece.mid(eq + 1));
        // Names are compared after decoding. "a=1&b=2&a=3" gives a = 3, then b = 2.
        auto it = std::find_if(params.begin(), params.end(), [&](const auto& p) { return p.first == key; });
        if (it != params.end())
            it->second = value;
        else
            params.emplace_back(key, value);
    }
    return params;
}

// The whole trimmed text must be a decimal number in the 64-bit range; "12px" or an overflowing
// number gives none.
std::optional<qint64> readInteger(const QString& text) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    return ok ? std::optional(value) : std::nullopt;
}

// The version text without blanks, split into its version and its build.
std::pair<QString, QString> splitVersion(const QString& version) {
    QString cleaned = version.trimmed();
    cleaned.remove(u' ');
    const QStringList parts = cleaned.split(u'+');
    // "1.39.1+25" splits into "1.39.1" and "25". With a missing half or more than one "+", only
    // the text before the first "+" is kept, without a build.
    if (parts.size() == 2 && !parts[0].isEmpty() && !parts[1].isEmpty()) return {parts[0], parts[1]};
    return {parts.value(0), QString()};
}

// The dotted numbers of a version ("1.39.1" gives 1, 39, 1); unreadable parts are 0.
std::vector<qint64> versionParts(const QString& version) {
    std::vector<qint64> parts;
    for (const QString& part : version.split(u'.')) parts.push_back(readInteger(part).value_or(0));
    return parts;
}

}  // namespace

// Names match case-sensitively. A parameter that is present without a value still returns a
// string, so it can be told from a missing one.
std::optional<QString> RoutingData::operator[](const QString& key) const {
    for (const auto& [name, value] : params)
        if (name == key) return value;
    return std::nullopt;
}

namespace StringExtensions {

// Fills only the first "{}", so nested calls fill several from left to right: "{} of {}" with 1
// and then 3 gives "1 of 3". A text without a placeholder comes back unchanged, and an absent
// value is written as kAbsentValue.
QString inject(const QString& text, const std::optional<QString>& value) {
    const qsizetype at = text.indexOf(u"{}");
    if (at < 0) return text;
    QString result = text;
    result.replace(at, 2, value ? *value : QString::fromUtf16(kAbsentValue));
    return result;
}

QString inject(const QString& text, const QString& value) { return inject(text, std::optional(value)); }
// Without this overload a u"..." literal would convert to bool, a built-in conversion preferred
// over building a QString, and "true" would be inserted.
QString inject(const QString& text, const char16_t* value) { return inject(text, std::optional(QString::fromUtf16(value))); }
QString inject(const QString& text, qint64 value) { return inject(text, std::optional(QString::number(value))); }
QString inject(const QString& text, int value) { return inject(text, std::optional(QString::number(value))); }
QString inject(const QString& text, double value) { return inject(text, std::optional(platform::doubleToString(value))); }
QString inject(const QString& text, bool value) { return inject(text, std::optional(value ? u"true"_s : u"false"_s)); }
QString inject(const QString& text, const QDateTime& value) { return inject(text, std::optional(valueText(value))); }
QString inject(const QString& text, std::nullopt_t) { return inject(text, std::optional<QString>()); }

// A null value takes the absent path and shows kAbsentValue instead of its own text form.
QString inject(const QString& text, const platform::Value& value) {
    if (value.isNull()) return inject(text, std::nullopt);
    return inject(text, std::optional(value.toString()));
}

QString valueText(const QDateTime& value) {
    const QString text = value.toString(u"yyyy-MM-dd HH:mm:ss.zzz"_s);
    // UTC can appear as a time spec of its own or as a zone named "UTC"; both are written with
    // "Z".
    const bool utc = value.timeSpec() == Qt::UTC ||
                     (value.timeSpec() == Qt::TimeZone && value.timeZone().id() == QByteArrayLiteral("UTC"));
    if (utc) return text + u'Z';
    const int offset = value.offsetFromUtc();
    // The sign is written separately, so the parts come from the absolute offset: -12,600 seconds
    // are 210 minutes, giving "-0330".
    const int minutes = std::abs(offset) / 60;
    return text + (offset < 0 ? u'-' : u'+') + QString::number(minutes / 60).rightJustified(2, u'0') +
           QString::number(minutes % 60).rightJustified(2, u'0');
}

// Joins the digits, so "1.39.1+25" gives 1391 and 25. The first number does not rank versions;
// isVersionGreaterOrEq does that.
std::pair<qint64, qint64> _parseVersionBuild(const QString& version) {
    auto [number, build] = splitVersion(version);
    number.remove(u'.');
    build.remove(u'.');
    return {readInteger(number).value_or(0), build.isEmpty() ? 0 : readInteger(build).value_or(0)};
}

bool isVersionGreaterOrEq(const QString& version, const QString& other) {
    // Versions compare part by part (2.0.0 is above 1.39.1); joining their digits
    // into one number would rank 200 below 1391.
    const auto [v, vBuild] = splitVersion(version);
    const auto [o, oBuild] = splitVersion(other);
    const std::vector<qint64> a = versionParts(v);
    const std::vector<qint64> b = versionParts(o);
    int order = 0;
    for (size_t i = 0; i < std::max(a.size(), b.size()) && order == 0; ++i) {
        // Missing parts count as 0, so "2" and "2.0.0" are equal. The loop stops at the first
        // differing part.
        const qint64 x = i < a.size() ? a[i] : 0;
        const qint64 y = i < b.size() ? b[i] : 0;
        order = x < y ? -1 : (x > y ? 1 : 0);
    }
    const qint64 buildA = vBuild.isEmpty() ? 0 : readInteger(vBuild).value_or(0);
    const qint64 buildB = oBuild.isEmpty() ? 0 : readInteger(oBuild).value_or(0);
    return order >= 0 && buildA >= buildB;
}

// Splits the whole text at "&" and "?", so parameters of a route behind "#" are found too. The
// name matches in any case, the first match wins, and the value is returned without decoding. A
// piece counts only with exactly one "=".
std::optional<QString> getUrlParam(const QString& text, const QString& name) {
    static const QRegularExpression separators(u"[&?]"_s);
    const QString wanted = name.toLower();
    for (const QString& piece : text.split(separators)) {
        const QStringList parts = piece.split(u'=');
        if (parts.size() == 2 && parts[0].toLower() == wanted) return parts[1];
    }
    return std::nullopt;
}

QString removeUrlParameter(const QString& url, const QString& name) {
    const qsizetype hash = url.indexOf(u'#');
    if (hash < 0) {
        QUrl uri(url);
        auto params = splitQuery(uri.query(QUrl::FullyEncoded));
        std::erase_if(params, [&](const auto& p) { return p.first == name; });
        if (params.empty()) {
            // A null query removes the "?" as well; an empty one would leave it at the end.
            uri.setQuery(QString());
            return uri.toString(QUrl::FullyEncoded);
        }
        QStringList pieces;
        // The query is rebuilt from decoded pairs, so a repeated name is left once, with its last
        // value.
        for (const auto& [key, value] : params) pieces.append(encodeQueryComponent(key) + u'=' + encodeQueryComponent(value));
        uri.setQuery(pieces.join(u'&'));
        return uri.toString(QUrl::FullyEncoded);
    }
    // With a "#" only the query behind it is edited, piece by piece and without decoding: removing
    // "a" from "/#/list?a=1&b=2" gives "/#/list?b=2". Anything before the "#" stays as it is.
    const QString base = url.left(hash + 1);
    const QString rest = url.mid(hash + 1);
    const qsizetype question = rest.indexOf(u'?');
    if (question < 0) return url;
    const QString route = rest.left(question);
    QStringList kept;
    for (const QString& piece : rest.mid(question + 1).split(u'&')) {
        const qsizetype eq = piece.indexOf(u'=');
        if (eq >= 0 && piece.left(eq) != name) kept.append(piece);
    }
    if (kept.isEmpty()) return base + route;
    return base + route + u'?' + kept.join(u'&');
}

RoutingData getRoutingData(const QString& route) {
    const QUrl uri(route);
    // The query is taken encoded so that it is split before decoding: "x=a%26b" stays one
    // parameter with the value "a&b".
    return RoutingData{uri.path(), splitQuery(uri.query(QUrl::FullyEncoded))};
}

// Hashes the UTF-8 bytes and returns 64 lower-case hex digits.
QString toSha256(const QString& text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Unreadable text gives 0, which the caller cannot tell from a real "0".
qint64 toInt(const QString& text) { return readInteger(text).value_or(0); }

// Changes only the first character; the rest keeps its case.
QString toCapitalize(const QString& text) {
    if (text.isEmpty()) return text;
    return text.left(1).toUpper() + text.mid(1);
}

// The limit counts UTF-16 units and excludes the ellipsis, so a shortened text has 31.
QString truncateWithEllipsis(const QString& text) {
    if (text.size() <= 30) return text;
    return text.left(30) + QChar(0x2026);
}

}  // namespace StringExtensions

// Takes the initials of the first two words and ignores further ones: "anna maria" gives "AM". A
// single word gives its first and last letters, so "anna" gives "AA", and a lone letter is
// doubled.
QString getShortName(const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return trimmed;
    // Runs of blanks count as one separator: "anna  maria" has no empty middle word.
    const QStringList words = trimmed.split(u' ', Qt::SkipEmptyParts);
    if (words.size() > 1) return (words[0].left(1) + words[1].left(1)).toUpper();
    return (trimmed.left(1) + trimmed.right(1)).toUpper();
}
