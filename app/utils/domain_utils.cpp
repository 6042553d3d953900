/*
 * Reduces typed text to a lower-case domain name by stripping the parts around the host, then
 * checks what is left.
 */
#include "app/utils/domain_utils.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

std::optional<QString> DomainUtils::normalizeDomain(const QString& input) {
    QString s = input.trimmed().toLower();
    if (s.isEmpty()) return std::nullopt;
    if (const qsizetype scheme = s.lastIndexOf(u"://"_s); scheme >= 0) s = s.mid(scheme + 3);
    for (QChar cut : {u'/', u'?', u'#', u':'})
        if (const qsizetype at = s.indexOf(cut); at >= 0) s.truncate(at);
    // "www." first, then a wildcard: "*.www.example.com" keeps its "www.".
    if (s.startsWith(u"www.")) s.remove(0, 4);
    if (s.startsWith(u"*.")) s.remove(0, 2);
    if (s.endsWith(u'.')) s.chop(1);
    static const QRegularExpression domain(u"^([a-z0-9]([a-z0-9-]*[a-z0-9])?\\.)+[a-z]{2,}$"_s);
    if (!domain.match(s).hasMatch()) return std::nullopt;
    return s;
}
