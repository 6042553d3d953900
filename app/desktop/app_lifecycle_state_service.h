#pragma once

#include "app/utils/enum_support.h"
#include "app/utils/value_stream_controller.h"
#include "platform/core/subscription.h"

#include <optional>

class LogService;

// The App's lifecycle as a windowing platform reports it: in front and active, or not.
KESTROVA_ENUM(AppLifecycleState, resumed, inactive, hidden, paused, detached)

// The App's lifecycle state as a stream, and whether the App is in front. On the
// desktop nothing reports the state, so the App never counts as in front.
class AppLifecycleStateService {
public:
    explicit AppLifecycleStateService(LogService& log);

    [[nodiscard]] platform::Subscription listen(ValueStreamController<AppLifecycleState>::Listener listener) {
        return state_.subscribe(std::move(listener));
    }
    const std::optional<AppLifecycleState>& state() const { return state_.currentValue(); }
    bool isForeground() const { return state_.currentValue() == AppLifecycleState::resumed; }

private:
    LogService& log_;
    ValueStreamController<AppLifecycleState> state_;
};
