#include "platform/core/expected.h"

#include <QtGlobal>

namespace platform::detail {

// qFatal goes through the installed message handler (so the program's log keeps the
// line) and then aborts, whatever the build type.
void valueOfError(const Error& error) {
    qFatal("Expected::value() of an error: %s: %s", qUtf8Printable(error.code), qUtf8Printable(error.message));
}

void errorOfValue() { qFatal("Expected::error() of a value: the operation succeeded"); }

}  // namespace platform::detail
