/*
 * Gives the version and build number compiled in through macros, unless an override was stored in
 * the current process state; the override ends with that state.
 */
#include "app/utils/package_info.h"

#include "app/utils/process_state.h"

#include <optional>

namespace {
struct TestedPackage {
    std::optional<PackageInfo> info;
};
std::optional<PackageInfo>& override_() { return ProcessState::current().get<TestedPackage>().info; }
}  // namespace

PackageInfo PackageInfo::current() {
    if (override_()) return *override_();
    return PackageInfo{QStringLiteral(KESTROVA_VERSION), QStringLiteral(KESTROVA_BUILD_NUMBER)};
}

void PackageInfo::setForTests(const PackageInfo& info) { override_() = info; }
