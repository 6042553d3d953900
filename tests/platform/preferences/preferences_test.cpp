#include "platform/backend/embedded_backend.h"
#include "platform/preferences/async_preferences.h"
#include "platform/preferences/cached_preferences.h"
#include "platform/preferences/preference_file.h"
#include "tests/support/full_disk.h"
#include "tests/support/test_support.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace platform;
using namespace Qt::StringLiterals;
using testing_support::run;

namespace {

class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(backend.open()); }

    std::unique_ptr<CachedPreferences> openCached(QSet<QString> allowList = {u"a"_s, u"b"_s, u"list"_s}) {
        auto opened = backend.openPreferences(std::move(allowList));
        EXPECT_TRUE(opened) << opened.error().message.toStdString();
        return opened ? std::move(*opened) : nullptr;
    }

    void writeFile(const QByteArray& text) {
        QFile file(backend.preferenceFile().path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QTemporaryDir dir;
    EmbeddedBackend backend{dir.path()};
};

TEST_F(PreferencesTest, ValuesSurviveReopeningWithTheirKinds) {
    {
        auto store = openCached();
        run(store->set(u"a"_s, 3.0));
        run(store->set(u"b"_s, 3));
        run(store->set(u"list"_s, ValueList{u"x"_s, u"y"_s}));
        EXPECT_TRUE(store->get(u"a"_s)->value().identicalTo(3.0));  // served from memory
    }
    auto store = openCached();
    EXPECT_TRUE(store->get(u"a"_s)->value().identicalTo(3.0));
    EXPECT_TRUE(store->get(u"b"_s)->value().identicalTo(3));
    EXPECT_EQ(store->get(u"list"_s)->value(), Value(ValueList{u"x"_s, u"y"_s}));
    run(store->remove(u"b"_s));
    EXPECT_FALSE(openCached()->get(u"b"_s)->has_value());
}

TEST_F(PreferencesTest, KeysOutsideTheAllowListAndUnstorableValuesAreRefused) {
    auto store = openCached();
    EXPECT_EQ(store->get(u"other"_s).error().code, u"ArgumentError"_s);
    EXPECT_EQ(run(store->set(u"other"_s, true)).error().code, u"ArgumentError"_s);
    EXPECT_EQ(run(store->set(u"a"_s, Value(ValueMap{{u"k"_s, 1}}))).error().code, u"ArgumentError"_s);
    EXPECT_EQ(run(store->set(u"a"_s, Value(ValueList{1}))).error().code, u"ArgumentError"_s);
    EXPECT_FALSE(store->containsKey(u"a"_s));
}

TEST_F(PreferencesTest, CachedAndUncachedStoresShareTheFileWithoutLosingKeys) {
    auto& uncached = backend.asyncPreferences();
    ASSERT_TRUE(run(uncached.set(u"log_keys"_s, ValueList{u"1"_s})));
    auto store = openCached();
    EXPECT_FALSE(store->containsKey(u"log_keys"_s));  // not allowed, so not loaded
    run(store->set(u"a"_s, u"kept"_s));
    ASSERT_TRUE(run(uncached.set(u"big"_s, u"manifest"_s)));
    EXPECT_EQ(run(uncached.get(u"log_keys"_s))->value(), Value(ValueList{u"1"_s}));
    EXPECT_EQ(run(uncached.get(u"a"_s))->value(), Value(u"kept"_s));

    run(store->clear());  // only the allowed keys go
    auto all = run(uncached.getAll());
    EXPECT_FALSE(all->contains(u"a"_s));
    EXPECT_TRUE(all->contains(u"log_keys"_s));
    EXPECT_TRUE(all->contains(u"big"_s));
    ASSERT_TRUE(run(uncached.clear(QSet<QString>{u"big"_s})));
    EXPECT_EQ(run(uncached.getAll())->keys(), QList<QString>{u"log_keys"_s});
}

TEST_F(PreferencesTest, AChangeTheDiskCannotTakeFailsAndKeepsWhatWasStored) {
    auto& uncached = backend.asyncPreferences();
    ASSERT_TRUE(run(uncached.set(u"a"_s, u"kept"_s)));
    Expected<void> written;
    {
        testing_support::FullDisk full;
        written = run(uncached.set(u"b"_s, 2));
    }
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().code, u"unavailable"_s);
    auto stored = run(uncached.getAll());
    ASSERT_TRUE(stored) << stored.error().message.toStdString();
    EXPECT_EQ(*stored, (ValueMap{{u"a"_s, u"kept"_s}}));
}

class DamagedPreferencesTest : public PreferencesTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(DamagedPreferencesTest, IsAFormatErrorThatLosesNothingUntilDiscarded) {
    const QByteArray damaged(GetParam());
    writeFile(damaged);
    auto opened = backend.openPreferences({u"a"_s});
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().code, u"FormatException"_s);
    // A write must not replace the damaged file behind the caller's back.
    EXPECT_EQ(run(backend.asyncPreferences().set(u"a"_s, 1)).error().code, u"FormatException"_s);
    QFile file(backend.preferenceFile().path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), damaged);
    file.close();

    ASSERT_TRUE(backend.preferenceFile().discard());
    auto repaired = openCached({u"a"_s});
    ASSERT_TRUE(repaired);
    EXPECT_TRUE(run(repaired->set(u"a"_s, 1)));
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedPreferencesTest,
                         ::testing::Values("{\"a\": 1", "[1, 2]", "", "garbage", "null"));

}  // namespace
