#include "app/widget/table/table_value.h"

#include <QDateTime>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {

const QString kTableValueEmptyText;
const std::vector<TableValue> kTableValueEmptyList;

QString durationTextForm(qint64 micros) {
    const bool negative = micros < 0;
    const quint64 m = negative ? quint64(-micros) : quint64(micros);
    const quint64 hours = m / 3'600'000'000ULL;
    const quint64 minutes = m / 60'000'000ULL % 60;
    const quint64 seconds = m / 1'000'000ULL % 60;
    const quint64 fraction = m % 1'000'000ULL;
    return (negative ? u"-"_s : QString()) + QString::number(hours) + u':' +
           u"%1:%2.%3"_s.arg(minutes, 2, 10, QChar(u'0'))
               .arg(seconds, 2, 10, QChar(u'0'))
               .arg(fraction, 6, 10, QChar(u'0'));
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
        QString text = QString::number(d, 'g', 17);
        // A whole double keeps its fraction, so 3.0 is not read as the integer 3.
        if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u'n') && !text.contains(u'i'))
            text += u".0"_s;
        return text;
    }
    case 4: return text();
    case 5:
        return QDateTime::fromMSecsSinceEpoch(instantMs(), QTimeZone::utc()).toString(u"yyyy-MM-dd HH:mm:ss.zzz'Z'"_s);
    case 6: return durationTextForm(durationMicros());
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
