#pragma once

#include "app/utils/value_stream_controller.h"
#include "platform/core/subscription.h"

#include <optional>

class AppSharedPreferences;

// Whether the computer's screen is locked, as a stream. On the desktop nothing
// publishes it: screen locking reaches the App as the host's events through the
// desktop service, so the stream stays without a value. Nobody may add one.
class ScreenLockService {
public:
    explicit ScreenLockService(AppSharedPreferences& preferences);

    [[nodiscard]] platform::Subscription listen(ValueStreamController<bool>::Listener listener) {
        return locked_.subscribe(std::move(listener));
    }
    const std::optional<bool>& isLocked() const { return locked_.currentValue(); }

    void dispose() { locked_.cancel(); }

private:
    AppSharedPreferences& preferences_;
    ValueStreamController<bool> locked_;
};
