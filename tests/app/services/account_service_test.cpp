/*
 * Checks the account service against the documents under "accounts" in the fixture's store. The
 * cases write a document directly, call the service, and compare what a future returns, what a
 * stream's callback hears or what has been logged. Reads that find nothing give no account and
 * leave the log empty, while failed writes are logged.
 */
#include "app/services/account_service.h"
#include "tests/app/services/family_services_fixture.h"

using namespace Qt::StringLiterals;
using family_testing::FamilyServicesTest;
using platform::Value;
using platform::ValueMap;
using testing_support::processEventsUntil;
using testing_support::run;

namespace {

// The fields of an account without its id, which a read takes from the path: accounts/a1 comes
// back with accountId "a1".
ValueMap accountServiceDoc(const QString& name) {
    return {{u"name"_s, name},
            {u"accountManagers"_s, Value(platform::ValueList{})},
            {u"activityTemplatesMap"_s, Value(ValueMap{})},
            {u"featuresEnabled"_s, Value(platform::ValueList{})},
            {u"googleIds"_s, Value(platform::ValueList{})},
            {u"groupsMap"_s, Value(ValueMap{})},
            {u"rateOptions"_s, Value(ValueMap{{u"gemsIntoOneMoney"_s, 10}, {u"tokensIntoOneGem"_s, 3}})},
            {u"releaseGroup"_s, Value(platform::ValueList{})},
            {u"verified"_s, true}};
}

class AccountServiceTest : public FamilyServicesTest {
protected:
    AccountService& accounts() { return provider->accountService(); }
};

TEST_F(AccountServiceTest, ReadsGiveTheAccountsOrNone) {
    write(u"accounts/a1"_s, accountServiceDoc(u"Smiths"_s));
    write(u"accounts/a2"_s, accountServiceDoc(u"Joneses"_s));

    const auto smiths = run(accounts().accountFuture(u"a1"_s));
    ASSERT_TRUE(smiths);
    EXPECT_EQ(smiths->accountId, u"a1"_s);
    EXPECT_EQ(smiths->name, u"Smiths"_s);
    EXPECT_FALSE(run(accounts().accountFuture(u"missing"_s)));
    // A read that cannot be made gives none without a log.
    EXPECT_FALSE(run(accounts().accountFuture(u"a/b"_s)));
    EXPECT_TRUE(loggedErrors().empty());

    const auto all = run(accounts().accountsFuture());
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), 2u);
}

TEST_F(AccountServiceTest, TheLiveAccountAppearsWhenWritten) {
    std::vector<std::optional<Account>> heard;
    auto subscription = accounts().accountStream(u"a1"_s, [&](const std::optional<Account>& a) { heard.push_back(a); });
    // The first call says that there is no account yet. It is awaited before the write, so that
    // the second call can be put down to the write.
    ASSERT_TRUE(processEventsUntil([&] { return heard.size() == 1; }));
    EXPECT_FALSE(heard[0]);
    write(u"accounts/a1"_s, accountServiceDoc(u"Smiths"_s));
    ASSERT_TRUE(processEventsUntil([&] { return heard.size() == 2; }));
    ASSERT_TRUE(heard[1]);
    EXPECT_EQ(heard[1]->name, u"Smiths"_s);

    // The optional tells a stream that has not reported yet from one that reported an empty list.
    std::optional<std::vector<Account>> all;
    auto every = accounts().accountsStream([&](const std::vector<Account>& list) { all = list; });
    ASSERT_TRUE(processEventsUntil([&] { return all.has_value(); }));
    EXPECT_EQ(all->size(), 1u);
}

TEST_F(AccountServiceTest, WritesApplyAndTheirFailuresAreLogged) {
    write(u"accounts/a1"_s, accountServiceDoc(u"Smiths"_s));
    accounts().update(u"a1"_s, {{u"name"_s, u"Smith"_s}});
    EXPECT_EQ(read(u"accounts/a1"_s)->value(u"name"), Value(u"Smith"_s));

    accounts().update(u"missing"_s, {{u"name"_s, u"X"_s}});
    // An update does not create a document, so this one fails. Its result is not waited for, which
    // is why the log is polled; remove() below is run to its end and its log can be read at once.
    EXPECT_TRUE(processEventsUntil([&] { return loggedFrom(u"AccountService"_s, u"Update account data"_s); }));

    run(accounts().remove(u"a1"_s));
    EXPECT_FALSE(read(u"accounts/a1"_s));
    run(accounts().remove(u"a/b"_s));
    EXPECT_TRUE(loggedFrom(u"AccountService"_s, u"Delete account data"_s));
}

}  // namespace
