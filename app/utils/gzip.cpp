/*
 * Packs bytes into one gzip member and unpacks files of one or more members, using zlib streams
 * held in memory. Packing reports failure as an empty array, unpacking as an error value. Both
 * release the zlib stream on every path after it has been set up.
 */
#include "app/utils/gzip.h"

#include "platform/core/error_codes.h"

#include <zlib.h>

#include <array>

using namespace Qt::StringLiterals;

namespace {
// zlib's window size with 16 added: read and write the gzip wrapper, not zlib's own.
constexpr int kGzipWindowBits = 15 + 16;
// Unpacking goes through a buffer of this size, so the limit is checked at least once per 64 KiB
// of output.
constexpr qsizetype kGzipStepBytes = 64 * 1024;
}  // namespace

QByteArray Gzip::compress(QByteArrayView data) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray out;
    // deflateBound gives the worst-case size, so a single deflate call with Z_FINISH can complete;
    // the array is cut to the real length afterwards.
    out.resize(qsizetype(deflateBound(&stream, uLong(data.size()))) + 32);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int status = deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return status == Z_STREAM_END ? out : QByteArray();
}

platform::Expected<QByteArray> Gzip::decompress(QByteArrayView data, qint64 maxOutputBytes) {
    const auto damaged = [](const QString& why) { return platform::Error{platform::errc::kDataLoss, why}; };
    if (data.isEmpty()) return damaged(u"the gzip data is empty"_s);
    z_stream stream{};
    if (inflateInit2(&stream, kGzipWindowBits) != Z_OK) return damaged(u"the gzip reader did not start"_s);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = uInt(data.size());
    QByteArray out;
    std::array<char, kGzipStepBytes> step{};
    // Stands unless the loop replaces it: input that runs out makes inflate return Z_BUF_ERROR,
    // which leaves this message in place.
    platform::Expected<QByteArray> result = damaged(u"the gzip data ends early"_s);
    while (true) {
        stream.next_out = reinterpret_cast<Bytef*>(step.data());
        stream.avail_out = uInt(step.size());
        const int status = inflate(&stream, Z_NO_FLUSH);
        const qsizetype produced = qsizetype(step.size()) - qsizetype(stream.avail_out);
        // Checked before appending, so the output never grows past the limit. The total runs
        // across all members, and exactly maxOutputBytes is still accepted.
        if (out.size() + produced > maxOutputBytes) {
            result = platform::Error{platform::errc::kSizeExceeded,
                                     u"the gzip data unpacks to more than %1 bytes"_s.arg(maxOutputBytes)};
            break;
        }
        out.append(step.data(), produced);
        if (status == Z_STREAM_END) {
            if (stream.avail_in == 0) {
                result = std::move(out);
                break;
            }
            // Another member follows (appending writers make such files).
            if (inflateReset(&stream) != Z_OK) break;
            continue;
        }
        if (status == Z_OK) continue;
        if (status != Z_BUF_ERROR) result = damaged(u"the gzip data is damaged"_s);
        break;
    }
    inflateEnd(&stream);
    return result;
}
