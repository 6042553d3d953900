/*
 * Runs the App's client and user service against the functions of a real embedded server, so both
 * sides must agree on bodies, tokens and answers. The fixture starts the server on the test back
 * end, and signInParent gives a parent a login, an account claim and a user document. Calls go out
 * through the client, and their effects are then read from the auth store or the database. Tests
 * that need a child write its user document themselves, after the parent has signed in.
 */
#include "app/services/cloud_functions_client.h"
#include "app/services/user_service.h"
#include "platform/auth/auth_client.h"
#include "platform/auth/auth_store.h"
#include "platform/core/error_codes.h"
#include "server/server.h"
#include "tests/app/services/family_services_fixture.h"

using namespace Qt::StringLiterals;
using family_testing::FamilyServicesTest;
using platform::Value;
using platform::ValueMap;
using testing_support::run;

namespace {

// The client against the service's own functions, served by the embedded back end.
class CloudFunctionsServerTest : public FamilyServicesTest {
protected:
    void SetUp() override {
        FamilyServicesTest::SetUp();
        // The server is built on the back end, so the base set-up comes first and TearDown goes
        // the other way round.
        server = std::make_unique<server::Server>(backend);
    }
    void TearDown() override {
        server.reset();
        FamilyServicesTest::TearDown();
    }
    CloudFunctionsClient& client() { return provider->cloudFunctionsClient(); }
    // A parent of the account, signed in on this computer.
    void signInParent(const QString& accountId) {
        auto parent = run(backend.auth().createUserWithEmailAndPassword(u"parent@family.test"_s, u"secret-pass-1"_s));
        ASSERT_TRUE(parent);
        // The claim and the document's accountsMap name the same account; keep the two in step
        // when changing either.
        ASSERT_TRUE(backend.authStore().setCustomClaims(parent->uid, {{u"account_id"_s, accountId}}));
        write(u"users/"_s + parent->uid, {{u"name"_s, u"Parent"_s},
                                          {u"email"_s, u"parent@family.test"_s},
                                          {u"accountsMap"_s, Value(ValueMap{{accountId, u"ACCOUNT_MANAGER"_s}})},
                                          {u"avatarsMap"_s, Value(ValueMap{})}});
        // Set last, so it stays empty when an assertion above ends the helper early.
        parentUid = parent->uid;
    }

    std::unique_ptr<server::Server> server;
    QString parentUid;
};

TEST_F(CloudFunctionsServerTest, TheAddressCheckAnswersForTheSignedInParent) {
    signInParent(u"acc"_s);
    write(u"users/kid"_s, {{u"name"_s, u"Kid"_s},
                           {u"email"_s, u"kid@family.test"_s},
                           {u"accountsMap"_s, Value(ValueMap{{u"acc"_s, u"CHILD"_s}})},
                           {u"avatarsMap"_s, Value(ValueMap{})}});
    UserService& users = provider->userService();
    // The second argument is the user the question is asked for. The child's address is taken for
    // the parent but not for the child itself, and an address nobody has is free for anyone.
    const auto taken = run(users.isEmailAlreadyUsed(u"kid@family.test"_s, parentUid));
    ASSERT_TRUE(taken) << taken.error().message.toStdString();
    EXPECT_TRUE(*taken);
    const auto own = run(users.isEmailAlreadyUsed(u"kid@family.test"_s, u"kid"_s));
    ASSERT_TRUE(own);
    EXPECT_FALSE(*own);
    const auto free = run(users.isEmailAlreadyUsed(u"nobody@family.test"_s, parentUid));
    ASSERT_TRUE(free);
    EXPECT_FALSE(*free);
}

// The steps build on one another: a refusal without proof, a login made with proof, a sign-in by
// the child, and last the parent taking the login away.
TEST_F(CloudFunctionsServerTest, AParentGivesAChildAnEmailLoginAndTakesItAway) {
    signInParent(u"acc"_s);
    write(u"users/kid"_s, {{u"name"_s, u"Kid"_s},
                           {u"email"_s, u"kid@family.test"_s},
                           {u"accountsMap"_s, Value(ValueMap{{u"acc"_s, u"CHILD"_s}})},
                           {u"avatarsMap"_s, Value(ValueMap{})}});
    UserService& users = provider->userService();
    // An address nobody proved to be the child's gets no login: the service answers no.
    const auto unproved = run(users.setEmailCredentials(u"kid@family.test"_s, u"kid-pass-123"_s));
    // An error and a plain false both count as no; what matters is that no login exists
    // afterwards.
    EXPECT_TRUE(!unproved || !*unproved);
    EXPECT_FALSE(backend.authStore().userByUid(u"kid"_s));
    // With the sign-in code mailed to the address, the login is made for the child.
    const auto link = backend.authStore().generateSignInWithEmailLink(u"kid@family.test"_s, u"https://app.test/"_s);
    ASSERT_TRUE(link);
    // Takes the code straight from the generated link, which stands in for reading the mail.
    const QString code = platform::AuthStore::actionCodeOfLink(*link);
    const auto created = run(users.setEmailCredentials(u"kid@family.test"_s, u"kid-pass-123"_s, code));
    ASSERT_TRUE(created) << created.error().message.toStdString();
    EXPECT_TRUE(*created);
    // The login gets the id of the child's user document as its uid, so the two belong together.
    const auto login = backend.authStore().userByUid(u"kid"_s);
    ASSERT_TRUE(login);
    EXPECT_EQ(login->email, u"kid@family.test"_s);
    EXPECT_EQ(login->customClaims.value(u"account_id"_s), Value(u"acc"_s));
    // The child signs in with it.
    ASSERT_TRUE(run(backend.auth().signOut()));
    // The client holds one signed-in user at a time, so the parent is signed out before this.
    ASSERT_TRUE(run(backend.auth().signInWithEmailAndPassword(u"kid@family.test"_s, u"kid-pass-123"_s)));
    ASSERT_TRUE(run(backend.auth().signOut()));
    // The parent must be back before unlinking, as the call is made in the name of the signed-in
    // user.
    ASSERT_TRUE(run(backend.auth().signInWithEmailAndPassword(u"parent@family.test"_s, u"secret-pass-1"_s)));

    ASSERT_TRUE(run(users.unlinkUser(u"kid"_s)));
    const auto after = backend.authStore().userByUid(u"kid"_s);
    // Passes whether the login is removed entirely or only loses its address.
    EXPECT_TRUE(!after || !after->email);
    // The parent's own login is never theirs to unlink.
    EXPECT_FALSE(run(users.unlinkUser(parentUid)));
}

// The refusal has to be an error. A plain false would read as an address that is free to use.
TEST_F(CloudFunctionsServerTest, WithoutASignedInParentTheCheckIsRefusedNotFree) {
    const auto answer = run(provider->userService().isEmailAlreadyUsed(u"kid@family.test"_s, u"kid"_s));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().code, platform::errc::kUnauthenticated);
}

// Runs without signing in: a device asks for its code before it has a user.
TEST_F(CloudFunctionsServerTest, APairingCodeComesWithItsAddress) {
    const auto pairing = run(client().requestPairing(u"Study Mac"_s, u"darwin"_s));
    ASSERT_TRUE(pairing) << pairing.error().message.toStdString();
    const QString* code = pairing->value(u"pairingCode").asText();
    // asText gives a null pointer when the value is not text, so this guards the dereferences
    // below.
    ASSERT_TRUE(code);
    EXPECT_FALSE(code->isEmpty());
    EXPECT_TRUE(pairing->value(u"url").isText());
    // The server has stored a document under the code it handed out.
    EXPECT_TRUE(read(u"authentication/"_s + *code));
}

TEST_F(CloudFunctionsServerTest, TheTimeComesForTheSignedInDevice) {
    signInParent(u"acc"_s);
    const auto time = run(client().getAppTime(u"127.0.0.1"_s, u"Europe/Berlin"_s));
    ASSERT_TRUE(time) << time.error().message.toStdString();
    // The answer can be compared as fixed text, so it must not depend on the real clock. The zone
    // asked for follows the time after a bar.
    EXPECT_EQ(time->value(u"clientTime"), Value(u"5/06/2031, 09:30:00 AM|Europe/Berlin"_s));
}

TEST_F(CloudFunctionsServerTest, AFunctionThatRefusesItsArgumentsGivesAnError) {
    const auto token = run(client().createCustomTokenNew(u"not-a-token"_s));
    ASSERT_FALSE(token);
    // Any code but this one shows that the function was reached and refused the token itself.
    EXPECT_NE(token.error().code, platform::errc::kUnavailable);
    // With a user signed in, the next refusal can only concern the address.
    signInParent(u"acc"_s);
    const auto time = run(client().getAppTime(u"not an address"_s, std::nullopt));
    ASSERT_FALSE(time);
    EXPECT_EQ(time.error().code, platform::errc::kInvalidArgument);
}

}  // namespace
