#pragma once

#include "app/main/globals_provider.h"
#include "app/services/action_service.h"
#include "app/services/activity_service.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/firestore_provider.h"
#include "app/services/global_data_holder.h"
#include "app/services/localisation_service_new.h"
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
// clock: the service container makes the selection holder, the family services, the
// action log and the hub, in the container's order.
class FamilyHubWorld {
public:
    static QDateTime defaultStart() { return QDateTime(QDate(2026, 3, 10), QTime(9, 0), QTimeZone::utc()); }

    // Without the hub when a test looks at the holder or the action log alone.
    explicit FamilyHubWorld(bool withHub = true, const QDateTime& start = defaultStart(),
                            const QTimeZone& zone = QTimeZone::utc())
        : clock_(start), zone_(zone) {
        ok_ = bool(backend_.open());
        if (!ok_) return;
        AppSharedPreferences::instance().configure(backend_.clients().preferences);
        ok_ = bool(testing_support::run(AppSharedPreferences::instance().initialize()));
        localisation_ = std::make_unique<LocalisationServiceNew>(AppSharedPreferences::instance(),
                                                                 dir_.filePath(QStringLiteral("texts")));
        container_ = std::make_unique<GlobalsProvider>(*localisation_, LogService::instance(), backend_.clients());
        container_->actionService();
        if (withHub) container_->selectedDependenciesService();
    }
    ~FamilyHubWorld() {
        container_.reset();
        drainEvents();
    }

    bool ok() const { return ok_; }
    platform::firestore::Firestore& store() { return *backend_.clients().documents; }
    FakeClock& clock() { return clock_; }
    GlobalsProvider& container() { return *container_; }
    GlobalDataHolder& holder() { return container_->globalDataHolder(); }
    ActionService& actions() { return container_->actionService(); }
    ActivityService& activities() { return container_->activityService(); }
    SelectedDependenciesService& hub() { return container_->selectedDependenciesService(); }
    FirestoreProvider& firestore() { return container_->firestoreProvider(); }
    platform::EmbeddedBackend& backend() { return backend_; }

    // Writes a document and waits for the write.
    bool put(const QString& path, const platform::ValueMap& data) {
        return bool(testing_support::run(store().doc(path).set(data)));
    }
    bool remove(const QString& path) { return bool(testing_support::run(store().doc(path).remove())); }

private:
    QTemporaryDir dir_;
    FakeClock clock_;
    ScopedAppTimeZone zone_;
    platform::EmbeddedBackend backend_{dir_.path(), clock_};
    bool ok_ = false;
    std::unique_ptr<LocalisationServiceNew> localisation_;
    std::unique_ptr<GlobalsProvider> container_;
};

}  // namespace testing_support
