#pragma once

#include "app/services/selected_dependencies_service.h"
#include "platform/core/subscription.h"

// The hub's live queries, one handle each; shared by the files of the hub.
struct SelectedDependenciesService::Subscriptions {
    platform::Subscription account;
    platform::Subscription avatars;
    platform::Subscription unpaidSessions;
    platform::Subscription unprocessedTransactions;
    platform::Subscription users;
    platform::Subscription modes;
    platform::Subscription bonuses;
    platform::Subscription rewards;
    platform::Subscription goals;
    platform::Subscription unlockedGoals;
    platform::Subscription todaysSessions;
    platform::Subscription activityTemplates;
    platform::Subscription devices;
    platform::Subscription modeRules;
    platform::Subscription appCategories;
    platform::Subscription unhandledActions;
    platform::Subscription agenda;
    platform::Subscription reminders;

    void cancelAll() {
        for (platform::Subscription* each :
             {&account, &avatars, &unpaidSessions, &unprocessedTransactions, &users, &modes, &bonuses, &rewards, &goals,
              &unlockedGoals, &todaysSessions, &activityTemplates, &devices, &modeRules, &appCategories,
              &unhandledActions, &agenda, &reminders})
            each->cancel();
    }
};
