/*
 * Forwards the question to the cloud functions client and hands its answer or its failure back
 * unchanged.
 */
#include "app/services/device_commands/functions_app_time_source.h"

#include "app/services/cloud_functions_client.h"

QCoro::Task<platform::Expected<platform::ValueMap>> FunctionsAppTimeSource::getAppTime(
    QString ip, std::optional<QString> timezone) {
    auto asking = functions_.getAppTime(std::move(ip), std::move(timezone));
    co_return co_await std::move(asking);
}
