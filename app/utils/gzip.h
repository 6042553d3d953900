#pragma once

#include "platform/core/expected.h"

#include <QByteArray>
#include <QByteArrayView>

// The gzip format (RFC 1952) over zlib, for files that other programs write
// compressed.
class Gzip {
public:
    // The data as one gzip member.
    static QByteArray compress(QByteArrayView data);

    // Every member of a gzip file, concatenated. Damaged or truncated input, and
    // output beyond `maxOutputBytes` (a small file that unpacks to a flood), are
    // errors; what was unpacked before is not given.
    static platform::Expected<QByteArray> decompress(QByteArrayView data, qint64 maxOutputBytes);
};
