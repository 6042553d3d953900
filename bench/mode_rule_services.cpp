/*
 * Opens a back end in a temporary folder, points the process-wide preferences at it, then builds
 * the store provider, the holder and the rule service, each from those before it. Teardown goes
 * the other way. The zone and the preferences belong to the process, so two instances alive at
 * once would replace each other's settings.
 */
#include "bench/mode_rule_services.h"

#include "app/services/app_shared_preferences.h"
#include "app/services/calendar_service.h"
#include "app/services/firestore_provider.h"
#include "app/services/global_data_holder.h"
#include "app/services/log_service.h"
#include "app/services/mode_rule_service.h"
#include "app/services/time_service.h"
#include "app/utils/app_time_zone.h"
#include "bench/bench_support.h"
#include "platform/backend/embedded_backend.h"

#include <cstdlib>

namespace bench {

// Members are destroyed from last to first, so the back end goes before the folder it was opened
// on.
struct ModeRuleServices::Parts {
    TemporaryFolder folder;
    platform::EmbeddedBackend backend{folder.path()};
    TimeService time{AppSharedPreferences::instance()};
    CalendarService calendar;
    std::unique_ptr<FirestoreProvider> firestore;
    std::unique_ptr<GlobalDataHolder> holder;
    std::unique_ptr<ModeRuleService> modeRules;
};

ModeRuleServices::ModeRuleServices(const QTimeZone& zone) : parts_(std::make_unique<Parts>()) {
    application();
    AppTimeZone::set(zone);
    AppSharedPreferences::instance().reset();
    Parts& p = *parts_;
    if (!p.backend.open()) std::abort();
    AppSharedPreferences::instance().configure(p.backend.clients().preferences);
    if (!settled(AppSharedPreferences::instance().initialize())) std::abort();
    p.firestore = std::make_unique<FirestoreProvider>(*p.backend.clients().documents);
    p.holder = std::make_unique<GlobalDataHolder>(p.time, AppSharedPreferences::instance());
    p.modeRules =
        std::make_unique<ModeRuleService>(p.time, p.calendar, *p.firestore, *p.holder, LogService::instance());
}

ModeRuleServices::~ModeRuleServices() {
    // The service holds the holder, and the holder the preferences, so they go in this order,
    // while the back end still exists.
    parts_->modeRules.reset();
    parts_->holder.reset();
    AppSharedPreferences::instance().reset();
}

ModeRuleService& ModeRuleServices::modeRules() { return *parts_->modeRules; }
TimeService& ModeRuleServices::time() { return parts_->time; }

}  // namespace bench
