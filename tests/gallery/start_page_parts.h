#pragma once

#include "app/ui/mobile_get_started/auth_view.h"

#include <QString>

#include <optional>

namespace gallery {

// The sign-in page's stand-ins that answer nothing; with `qrData` the pairing code shows
// that text at once.
AuthView::Dependencies quietAuthDependencies(std::optional<QString> qrData = std::nullopt);

}  // namespace gallery
