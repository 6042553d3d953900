#pragma once

#include <QDate>
#include <QHash>
#include <QTimeZone>

// The local day of instants in one time zone, for many instants at a time: a UTC day
// without a change of the zone's offset (nearly all of them) is worked out once, so a
// day costs an addition instead of a time zone look-up.
class LocalDays {
public:
    explicit LocalDays(QTimeZone zone);

    QDate dayOf(qint64 msSinceEpoch);

private:
    struct SteadyDay {
        int offsetSeconds = 0;
        bool steady = false;
    };
    QTimeZone zone_;
    QHash<qint64, SteadyDay> days_;  // UTC day number → its offset
};
