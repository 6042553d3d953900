#pragma once

#include "app/main/globals_provider.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/localisation_service_new.h"
#include "app/services/log_service.h"
#include "app/utils/device_clock.h"
#include "app/utils/process_state.h"
#include "platform/backend/embedded_backend.h"
#include "tests/support/manual_clock.h"
#include "tests/support/test_support.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace testing_support {

// The App's test fixture: a fresh embedded back end in a temporary folder; one clock
// that drives the back end and every App "now"; a fresh process state whose
// preferences are open over the back end's store (and nothing else set: empty log,
// no texts, UTC); and, at its first use, the service container over all of it.
// Widgets are offscreen, as everywhere in the test programs.
class AppTest : public ::testing::Test {
protected:
    static QDateTime defaultStart() { return QDateTime(QDate(2024, 3, 1), QTime(12, 0), QTimeZone::utc()); }

    explicit AppTest(const QDateTime& start = defaultStart()) : clock_(start) {
        DeviceClock::use([this] { return clock_.micros(); });
    }

    void SetUp() override {
        ASSERT_TRUE(backend_.open());
        preferences().configure(backend_.clients().preferences);
        ASSERT_TRUE(preferences().open());
    }

    platform::EmbeddedBackend& backend() { return backend_; }
    platform::BackendClients clients() { return backend_.clients(); }
    QString dataDirectory() const { return dir_.path(); }
    QString dataPath(const QString& name) const { return dir_.filePath(name); }
    static AppSharedPreferences& preferences() { return AppSharedPreferences::instance(); }

    ManualClock& clock() { return clock_; }
    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(clock_.micros() / 1000, QTimeZone::utc()); }
    void advance(std::chrono::microseconds by) { clock_.advance(by); }

    // The service container (made at the first call) with its language service.
    GlobalsProvider& container() {
        if (!container_) {
            localisation_ = std::make_unique<LocalisationServiceNew>(preferences(), dataPath(QStringLiteral("texts")));
            container_ = std::make_unique<GlobalsProvider>(*localisation_, LogService::instance(), clients());
        }
        return *container_;
    }

private:
    // Destroyed in reverse: the container and the process state go while the back end
    // they use still exists.
    QTemporaryDir dir_;
    ManualClock clock_;
    platform::EmbeddedBackend backend_{dir_.path(), clock_};
    ScopedProcessState state_;
    std::unique_ptr<LocalisationServiceNew> localisation_;
    std::unique_ptr<GlobalsProvider> container_;
};

}  // namespace testing_support
