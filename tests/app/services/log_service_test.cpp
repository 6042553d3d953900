/*
 * Checks the path of a log message from memory to disk to upload. Messages collect in a buffer; a
 * flush writes them to the preferences, one entry per key, where the key is a time in milliseconds
 * and "log_keys" lists the keys in order. An upload flushes first, joins the listed entries into
 * one text and remembers what it sent, so that clearLogs removes just that. LogService is a single
 * shared instance, so the fixture lends it a store and a frozen clock and takes the store back
 * afterwards.
 */
#include "app/services/log_service.h"
#include "app/utils/device_clock.h"
#include "platform/preferences/async_preferences.h"
#include "platform/storage/storage.h"
#include "platform/value/value_json.h"
#include "tests/support/full_disk.h"
#include "tests/support/test_support.h"

#include <QSet>
#include <QTemporaryDir>

#include <limits>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;
using testing_support::run;

namespace {

// The members depend on each other in declaration order: the preference file lies in dir_ and
// store_ works on file_. Destruction runs backwards, so the store ends before its file and
// directory.
class LogServiceTest : public testing::Test {
protected:
    void SetUp() override {
        file_ = std::make_shared<platform::PreferenceFile>(dir_.filePath(u"preferences.json"_s));
        store_ = std::make_unique<platform::AsyncPreferences>(file_);
        log().setStore(store_.get());
    }
    // The store goes with the fixture; the log (fresh for each test) goes later.
    void TearDown() override { log().setStore(nullptr); }
    static LogService& log() { return LogService::instance(); }
    // Gives an empty list when "log_keys" was never written. Each entry must be text, because the
    // dereference does not check it.
    QStringList logKeys() {
        auto v = run(store_->get(u"log_keys"_s));
        QStringList keys;
        if (*v)
            for (const Value& k : *(**v).asList()) keys.append(*k.asText());
        return keys;
    }
    std::optional<Value> stored(const QString& key) { return *run(store_->get(key)); }

    qint64 nowMicros_ = 1'714'554'902'125'431;  // 2024-05-01T09:15:02.125431Z
    // The lambda reads the member at each call, so a test moves time simply by changing
    // nowMicros_. Keys drop the microseconds: 1714554902125431 becomes 1714554902125.
    DeviceClock::Override clock_{[this] { return nowMicros_; }};
    QTemporaryDir dir_;
    std::shared_ptr<platform::PreferenceFile> file_;
    std::unique_ptr<platform::AsyncPreferences> store_;
};

TEST_F(LogServiceTest, OneFlushStoresABatchUnderConsecutiveKeys) {
    log().info(u"one"_s);
    // The number 3 is expected back as the text "3": values of the extra information are stored as
    // text.
    log().warnN(u"two"_s, ValueMap{{u"methodName"_s, u"load"}, {u"count"_s, 3}});
    log().error(u"three"_s);
    EXPECT_TRUE(log().isFlushPending());
    ASSERT_TRUE(run(log().flushLogBuffer()));
    EXPECT_FALSE(log().isFlushPending());
    const qint64 ms = nowMicros_ / 1000;
    // All three messages share one clock reading, so the keys count up from it by one instead of
    // overwriting each other.
    EXPECT_EQ(logKeys(), (QStringList{QString::number(ms), QString::number(ms + 1), QString::number(ms + 2)}));
    const auto second = platform::parseJson(*stored(QString::number(ms + 1))->asText());
    EXPECT_EQ(*second->asMap(), (ValueMap{{u"date"_s, LogLocalEntity::isoLocal(nowMicros_)},
                                          {u"message"_s, u"two"},
                                          {u"logLevel"_s, u"warn"},
                                          {u"extraInfo"_s, ValueMap{{u"methodName"_s, u"load"}, {u"count"_s, u"3"}}}}));
    // A later message starts a new timer and a new batch.
    log().info(u"four"_s);
    EXPECT_TRUE(log().isFlushPending());
}

TEST_F(LogServiceTest, AFlushSoonAfterALargeBatchKeepsEveryEntry) {
    for (const QString& message : {u"one"_s, u"two"_s, u"three"_s}) log().info(message);
    ASSERT_TRUE(run(log().flushLogBuffer()));
    // The first batch took the keys ms, ms+1 and ms+2. One millisecond later the clock gives ms+1,
    // so keys taken from the clock alone would overwrite "two" and "three"; the new batch has to
    // start past the last listed key.
    nowMicros_ += 1000;  // the next flush (an upload's) comes one millisecond later
    for (const QString& message : {u"four"_s, u"five"_s}) log().info(message);
    ASSERT_TRUE(run(log().flushLogBuffer()));
    const QStringList keys = logKeys();
    ASSERT_EQ(keys.size(), 5);
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), 5);
    QStringList messages;
    for (const QString& key : keys)
        messages.append(*platform::parseJson(*stored(key)->asText())->asMap()->value(u"message"_s).asText());
    EXPECT_EQ(messages, (QStringList{u"one"_s, u"two"_s, u"three"_s, u"four"_s, u"five"_s}));
}

TEST_F(LogServiceTest, AListedKeyAtTheIntegerLimitDoesNotPushTheBatchPastIt) {
    // Continuing after this key would give the two entries max and max+1, and the second does not
    // fit in a qint64. The batch therefore takes its keys from the clock, and the listed key stays
    // in front.
    const QString limit = QString::number(std::numeric_limits<qint64>::max() - 1);
    ASSERT_TRUE(run(store_->set(limit, u"{}"_s)));
    ASSERT_TRUE(run(store_->set(u"log_keys"_s, ValueList{limit})));
    for (const QString& message : {u"one"_s, u"two"_s}) log().info(message);
    ASSERT_TRUE(run(log().flushLogBuffer()));
    const qint64 ms = nowMicros_ / 1000;
    EXPECT_EQ(logKeys(), (QStringList{limit, QString::number(ms), QString::number(ms + 1)}));
}

TEST_F(LogServiceTest, FlushDropsOldEmptyAndNonNumericKeys) {
    const qint64 ms = nowMicros_ / 1000;
    // The limit is inclusive: an entry exactly kKeepMs old stays, and one a millisecond older
    // goes. An empty or non-numeric key has no age and is dropped too.
    const QString old = QString::number(ms - LogService::kKeepMs - 1);
    const QString edge = QString::number(ms - LogService::kKeepMs);
    for (const QString& k : {old, edge, u"abc"_s}) ASSERT_TRUE(run(store_->set(k, u"{}"_s)));
    ASSERT_TRUE(run(store_->set(u"log_keys"_s, ValueList{old, edge, u""_s, u"abc"_s})));
    log().info(u"new"_s);
    ASSERT_TRUE(run(log().flushLogBuffer()));
    EXPECT_EQ(logKeys(), (QStringList{edge, QString::number(ms)}));
    // Dropping a key from the list also removes the entry stored under it; otherwise nothing would
    // refer to it any more.
    EXPECT_FALSE(stored(old));
    EXPECT_FALSE(stored(u"abc"_s));
}

TEST_F(LogServiceTest, WithoutAStoreTheBatchIsLostAndTheFailureReported) {
    log().setStore(nullptr);
    log().info(u"lost"_s);
    // The buffer is emptied although nothing could be written, so "lost" does not turn up in a
    // later batch.
    const auto outcome = run(log().flushLogBuffer());
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().code, u"StateError"_s);
    EXPECT_TRUE(log().buffer().empty());
    log().setStore(store_.get());
    log().info(u"kept"_s);
    EXPECT_TRUE(run(log().flushLogBuffer()));  // the flag was cleared
}

// The store let go (a test's end, a sign-out) while a read of it is under way: the rest
// is not done on a store that is no longer the log's.
TEST_F(LogServiceTest, AStoreLetGoDuringAnUploadEndsItWithoutTheStore) {
    log().info(u"first"_s);
    ASSERT_TRUE(run(log().flushLogBuffer()));
    // The upload first stores what is in memory, which takes a write to disk.
    log().info(u"second"_s);
    // The call runs until it waits for the disk, and only then is the store taken away. When it
    // resumes it must notice this and end with StateError.
    auto collecting = log().collectUploadText();
    log().setStore(nullptr);
    const auto collected = run(std::move(collecting));
    ASSERT_FALSE(collected);
    EXPECT_EQ(collected.error().code, u"StateError"_s);
    // Nothing was sent, so the next upload clears nothing it did not send.
    log().setStore(store_.get());
    // The write already under way still completed: "first" and "second" are both listed although
    // the upload failed.
    EXPECT_EQ(logKeys().size(), 2);
}

TEST_F(LogServiceTest, AFlushTheDiskCannotTakeIsReportedAndLeavesTheKeptEntries) {
    log().info(u"kept"_s);
    ASSERT_TRUE(run(log().flushLogBuffer()));
    const QStringList before = logKeys();
    log().info(u"lost"_s);
    platform::Expected<void> outcome;
    {
        testing_support::FullDisk full;
        outcome = run(log().flushLogBuffer());
    }
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().code, u"unavailable"_s);
    EXPECT_EQ(logKeys(), before);
    // The clock has not moved and "kept" holds the key ms, so the failed batch would have used
    // ms+1. Neither the list nor the entry may show a trace of it.
    EXPECT_FALSE(stored(QString::number(nowMicros_ / 1000 + 1)));
}

TEST(LogLocalEntity, TextFormsAndStoredForm) {
    // The pairs print in the order given here, joined by a comma without a space.
    LogLocalEntity e{u"2024-05-01T09:15:02.125431"_s, u"Could not load"_s, LogLevel::error,
                     ValueMap{{u"methodName"_s, u"load"}, {u"className"_s, u"DeviceService"}}};
    EXPECT_EQ(
        e.toString(),
        u"2024-05-01T09:15:02.125431 - Type: error - Message: Could not load - Extra Info: { methodName: load,className: DeviceService }"_s);
    // An empty map prints like none at all, without the "Extra Info" part.
    e.extraInfo = ValueMap{};
    EXPECT_EQ(e.toString(), u"2024-05-01T09:15:02.125431 - Type: error - Message: Could not load"_s);
    e.extraInfo.reset();
    EXPECT_EQ(*LogLocalEntity::fromJson(e.toJson()), e);
    // An unknown level name is accepted and read as "all", but an entry without a message is
    // refused.
    auto unknown = LogLocalEntity::fromJson({{u"date"_s, u"d"}, {u"message"_s, u"m"}, {u"logLevel"_s, u"verbose"}});
    EXPECT_EQ(unknown->level, LogLevel::all);
    EXPECT_FALSE(LogLocalEntity::fromJson({{u"date"_s, u"d"}, {u"logLevel"_s, u"info"}}));
    EXPECT_EQ(LogLevelExt::evaluate(u"warn"), LogLevel::warn);
    EXPECT_EQ(LogLevelExt::evaluate(u"verbose"), LogLevel::all);
    EXPECT_EQ(toString(LogLevel::warn), u"LogLevel.warn"_s);
    // Microseconds only when not zero.
    EXPECT_TRUE(LogLocalEntity::isoLocal(1'714'554'902'125'000).endsWith(u":02.125"));
    EXPECT_TRUE(LogLocalEntity::isoLocal(1'714'554'902'125'431).endsWith(u":02.125431"));
}

TEST_F(LogServiceTest, PermissionErrorsAskForTheSignOut) {
    QStringList reasons;
    log().error(u"[cloud_firestore/permission-denied] no access"_s);  // no handler: only logs
    log().setPermissionDeniedHandler([&](const QString& reason) { reasons.append(reason); });
    // The code is recognised in the middle of a message as well. Of the three errors only this one
    // reaches the handler, since the first came before it was set, yet all three are buffered.
    log().error(u"read failed: [cloud_firestore/permission-denied] no access"_s);
    log().error(u"other failure"_s);
    EXPECT_EQ(reasons, QStringList{u"Permission denied. Login required"_s});
    EXPECT_EQ(log().buffer().size(), 3u);
}

TEST_F(LogServiceTest, UploadTextAndClearKeepEntriesStoredDuringTheUpload) {
    log().info(u"first"_s);
    log().error(u"second"_s, ValueMap{{u"methodName"_s, u"x"}});
    // Collecting flushes the buffer first, so messages that were only in memory are included, one
    // per line with the oldest first.
    const auto text = run(log().collectUploadText());
    ASSERT_TRUE(text);
    const QStringList lines = text->split(u'\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(u" - Type: info - Message: first"));
    EXPECT_TRUE(lines[1].endsWith(u" - Type: error - Message: second - Extra Info: { methodName: x }"));

    // An entry flushed while the upload runs must survive the clearing that follows it.
    nowMicros_ += 5'000'000;
    log().info(u"during upload"_s);
    ASSERT_TRUE(run(log().flushLogBuffer()));
    log().info(u"still buffered"_s);
    // Removes the entries collected above and keeps the one flushed five seconds later, whose key
    // was not part of the text. The collected set is used up by this, so the next call clears
    // everything.
    ASSERT_TRUE(run(log().clearLogs()));
    EXPECT_EQ(logKeys(), QStringList{QString::number(nowMicros_ / 1000)});
    EXPECT_EQ(log().buffer().size(), 1u);  // the buffer is not touched

    // Without an upload, clearing removes every kept entry and the list.
    ASSERT_TRUE(run(log().clearLogs()));
    EXPECT_FALSE(stored(u"log_keys"_s));
}

// One entry that is not valid JSON makes the whole collection fail; it is not skipped.
TEST_F(LogServiceTest, AnUndecodableEntryFailsTheUpload) {
    ASSERT_TRUE(run(store_->set(u"5"_s, u"not json"_s)));
    ASSERT_TRUE(run(store_->set(u"log_keys"_s, ValueList{u"5"})));
    EXPECT_FALSE(run(log().collectUploadText()));
}

TEST_F(LogServiceTest, UploadsToTheLogsBucketOnlyWithAnAccount) {
    QTemporaryDir storageDir;
    platform::Storage storage(storageDir.path(), u"kestrova-app"_s);
    ASSERT_TRUE(storage.open());
    log().info(u"hello"_s);
    // The account is checked before the flush, so the message stays in memory for the upload that
    // follows.
    EXPECT_FALSE(run(log().uploadLogs(storage, std::nullopt, u"D7"_s, u"logs"_s)));
    EXPECT_EQ(log().buffer().size(), 1u);  // nothing flushed either
    const auto uploaded = run(log().uploadLogs(storage, u"A1"_s, u"D7"_s, u"logs"_s));
    ASSERT_TRUE(uploaded && *uploaded);
    const QString path = (*uploaded)->fullPath;
    // The object path names the account and then the device argument, which keeps the logs of
    // different devices apart.
    EXPECT_TRUE(path.startsWith(u"kestrova_logs/A1/D7/"));
    EXPECT_TRUE(path.endsWith(u".txt"));
    EXPECT_EQ((*uploaded)->contentType, u"text/plain"_s);
    const auto bytes = storage.getNow(u"logs"_s, path, 1 << 20);
    EXPECT_TRUE(QString::fromUtf8(*bytes).endsWith(u" - Type: info - Message: hello"));
}

TEST(LogService, UploadPath) {
    // Day and month are padded to two digits and the day comes first; the time is joined by
    // dashes, so the name holds no colon.
    const QDateTime t(QDate(2024, 5, 1), QTime(9, 15, 2));
    EXPECT_EQ(LogService::uploadPath(u"A1"_s, u"D7"_s, t), u"kestrova_logs/A1/D7/01-05-2024_09-15-02.txt"_s);
}

}  // namespace
