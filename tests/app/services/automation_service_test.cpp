/*
 * Drives AutomationService through a real client and server pair kept in the test process, so that
 * the access rules decide what goes through. Each test signs in as staff or as a parent, then
 * writes through the service. Results are checked in three places: the live stream, the stored
 * document read as the back end, and the error log. The stream delivers through the event loop, so
 * tests wait on a condition before they look at what it brought.
 */
#include "app/services/automation_service.h"
#include "app/services/firestore_provider.h"
#include "platform/auth/auth_types.h"
#include "server/server.h"
#include "tests/app/services/family_services_fixture.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using family_testing::FamilyServicesTest;
using platform::Value;
using platform::ValueMap;
using testing_support::run;

namespace {

class AutomationServiceTest : public FamilyServicesTest {
protected:
    void SetUp() override {
        // The base set-up comes first because the next two lines use the backend and the provider.
        FamilyServicesTest::SetUp();
        server = std::make_unique<server::Server>(backend);
        service = std::make_unique<AutomationService>(provider->firestoreProvider(), LogService::instance(),
                                                      u"web_automation"_s);
    }
    void TearDown() override {
        // Taken down in the reverse order of SetUp, before the base fixture goes.
        service.reset();
        server.reset();
        FamilyServicesTest::TearDown();
    }
    // Signs in a second time on purpose: the claims are set after the user is created, and the
    // later session starts with them in place. A failed ASSERT leaves this helper, not the test
    // that called it.
    void signIn(bool staff) {
        auto user = run(backend.auth().createUserWithEmailAndPassword(
            staff ? u"staff@service.test"_s : u"parent@family.test"_s, u"secret-pass-1"_s));
        ASSERT_TRUE(user);
        const ValueMap claims = staff ? ValueMap{{QString::fromUtf16(platform::kStaffClaim), true}}
                                      : ValueMap{{u"account_id"_s, u"fam"_s}};
        ASSERT_TRUE(backend.authStore().setCustomClaims(user->uid, claims));
        ASSERT_TRUE(run(backend.auth().signInWithEmailAndPassword(
            staff ? u"staff@service.test"_s : u"parent@family.test"_s, u"secret-pass-1"_s)));
    }
    // Past the rules, as the back end itself.
    void seed(const QString& path, const ValueMap& data) {
        ASSERT_TRUE(run(backend.serverFirestore()->doc(path).set(data)));
    }
    // Gives an empty map both for a failed read and for a document that does not exist, so a
    // caller cannot tell the two apart.
    ValueMap stored(const QString& path) {
        auto snapshot = run(backend.serverFirestore()->doc(path).get());
        return snapshot && snapshot->exists() ? snapshot->data() : ValueMap{};
    }

    std::unique_ptr<server::Server> server;
    std::unique_ptr<AutomationService> service;
};

TEST_F(AutomationServiceTest, StaffAddEditAndDeleteTestsTheStreamFollows) {
    signIn(true);
    std::vector<AutomationTest> seen;
    // The callback writes to seen by reference, so seen is declared before the subscription and
    // outlives it.
    auto subscription = service->automationStream([&](const record_query::Records<AutomationTest>& tests) {
        ASSERT_TRUE(tests);
        seen = *tests;
    });
    const auto id = run(service->add(ValueMap{{u"name"_s, u"Login"_s}, {u"version"_s, 1}, {u"status"_s, u"PENDING"_s}}));
    ASSERT_TRUE(id);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return seen.size() == 1; }));
    EXPECT_EQ(seen.front().id, *id);

    // Neither call gives a result here, so the wait below watches the stream until both changes
    // show in one record.
    service->changeStatus(AutomationTestStatus::FAILED, *id);
    service->toggleRunOnCi(true, *id);
    ASSERT_TRUE(testing_support::processEventsUntil(
        [&] { return seen.size() == 1 && seen.front().status == u"FAILED" && seen.front().runOnCI; }));
    run(service->update(*id, ValueMap{{u"version"_s, 2}}));
    EXPECT_EQ(stored(u"web_automation/"_s + *id).value(u"version"), Value(2));
    EXPECT_EQ(stored(u"web_automation/"_s + *id).value(u"name"), Value(u"Login"_s));

    // No status is stored as null, while the model reads that null back as PENDING.
    service->changeStatus(std::nullopt, *id);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return seen.front().status == u"PENDING"; }));
    EXPECT_TRUE(stored(u"web_automation/"_s + *id).value(u"status").isNull());

    run(service->remove(*id));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return seen.empty(); }));
    EXPECT_TRUE(loggedErrors().empty());
}

// A parent is refused by the rules: the create fails and is passed on, the other
// writes are logged only.
TEST_F(AutomationServiceTest, RefusedWritesAreLoggedAndOnlyTheAddIsPassedOn) {
    // Seeded as the back end, since a parent could not create it.
    seed(u"web_automation/t1"_s, ValueMap{{u"name"_s, u"Login"_s}});
    signIn(false);
    EXPECT_FALSE(run(service->add(ValueMap{{u"name"_s, u"x"_s}})));
    EXPECT_TRUE(loggedFrom(u"AutomationService"_s, u"add"_s));
    run(service->update(u"t1"_s, ValueMap{{u"version"_s, 2}}));
    EXPECT_TRUE(loggedFrom(u"AutomationService"_s, u"update"_s));
    run(service->remove(u"t1"_s));
    EXPECT_TRUE(loggedFrom(u"AutomationService"_s, u"delete"_s));
    // This id would lead out of the collection; the call must still come to an end.
    run(service->remove(u"../accounts"_s));
    EXPECT_EQ(stored(u"web_automation/t1"_s).value(u"name"), Value(u"Login"_s));
}

TEST_F(AutomationServiceTest, ADocumentOfTheWrongShapeFailsTheList) {
    // One name stored as a number fails the whole list rather than being left out.
    seed(u"web_automation/t1"_s, ValueMap{{u"name"_s, 5}});
    signIn(true);
    // Empty until the callback has run, which keeps "not heard yet" apart from "heard a failure".
    std::optional<bool> listed;
    auto subscription = service->automationStream(
        [&](const record_query::Records<AutomationTest>& tests) { listed = bool(tests); });
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return listed.has_value(); }));
    EXPECT_FALSE(*listed);
}

}  // namespace
