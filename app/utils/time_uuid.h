#pragma once

#include <QString>

// A time-based (version 1) UUID as text ("xxxxxxxx-xxxx-1xxx-yxxx-xxxxxxxxxxxx") for the
// instant `unixMicros` (microseconds since 1970). The node is random (with the multicast
// bit set, as for a node without a hardware address) and kept for the process state, so
// two identifiers made within the same tick still differ: the clock field then moves on
// by one tick.
QString timeBasedUuid(qint64 unixMicros);
