#include "app/widget/subscription_bag.h"

void SubscriptionBag::add(platform::Subscription subscription) { subscriptions_.push_back(std::move(subscription)); }

void SubscriptionBag::clear() {
    // Taken out first: ending one may run code that adds or clears again.
    std::vector<platform::Subscription> ending = std::move(subscriptions_);
    subscriptions_.clear();
    while (!ending.empty()) ending.pop_back();
}
