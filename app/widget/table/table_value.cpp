/*
 * Implements the value that search, filters and sorting share: checked reads of the variant, a
 * text form, a lower-cased search form and equality. The helpers at the top write digits into a
 * caller's stack buffer and return the new end, so textForm() and appendSearchText() can use the
 * same duration and instant writers. The two forms must stay in step, because the search form is
 * the text form in lower case; a change to one belongs in the other too.
 */
#include "app/widget/table/table_value.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <charconv>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QString kTableValueEmptyText;
const std::vector<TableValue> kTableValueEmptyList;

// Writes `value` in decimal, at least `width` digits, and returns the end.
char* tableWriteDigits(char* out, unsigned long long value, int width) {
    // Digits come out lowest first, so they are collected backwards, padded with zeros and then
    // copied in reverse: 7 at width 2 is stored as "70" and written as "07". A 64-bit number has
    // at most 20 digits, and `width` must not exceed the buffer either.
    char digits[24];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n < width) digits[n++] = '0';
    while (n > 0) *out++ = digits[--n];
    return out;
}

// "1:02:03.000000"; returns the end.
char* tableDurationChars(char* out, qint64 micros) {
    const bool negative = micros < 0;
    // Negating in unsigned arithmetic also works for the smallest qint64, whose magnitude has no
    // signed counterpart.
    const quint64 m = negative ? quint64(0) - quint64(micros) : quint64(micros);
    if (negative) *out++ = '-';
    // Hours are neither padded nor wrapped at 24. For 3,723,000,000 microseconds the parts are 1,
    // 62 % 60 = 2 and 3723 % 60 = 3, giving "1:02:03.000000".
    out = tableWriteDigits(out, m / 3'600'000'000ULL, 1);
    *out++ = ':';
    out = tableWriteDigits(out, m / 60'000'000ULL % 60, 2);
    *out++ = ':';
    out = tableWriteDigits(out, m / 1'000'000ULL % 60, 2);
    *out++ = '.';
    return tableWriteDigits(out, m % 1'000'000ULL, 6);
}

// "yyyy-MM-dd HH:mm:ss.zzzZ" in UTC, written by hand: search texts are made for every
// row of a received list, and QDateTime's formatting costs several times more.
char* tableInstantChars(char* out, qint64 ms) {
    // Rounds down, not towards zero, so the time within the day is not negative before the epoch:
    // -1 ms is day -1 with 86,399,999 ms in it, the last millisecond of 1969.
    qint64 days = ms >= 0 ? ms / 86'400'000 : -((-ms + 86'399'999) / 86'400'000);
    const qint64 inDay = ms - days * 86'400'000;
    // Days since the epoch to a civil date (proleptic Gregorian).
    days += 719'468;
    // Counts in 400-year cycles of 146,097 days, with years that start in March so that a leap day
    // comes last. For the epoch, day 719,468 lies in era 4 with doe 135,080, which gives yoe 369,
    // doy 306 and mp 10: 1 January, and 369 + 1600 + 1 = 1970.
    const qint64 era = (days >= 0 ? days : days - 146'096) / 146'097;
    const qint64 doe = days - era * 146'097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    const qint64 day = doy - (153 * mp + 2) / 5 + 1;
    // `mp` counts months from March, so 10 and 11 are January and February, which belong to the
    // next calendar year.
    const qint64 month = mp < 10 ? mp + 3 : mp - 9;
    const qint64 year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    if (year < 0) *out++ = '-';
    out = tableWriteDigits(out, (unsigned long long)(year < 0 ? -year : year), 4);
    *out++ = '-';
    out = tableWriteDigits(out, (unsigned long long)month, 2);
    *out++ = '-';
    out = tableWriteDigits(out, (unsigned long long)day, 2);
    *out++ = ' ';
    out = tableWriteDigits(out, (unsigned long long)(inDay / 3'600'000), 2);
    *out++ = ':';
    out = tableWriteDigits(out, (unsigned long long)(inDay / 60'000 % 60), 2);
    *out++ = ':';
    out = tableWriteDigits(out, (unsigned long long)(inDay / 1000 % 60), 2);
    *out++ = '.';
    out = tableWriteDigits(out, (unsigned long long)(inDay % 1000), 3);
    *out++ = 'Z';
    return out;
}

QString tableDurationTextForm(qint64 micros) {
    char text[48];
    // The writers add no terminating zero, so the length has to come from the returned end.
    return QString::fromLatin1(text, tableDurationChars(text, micros) - text);
}

QString tableInstantTextForm(qint64 ms) {
    char text[48];
    return QString::fromLatin1(text, tableInstantChars(text, ms) - text);
}

// Appends ASCII bytes lower-cased, written in place: a byte at a time through append()
// costs more than making the text.
void tableAppendLowerAscii(QByteArray& out, const char* begin, const char* end) {
    const qsizetype start = out.size();
    out.resize(start + (end - begin));
    char* to = out.data() + start;
    for (const char* c = begin; c != end; ++c) *to++ = char(*c >= 'A' && *c <= 'Z' ? *c + ('a' - 'A') : *c);
}

// A whole double below 10^5 in size reads as its integer with ".0" (beyond, the shortest
// form may be "1e+05"); false for any other, which goes through textForm().
bool tableAppendWholeDouble(QByteArray& out, double d) {
    // Written as a negated comparison so that NaN, which fails every comparison, is turned away
    // before the integer cast.
    if (!(std::abs(d) < 1e5) || d != std::trunc(d)) return false;
    char chars[24];
    const auto result = std::to_chars(chars, chars + sizeof chars, qint64(d));
    out.append(chars, result.ptr - chars);
    out.append(".0", 2);
    return true;
}

}  // namespace

TableValue::Kind TableValue::kind() const {
    // The numbers are positions in the declaration of v_; reordering its alternatives means
    // changing this switch and those in textForm() and appendSearchText(). Integers and doubles
    // are one kind to callers.
    switch (v_.index()) {
    case 0: return Kind::Null;
    case 1: return Kind::Bool;
    case 2:
    case 3: return Kind::Number;
    case 4: return Kind::Text;
    case 5: return Kind::Instant;
    case 6: return Kind::Duration;
    case 7: return Kind::EnumMember;
    default: return Kind::List;
    }
}

bool TableValue::toBool() const {
    const bool* b = std::get_if<bool>(&v_);
    return b && *b;
}

// Like the other readers, this yields a neutral default for a value of another kind and doesn't
// throw.
double TableValue::toDouble() const {
    if (const auto* i = std::get_if<qint64>(&v_)) return double(*i);
    if (const auto* d = std::get_if<double>(&v_)) return *d;
    return 0;
}

const QString& TableValue::text() const {
    const QString* t = std::get_if<QString>(&v_);
    // The fallback is a static object, so the returned reference doesn't dangle for other kinds.
    return t ? *t : kTableValueEmptyText;
}

qint64 TableValue::instantMs() const {
    const Instant* i = std::get_if<Instant>(&v_);
    return i ? i->ms : 0;
}

qint64 TableValue::durationMicros() const {
    const Duration* d = std::get_if<Duration>(&v_);
    return d ? d->micros : 0;
}

TableValue::EnumMember TableValue::enumMember() const {
    const EnumMember* m = std::get_if<EnumMember>(&v_);
    return m ? *m : EnumMember{};
}

const std::vector<TableValue>& TableValue::list() const {
    const List* l = std::get_if<List>(&v_);
    // The pointer is tested as well, since a value that was moved from still has the List
    // alternative but with a null pointer.
    return l && *l ? **l : kTableValueEmptyList;
}

QString TableValue::textForm() const {
    switch (v_.index()) {
    case 0: return {};
    case 1: return toBool() ? u"true"_s : u"false"_s;
    case 2: return QString::number(std::get<qint64>(v_));
    case 3: {
        const double d = std::get<double>(v_);
        // The fewest digits that read back as the same double. The letters tested below catch
        // exponents, "nan" and "inf", which get no ".0".
        QString text = QString::number(d, 'g', QLocale::FloatingPointShortest);
        // A whole double keeps its fraction, so 3.0 is not read as the integer 3.
        if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u'n') && !text.contains(u'i'))
            text += u".0"_s;
        return text;
    }
    case 4: return text();
    case 5: return tableInstantTextForm(instantMs());
    case 6: return tableDurationTextForm(durationMicros());
    case 7: {
        const EnumMember m = enumMember();
        if (!m.type) return {};
        // An index outside the names leaves the part after the dot empty.
        const QString name = m.index >= 0 && m.index < m.type->names.size() ? m.type->names[m.index] : QString();
        return m.type->typeName + u'.' + name;
    }
    default: {
        QStringList parts;
        // Nested lists recurse and keep their own brackets; an empty list reads "[]".
        for (const TableValue& element : list()) parts.append(element.textForm());
        return u'[' + parts.join(u", "_s) + u']';
    }
    }
}

void tableAppendLowerUtf8(QByteArray& out, QStringView text) {
    const qsizetype start = out.size();
    // ASCII needs one byte per character in UTF-8, so this size is exact for such text. At the
    // first other character the buffer is cut back to `start`, or the letters before it would
    // appear twice.
    out.resize(start + text.size());
    char* to = out.data() + start;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x80) {
            // Beyond ASCII (rare): Qt's full case folding of the whole text.
            out.truncate(start);
            out += text.toString().toLower().toUtf8();
            return;
        }
        *to++ = char(u >= u'A' && u <= u'Z' ? u + (u'a' - u'A') : u);
    }
}

// Adds to what `out` already holds. Null adds nothing, while booleans and lists take the slower
// way through textForm().
void TableValue::appendSearchText(QByteArray& out) const {
    char chars[48];
    switch (v_.index()) {
    case 0: return;
    case 2: {
        const auto result = std::to_chars(chars, chars + sizeof chars, std::get<qint64>(v_));
        out.append(chars, result.ptr - chars);
        return;
    }
    case 3:
        if (!tableAppendWholeDouble(out, std::get<double>(v_))) tableAppendLowerUtf8(out, textForm());
        return;
    case 4: tableAppendLowerUtf8(out, text()); return;
    // The instant's closing Z has to be lower-cased; a duration has no letters and is appended as
    // it is.
    case 5: tableAppendLowerAscii(out, chars, tableInstantChars(chars, instantMs())); return;
    case 6: out.append(chars, tableDurationChars(chars, durationMicros()) - chars); return;
    case 7: {
        const EnumMember m = enumMember();
        if (!m.type) return;
        tableAppendLowerUtf8(out, m.type->typeName);
        out += '.';
        if (m.index >= 0 && m.index < m.type->names.size()) tableAppendLowerUtf8(out, m.type->names[m.index]);
        return;
    }
    default: tableAppendLowerUtf8(out, textForm()); return;
    }
}

bool operator==(const TableValue& a, const TableValue& b) {
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
    case TableValue::Kind::Null: return true;
    // Compared as doubles, because the variant itself would hold integer 3 and 3.0 to be different
    // alternatives.
    case TableValue::Kind::Number: return a.toDouble() == b.toDouble();
    // Compares the elements; the variant's own comparison would look at the shared pointers and
    // call two equal lists different.
    case TableValue::Kind::List: return a.list() == b.list();
    default: return a.v_ == b.v_;
    }
}
