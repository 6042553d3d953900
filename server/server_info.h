#pragma once

#include <QString>

namespace server {

// The version of the embedded service's behaviour, reported by its HTTP host.
QString serverVersion();

}  // namespace server
