#pragma once

#include "app/services/action_service.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/firebase_auth_provider.h"
#include "app/services/firestore_provider.h"
#include "app/services/global_data_holder.h"
#include "app/services/log_service.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/time_service.h"
#include "platform/backend/embedded_backend.h"
#include "platform/firestore/firestore.h"
#include "tests/support/fake_clock.h"
#include "tests/support/test_support.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTimeZone>

#include <memory>

namespace testing_support {

// The state hub and what it stands on, over a fresh embedded back end driven by a fake
// clock: the selection holder, the action log and the hub itself, in container order.
class FamilyHubWorld {
public:
    // Without the hub when a test looks at the holder or the action log alone.
    explicit FamilyHubWorld(bool withHub = true) {
        AppSharedPreferences::instance().reset();
        LogService::instance().reset();
        ok_ = bool(backend_.open());
        if (!ok_) return;
        AppSharedPreferences::instance().configure(backend_.clients().preferences);
        ok_ = bool(testing_support::run(AppSharedPreferences::instance().initialize()));
        time_ = std::make_unique<TimeService>(AppSharedPreferences::instance());
        firestore_ = std::make_unique<FirestoreProvider>(*backend_.clients().documents);
        auth_ = std::make_unique<FirebaseAuthProvider>(*backend_.clients().auth);
        holder_ = std::make_unique<GlobalDataHolder>(*time_, AppSharedPreferences::instance());
        holder_->bindBackEnd(*firestore_, *auth_);
        actions_ = std::make_unique<ActionService>(*firestore_, *holder_, LogService::instance(), *time_);
        if (withHub)
            hub_ = std::make_unique<SelectedDependenciesService>(*holder_, *firestore_, LogService::instance(), *time_,
                                                                 *actions_);
    }
    ~FamilyHubWorld() {
        hub_.reset();
        actions_.reset();
        holder_.reset();
        drainEvents();
        AppSharedPreferences::instance().reset();
        LogService::instance().reset();
    }

    bool ok() const { return ok_; }
    platform::firestore::Firestore& store() { return *backend_.clients().documents; }
    FakeClock& clock() { return clock_; }
    GlobalDataHolder& holder() { return *holder_; }
    ActionService& actions() { return *actions_; }
    SelectedDependenciesService& hub() { return *hub_; }
    FirestoreProvider& firestore() { return *firestore_; }
    platform::EmbeddedBackend& backend() { return backend_; }

    // Writes a document and waits for the write.
    bool put(const QString& path, const platform::ValueMap& data) {
        return bool(testing_support::run(store().doc(path).set(data)));
    }
    bool remove(const QString& path) { return bool(testing_support::run(store().doc(path).remove())); }

private:
    QTemporaryDir dir_;
    FakeClock clock_{QDateTime(QDate(2026, 3, 10), QTime(9, 0), QTimeZone::utc())};
    ScopedAppTimeZone zone_{QTimeZone::utc()};
    platform::EmbeddedBackend backend_{dir_.path(), clock_};
    bool ok_ = false;
    std::unique_ptr<TimeService> time_;
    std::unique_ptr<FirestoreProvider> firestore_;
    std::unique_ptr<FirebaseAuthProvider> auth_;
    std::unique_ptr<GlobalDataHolder> holder_;
    std::unique_ptr<ActionService> actions_;
    std::unique_ptr<SelectedDependenciesService> hub_;
};

}  // namespace testing_support
