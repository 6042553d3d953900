/*
 * Builds and runs the checks on form text, where a present result is the error and std::nullopt
 * means the text passed. The builders return closures that own copies of their bounds and
 * messages, so they can outlive the call that made them, and several of them forward to the
 * matching one-shot check. Number checks go through tryParseInt or tryParseDouble, so they accept
 * the same spellings. Whether blank text passes differs from check to check, so a field that must
 * be filled in may need required placed first in compose.
 */
#include "app/utils/validators.h"

#include "app/utils/error_messages.h"
#include "app/utils/loc_key.h"

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {
const QString kLocPage = u"app_constants"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

// Missing and zero-length text count as empty, but blanks do not, unlike in the checks that trim
// first.
bool isEmpty(const std::optional<QString>& value) { return !value || value->isEmpty(); }

// Exactly three groups of digits: "1.20.3" matches, "1.2" and "v1.2.3" do not.
const QRegularExpression& versionPattern() {
    static const QRegularExpression re(uR"(^(\d+\.)(\d+\.)(\d+)$)"_s);
    return re;
}
// Needs a lower-case http or https scheme, a lower-case host ending in two to five letters, an
// optional port of up to five digits, and then a slash with any path after it.
const QRegularExpression& urlPattern() {
    static const QRegularExpression re(
        uR"(^(http:\/\/www\.|https:\/\/www\.|http:\/\/|https:\/\/)[a-z0-9]+([\-\.]{1}[a-z0-9]+)*\.[a-z]{2,5}(:[0-9]{1,5})?(\/.*)$)"_s);
    return re;
}
// A letter followed by at least one letter, digit, hyphen or underscore, so "a1" matches while "a"
// and "1a" do not.
const QRegularExpression& keyPattern() {
    static const QRegularExpression re(uR"(^[a-zA-Z]([a-zA-Z0-9-_])+$)"_s);
    return re;
}
const QRegularExpression& emailPattern() {
    // Local part of the usual characters with single inner dots, "@", then
    // dot-separated labels ending in a top-level label of at least two letters.
    static const QRegularExpression re(
        uR"(^[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*@([A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?\.)+[A-Za-z]{2,}$)"_s);
    return re;
}
}  // namespace

// Reads decimal or 0x-prefixed text after trimming. Anything else, and any number that does not
// fit qint64, gives std::nullopt: "9223372036854775808" has the right form but is one too large.
std::optional<qint64> Validators::tryParseInt(const QString& text) {
    static const QRegularExpression decimal(uR"(^[+-]?\d+$)"_s);
    static const QRegularExpression hex(uR"(^([+-]?)0[xX]([0-9a-fA-F]+)$)"_s);
    const QString t = text.trimmed();
    bool ok = false;
    if (decimal.match(t).hasMatch()) {
        const qint64 v = t.toLongLong(&ok, 10);
        if (ok) return v;
    } else if (auto m = hex.match(t); m.hasMatch()) {
        // The sign is captured apart from the digits and applied afterwards: "-0x1F" reads 1F as
        // 31 and returns -31. The digits alone must therefore fit a positive qint64.
        const qint64 v = m.captured(2).toLongLong(&ok, 16);
        if (ok) return m.captured(1) == u"-" ? -v : v;
    }
    return std::nullopt;
}

std::optional<double> Validators::tryParseDouble(const QString& text) {
    static const QRegularExpression number(uR"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$)"_s);
    const QString t = text.trimmed();
    // The special names are matched with exact case and ahead of the pattern, which would turn
    // them down; "nan" or "inf" is not a number here.
    if (t == u"NaN") return std::numeric_limits<double>::quiet_NaN();
    if (t == u"Infinity" || t == u"+Infinity") return std::numeric_limits<double>::infinity();
    if (t == u"-Infinity") return -std::numeric_limits<double>::infinity();
    if (!number.match(t).hasMatch()) return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (ok) return v;
    // Out of range: the reading overflows to an infinity, as decimal parsing does.
    return t.startsWith(u'-') ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
}

// Runs the checks in list order and stops at the first error, so put the check whose message
// matters most first. An empty list passes everything.
Validators::Validator Validators::compose(std::vector<Validator> validators) {
    return [validators = std::move(validators)](const std::optional<QString>& value) -> std::optional<QString> {
        for (const auto& v : validators)
            if (auto error = v(value)) return error;
        return std::nullopt;
    };
}

// Text made only of blanks counts as missing.
std::optional<QString> Validators::requiredValidator(QString error, const std::optional<QString>& value) {
    if (!value || value->trimmed().isEmpty()) return error;
    return std::nullopt;
}
Validators::Validator Validators::required(QString error) {
    return [error](const std::optional<QString>& value) { return requiredValidator(error, value); };
}

// Empty text passes, so an optional field may stay blank. The length is taken untrimmed and in
// UTF-16 units, so blanks count and a character outside the basic plane counts as two.
Validators::Validator Validators::minLength(int length, QString error) {
    return [length, error](const std::optional<QString>& value) -> std::optional<QString> {
        if (!isEmpty(value) && value->length() < length) return error;
        return std::nullopt;
    };
}

Validators::Validator Validators::maxLength(int length, QString error) {
    return [length, error](const std::optional<QString>& value) -> std::optional<QString> {
        if (!isEmpty(value) && value->length() > length) return error;
        return std::nullopt;
    };
}

// The bound itself passes: with a bound of 5, "5" is accepted and "4.9" is not. Unlike minLength,
// blank text fails here, as does text that is not a number.
std::optional<QString> Validators::minValidator(double bound, QString error, const std::optional<QString>& value) {
    const QString t = value.value_or(QString()).trimmed();
    if (t.isEmpty()) return error;
    const auto number = tryParseDouble(t);
    if (!number || *number < bound) return error;
    return std::nullopt;
}
Validators::Validator Validators::min(double bound, QString error) {
    return [bound, error](const std::optional<QString>& value) { return minValidator(bound, error, value); };
}

// Mirrors minValidator, again with the bound included: with a bound of 10, "10" passes and "10.5"
// fails.
std::optional<QString> Validators::maxValidator(double bound, QString error, const std::optional<QString>& value) {
    const QString t = value.value_or(QString()).trimmed();
    if (t.isEmpty()) return error;
    const auto number = tryParseDouble(t);
    if (!number || *number > bound) return error;
    return std::nullopt;
}
Validators::Validator Validators::max(double bound, QString error) {
    return [bound, error](const std::optional<QString>& value) { return maxValidator(bound, error, value); };
}

// A missing value is read as empty text, which does not parse and so fails. "3.0" fails as well,
// while "0x1F" passes.
std::optional<QString> Validators::integerValidator(QString error, const std::optional<QString>& value) {
    if (!tryParseInt(value.value_or(QString()))) return error;
    return std::nullopt;
}
Validators::Validator Validators::integer(QString error) {
    return [error](const std::optional<QString>& value) { return integerValidator(error, value); };
}

// Passes as soon as either amount is non-zero: "0" with another amount of 5 passes, and so does
// unreadable text. The other amount is copied when the validator is built, so build a new one when
// that amount changes.
Validators::Validator Validators::nonZeroValidator(QString error, qint64 otherAmount) {
    return [error, otherAmount](const std::optional<QString>& value) -> std::optional<QString> {
        const auto number = tryParseInt(value.value_or(QString()));
        if ((!number || *number == 0) && otherAmount == 0) return error;
        return std::nullopt;
    };
}

Validators::Validator Validators::same(QString other, QString error) {
    return [other, error](const std::optional<QString>& value) -> std::optional<QString> {
        // The extra test for a missing value matters when the other text is empty: value_or would
        // make the two equal, yet a missing value has to fail.
        if (value.value_or(QString()) != other || !value) return error;
        return std::nullopt;
    };
}

// Only the blank test trims. The pattern sees the text as typed, so a leading blank before an
// otherwise valid address fails.
std::optional<QString> Validators::emailValidator(const std::optional<QString>& value, QString error) {
    if (!value || value->trimmed().isEmpty()) return std::nullopt;
    if (!emailPattern().match(*value).hasMatch()) return error;
    return std::nullopt;
}

Validators::Validator Validators::patternString(const QString& pattern, QString error) {
    return patternRegExp(QRegularExpression(pattern), std::move(error));
}

// Looks for a match anywhere in the text, so a pattern that must cover the whole value needs its
// own ^ and $. Empty text passes without being matched.
Validators::Validator Validators::patternRegExp(QRegularExpression pattern, QString error) {
    return [pattern, error](const std::optional<QString>& value) -> std::optional<QString> {
        if (!isEmpty(value) && !pattern.match(*value).hasMatch()) return error;
        return std::nullopt;
    };
}

// Blank text fails, in contrast to urlValidator, where empty text passes.
std::optional<QString> Validators::versionNumberValidator(QString error, const std::optional<QString>& value) {
    if (!value || value->trimmed().isEmpty() || !versionPattern().match(*value).hasMatch()) return error;
    return std::nullopt;
}
Validators::Validator Validators::versionNumber(QString error) {
    return [error](const std::optional<QString>& value) { return versionNumberValidator(error, value); };
}

std::optional<QString> Validators::urlValidator(QString error, const std::optional<QString>& value) {
    if (!isEmpty(value) && !urlPattern().match(*value).hasMatch()) return error;
    return std::nullopt;
}
Validators::Validator Validators::url(QString error) {
    return [error](const std::optional<QString>& value) { return urlValidator(error, value); };
}

// Only the ends of the whole list are trimmed, not the pieces: "ab,cd" passes, while "ab, cd"
// fails on the blank and "ab," on the empty last piece.
std::optional<QString> Validators::listOfKeysValidator(QString error, const std::optional<QString>& value) {
    const QString t = value.value_or(QString()).trimmed();
    if (t.isEmpty()) return error;
    for (const QString& piece : t.split(u','))
        if (!keyPattern().match(piece).hasMatch()) return error;
    return std::nullopt;
}
Validators::Validator Validators::listOfKeys(QString error) {
    return [error](const std::optional<QString>& value) { return listOfKeysValidator(error, value); };
}

// Names are compared without regard to case or outer blanks. When editing, the list is expected to
// contain the item's own name, so one match is allowed if the typed text equals currentName
// exactly. With the names "Gold" and "gold ", typing "Gold" for the item "Gold" finds two matches
// and fails, since another item has that name too.
Validators::Validator Validators::shouldNotMatchListOfStrings(QStringList names, QString error, bool editing, QString currentName) {
    return [names, error, editing, currentName](const std::optional<QString>& value) -> std::optional<QString> {
        const QString v = value.value_or(QString());
        const QString folded = v.toLower().trimmed();
        qsizetype matches = 0;
        for (const QString& name : names)
            if (name.toLower().trimmed() == folded) ++matches;
        if (matches == 0) return std::nullopt;
        if (!editing) return error;
        if (v != currentName) return error;
        if (matches > 1) return error;
        return std::nullopt;
    };
}

// The order decides which message shows: "abc" reports the length, "abcdefgh" the missing
// upper-case letter. The messages are fetched while the validator is being built, not at each
// check.
Validators::Validator Validators::passwordValidator() {
    return compose({
        required(loc(u"error_message_password"_s)),
        minLength(8, ErrorMessages::MIN_PASSWORD_LENGTH()),
        patternString(u"(?=.*[a-z])"_s, ErrorMessages::PASSWORD_SMALL_AZ()),
        patternString(u"(?=.*[A-Z])"_s, ErrorMessages::PASSWORD_BIG_AZ()),
        patternString(u"(?=.*[0-9])"_s, ErrorMessages::PASSWORD_09()),
    });
}
