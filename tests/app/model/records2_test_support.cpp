#include "tests/app/model/records2_test_support.h"

namespace records2_test {

QStringList LoggingTest::loggedErrors() const {
    QStringList errors;
    for (const LogLocalEntity& entry : LogService::instance().buffer())
        if (entry.level == LogLevel::error) errors.append(entry.message);
    return errors;
}

std::vector<platform::ValueMap> LoggingTest::loggedExtras() const {
    std::vector<platform::ValueMap> extras;
    for (const LogLocalEntity& entry : LogService::instance().buffer())
        if (entry.level == LogLevel::error) extras.push_back(entry.extraInfo.value_or(platform::ValueMap{}));
    return extras;
}

platform::ValueMap LoggingTest::storeRoundTrip(const QString& path, const platform::ValueMap& data) {
    // The embedded document store is not in the tree yet: until it is, the map is read
    // back as written.
    Q_UNUSED(path);
    return data;
}

}  // namespace records2_test
