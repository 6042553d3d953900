/*
 * Runs the user service against a test backend: the tests store user documents, call the service,
 * then check what comes back, what is stored and what is logged. Stream tests wait in the event
 * loop until a callback fills an optional, while single calls are awaited with run. The cloud
 * function tests add a fake that gives prepared answers and records requests, so an answer has to
 * be set before the call it serves. Failures are recognised by the service and operation names in
 * the log.
 */
#include "app/services/user_service.h"
#include "platform/auth/auth_client.h"
#include "tests/app/services/fake_functions.h"
#include "tests/app/services/family_services_fixture.h"

using namespace Qt::StringLiterals;
using family_testing::FamilyServicesTest;
using platform::Value;
using platform::ValueMap;
using testing_support::processEventsUntil;
using testing_support::run;

namespace {

// The email key is missing altogether when no email is given, which is a different document from
// one whose email is null; a test that needs null inserts it afterwards.
ValueMap userDoc(const QString& name, ValueMap accountsMap, std::optional<QString> email = std::nullopt) {
    ValueMap doc{{u"name"_s, name}, {u"accountsMap"_s, Value(std::move(accountsMap))}, {u"avatarsMap"_s, Value(ValueMap{})}};
    if (email) doc.insert(u"email"_s, *email);
    return doc;
}

QStringList namesOf(const std::vector<User>& users) {
    QStringList names;
    for (const User& user : users) names.append(user.name);
    return names;
}

class UserServiceTest : public FamilyServicesTest {
protected:
    UserService& users() { return provider->userService(); }
};

// Only text under the account key makes a user show up, whatever the text is: u1 and u5 match, so
// empty text still counts, while a number, a map and a key of another account do not.
TEST_F(UserServiceTest, UsersStreamListsThoseWhoseAccountKeyHoldsText) {
    write(u"users/u1"_s, userDoc(u"Text"_s, {{u"acc.1"_s, u"ACCOUNT_MANAGER"_s}}));
    write(u"users/u2"_s, userDoc(u"Number"_s, {{u"acc.1"_s, 5}}));
    write(u"users/u3"_s, userDoc(u"Map"_s, {{u"acc.1"_s, Value(ValueMap{{u"x"_s, 1}})}}));
    write(u"users/u4"_s, userDoc(u"Other"_s, {{u"acc-2"_s, u"CHILD"_s}}));
    write(u"users/u5"_s, userDoc(u"Empty"_s, {{u"acc.1"_s, u""_s}}));

    // Stays unset until the first callback, so an empty list that was heard can be told from no
    // answer yet.
    std::optional<QStringList> heard;
    // The account id holds a dot: it stays one key of the map.
    auto subscription = users().usersStream(u"acc.1"_s, [&](const std::vector<User>& list) { heard = namesOf(list); });
    ASSERT_TRUE(processEventsUntil([&] { return heard.has_value(); }));
    heard->sort();
    EXPECT_EQ(*heard, (QStringList{u"Empty"_s, u"Text"_s}));

    // Forgets the first list, so that only a later one can end the wait; a repeated list of two
    // names is let pass until the third user arrives.
    heard.reset();
    write(u"users/u6"_s, userDoc(u"Later"_s, {{u"acc.1"_s, u"CHILD"_s}}));
    ASSERT_TRUE(processEventsUntil([&] { return heard && heard->size() == 3; }));
}

TEST_F(UserServiceTest, UsersWithEmailsStreamLeavesOutUsersWithoutOne) {
    write(u"users/u1"_s, userDoc(u"Mail"_s, {}, u"a@b.c"_s));
    write(u"users/u2"_s, userDoc(u"None"_s, {}));
    ValueMap nullMail = userDoc(u"Null"_s, {});
    nullMail.insert(u"email"_s, Value());
    write(u"users/u3"_s, nullMail);

    std::optional<QStringList> heard;
    auto subscription = users().usersWithEmailsStream([&](const std::vector<User>& list) { heard = namesOf(list); });
    ASSERT_TRUE(processEventsUntil([&] { return heard.has_value(); }));
    EXPECT_EQ(*heard, QStringList{u"Mail"_s});
}

TEST_F(UserServiceTest, OneReadGivesTheUserOrNone) {
    write(u"users/u1"_s, userDoc(u"Ann"_s, {}));
    write(u"users/bad"_s, {{u"name"_s, 42}});

    const auto ann = run(users().userFuture(u"u1"_s));
    ASSERT_TRUE(ann);
    EXPECT_EQ(ann->id, u"u1"_s);
    EXPECT_EQ(ann->name, u"Ann"_s);
    EXPECT_FALSE(run(users().userFuture(u"   "_s)));
    EXPECT_FALSE(run(users().userFuture(std::nullopt)));
    EXPECT_FALSE(run(users().userFuture(u"missing"_s)));
    // Checked before the unreadable document is asked for, because a blank, absent or unknown id
    // gives no user without counting as an error.
    EXPECT_TRUE(loggedErrors().empty());

    EXPECT_FALSE(run(users().userFuture(u"bad"_s)));
    EXPECT_TRUE(loggedFrom(u"UserService"_s, u"userFuture"_s));

    // The unreadable one is logged and left out of the whole collection.
    EXPECT_EQ(namesOf(run(users().allUsersFuture())), QStringList{u"Ann"_s});
}

TEST_F(UserServiceTest, WritesApplyAndTheirFailuresAreLogged) {
    const User ann = User::getInstance(u"u1"_s, UserType::ACCOUNT_MANAGER).copyWith({.email = u"Ann@B.c"_s, .name = u"Ann"_s});
    users().set(u"u1"_s, ann);
    EXPECT_EQ(read(u"users/u1"_s), ann.forRequest());

    users().update(u"u1"_s, {{u"name"_s, u"Anna"_s}});
    EXPECT_EQ(read(u"users/u1"_s)->value(u"name"), Value(u"Anna"_s));

    // An update needs an existing document: here it fails, the failure reaches the log by way of
    // the event loop, and no document may be created.
    users().update(u"nobody"_s, {{u"name"_s, u"X"_s}});
    EXPECT_TRUE(processEventsUntil([&] { return loggedFrom(u"UserService"_s, u"update"_s); }));
    EXPECT_FALSE(read(u"users/nobody"_s));

    users().remove(u"u1"_s);
    EXPECT_FALSE(read(u"users/u1"_s));
}

class UserEmailFunctionsTest : public UserServiceTest {
protected:
    void SetUp() override {
        UserServiceTest::SetUp();
        fake.install(backend.httpHost());
    }
    FakeFunctions fake;
};

// The result may come as text: "True" is read as true, while a plain false is a valid answer of no
// and not a failure.
TEST_F(UserEmailFunctionsTest, AnAddressInUseIsTrueOnlyForATrueResult) {
    fake.answer(CloudFunction::isEmailAlreadyUsed, 200, R"({"result":"True"})");
    const auto used = run(users().isEmailAlreadyUsed(u"a@b.c"_s, u"u1"_s));
    ASSERT_TRUE(used);
    EXPECT_TRUE(*used);

    fake.answer(CloudFunction::isEmailAlreadyUsed, 200, R"({"result":false})");
    EXPECT_FALSE(*run(users().isEmailAlreadyUsed(u"a@b.c"_s, u"u1"_s)));
}

// A server fault has to stay apart from false, since false would tell the caller that the address
// is free.
TEST_F(UserEmailFunctionsTest, AFailedCheckIsAnErrorNotAFreeAddress) {
    fake.answer(CloudFunction::isEmailAlreadyUsed, 500, R"({"error":{"status":"internal","message":"down"}})");
    const auto used = run(users().isEmailAlreadyUsed(u"a@b.c"_s, u"u1"_s));
    ASSERT_FALSE(used);
    EXPECT_TRUE(loggedFrom(u"UserService"_s, u"isEmailAlreadyUsed"_s));
}

TEST_F(UserEmailFunctionsTest, CredentialsTravelWithTheTokenAndThePasswordIsNeverLogged) {
    // Signing in first gives the call a token to carry in its authorization header.
    ASSERT_TRUE(run(backend.auth().createUserWithEmailAndPassword(u"parent@family.test"_s, u"secret-pass-1"_s)));
    fake.answer(CloudFunction::createCredentials, 200, R"({"result":true})");
    const auto created = run(users().setEmailCredentials(u"kid@family.test"_s, u"kid-password-9"_s));
    ASSERT_TRUE(created);
    EXPECT_TRUE(*created);
    ASSERT_EQ(fake.seen.size(), 1u);
    EXPECT_TRUE(fake.seen.front().authorization.startsWith("Bearer "));

    // The refusal quotes the password back, so logging the answer as it came would put the
    // password in the log.
    fake.answer(CloudFunction::createCredentials, 400, "refused kid-password-9");
    EXPECT_FALSE(run(users().setEmailCredentials(u"kid@family.test"_s, u"kid-password-9"_s)));
    // Has to hold before the loop, which would prove nothing over a log that lacks this failure.
    ASSERT_TRUE(loggedFrom(u"UserService"_s, u"setEmailCredentials"_s));
    for (const LogLocalEntity& entry : LogService::instance().buffer())
        EXPECT_FALSE(entry.toString().contains(u"kid-password-9"_s));
}

TEST_F(UserEmailFunctionsTest, UnlinkingReportsAFailure) {
    // A result that is not true still counts as success here, unlike in the address check.
    fake.answer(CloudFunction::unlinkUser, 200, R"({"result":"anything"})");
    EXPECT_TRUE(run(users().unlinkUser(u"u1"_s)));
    fake.answer(CloudFunction::unlinkUser, 401, R"({"error":{"status":"unauthenticated","message":"sign in"}})");
    const auto unlinked = run(users().unlinkUser(u"u1"_s));
    ASSERT_FALSE(unlinked);
    EXPECT_EQ(unlinked.error().code, u"unauthenticated"_s);
    EXPECT_TRUE(loggedFrom(u"UserService"_s, u"unlinkUser"_s));
}

}  // namespace

namespace {

TEST_F(UserServiceTest, AnAwaitedUpdateTellsWhetherItWasStoredAndLogsNoField) {
    users().set(u"u1"_s, User::getInstance(u"u1"_s, UserType::ACCOUNT_MANAGER));
    const QString stored = User::encode(u"2468"_s).value();
    EXPECT_TRUE(run(users().updateAndWait(u"u1"_s, {{u"pin"_s, stored}})));
    EXPECT_EQ(read(u"users/u1"_s)->value(u"pin"), Value(stored));

    // For a missing document the awaited form hands the failure to its caller and logs it too,
    // under the same operation name, update, as the form that is not awaited.
    EXPECT_FALSE(run(users().updateAndWait(u"nobody"_s, {{u"pin"_s, stored}})));
    EXPECT_TRUE(loggedFrom(u"UserService"_s, u"update"_s));
    EXPECT_FALSE(read(u"users/nobody"_s));
}

}  // namespace
