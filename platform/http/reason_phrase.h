#pragma once

#include <QByteArray>

namespace platform {

// The reason phrase written after a status code in an HTTP/1.1 status line; "Status"
// for a code the hosts never answer with.
QByteArray reasonPhrase(int status);

}  // namespace platform
