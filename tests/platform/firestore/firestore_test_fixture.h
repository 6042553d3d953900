#pragma once

#include "platform/firestore/firestore.h"
#include "platform/postgres/pg_database.h"
#include "tests/support/postgres_cluster.h"
#include "tests/support/test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace firestore_testing {

// The engines beneath the store: the embedded file, and PostgreSQL (a fresh database
// of the tests' own cluster).
enum class StoreKind { Embedded, Postgres };

inline std::string storeKindName(StoreKind kind) { return kind == StoreKind::Embedded ? "Embedded" : "Postgres"; }

// Opens the store of `kind` over the file `filePath` or the database `dsn`.
inline platform::Expected<std::unique_ptr<platform::firestore::Firestore>> openStoreOn(
    StoreKind kind, const QString& filePath, const QString& dsn, platform::firestore::Firestore::Options options) {
    if (kind == StoreKind::Embedded) return platform::firestore::Firestore::open(filePath, std::move(options));
    return platform::postgres::openFirestore(dsn, std::move(options));
}

// A fresh store in a temporary folder (or a fresh database) with a fake clock, on the
// embedded engine unless a test suite says otherwise (EngineFixture).
class FirestoreFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(directory_.isValid());
        if (storeKind() == StoreKind::Postgres) KESTROVA_REQUIRE_POSTGRES(dsn_);
        reopen();
    }

    virtual StoreKind storeKind() const { return StoreKind::Embedded; }

    void reopen() {
        store_.reset();
        platform::firestore::Firestore::Options options;
        options.clock = &clock_;
        options.scheduleExpirySweeps = false;
        auto opened = openStoreOn(storeKind(), filePath(), dsn_, options);
        ASSERT_TRUE(opened) << opened.error().message.toStdString();
        store_ = std::move(*opened);
    }

    QString filePath() const { return directory_.filePath(QStringLiteral("documents.sqlite")); }
    platform::firestore::Firestore& db() { return *store_; }

    // Results here are Expected values, which have no default state.
    template <typename T>
    static T run(QCoro::Task<T> task) {
        std::optional<T> result;
        auto capture = [](QCoro::Task<T> inner, std::optional<T>& out) -> QCoro::Task<> {
            out.emplace(co_await std::move(inner));
        };
        QCoro::waitFor(capture(std::move(task), result));
        return std::move(*result);
    }

    // The store's clock counts microseconds.
    platform::Timestamp now_{1'700'000'000, 123'456'000};
    QTemporaryDir directory_;
    QString dsn_;  // the database, on PostgreSQL
    std::unique_ptr<platform::firestore::Firestore> store_;

private:
    // Reads now_, so a test moves the store's time by changing it.
    struct FixtureClock : platform::Clock {
        explicit FixtureClock(const platform::Timestamp& at) : at(at) {}
        qint64 nowMicros() const override { return at.microsecondsSinceEpoch(); }
        const platform::Timestamp& at;
    };
    FixtureClock clock_{now_};
};

// The same tests on both engines: TEST_P on a fixture derived from this one, and
// KESTROVA_ON_BOTH_ENGINES(Suite) once.
class EngineFixture : public FirestoreFixture, public ::testing::WithParamInterface<StoreKind> {
protected:
    StoreKind storeKind() const override { return GetParam(); }
};

#define KESTROVA_ON_BOTH_ENGINES(Suite)                                                                        \
    INSTANTIATE_TEST_SUITE_P(                                                                                  \
        Engines, Suite,                                                                                        \
        ::testing::Values(::firestore_testing::StoreKind::Embedded, ::firestore_testing::StoreKind::Postgres), \
        [](const auto& info) { return ::firestore_testing::storeKindName(info.param); })

}  // namespace firestore_testing
