#pragma once

#include <QDateTime>
#include <QString>

// How long ago (or how far ahead) an instant is, in the words of an interface
// language: "5 minutes ago", "vor 5 Minuten", "5 分前"; "now" under a minute.
namespace RelativeTime {

enum class Unit { Seconds, Minutes, Hours, Days, Weeks, Months, Years };

// The largest whole unit between the two instants (minutes, hours, days, months of
// 30 days, years of 365 days); an empty language means the selected one.
QString format(const QDateTime& then, const QDateTime& now, const QString& language = {});

// "5 minutes ago" (or "in 5 minutes" when `future`) in the language's own plural form;
// a language without phrases of its own reads English.
QString phrase(qint64 amount, Unit unit, bool future, const QString& language);

// "now" in the language.
QString now(const QString& language);

}  // namespace RelativeTime
