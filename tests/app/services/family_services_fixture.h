/*
 * Gives each test its own embedded back end in a temporary folder, opens it, loads the shared
 * preferences from it and then makes the container over both. Tests seed and inspect documents
 * directly in the store, select an account through the container's holder and read errors from the
 * log buffer. The preferences and the log are process-wide singletons, so they are reset on both
 * sides of a test.
 */
#pragma once

#include "app/main/globals_provider.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/global_data_holder.h"
#include "app/services/localisation_service_new.h"
#include "app/services/log_service.h"
#include "platform/backend/embedded_backend.h"
#include "platform/firestore/firestore.h"
#include "tests/support/cheap_auth_options.h"
#include "tests/support/fake_clock.h"
#include "tests/support/test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace family_testing {

using namespace Qt::StringLiterals;

// A fresh embedded back end on a fake clock, with the service container over it and
// the log emptied, for the family services' tests.
class FamilyServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        prefs().reset();
        LogService::instance().reset();
        auto options = testing_support::cheapAuthOptions();
        backend.setAuthOptions(options);
        ASSERT_TRUE(backend.open());
        // The preferences need their store before initialize() can load from it, and the store
        // comes from the opened back end.
        prefs().configure(backend.clients().preferences);
        ASSERT_TRUE(testing_support::run(prefs().initialize()));
        localisation = std::make_unique<LocalisationServiceNew>(prefs(), dir.filePath(u"cache"_s));
        provider = std::make_unique<GlobalsProvider>(*localisation, LogService::instance(), backend.clients());
    }
    void TearDown() override {
        // The container goes first, while the localisation, log and back end it was built on still
        // exist.
        provider.reset();
        LogService::instance().reset();
        prefs().reset();
    }
    static AppSharedPreferences& prefs() { return AppSharedPreferences::instance(); }

    void selectAccount(const QString& accountId) { provider->globalDataHolder().accountId.add(accountId); }

    platform::firestore::Firestore& documents() { return *backend.firestore(); }
    void write(const QString& path, const platform::ValueMap& data) {
        // A failed assertion here leaves only this helper; the calling test records the failure
        // and runs on.
        ASSERT_TRUE(testing_support::run(documents().doc(path).set(data)));
    }
    // The stored document; none when missing.
    std::optional<platform::ValueMap> read(const QString& path) {
        auto snapshot = testing_support::run(documents().doc(path).get());
        // A failed read and a missing document both give nullopt, so a test can't tell them apart
        // by this result.
        if (!snapshot || !snapshot->exists()) return std::nullopt;
        return snapshot->data();
    }

    // The error lines logged so far, with their extra information.
    std::vector<LogLocalEntity> loggedErrors() const {
        std::vector<LogLocalEntity> errors;
        for (const LogLocalEntity& entry : LogService::instance().buffer())
            if (entry.level == LogLevel::error) errors.push_back(entry);
        return errors;
    }
    // Whether an error was logged with that class and method.
    bool loggedFrom(const QString& className, const QString& methodName) const {
        // One matching entry is enough, and entries without extra information are passed over.
        for (const LogLocalEntity& entry : loggedErrors())
            if (entry.extraInfo && entry.extraInfo->value(u"className") == platform::Value(className) &&
                entry.extraInfo->value(u"methodName") == platform::Value(methodName))
                return true;
        return false;
    }

    // The order of the members matters: the back end takes the folder's path and the clock, so
    // both are declared before it and outlive it.
    testing_support::FakeClock clock{QDateTime(QDate(2031, 5, 6), QTime(9, 30), QTimeZone::utc())};
    QTemporaryDir dir;
    platform::EmbeddedBackend backend{dir.path(), clock};
    std::unique_ptr<LocalisationServiceNew> localisation;
    std::unique_ptr<GlobalsProvider> provider;
};

}  // namespace family_testing
