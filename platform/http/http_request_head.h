#pragma once

#include "platform/http/http_host.h"

#include <QByteArray>
#include <QList>
#include <QPair>

#include <variant>

namespace platform {

// The request line and headers of one HTTP/1.1 request.
struct HttpRequestHead {
    QByteArray method;
    QByteArray target;  // origin form: "/path?query"
    QByteArray version;  // "HTTP/1.1" or "HTTP/1.0"
    QList<QPair<QByteArray, QByteArray>> headers;

    QByteArray header(QByteArrayView name) const;
    int headerCount(QByteArrayView name) const;
};

// Why a head was refused: the status to answer and the server's own words for it.
struct HttpRefusal {
    int status;
    QString code;
    QString message;
};

struct HttpHeadIncomplete {};

// Reads the head at the start of `buffer` as bytes arrive: incomplete (read more),
// complete (the head is taken off the buffer) or refused. A request line or header
// block past its limit is refused as soon as it is longer than allowed, whether or not
// its end has come.
std::variant<HttpHeadIncomplete, HttpRequestHead, HttpRefusal> readRequestHead(QByteArray& buffer,
                                                                               const HttpLimits& limits);

}  // namespace platform
