#pragma once

#include "platform/backend/embedded_backend.h"
#include "platform/firestore/firestore.h"
#include "server/reactions/reactions.h"
#include "tests/support/manual_clock.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace reactions_test {

// A back end on a fake clock with the reactions over it (not following changes unless
// asked, so a test runs each pass itself), and a small family: account "fam" in
// Helsinki's time zone with the avatar "av1".
class ReactionsFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the reactions; `follow` makes them react to changes on the event loop.
    void startReactions(bool follow = false, server::SignUpOptions signUp = {});

    platform::firestore::Firestore& db() { return *backend->firestore(); }
    void put(const QString& path, const platform::ValueMap& data);
    platform::ValueMap get(const QString& path);
    bool exists(const QString& path);
    // The avatar's stored balance.
    double tokensOf(const QString& avatar = QStringLiteral("av1"));
    double gemsOf(const QString& avatar = QStringLiteral("av1"));
    double moneyOf(const QString& avatar = QStringLiteral("av1"));

    // A pending movement of "fam" for av1.
    platform::ValueMap movement(const QString& action, double tokens, double gems = 0, double money = 0);
    // A session of av1 created at `createdAt`.
    platform::ValueMap session(const QDateTime& createdAt, bool finished, double timeInTokens,
                               std::optional<bool> paid = false);

    testing_support::ManualClock clock{QDateTime(QDate(2026, 3, 10), QTime(12, 0), QTimeZone::utc())};
    QTemporaryDir dir;
    std::unique_ptr<platform::EmbeddedBackend> backend;
    std::unique_ptr<server::Reactions> reactions;
};

}  // namespace reactions_test
