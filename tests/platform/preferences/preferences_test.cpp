/*
 * Checks the two preference stores that an EmbeddedBackend keeps over one file: a cached one
 * limited to an allow list and read without waiting, and an uncached one that sees every key. A
 * change shows in memory at once, while the task it returns finishes when the write to disk has
 * succeeded or failed. The tests compare what the stores answer with onDisk(), which parses the
 * file itself, to fix when changes are written, which are written together and what is undone
 * after a failure.
 */
#include "platform/backend/embedded_backend.h"
#include "platform/preferences/async_preferences.h"
#include "platform/preferences/cached_preferences.h"
#include "platform/preferences/preference_file.h"
#include "tests/support/full_disk.h"
#include "tests/support/test_support.h"

#include "platform/value/value_json.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <tuple>

#include <gtest/gtest.h>

using namespace platform;
using namespace Qt::StringLiterals;
using testing_support::run;

namespace {

class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(backend.open()); }

    // Returns null after a recorded failure. The default list leaves out the keys the tests write
    // only through the uncached store, such as "big" and "log_keys".
    std::unique_ptr<CachedPreferences> openCached(QSet<QString> allowList = {u"a"_s, u"b"_s, u"list"_s}) {
        auto opened = backend.openPreferences(std::move(allowList));
        EXPECT_TRUE(opened) << opened.error().message.toStdString();
        return opened ? std::move(*opened) : nullptr;
    }

    // What the file on disk holds now, read past the stores' memory.
    ValueMap onDisk() {
        // A missing file reads as an empty map. Text that is no JSON map gives a marker entry
        // instead, so damage cannot pass for a file without preferences.
        QFile file(backend.preferenceFile().path());
        if (!file.open(QIODevice::ReadOnly)) return {};
        const auto parsed = parseJson(QByteArrayView(file.readAll()));
        return parsed && parsed->isMap() ? *parsed->asMap() : ValueMap{{u"damaged"_s, true}};
    }

    // WriteOnly truncates, so the text replaces the whole file. The QFile closes at the end of the
    // function, which puts the bytes on disk before the caller goes on.
    void writeFile(const QByteArray& text) {
        QFile file(backend.preferenceFile().path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // Declared before the backend, which is built from its path. Destruction runs the other way,
    // so the backend is gone before the directory is deleted.
    QTemporaryDir dir;
    EmbeddedBackend backend{dir.path()};
};

TEST_F(PreferencesTest, ValuesSurviveReopeningWithTheirKinds) {
    {
        auto store = openCached();
        // 3.0 and 3 are stored side by side because JSON has a single number type: the file must
        // keep them apart for identicalTo to hold after reopening.
        ASSERT_TRUE(run(store->set(u"a"_s, 3.0)));
        ASSERT_TRUE(run(store->set(u"b"_s, 3)));
        ASSERT_TRUE(run(store->set(u"list"_s, ValueList{u"x"_s, u"y"_s})));
        EXPECT_TRUE(store->get(u"a"_s)->value().identicalTo(3.0));  // served from memory
    }
    auto store = openCached();
    EXPECT_TRUE(store->get(u"a"_s)->value().identicalTo(3.0));
    EXPECT_TRUE(store->get(u"b"_s)->value().identicalTo(3));
    EXPECT_EQ(store->get(u"list"_s)->value(), Value(ValueList{u"x"_s, u"y"_s}));
    ASSERT_TRUE(run(store->remove(u"b"_s)));
    EXPECT_FALSE(openCached()->get(u"b"_s)->has_value());
}

TEST_F(PreferencesTest, KeysOutsideTheAllowListAndUnstorableValuesAreRefused) {
    auto store = openCached();
    // A key outside the list is an error even for reading, not an empty result, so a caller can
    // tell a forbidden key from an unset one.
    EXPECT_EQ(store->get(u"other"_s).error().code, u"ArgumentError"_s);
    EXPECT_EQ(run(store->set(u"other"_s, true)).error().code, u"ArgumentError"_s);
    EXPECT_EQ(run(store->set(u"a"_s, Value(ValueMap{{u"k"_s, 1}}))).error().code, u"ArgumentError"_s);
    // Lists are stored only when they hold text: the list of "x" and "y" above is accepted, this
    // list of one integer is not.
    EXPECT_EQ(run(store->set(u"a"_s, Value(ValueList{1}))).error().code, u"ArgumentError"_s);
    EXPECT_FALSE(store->containsKey(u"a"_s));
}

TEST_F(PreferencesTest, CachedAndUncachedStoresShareTheFileWithoutLosingKeys) {
    auto& uncached = backend.asyncPreferences();
    ASSERT_TRUE(run(uncached.set(u"log_keys"_s, ValueList{u"1"_s})));
    auto store = openCached();
    EXPECT_FALSE(store->containsKey(u"log_keys"_s));  // not allowed, so not loaded
    ASSERT_TRUE(run(store->set(u"a"_s, u"kept"_s)));
    ASSERT_TRUE(run(uncached.set(u"big"_s, u"manifest"_s)));
    EXPECT_EQ(run(uncached.get(u"log_keys"_s))->value(), Value(ValueList{u"1"_s}));
    EXPECT_EQ(run(uncached.get(u"a"_s))->value(), Value(u"kept"_s));

    ASSERT_TRUE(run(store->clear()));  // only the allowed keys go
    auto all = run(uncached.getAll());
    EXPECT_FALSE(all->contains(u"a"_s));
    EXPECT_TRUE(all->contains(u"log_keys"_s));
    EXPECT_TRUE(all->contains(u"big"_s));
    // Given a set, clear() removes just those keys; log_keys stays.
    ASSERT_TRUE(run(uncached.clear(QSet<QString>{u"big"_s})));
    EXPECT_EQ(run(uncached.getAll())->keys(), QList<QString>{u"log_keys"_s});
}

TEST_F(PreferencesTest, ChangesOfOnePassReachTheDiskTogetherOnTheNextPass) {
    auto store = openCached();
    auto& uncached = backend.asyncPreferences();
    // Waited for, so the disk holds b alone before the three changes below are made without
    // waiting.
    ASSERT_TRUE(run(store->set(u"b"_s, 1)));
    auto setA = store->set(u"a"_s, u"new"_s);
    auto setBig = uncached.set(u"big"_s, u"manifest"_s);
    auto removeB = store->remove(u"b"_s);
    // Both stores read the change at once; the disk has it after the pass.
    EXPECT_EQ(run(uncached.get(u"a"_s))->value(), Value(u"new"_s));
    // The cached store leaves out "big", which is not on its list, and already leaves out b, whose
    // removal is still pending.
    EXPECT_EQ(store->keys(), QList<QString>{u"a"_s});
    // Still the old state: none of the three changes may reach the file before the event loop has
    // run.
    EXPECT_EQ(onDisk(), (ValueMap{{u"b"_s, 1}}));
    EXPECT_TRUE(run(std::move(setA)));
    EXPECT_TRUE(run(std::move(setBig)));
    EXPECT_TRUE(run(std::move(removeB)));
    EXPECT_EQ(onDisk(), (ValueMap{{u"a"_s, u"new"_s}, {u"big"_s, u"manifest"_s}}));
}

TEST_F(PreferencesTest, ChangesMadeWhileAWriteIsUnderWayGoIntoTheNext) {
    auto store = openCached();
    std::vector<QCoro::Task<Expected<void>>> writes;
    for (int i = 0; i < 20; ++i) {
        writes.push_back(store->set(u"a"_s, i));
        writes.push_back(backend.asyncPreferences().set(u"log_"_s + QString::number(i), u"x"_s));
        QCoreApplication::processEvents();  // one pass: a write starts or finishes now and then
    }
    // Every task must succeed, also those whose value of "a" was replaced before it could be
    // written.
    for (auto& write : writes) EXPECT_TRUE(run(std::move(write)));
    const ValueMap stored = onDisk();
    // The last round wins with 19. The 20 keys log_0 to log_19 and "a" itself make 21 entries.
    EXPECT_EQ(stored.value(u"a"_s), Value(19));
    EXPECT_EQ(stored.size(), 21);
}

TEST_F(PreferencesTest, PendingChangesAreWrittenWhenTheApplicationQuitsOrTheFileCloses) {
    auto store = openCached();
    // The task is dropped without being waited for; the change must be stored all the same.
    std::ignore = store->set(u"a"_s, 1);
    // Raises the signal without ending the application. The direct connection runs it inside this
    // call, so the file can be read on the next line.
    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
    EXPECT_EQ(onDisk(), (ValueMap{{u"a"_s, 1}}));

    const QString path = dir.filePath(u"other.json"_s);
    {
        // The file object is shared with the store. Both go at the closing brace, and the pending
        // change has to be written by then.
        auto file = std::make_shared<PreferenceFile>(path);
        auto other = CachedPreferences::open(file, {u"a"_s});
        ASSERT_TRUE(other);
        std::ignore = (*other)->set(u"a"_s, 2);
    }
    // A new object over the same path has no memory of the change, so the value can only come from
    // the disk.
    PreferenceFile reopened(path);
    EXPECT_EQ(*reopened.value(u"a"_s), std::optional<Value>(2));
}

TEST_F(PreferencesTest, AWriteTheDiskCannotTakeFailsEveryChangeItHeldAndUndoesThem) {
    auto store = openCached();
    auto& uncached = backend.asyncPreferences();
    ASSERT_TRUE(run(store->set(u"a"_s, u"kept"_s)));
    // Declared outside the block so that the results are examined after the disk has room again.
    Expected<void> cachedWrite, uncachedWrite;
    {
        testing_support::FullDisk full;
        auto setA = store->set(u"a"_s, u"lost"_s);
        auto setB = uncached.set(u"b"_s, 2);
        QCoreApplication::processEvents();  // the write may be under way for the next change
        // A second change to the same key on top of one that will fail. Undoing both must lead
        // back to "kept", not to the "lost" that this change replaced.
        auto setAAgain = store->set(u"a"_s, u"lost again"_s);
        cachedWrite = run(std::move(setA));
        uncachedWrite = run(std::move(setB));
        EXPECT_FALSE(run(std::move(setAAgain)));
    }
    ASSERT_FALSE(cachedWrite);
    ASSERT_FALSE(uncachedWrite);
    EXPECT_EQ(cachedWrite.error().code, u"unavailable"_s);
    EXPECT_EQ(uncachedWrite.error().code, u"unavailable"_s);
    // Memory holds what the disk holds.
    EXPECT_EQ(store->get(u"a"_s)->value(), Value(u"kept"_s));
    // b had no value before the failed write, so undoing it removes the key.
    EXPECT_EQ(*run(uncached.getAll()), (ValueMap{{u"a"_s, u"kept"_s}}));
    EXPECT_EQ(onDisk(), (ValueMap{{u"a"_s, u"kept"_s}}));
    // With room again, the next change is stored as usual.
    ASSERT_TRUE(run(uncached.set(u"b"_s, 3)));
    EXPECT_EQ(onDisk(), (ValueMap{{u"a"_s, u"kept"_s}, {u"b"_s, 3}}));
}

TEST_F(PreferencesTest, SeveralChangesAreOneWriteAllOrNone) {
    auto& uncached = backend.asyncPreferences();
    ASSERT_TRUE(run(uncached.set(u"old"_s, 1)));
    // std::nullopt removes a key. The map value is refused, and it stands between a valid change
    // and a valid removal: neither the one before it nor the one after it may take effect.
    const auto refused = run(uncached.change({{u"new"_s, 2}, {u"bad"_s, Value(ValueMap{})}, {u"old"_s, std::nullopt}}));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, u"ArgumentError"_s);
    EXPECT_EQ(onDisk(), (ValueMap{{u"old"_s, 1}}));
    ASSERT_TRUE(run(uncached.change({{u"new"_s, 2}, {u"old"_s, std::nullopt}})));
    EXPECT_EQ(onDisk(), (ValueMap{{u"new"_s, 2}}));
}

class DamagedPreferencesTest : public PreferencesTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(DamagedPreferencesTest, IsAFormatErrorThatLosesNothingUntilDiscarded) {
    const QByteArray damaged(GetParam());
    // Written after SetUp has opened the backend, so the damage is met when the preferences are
    // opened.
    writeFile(damaged);
    auto opened = backend.openPreferences({u"a"_s});
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().code, u"FormatException"_s);
    // A write must not replace the damaged file behind the caller's back.
    EXPECT_EQ(run(backend.asyncPreferences().set(u"a"_s, 1)).error().code, u"FormatException"_s);
    QFile file(backend.preferenceFile().path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compared byte for byte: neither the failed opening nor the refused write may have touched
    // the file.
    EXPECT_EQ(file.readAll(), damaged);
    file.close();

    // Only this explicit call gives the damaged content up; after it the same path opens and takes
    // changes again.
    ASSERT_TRUE(backend.preferenceFile().discard());
    auto repaired = openCached({u"a"_s});
    ASSERT_TRUE(repaired);
    EXPECT_TRUE(run(repaired->set(u"a"_s, 1)));
}

// "[1, 2]" and "null" are valid JSON but not maps, and they count as damaged just like the text
// cut off in the middle.
INSTANTIATE_TEST_SUITE_P(Files, DamagedPreferencesTest,
                         ::testing::Values("{\"a\": 1", "[1, 2]", "", "garbage", "null"));

}  // namespace
