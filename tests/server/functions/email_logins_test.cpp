#include "platform/auth/auth_client.h"
#include "tests/server/functions/functions_fixture.h"

using namespace functions_testing;
using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;

namespace {

// Family A1: a parent who signs in, and a child user with an address but no login yet.
class EmailLoginsTest : public FunctionsTest {
protected:
    void SetUp() override {
        FunctionsTest::SetUp();
        parent = signedIn(u"parent@example.com"_s, u"A1"_s);
        write(u"users/"_s + parent.uid, {{u"accountsMap"_s, ValueMap{{u"A1"_s, u"Family"_s}}},
                                         {u"email"_s, u"parent@example.com"_s}, {u"name"_s, u"Ann"_s}});
        write(u"users/kid"_s, {{u"accountsMap"_s, ValueMap{{u"A1"_s, u"Family"_s}}},
                               {u"email"_s, u"kid@example.com"_s}, {u"name"_s, u"Kid"_s}});
    }
    std::optional<bool> used(const QString& email, const Value& currentUserId) {
        auto answer = call(u"isEmailAlreadyUsed"_s,
                           ValueMap{{u"data"_s, ValueMap{{u"email"_s, email}, {u"currentUserId"_s, currentUserId}}}},
                           parent.token);
        EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
        return answer.json[u"result"].asBool();
    }
    // With the code of a sign-in link mailed to the address, which shows it is the kid's.
    Answer createKidLogin(const char* password = "kid-secret-1", bool proved = true) {
        ValueMap data{{u"googleId"_s, Value()},
                      {u"email"_s, u"kid@example.com"_s},
                      {u"password"_s, QString::fromLatin1(password)}};
        if (proved) {
            auto link = backend.authStore().generateSignInWithEmailLink(u"kid@example.com"_s,
                                                                        u"http://127.0.0.1/confirm_email_route"_s);
            EXPECT_TRUE(link);
            data.insert(u"code"_s, platform::AuthStore::actionCodeOfLink(link ? *link : QString()));
        }
        return call(u"createCredentials"_s, ValueMap{{u"data"_s, data}}, parent.token);
    }
    Caller parent;
};

TEST_F(EmailLoginsTest, AnAddressIsUsedWhenAnotherUserOrLoginHasIt) {
    EXPECT_EQ(used(u"kid@example.com"_s, Value()), true);         // a user document has it
    EXPECT_EQ(used(u"KID@example.com"_s, Value(u"kid"_s)), false);  // the user's own address
    EXPECT_EQ(used(u"parent@example.com"_s, Value(u"kid"_s)), true);  // a login has it
    EXPECT_EQ(used(u"parent@example.com"_s, Value(parent.uid)), false);
    EXPECT_EQ(used(u"nobody@example.com"_s, Value()), false);
}

// Another family's address, with a login or only a user document, answers exactly as an
// address nobody has, so no family learns who has an account here; the family's own
// clash is still told, which is what the user dialogs need.
TEST_F(EmailLoginsTest, AnotherFamilysAddressAnswersAsAnUnknownOne) {
    write(u"users/foreign"_s, {{u"accountsMap"_s, ValueMap{{u"B2"_s, u"Others"_s}}},
                               {u"email"_s, u"foreign@example.com"_s},
                               {u"name"_s, u"Fo"_s}});
    signedIn(u"other-parent@example.com"_s, u"B2"_s);
    const auto ask = [&](const QString& email, const Value& current) {
        return call(u"isEmailAlreadyUsed"_s,
                    ValueMap{{u"data"_s, ValueMap{{u"email"_s, email}, {u"currentUserId"_s, current}}}}, parent.token);
    };
    const Answer unknown = ask(u"nobody@example.com"_s, Value());
    ASSERT_EQ(unknown.status, 200);
    for (const auto& [email, current] : std::vector<std::pair<QString, Value>>{
             {u"foreign@example.com"_s, Value()},
             {u"foreign@example.com"_s, Value(u"foreign"_s)},
             {u"other-parent@example.com"_s, Value()}}) {
        SCOPED_TRACE(email.toStdString());
        const Answer answer = ask(email, current);
        EXPECT_EQ(answer.status, unknown.status);
        EXPECT_EQ(answer.body, unknown.body);
    }
    EXPECT_EQ(used(u"kid@example.com"_s, Value()), true);
}

// The check serves the family's user dialogs: it excepts only the family's own users and
// answers a few addresses an hour, not a list someone wants to match to their owners.
TEST_F(EmailLoginsTest, TheAddressCheckServesTheFamilyOnlyAndSparingly) {
    write(u"users/foreign"_s, {{u"accountsMap"_s, ValueMap{{u"B2"_s, u"Others"_s}}},
                               {u"email"_s, u"foreign@example.com"_s},
                               {u"name"_s, u"Fo"_s}});
    int answered = 0;
    for (int i = 0; i < 100; ++i) {
        auto answer = call(u"isEmailAlreadyUsed"_s,
                           ValueMap{{u"data"_s, ValueMap{{u"email"_s, u"n%1@example.com"_s.arg(i)}}}}, parent.token);
        if (answer.status == 429) break;
        ASSERT_EQ(answer.status, 200);
        ++answered;
    }
    EXPECT_EQ(answered, 20);
}

TEST_F(EmailLoginsTest, CredentialsGiveTheChildUserALoginOfTheFamily) {
    auto answer = createKidLogin();
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
    EXPECT_EQ(answer.json[u"result"], Value(true));
    auto kid = testing_support::run(backend.auth().signInWithEmailAndPassword(u"kid@example.com"_s, u"kid-secret-1"_s));
    ASSERT_TRUE(kid) << kid.error().message.toStdString();
    EXPECT_EQ(kid->uid, u"kid"_s);
    auto token = testing_support::run(backend.auth().idTokenResult());
    ASSERT_TRUE(token);
    EXPECT_EQ(token->claims.value(u"account_id"), Value(u"A1"_s));
    EXPECT_EQ(token->claims.value(u"email"), Value(u"kid@example.com"_s));

    // A login is never replaced behind its owner's back: it is removed first.
    auto again = createKidLogin("other-secret-2");
    EXPECT_EQ(again.status, 409);
    EXPECT_TRUE(testing_support::run(backend.auth().signInWithEmailAndPassword(u"kid@example.com"_s, u"kid-secret-1"_s)));
}

TEST_F(EmailLoginsTest, NoLoginIsMadeForAnAddressNobodyProved) {
    // The family wrote the address into its own user document; that claims nothing.
    auto answer = createKidLogin("kid-secret-1", false);
    EXPECT_EQ(answer.status, 403) << answer.body.toStdString();
    EXPECT_FALSE(backend.authStore().userByEmail(u"kid@example.com"_s));
    EXPECT_FALSE(answer.body.contains("kid-secret"));
}

TEST_F(EmailLoginsTest, UnlinkingRemovesTheLoginAndEndsItsSessions) {
    ASSERT_EQ(createKidLogin().status, 200);
    auto kidToken = backend.authStore().mintIdToken(u"kid"_s, u"password"_s);
    ASSERT_TRUE(kidToken);
    clock.advance(std::chrono::seconds(2));

    auto answer = call(u"unlinkUser"_s, R"({"data": {"userId": "kid"}})", parent.token);
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
    EXPECT_FALSE(testing_support::run(backend.auth().signInWithEmailAndPassword(u"kid@example.com"_s, u"kid-secret-1"_s)));
    EXPECT_FALSE(backend.authStore().verifyIdToken(kidToken->token));
    EXPECT_EQ(used(u"kid@example.com"_s, Value(u"kid"_s)), false);
    // The address is free for a new login of the same user.
    EXPECT_EQ(createKidLogin("new-secret-3").status, 200);
    // A user without a login has nothing to remove; that is no failure.
    write(u"users/baby"_s, {{u"accountsMap"_s, ValueMap{{u"A1"_s, u"Family"_s}}}, {u"name"_s, u"Baby"_s}});
    EXPECT_EQ(call(u"unlinkUser"_s, R"({"data": {"userId": "baby"}})", parent.token).status, 200);
}

TEST_F(EmailLoginsTest, ACallerCannotUnlinkTheirOwnLogin) {
    auto answer = call(u"unlinkUser"_s, ValueMap{{u"data"_s, ValueMap{{u"userId"_s, parent.uid}}}}, parent.token);
    EXPECT_EQ(answer.status, 403);
    EXPECT_TRUE(testing_support::run(backend.auth().signInWithEmailAndPassword(u"parent@example.com"_s, u"secret-1"_s)));
}

}  // namespace
