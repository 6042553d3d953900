/*
 * Turns the bytes at the front of a buffer into a parsed request head, or says that more are
 * needed or why the request is refused. readRequestHead first finds where the request line and the
 * header block end, checking both sizes, and parses once the closing empty line has come. The
 * small character checks before it decide what may stand in a name, a target or a value.
 */
#include "platform/http/http_request_head.h"

using namespace Qt::StringLiterals;

namespace platform {

namespace {

HttpRefusal malformed() { return HttpRefusal{400, u"invalid-argument"_s, u"The request is not well-formed HTTP/1.1"_s}; }

bool isTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isToken(QByteArrayView text) {
    if (text.isEmpty()) return false;
    for (char c : text)
        if (!isTokenChar(c)) return false;
    return true;
}

// Visible characters, spaces and tabs: no control characters in a value.
bool isFieldValue(QByteArrayView text) {
    for (char c : text) {
        // A plain char may be signed; without the cast, bytes from 0x80 up would compare as below
        // 0x20 and be refused.
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && u != '\t') || u == 0x7f) return false;
    }
    return true;
}

// The target must start with a slash and hold visible ASCII, so an absolute address, a lone "*"
// and raw non-ASCII bytes are refused.
bool isOriginForm(QByteArrayView target) {
    if (!target.startsWith('/')) return false;
    for (char c : target) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7f) return false;
    }
    return true;
}

// The line ending at `end` (the index of its '\n'), without its "\r".
QByteArrayView lineBefore(const QByteArray& buffer, qsizetype start, qsizetype end) {
    qsizetype stop = end;
    if (stop > start && buffer[stop - 1] == '\r') --stop;
    return QByteArrayView(buffer).sliced(start, stop - start);
}

}  // namespace

// The first header of that name wins. A missing header and an empty one both read as empty;
// headerCount tells them apart.
QByteArray HttpRequestHead::header(QByteArrayView name) const {
    for (const auto& [key, value] : headers)
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0) return value;
    return {};
}

int HttpRequestHead::headerCount(QByteArrayView name) const {
    int count = 0;
    for (const auto& [key, value] : headers)
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0) ++count;
    return count;
}

std::variant<HttpHeadIncomplete, HttpRequestHead, HttpRefusal> readRequestHead(QByteArray& buffer,
                                                                               const HttpLimits& limits) {
    // Empty lines before a request are allowed (and ignored).
    qsizetype start = 0;
    while (start < buffer.size() && (buffer[start] == '\r' || buffer[start] == '\n')) ++start;
    if (start > 0) {
        buffer.remove(0, start);
        start = 0;
    }

    const qsizetype lineEnd = buffer.indexOf('\n');
    if (lineEnd < 0 || lineEnd > limits.maxRequestLineBytes) {
        // With a limit of 8, eight bytes without a '\n' still wait for more, and a ninth is
        // refused.
        if (buffer.size() > limits.maxRequestLineBytes || lineEnd > limits.maxRequestLineBytes)
            return HttpRefusal{414, u"invalid-argument"_s, u"The request line is too long"_s};
        return HttpHeadIncomplete{};
    }

    // The header block ends with an empty line; it may not grow past its limit.
    qsizetype headerStart = lineEnd + 1;
    qsizetype position = headerStart;
    qsizetype headEnd = -1;
    // For "GET / HTTP/1.1\r\nHost: a\r\n\r\n" headerStart is 16; the first pass moves position to
    // 25, the second finds the empty line and sets headEnd to 27.
    while (true) {
        const qsizetype next = buffer.indexOf('\n', position);
        if (next < 0) break;
        if (lineBefore(buffer, position, next).isEmpty()) {
            headEnd = next + 1;
            break;
        }
        position = next + 1;
    }
    const qsizetype headerBytes = (headEnd < 0 ? buffer.size() : headEnd) - headerStart;
    if (headerBytes > limits.maxHeaderBytes)
        return HttpRefusal{431, u"invalid-argument"_s, u"The request's headers are too large"_s};
    if (headEnd < 0) return HttpHeadIncomplete{};

    HttpRequestHead head;
    // The split keeps empty parts, so a doubled space gives four parts and a 400.
    const QList<QByteArray> parts = lineBefore(buffer, 0, lineEnd).toByteArray().split(' ');
    if (parts.size() != 3 || !isToken(parts[0]) || !isOriginForm(parts[1])) return malformed();
    if (parts[2] != "HTTP/1.1" && parts[2] != "HTTP/1.0")
        return HttpRefusal{505, u"invalid-argument"_s, u"Only HTTP/1.1 is served"_s};
    head.method = parts[0];
    head.target = parts[1];
    head.version = parts[2];

    position = headerStart;
    while (position < headEnd) {
        const qsizetype next = buffer.indexOf('\n', position);
        const QByteArrayView line = lineBefore(buffer, position, next);
        position = next + 1;
        if (line.isEmpty()) break;
        if (head.headers.size() >= limits.maxHeaderCount)
            return HttpRefusal{431, u"invalid-argument"_s, u"The request has too many headers"_s};
        // The index is -1 without a colon and 0 for an empty name. The first colon splits, so
        // "Host: a:80" keeps "a:80" as its value.
        const qsizetype colon = line.indexOf(':');
        // No space before the colon, no folded lines: both have served to smuggle requests.
        if (colon <= 0 || !isToken(line.first(colon))) return malformed();
        const QByteArrayView value = line.sliced(colon + 1).trimmed();
        if (!isFieldValue(value)) return malformed();
        head.headers.append({line.first(colon).toByteArray(), value.toByteArray()});
    }
    // Bytes after the head, such as a body, stay in the buffer for the caller.
    buffer.remove(0, headEnd);
    return head;
}

}  // namespace platform
