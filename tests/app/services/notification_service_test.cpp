/*
 * Checks how push requests are stored and how push messages are answered. A sent notification is
 * followed from the call to the document it leaves in the notifications collection, read back
 * through the same store the service writes to. An access policy shared between fixture and store
 * can turn those writes away, which shows the failure path. The mobile side is tested through its
 * key building, its answers to background messages and its log entry when nothing can be shown.
 */
#include "app/services/notification_service.h"

#include "app/services/mobile_notifications_service.h"
#include "tests/app/services/family_services_fixture.h"

using namespace Qt::StringLiterals;
using family_testing::FamilyServicesTest;
using platform::Value;
using platform::ValueMap;
using platform::firestore::AccessRequest;
using testing_support::run;

namespace {

class RefusingNotificationsPolicy : public platform::firestore::AccessPolicy {
public:
    // Creating a document under notifications/ is denied while refuse is set; reads, updates and
    // other paths still pass, so the fixture's own data can be written and read during a refusal.
    bool allows(const AccessRequest& request) const override {
        return !(refuse && request.operation == AccessRequest::Operation::Create &&
                 request.path.startsWith(u"notifications/"));
    }
    bool refuse = false;
};

class NotificationServiceTest : public FamilyServicesTest {
protected:
    void SetUp() override {
        FamilyServicesTest::SetUp();
        // The store and the fixture share one policy object, so a test can flip refuse after
        // set-up and the next write sees it.
        documents().setAccessPolicy(policy);
    }
    NotificationService& notifications() { return provider->notificationService(); }
    // Returns the data of the stored requests. A failed read gives an empty list, just as an empty
    // collection does.
    std::vector<ValueMap> requests() {
        std::vector<ValueMap> stored;
        if (auto snapshot = run(documents().collection(u"notifications"_s).get()))
            for (const auto& document : snapshot->docs()) stored.push_back(document.data());
        return stored;
    }

    std::shared_ptr<RefusingNotificationsPolicy> policy = std::make_shared<RefusingNotificationsPolicy>();
};

// No account is selected here. The first call lacks both a device and a destination and is
// answered about the device, so the device is checked first.
TEST_F(NotificationServiceTest, MissingDeviceOrDestinationWritesNothing) {
    EXPECT_EQ(run(notifications().sendNotification(std::nullopt, u"Hi"_s)),
              u"Error: unable to send notifications when device id is null"_s);
    EXPECT_EQ(run(notifications().sendNotification(u"mac-1"_s, u"Hi"_s)), u"Destination was not defined"_s);
    EXPECT_TRUE(requests().empty());
}

TEST_F(NotificationServiceTest, AFamilyMessageGoesToTheSelectedAccount) {
    selectAccount(u"acc"_s);
    // No value means no error. The call gives no options, so notifyAs, destination, status and
    // ttlSeconds below are the service's defaults, the destination being the selected account.
    EXPECT_EQ(run(notifications().sendNotification(u"mac-1"_s, u"Closing"_s)), std::nullopt);
    const auto stored = requests();
    ASSERT_EQ(stored.size(), 1u);
    const ValueMap& request = stored.front();
    EXPECT_EQ(request.value(u"deviceId"), Value(u"mac-1"_s));
    EXPECT_EQ(request.value(u"notifyAs"), Value(u"account"_s));
    EXPECT_EQ(request.value(u"destination"), Value(u"acc"_s));
    EXPECT_EQ(request.value(u"message"), Value(u"Closing"_s));
    EXPECT_EQ(request.value(u"silentNotify"), Value(false));
    EXPECT_EQ(request.value(u"status"), Value(u"pending"_s));
    EXPECT_TRUE(request.value(u"ttlSeconds").identicalTo(Value(qint64(60))));
    // An exact match works because the fixture's clock reads the same at the write and at this
    // check.
    EXPECT_EQ(request.value(u"sentAt"), Value(provider->timeService().clock().now()));
}

TEST_F(NotificationServiceTest, AStaffPushNamesThePhone) {
    // The destination is given explicitly, so no account has to be selected first.
    EXPECT_EQ(run(notifications().sendNotification(u"phone-1"_s, u"Test"_s,
                                                   {.destination = u"token-1"_s,
                                                    .notifyAs = NotificationNotifyAs::ANDROID,
                                                    .status = NotificationStatus::ASAP,
                                                    .ttlSeconds = 300})),
              std::nullopt);
    const auto stored = requests();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.front().value(u"notifyAs"), Value(u"android"_s));
    EXPECT_EQ(stored.front().value(u"destination"), Value(u"token-1"_s));
    EXPECT_EQ(stored.front().value(u"status"), Value(u"asap"_s));
    EXPECT_EQ(stored.front().value(u"ttlSeconds"), Value(qint64(300)));
}

TEST_F(NotificationServiceTest, AFailedWriteIsLogged) {
    selectAccount(u"acc"_s);
    policy->refuse = true;
    // The caller gets no error although the store refuses the write; the failure shows up in the
    // log alone, which is why the log is waited for next.
    EXPECT_EQ(run(notifications().sendNotification(u"mac-1"_s, u"Closing"_s)), std::nullopt);
    ASSERT_TRUE(testing_support::processEventsUntil(
        [&] { return loggedFrom(u"NotificationService"_s, u"sendNotification"_s); }));
}

struct KeyCase {
    ValueMap data;
    std::optional<QString> key;
};

class PushNotificationKeys : public ::testing::TestWithParam<KeyCase> {};

// The child's ids are appended only when both are present: ctx, d1 and u1 give ctx_d1_u1, while
// ctx with d1 alone stays ctx. Without a context there is no key, even with both ids.
TEST_P(PushNotificationKeys, JoinTheContextWithTheChild) {
    EXPECT_EQ(MobileNotificationsService::payloadToNotificationKey(GetParam().data), GetParam().key);
}

INSTANTIATE_TEST_SUITE_P(
    Payloads, PushNotificationKeys,
    ::testing::Values(KeyCase{ValueMap{{u"notificationContext"_s, u"ctx"_s},
                                       {u"childDeviceId"_s, u"d1"_s},
                                       {u"childUserId"_s, u"u1"_s}},
                              u"ctx_d1_u1"_s},
                      KeyCase{ValueMap{{u"notificationContext"_s, u"ctx"_s}}, u"ctx"_s},
                      KeyCase{ValueMap{{u"notificationContext"_s, u"ctx"_s}, {u"childDeviceId"_s, u"d1"_s}}, u"ctx"_s},
                      KeyCase{ValueMap{{u"childDeviceId"_s, u"d1"_s}, {u"childUserId"_s, u"u1"_s}}, std::nullopt}));

struct BackgroundCase {
    RemotePushMessage message;
    QString answer;
};

class BackgroundPushes : public FamilyServicesTest, public ::testing::WithParamInterface<BackgroundCase> {};

TEST_P(BackgroundPushes, AnswerWhatHappened) {
    auto& service = provider->mobileNotificationsService();
    EXPECT_FALSE(service.initialized());
    EXPECT_EQ(run(MobileNotificationsService::onNotification(GetParam().message, service)), GetParam().answer);
}

// A null title or body is taken from the data map, so the last case pairs its own T with B from
// the data and gets as far as showing it. An empty title is invalid as it stands, and a part still
// missing is written as null, as in T/null.
INSTANTIATE_TEST_SUITE_P(
    Messages, BackgroundPushes,
    ::testing::Values(
        BackgroundCase{{true, u""_s, u"Body"_s, {}}, u"Title or body is/are invalid /Body"_s},
        BackgroundCase{{false, std::nullopt, std::nullopt, ValueMap{{u"title"_s, u"T"_s}}},
                       u"Title or body is/are invalid T/null"_s},
        // The desktop has no notification component: nothing is shown.
        BackgroundCase{{false, std::nullopt, std::nullopt, ValueMap{{u"title"_s, u"T"_s}, {u"body"_s, u"B"_s}}},
                       u"Something went wrong"_s},
        BackgroundCase{{true, u"T"_s, std::nullopt, ValueMap{{u"body"_s, u"B"_s}}}, u"Something went wrong"_s}));

class MobileNotificationsTest : public FamilyServicesTest {};

TEST_F(MobileNotificationsTest, AreOnePerProcessAndLogTheirSkip) {
    auto& service = provider->mobileNotificationsService();
    EXPECT_EQ(&service, &MobileNotificationsService::instance(prefs(), LogService::instance()));
    EXPECT_FALSE(run(service.createNotification(u"k"_s, u"T"_s, u"B"_s, {})));
    bool logged = false;
    // Other errors may have been logged as well, and an entry may carry no extra info, so the
    // whole list is searched.
    for (const LogLocalEntity& entry : loggedErrors())
        logged = logged || (entry.extraInfo && entry.extraInfo->value(u"Function") == Value(u"createNotification"_s));
    EXPECT_TRUE(logged);
}

}  // namespace
