#pragma once

#include "app/ui/update_available/desktop_update_available.h"

#include <QUrl>

#include <functional>

class GlobalsProvider;
class QWidget;

// The desktop update banner of the dashboards, given what it uses from the container.
namespace UpdateAvailableRoutes {

inline constexpr int kVersionsTimeoutMs = 10'000;
inline constexpr qint64 kVersionsMaxBytes = 1024 * 1024;

// Reads `site` + "/versions/" (at most 1 MiB in 10 s) and takes this build's entry;
// the empty status, told to `log`, when the page cannot be read.
QCoro::Task<DesktopVersionStatus> fetchVersionStatus(QUrl site, bool isProd,
                                                     std::function<void(const QString&)> log);

DesktopUpdateAvailable::Dependencies updateAvailable(GlobalsProvider& container);
QWidget* makeUpdateAvailable(GlobalsProvider& container, QWidget* parent);

}  // namespace UpdateAvailableRoutes
