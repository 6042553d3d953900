/*
 * Builds version 1 UUIDs from a tick count that rises with each call within one process state. The
 * random clock sequence and node are drawn on the first call and then reused, while the last tick
 * count is kept to set later calls apart.
 */
#include "app/utils/time_uuid.h"

#include "app/utils/process_state.h"

#include <QRandomGenerator>
#include <QUuid>

#include <algorithm>

namespace {

// 100-nanosecond ticks from the start of the Gregorian calendar to 1970.
constexpr quint64 kTimeUuidGregorianOffset = 0x01B21DD213814000ULL;

struct TimeUuidState {
    bool seeded = false;
    quint64 lastTicks = 0;
    quint16 clockSequence = 0;
    quint8 node[6] = {};
};

}  // namespace

QString timeBasedUuid(qint64 unixMicros) {
    TimeUuidState& state = ProcessState::current().get<TimeUuidState>();
    if (!state.seeded) {
        QRandomGenerator* random = QRandomGenerator::system();
        state.clockSequence = quint16(random->bounded(0x4000));
        for (quint8& byte : state.node) byte = quint8(random->bounded(256));
        state.node[0] |= 0x01;  // multicast: not a hardware address
        state.seeded = true;
    }
    // One microsecond is ten ticks; an instant before 1970 counts as 1970.
    const quint64 ticks = quint64(std::max<qint64>(unixMicros, 0)) * 10 + kTimeUuidGregorianOffset;
    // A repeated or earlier instant takes the last count plus one: two first calls for microsecond
    // 1 get the offset plus 10, then plus 11.
    state.lastTicks = std::max(ticks, state.lastTicks + 1);
    const quint64 t = state.lastTicks & 0x0FFFFFFFFFFFFFFFULL;
    // The count is split into its low 32, middle 16 and top 12 bits; 0x1000 marks version 1 and
    // 0x80 the variant.
    const QUuid uuid(uint(t & 0xFFFFFFFFU), ushort((t >> 32) & 0xFFFF), ushort(((t >> 48) & 0x0FFF) | 0x1000),
                     uchar(((state.clockSequence >> 8) & 0x3F) | 0x80), uchar(state.clockSequence & 0xFF),
                     state.node[0], state.node[1], state.node[2], state.node[3], state.node[4], state.node[5]);
    return uuid.toString(QUuid::WithoutBraces);
}
