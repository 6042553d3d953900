#include "app/utils/package_info.h"

#include <optional>

namespace {
std::optional<PackageInfo>& override_() {
    static std::optional<PackageInfo> info;
    return info;
}
}  // namespace

PackageInfo PackageInfo::current() {
    if (override_()) return *override_();
    return PackageInfo{QStringLiteral(KESTROVA_VERSION), QStringLiteral(KESTROVA_BUILD_NUMBER)};
}

void PackageInfo::setForTests(const PackageInfo& info) { override_() = info; }
