#pragma once

#include "app/services/selected_dependencies_service.h"
#include "platform/core/subscription.h"

#include <array>

// The hub's live queries, one handle each; shared by the files of the hub.
struct SelectedDependenciesService::Subscriptions {
    // One per row of the query table.
    std::array<platform::Subscription, kQueryCount> queries;
    platform::Subscription agenda;
    platform::Subscription reminders;

    platform::Subscription& of(Query query) { return queries[std::size_t(query)]; }

    void cancelAll() {
        for (platform::Subscription& each : queries) each.cancel();
        agenda.cancel();
        reminders.cancel();
    }
};
