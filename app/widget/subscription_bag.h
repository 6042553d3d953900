#pragma once

#include "platform/core/subscription.h"

#include <vector>

// The subscriptions of one screen or widget. The owner ends them first thing in its
// destructor (`clear`), so no callback reaches a half-destroyed object.
class SubscriptionBag {
public:
    SubscriptionBag() = default;
    SubscriptionBag(const SubscriptionBag&) = delete;
    SubscriptionBag& operator=(const SubscriptionBag&) = delete;
    ~SubscriptionBag() { clear(); }

    void add(platform::Subscription subscription);
    // Ends every subscription, the newest first.
    void clear();
    bool empty() const { return subscriptions_.empty(); }

private:
    std::vector<platform::Subscription> subscriptions_;
};
