#pragma once

#include "app/model/web_history_record.h"
#include "platform/core/expected.h"

#include <QByteArrayView>
#include <QString>

#include <optional>
#include <vector>

// A chunk file of the browsing history as the browser extension writes it: named
// "<P1>_<P2>[_…].jsonl.gz", where P1 is 13 digits, 9 999 999 999 999 minus the
// latest end time (ms since the epoch) of its visits, so that names sort newest
// first; its content is gzip-compressed UTF-8 text, one JSON object (a visit) a line.
class WebHistoryChunk {
public:
    static constexpr qint64 kEndTimeBase = 9'999'999'999'999;
    // What one chunk may unpack to: far beyond what a 1 MiB chunk of visits holds.
    static constexpr qint64 kMaxUnpackedBytes = 32 * 1024 * 1024;
    // What one chunk may hold: a busy child's whole week. A visit held in memory takes
    // about a hundred times the bytes of the shortest line ("{}"), so the unpacked size
    // alone would let one small file fill gigabytes.
    static constexpr std::size_t kMaxVisits = 50'000;

    // The latest end time the file name of a chunk path encodes; −1 for a name
    // without one (another ending, fewer than three parts, a first part that is not
    // a 13-digit number).
    static qint64 maxEnd(QStringView path);
    // The file name for a chunk whose visits end at most at `maxEnd`.
    static QString fileName(qint64 maxEnd, const QString& writer, const QString& sequence);

    struct Decoded {
        std::vector<WebHistoryRecord> records;
        // Why the first unreadable line was left out (our own words, never the line).
        std::optional<QString> firstError;
    };
    // The visits of a chunk's bytes; blank lines are skipped, unreadable lines left
    // out. Bytes that are not gzip, unpack to more than kMaxUnpackedBytes or hold more
    // than kMaxVisits visits are an error.
    static platform::Expected<Decoded> decode(QByteArrayView gzipped);
};
