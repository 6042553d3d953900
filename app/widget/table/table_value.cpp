#include "app/widget/table/table_value.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

const QString kTableValueEmptyText;
const std::vector<TableValue> kTableValueEmptyList;

QString tableDurationTextForm(qint64 micros) {
    const bool negative = micros < 0;
    const quint64 m = negative ? quint64(-micros) : quint64(micros);
    char text[48];
    const int n =
        std::snprintf(text, sizeof text, "%s%llu:%02llu:%02llu.%06llu", negative ? "-" : "",
                      (unsigned long long)(m / 3'600'000'000ULL), (unsigned long long)(m / 60'000'000ULL % 60),
                      (unsigned long long)(m / 1'000'000ULL % 60), (unsigned long long)(m % 1'000'000ULL));
    return QString::fromLatin1(text, n);
}

// "yyyy-MM-dd HH:mm:ss.zzzZ" in UTC, written by hand: search texts are made for every
// row of a received list, and QDateTime's formatting costs several times more.
QString tableInstantTextForm(qint64 ms) {
    qint64 days = ms >= 0 ? ms / 86'400'000 : -((-ms + 86'399'999) / 86'400'000);
    const qint64 inDay = ms - days * 86'400'000;
    // Days since the epoch to a civil date (proleptic Gregorian).
    days += 719'468;
    const qint64 era = (days >= 0 ? days : days - 146'096) / 146'097;
    const qint64 doe = days - era * 146'097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    const qint64 day = doy - (153 * mp + 2) / 5 + 1;
    const qint64 month = mp < 10 ? mp + 3 : mp - 9;
    const qint64 year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    char text[40];
    const int n =
        std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld.%03lldZ", (long long)year,
                      (long long)month, (long long)day, (long long)(inDay / 3'600'000),
                      (long long)(inDay / 60'000 % 60), (long long)(inDay / 1000 % 60), (long long)(inDay % 1000));
    return QString::fromLatin1(text, n);
}

}  // namespace

TableValue::Kind TableValue::kind() const {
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

double TableValue::toDouble() const {
    if (const auto* i = std::get_if<qint64>(&v_)) return double(*i);
    if (const auto* d = std::get_if<double>(&v_)) return *d;
    return 0;
}

const QString& TableValue::text() const {
    const QString* t = std::get_if<QString>(&v_);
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
    return l && *l ? **l : kTableValueEmptyList;
}

QString TableValue::textForm() const {
    switch (v_.index()) {
    case 0: return {};
    case 1: return toBool() ? u"true"_s : u"false"_s;
    case 2: return QString::number(std::get<qint64>(v_));
    case 3: {
        const double d = std::get<double>(v_);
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
        const QString name = m.index >= 0 && m.index < m.type->names.size() ? m.type->names[m.index] : QString();
        return m.type->typeName + u'.' + name;
    }
    default: {
        QStringList parts;
        for (const TableValue& element : list()) parts.append(element.textForm());
        return u'[' + parts.join(u", "_s) + u']';
    }
    }
}

bool operator==(const TableValue& a, const TableValue& b) {
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
    case TableValue::Kind::Null: return true;
    case TableValue::Kind::Number: return a.toDouble() == b.toDouble();
    case TableValue::Kind::List: return a.list() == b.list();
    default: return a.v_ == b.v_;
    }
}
