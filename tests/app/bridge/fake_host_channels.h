#pragma once

#include "app/main/globals_provider.h"
#include "platform/embedding/channel_names.h"
#include "tests/app/bridge/fake_host_channel.h"
#include "tests/support/test_support.h"

#include <QString>

namespace bridge_testing {

// The host's three channels, faked, handed to the service container: what the host sends
// arrives as it would, and what the App asks of the host is recorded.
struct FakeHostChannels {
    explicit FakeHostChannels(GlobalsProvider& container) { container.useHostChannels(hub); }

    void send(const QString& event) {
        events.send(platform::Value(event));
        testing_support::drainEvents();
    }
    bool quitAsked() const { return methods.methods().contains(QStringLiteral("quit")); }

    platform::ChannelHub hub;
    FakeHostChannel methods{hub, platform::channels::methodChannel()};
    FakeHostChannel notices{hub, platform::channels::notifications()};
    platform::EventChannel events{hub, platform::channels::eventStream(), platform::ChannelSide::Host};
};

}  // namespace bridge_testing
