/*
 * Builds the services in the order they depend on each other and hands them out by reference. The
 * back end must be open before the preferences can use its client, and the holder is built last,
 * on top of the preferences. Preferences and log are shared through instance(), so they are reset
 * at both ends of a fixture's life, and two fixtures must not be alive at once.
 */
#pragma once

// A fresh embedded back end and the services everything here stands on, driven by one
// fake clock in the family zone Europe/Berlin.

#include "app/services/app_shared_preferences.h"
#include "app/services/calendar_service.h"
#include "app/services/firestore_provider.h"
#include "app/services/global_data_holder.h"
#include "app/services/log_service.h"
#include "app/services/time_service.h"
#include "platform/backend/embedded_backend.h"
#include "platform/firestore/firestore.h"
#include "tests/support/fake_clock.h"
#include "tests/support/test_support.h"

#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>

namespace testing_support {

// The offset follows the date: midnight on 13 March 2024 is 23:00 UTC the day before.
inline QDateTime berlin(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone("Europe/Berlin"));
}

inline platform::Timestamp stamp(const QDateTime& at) {
    return platform::Timestamp::fromMillisecondsSinceEpoch(at.toMSecsSinceEpoch());
}

class ServiceFixture {
public:
    // Failures are thrown because gtest's fatal assertions cannot be used in a constructor.
    explicit ServiceFixture(const QDateTime& start) : clock_(start) {
        prefs().reset();
        LogService::instance().reset();
        backend_ = std::make_unique<platform::EmbeddedBackend>(dir_.path(), clock_);
        if (!backend_->open()) throw std::runtime_error("the embedded back end did not open");
        prefs().configure(backend_->clients().preferences);
        if (!run(prefs().initialize())) throw std::runtime_error("the preferences did not open");
        firestore_ = std::make_unique<FirestoreProvider>(*backend_->clients().documents);
        holder_ = std::make_unique<GlobalDataHolder>(time_, prefs());
    }
    // Members are destroyed after this body, so the holder goes and the preferences let go while
    // the back end still exists.
    ~ServiceFixture() {
        holder_.reset();
        prefs().reset();
        LogService::instance().reset();
    }
    ServiceFixture(const ServiceFixture&) = delete;
    ServiceFixture& operator=(const ServiceFixture&) = delete;

    static AppSharedPreferences& prefs() { return AppSharedPreferences::instance(); }
    static LogService& log() { return LogService::instance(); }
    static QStringList logged() {
        QStringList messages;
        for (const auto& entry : LogService::instance().buffer()) messages.append(entry.message);
        return messages;
    }

    FakeClock& clock() { return clock_; }
    platform::EmbeddedBackend& backend() { return *backend_; }
    platform::firestore::Firestore& store() { return *backend_->clients().documents; }
    FirestoreProvider& firestore() { return *firestore_; }
    GlobalDataHolder& holder() { return *holder_; }
    TimeService& time() { return time_; }
    CalendarService& calendar() { return calendar_; }

private:
    // Comes first so that the zone is in force before the other members are built and until they
    // are gone.
    ScopedAppTimeZone zone_{"Europe/Berlin"};
    FakeClock clock_;
    // Declared before the back end, which is therefore destroyed before its directory is removed.
    QTemporaryDir dir_;
    std::unique_ptr<platform::EmbeddedBackend> backend_;
    TimeService time_{prefs()};
    CalendarService calendar_;
    std::unique_ptr<FirestoreProvider> firestore_;
    std::unique_ptr<GlobalDataHolder> holder_;
};

}  // namespace testing_support
