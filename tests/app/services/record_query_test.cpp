/*
 * Tries the generic record readers on a small Pet type over an embedded backend in a temporary
 * directory. A reader function turns a document into a record or an error, and OnFailure decides
 * whether that error is logged and skipped or becomes the result. Listeners and unawaited writes
 * report later, through a callback or the log, so their tests process events until something
 * arrives.
 */
#include "app/services/record_query.h"
#include "app/services/start_logged.h"
#include "platform/backend/embedded_backend.h"
#include "platform/firestore/firestore.h"
#include "tests/support/test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Expected;
using platform::Value;
using platform::ValueMap;
using record_query::OnFailure;
using testing_support::processEventsUntil;
using testing_support::run;

namespace {

struct Pet {
    QString id;
    qint64 age = 0;
    friend bool operator==(const Pet&, const Pet&) = default;
};

Expected<Pet> readPet(const QString& id, const ValueMap& data) {
    const Value* age = data.find(u"age"_s);
    if (!age || !age->asInteger()) return platform::Error{u"TypeError"_s, u"age is not a number"_s};
    return Pet{id, *age->asInteger()};
}

struct CollectedLog : RecordLog {
    // Keeps the message and drops the extra info, since the tests look at message prefixes.
    void error(const QString& message, const ExtraInfo& = std::nullopt) override { lines.append(message); }
    QStringList lines;
};

class RecordQueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(backend_.open());
        pets_ = backend_.firestore()->collection(u"pets"_s);
        ASSERT_TRUE(run(pets_.doc(u"a"_s).set({{u"age"_s, Value(3)}})));
        // Text where readPet wants an integer, so this document is the one refused in the
        // collection reads.
        ASSERT_TRUE(run(pets_.doc(u"b"_s).set({{u"age"_s, Value(u"old"_s)}})));
        ASSERT_TRUE(run(pets_.doc(u"c"_s).set({{u"age"_s, Value(5)}})));
    }

    // Members are destroyed in reverse order, so the backend goes before the directory it was
    // opened on.
    QTemporaryDir dir_;
    platform::EmbeddedBackend backend_{dir_.path()};
    platform::firestore::CollectionReference pets_;
    CollectedLog log_;
};

TEST_F(RecordQueryTest, ARefusedDocumentIsSkippedAndLoggedOrFailsTheRead) {
    auto skipped = run(record_query::get<Pet>(pets_, u"Pets.all"_s, readPet, log_, OnFailure::LogAndSkip));
    ASSERT_TRUE(skipped);
    EXPECT_EQ(*skipped, (std::vector<Pet>{{u"a"_s, 3}, {u"c"_s, 5}}));
    ASSERT_EQ(log_.lines.size(), 1);
    EXPECT_TRUE(log_.lines[0].startsWith(u"Pets.all: skipped document b"_s));

    auto passed = run(record_query::get<Pet>(pets_, u"Pets.all"_s, readPet, log_, OnFailure::PassOn));
    ASSERT_FALSE(passed);
    EXPECT_EQ(passed.error().message, u"age is not a number"_s);
}

// Absence is a successful read holding an empty optional, which keeps a missing document apart
// from a failed read.
TEST_F(RecordQueryTest, ADocumentReadIsAbsentWhenMissing) {
    auto missing = run(record_query::get<Pet>(pets_.doc(u"zz"_s), u"Pets.one"_s, readPet));
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->has_value());
    auto found = run(record_query::get<Pet>(pets_.doc(u"c"_s), u"Pets.one"_s, readPet));
    ASSERT_TRUE(found && found->has_value());
    EXPECT_EQ((*found)->age, 5);
}

TEST_F(RecordQueryTest, AListenerHearsEachChangeUntilItsHandleGoes) {
    std::vector<std::vector<Pet>> heard;
    auto subscription = record_query::listen<Pet>(
        pets_.where(u"age", u">", Value(4)), u"Pets.old"_s, readPet,
        log_, OnFailure::LogAndSkip, [&](const record_query::Records<Pet>& pets) {
            if (pets) heard.push_back(*pets);
        });
    ASSERT_TRUE(processEventsUntil([&] { return heard.size() == 1; }));
    EXPECT_EQ(heard[0], (std::vector<Pet>{{u"c"_s, 5}}));

    // "a" goes from 3 to 9 and so enters the age > 4 query. By age it follows "c" with 5; by id it
    // would come first.
    ASSERT_TRUE(run(pets_.doc(u"a"_s).set({{u"age"_s, Value(9)}})));
    ASSERT_TRUE(processEventsUntil([&] { return heard.size() == 2; }));
    // An inequality orders by its field first.
    EXPECT_EQ(heard[1], (std::vector<Pet>{{u"c"_s, 5}, {u"a"_s, 9}}));

    subscription.cancel();
    // Age 7 matches the query, so a third entry in heard would mean that the cancelled handle
    // still delivers.
    ASSERT_TRUE(run(pets_.doc(u"d"_s).set({{u"age"_s, Value(7)}})));
    testing_support::drainEvents();
    EXPECT_EQ(heard.size(), 2u);
}

TEST_F(RecordQueryTest, AWriteNobodyAwaitsLogsItsFailure) {
    // Updating a missing document fails, and the log line is how the test learns of it. log_ has
    // to outlive the write.
    startLogged(pets_.doc(u"missing"_s).update(ValueMap{{u"age"_s, Value(1)}}), log_, u"Pets.touch"_s);
    ASSERT_TRUE(processEventsUntil([&] { return !log_.lines.isEmpty(); }));
    EXPECT_TRUE(log_.lines[0].startsWith(u"Pets.touch: "_s));
}

}  // namespace
