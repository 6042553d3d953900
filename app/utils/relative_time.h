#pragma once

#include <QDateTime>
#include <QString>

// How long ago (or how far ahead) an instant is, in the words of an interface
// language: "5 minutes ago", "vor 5 Minuten", "5 分前"; "now" under a minute.
namespace RelativeTime {

// The largest whole unit between the two instants (minutes, hours, days, months of
// 30 days, years of 365 days); an empty language means the selected one.
QString format(const QDateTime& then, const QDateTime& now, const QString& language = {});

}  // namespace RelativeTime
