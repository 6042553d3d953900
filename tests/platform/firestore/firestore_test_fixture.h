#pragma once

#include "platform/firestore/firestore.h"
#include "tests/support/test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace firestore_testing {

// A fresh store in a temporary folder with a fake clock.
class FirestoreFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(directory_.isValid());
        reopen();
    }

    void reopen() {
        store_.reset();
        platform::firestore::Firestore::Options options;
        options.clock = &clock_;
        options.scheduleExpirySweeps = false;
        auto opened = platform::firestore::Firestore::open(filePath(), options);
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

}  // namespace firestore_testing
