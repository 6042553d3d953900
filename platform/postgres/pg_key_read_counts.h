#pragma once

#include "platform/backend/key_read_counts.h"

#include <memory>
#include <mutex>

namespace platform::postgres {

class PgConnection;

// The key reads counted in the shared database (table "key_read_windows"): one row per
// caller and one for everyone, each brought to the current window by an upsert that
// locks it, then counted in the same transaction, so processes asking together count
// every ask once and cannot pass a bound together. Rows of ended windows are removed
// now and then. Safe to call from any thread.
class PgKeyReadCounts final : public KeyReadCounts {
public:
    explicit PgKeyReadCounts(std::unique_ptr<PgConnection> connection);
    ~PgKeyReadCounts() override;

    Expected<bool> admit(const QString& caller, bool found, qint64 nowMicros, const KeyReadBounds& bounds) override;

private:
    std::mutex mutex_;
    std::unique_ptr<PgConnection> connection_;
    int asksSincePruned_ = 0;
};

}  // namespace platform::postgres
