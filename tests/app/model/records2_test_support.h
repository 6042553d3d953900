#pragma once

// Shared fixtures of the record tests of this folder: the log's error entries, the
// English texts a test needs, and a round trip of a written map through the embedded
// document store.
#include "app/services/log_service.h"
#include "app/utils/loc_key.h"
#include "platform/value/value.h"
#include "tests/app/support/scoped_texts.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

namespace records2_test {

class LoggingTest : public ::testing::Test {
protected:
    LogService& log() { return LogService::instance(); }
    QStringList loggedErrors() const;
    std::vector<platform::ValueMap> loggedExtras() const;

    // Writes the map to the document at `path` of a fresh embedded store and gives the
    // data read back from it.
    platform::ValueMap storeRoundTrip(const QString& path, const platform::ValueMap& data);
};

// English texts by their address ("page::key") for the life of a test.
class ScopedTexts {
public:
    ScopedTexts(std::initializer_list<std::pair<QString, QString>> texts) {
        for (const auto& [mapKey, value] : texts) {
            const LocKey key = LocKey::fromMapKey(mapKey);
            texts_.add(key.pageKey(), key.key(), value);
        }
    }

private:
    testing_support::ScopedTexts texts_;
};

}  // namespace records2_test
