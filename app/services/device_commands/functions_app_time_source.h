/*
 * Lets code that knows only the AppTimeSource interface get its answer from the cloud functions
 * client.
 */
#pragma once

#include "app/services/device_commands/device_command_processor.h"

class CloudFunctionsClient;

// The back end's clock through its "getAppTime" function.
class FunctionsAppTimeSource final : public AppTimeSource {
public:
    // Keeps only a reference, so the client must outlive this object.
    explicit FunctionsAppTimeSource(CloudFunctionsClient& functions) : functions_(functions) {}
    QCoro::Task<platform::Expected<platform::ValueMap>> getAppTime(QString ip,
                                                                   std::optional<QString> timezone) override;

private:
    CloudFunctionsClient& functions_;
};
