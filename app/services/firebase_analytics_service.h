#pragma once

#include "app/enum/ga_events.h"
#include "platform/value/value.h"

#include <QPointer>

#include <functional>
#include <optional>

class SelectedDependenciesService;

// Sends product-analytics events with who and where the user is. Production builds
// send; every other build writes the event to the log instead. The most recently
// built service is the process-wide one that code outside the container uses.
class FirebaseAnalyticsService {
public:
    // Hands one event (name and parameters) to the analytics client; not awaited.
    using Sender = std::function<void(const QString& name, const platform::ValueMap& parameters)>;

    FirebaseAnalyticsService(SelectedDependenciesService& stateHub, Sender sender);
    ~FirebaseAnalyticsService();

    // None while no service exists.
    static FirebaseAnalyticsService* instance();

    void logEvent(GaEvents event, std::optional<platform::ValueMap> parameters = std::nullopt);

private:
    SelectedDependenciesService& stateHub_;
    Sender sender_;
};
