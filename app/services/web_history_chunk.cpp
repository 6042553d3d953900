/*
 * Converts between a chunk's file name and the latest end time of its visits, and unpacks a
 * chunk's bytes into records. maxEnd() and fileName() mirror each other and must change together,
 * or names already written can no longer be read. decode() works on its argument alone and keeps
 * no state between calls, so it can run on a worker thread.
 */
#include "app/services/web_history_chunk.h"

#include "app/utils/gzip.h"
#include "platform/core/error_codes.h"
#include "platform/value/value_json.h"

using namespace Qt::StringLiterals;

namespace {
constexpr QStringView kWebHistoryChunkEnding = u".jsonl.gz";
constexpr qsizetype kWebHistoryChunkP1Length = 13;

bool isBlankWebHistoryLine(QByteArrayView line) {
    for (char c : line)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\v' && c != '\f') return false;
    return true;
}
}  // namespace

qint64 WebHistoryChunk::maxEnd(QStringView path) {
    const QStringView name = path.mid(path.lastIndexOf(u'/') + 1);
    if (!name.endsWith(kWebHistoryChunkEnding)) return -1;
    const QStringView stem = name.chopped(kWebHistoryChunkEnding.size());
    if (stem.count(u'_') < 2) return -1;
    const QStringView first = stem.left(stem.indexOf(u'_'));
    if (first.size() != kWebHistoryChunkP1Length) return -1;
    // Compared with the ASCII digits because QChar::isDigit would accept those of other scripts
    // too. Thirteen digits fit a qint64, so the conversion below cannot overflow.
    for (QChar c : first)
        if (c < u'0' || c > u'9') return -1;
    // For "8299999999999_w_1.jsonl.gz" this gives 9999999999999 - 8299999999999 = 1700000000000.
    return kEndTimeBase - first.toLongLong();
}

QString WebHistoryChunk::fileName(qint64 maxEnd, const QString& writer, const QString& sequence) {
    // Zero padding keeps text order equal to number order: a difference of 999 becomes
    // "0000000000999". Writer and sequence go in with one arg call, so a "%3" inside the writer is
    // not replaced.
    return u"%1_%2_%3"_s.arg(kEndTimeBase - maxEnd, int(kWebHistoryChunkP1Length), 10, QChar(u'0'))
               .arg(writer, sequence) +
           kWebHistoryChunkEnding;
}

platform::Expected<WebHistoryChunk::Decoded> WebHistoryChunk::decode(QByteArrayView gzipped) {
    auto text = Gzip::decompress(gzipped, kMaxUnpackedBytes);
    if (!text) return text.error();
    Decoded decoded;
    const QByteArrayView all(*text);
    qsizetype lineNumber = 0;
    // With <= a text ending in a newline gives one last empty line, which is skipped as blank.
    for (qsizetype from = 0; from <= all.size();) {
        qsizetype to = all.indexOf('\n', from);
        if (to < 0) to = all.size();
        const QByteArrayView line = all.sliced(from, to - from);
        from = to + 1;
        ++lineNumber;
        if (isBlankWebHistoryLine(line)) continue;
        const auto json = platform::parseJson(line);
        const platform::ValueMap* map = json ? json->asMap() : nullptr;
        if (!map) {
            if (!decoded.firstError)
                decoded.firstError =
                    json ? u"line %1 is not a JSON object"_s.arg(lineNumber) : u"line %1 is not JSON"_s.arg(lineNumber);
            continue;
        }
        // Checked before adding, so exactly kMaxVisits pass and one more object fails the whole
        // chunk instead of shortening it. Blank and unreadable lines do not count.
        if (decoded.records.size() >= kMaxVisits)
            return platform::Error{platform::errc::kSizeExceeded,
                                   u"the chunk holds more than %1 visits"_s.arg(kMaxVisits)};
        decoded.records.push_back(WebHistoryRecord::fromJson(*map));
    }
    return decoded;
}
