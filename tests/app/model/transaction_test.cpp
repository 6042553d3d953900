/*
 * Checks how a transaction is read from a stored document, written back, and turned into signed
 * balance changes. Reading returns an Expected, so a malformed document reaches the caller as a
 * failed result. Writing leaves out the processing outcome, so a write followed by a read loses
 * those values while the request itself survives. The balance change depends on the action's text
 * and, for exchanges, on the account's rates.
 */
#include "app/model/transaction.h"

#include "app/model/account.h"

#include "tests/app/model/records2_test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Timestamp;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

// The smallest readable document: the broken cases below show that removing any one of these five
// keys makes the read fail.
ValueMap transactionDocument() {
    return ValueMap{{u"accountId"_s, u"acc"_s},
                    {u"action"_s, u"tokens-to-gems"_s},
                    {u"avatarMap"_s, ValueMap{{u"a1"_s, u"Ann"_s}}},
                    {u"createdAt"_s, Timestamp{1'714'550'400, 0}},
                    {u"given"_s, ValueMap{{u"tokens"_s, 30}, {u"gems"_s, 7}}}};
}

class TransactionTest : public records2_test::LoggingTest {
protected:
    platform::Expected<Transaction> read(const ValueMap& document) {
        return Transaction::fromDocumentSnapshot(u"t1"_s, document, log());
    }
};

TEST_F(TransactionTest, ReadsDefaultsForTheBackEndsFields) {
    const auto t = read(transactionDocument());
    ASSERT_TRUE(t.hasValue());
    // The document has no avatarId; it is taken from the single key of avatarMap. With an empty
    // map it stays unset, as checked at the end.
    EXPECT_EQ(t->avatarId, std::optional<QString>(u"a1"_s));
    EXPECT_EQ(t->resultPoints, ActivityReward());
    EXPECT_EQ(t->meta, TransactionMeta{});
    EXPECT_EQ(t->description, QString());
    // A missing result reads as an optional that holds an empty string, not as an empty optional,
    // so has_value() can't tell whether the transaction was processed.
    EXPECT_EQ(t->result, std::optional<QString>(QString()));
    ValueMap noAvatars = transactionDocument();
    noAvatars.insert(u"avatarMap"_s, ValueMap{});
    EXPECT_FALSE(read(noAvatars)->avatarId.has_value());
}

TEST_F(TransactionTest, NeverWritesTheBackEndsFields) {
    ValueMap processed = transactionDocument();
    processed.insert(u"result"_s, u"ok"_s);
    processed.insert(u"resultPoints"_s, ValueMap{{u"tokens"_s, 1}});
    processed.insert(u"success"_s, true);
    // Four entries give two types: neither the lower-case name nor the number adds one, and
    // neither makes the read fail.
    processed.insert(u"concreteTypes"_s, ValueList{u"GEMS"_s, u"gems"_s, u"MONEY"_s, 3});
    const auto t = read(processed);
    ASSERT_TRUE(t.hasValue());
    EXPECT_EQ(t->concreteTypes, (std::vector{ConcreteType::GEMS, ConcreteType::MONEY}));
    const ValueMap written = t->forRequest();
    // The four keys inserted above are absent here, so saving a transaction can't overwrite what
    // was stored under them.
    EXPECT_EQ(written.keys(), (QList<QString>{u"accountId"_s, u"action"_s, u"avatarMap"_s, u"avatarId"_s,
                                              u"createdAt"_s, u"description"_s, u"given"_s, u"doneAt"_s,
                                              u"recurringCalendars"_s, u"createdByAvatarId"_s, u"meta"_s,
                                              u"linkedSessionId"_s}));
    const auto back = read(storeRoundTrip(u"accounts/acc/transactions/t1"_s, written));
    ASSERT_TRUE(back.hasValue());
    EXPECT_EQ(back->given, t->given);
    EXPECT_EQ(back->meta, t->meta);
    // The types were never written, so the copy read from the store has none.
    EXPECT_TRUE(back->concreteTypes.empty());
}

struct BrokenTransactionCase {
    // Used as the test's name, where gtest allows only letters, digits and underscores, hence no
    // spaces.
    const char* name;
    QString key;
    // Without a value the key is removed; with one, the key is set to it.
    std::optional<Value> value;
};

// The fixture already brings in the gtest base class, so the parameter comes from
// WithParamInterface; TestWithParam would add that base a second time.
class BrokenTransactionTest : public TransactionTest, public ::testing::WithParamInterface<BrokenTransactionCase> {};

TEST_P(BrokenTransactionTest, FailsForTheCaller) {
    ValueMap document = transactionDocument();
    if (GetParam().value) document.insert(GetParam().key, *GetParam().value);
    else document.remove(GetParam().key);
    EXPECT_FALSE(read(document).hasValue());
}

// meta and description may be absent and then take defaults, but a value of the wrong type under
// either key fails the whole read.
INSTANTIATE_TEST_SUITE_P(Documents, BrokenTransactionTest,
                         ::testing::Values(BrokenTransactionCase{"NoCreatedAt", u"createdAt"_s, std::nullopt},
                                           BrokenTransactionCase{"NoAccount", u"accountId"_s, std::nullopt},
                                           BrokenTransactionCase{"NoAction", u"action"_s, std::nullopt},
                                           BrokenTransactionCase{"NoAvatarMap", u"avatarMap"_s, std::nullopt},
                                           BrokenTransactionCase{"NoGiven", u"given"_s, std::nullopt},
                                           BrokenTransactionCase{"MetaNotAMap", u"meta"_s, Value(u"x"_s)},
                                           BrokenTransactionCase{"NumericDescription", u"description"_s, Value(4)}),
                         [](const auto& info) { return std::string(info.param.name); });

struct EffectCase {
    QString action;
    ActivityReward given;
    ActivityReward effect;
};

class RecurentPointsTest : public ::testing::TestWithParam<EffectCase> {};

TEST_P(RecurentPointsTest, SignsTheAmountsOfOneRun) {
    Transaction t;
    t.action = GetParam().action;
    t.given = GetParam().given;
    Account account;
    // Ten tokens buy one gem and four gems buy one unit of money.
    account.rateOptions = RateOptions().copyWith({.gemsIntoOneMoney = 4, .tokensIntoOneGem = 10});
    const auto effect = t.recurentPoints(account);
    ASSERT_TRUE(effect.hasValue());
    EXPECT_EQ(*effect, GetParam().effect);
}

// Gems, money and tokens are the second to fourth amounts. For tokens-to-gems, 30 tokens at 10
// each give 3 gems and the given 9 is ignored; for gems-to-money, 8 gems at 4 each give 2. A
// removal negates those three amounts but leaves the first alone. Action names are case-sensitive:
// "Tokens-Remove" matches no removal, so its 5 stays positive.
INSTANTIATE_TEST_SUITE_P(
    Actions, RecurentPointsTest,
    ::testing::Values(EffectCase{u"tokens-to-gems"_s, {0, 9, 0, 30}, {0, 3, 0, -30}},
                      EffectCase{u"gems-remove"_s, {2, 5, 1, 3}, {2, -5, -1, -3}},
                      EffectCase{u"change-balance"_s, {1, 2, 3, 4}, {1, 2, 3, 4}},
                      EffectCase{u"money-add"_s, {0, 0, 2.5, 0}, {0, 0, 2.5, 0}},
                      EffectCase{u"gems-to-money"_s, {0, 8, 1, 0}, {0, -8, 2, 0}},
                      EffectCase{u"Tokens-Remove"_s, {0, 0, 0, 5}, {0, 0, 0, 5}}));

TEST(RecurentPoints, RefusesAnExchangeAtARateOfZero) {
    Transaction t;
    t.action = u"tokens-to-gems"_s;
    t.given = ActivityReward(0, 0, 0, 30);
    // The arguments are tokens per gem, then gems per unit of money. A zero rate would be a
    // divisor, so the exchange that uses it fails.
    EXPECT_FALSE(t.recurentPointsAt(0, 4).hasValue());
    t.action = u"gems-to-money"_s;
    EXPECT_FALSE(t.recurentPointsAt(10, 0).hasValue());
    EXPECT_TRUE(t.recurentPointsAt(0, 4).hasValue());  // the other rate does not matter
}

TEST(TransactionValues, EqualityLeavesOutTheSchedule) {
    Transaction a;
    a.id = u"t"_s;
    Transaction b = a;
    // Comparing two transactions can't reveal a changed schedule; code that needs to notice one
    // must compare the calendars itself.
    b.recurringCalendars.push_back(Calendar::instanceDaily(Timestamp{1000, 0}));
    EXPECT_EQ(a, b);
    EXPECT_NE(a, a.copyWith({.doneAt = std::optional(Timestamp{5, 0})}));
    // A local type with just an id shows that getAvatar isn't tied to one record class.
    struct Kid {
        QString id;
    };
    a.avatarMap = ValueMap{{u"k2"_s, u"x"_s}, {u"k1"_s, u"y"_s}};
    // The result keeps the order of the list passed in, not that of avatarMap, where k2 was
    // inserted first; k3 has no entry and is dropped.
    const auto kids = a.getAvatar(std::vector<Kid>{{u"k1"_s}, {u"k3"_s}, {u"k2"_s}});
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_EQ(kids[0].id, u"k1"_s);
}

}  // namespace
