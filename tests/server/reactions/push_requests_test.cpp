/*
 * Checks who receives a push message for a stored request, and that it is sent once. A request
 * under notifications names a device, a kind of address and a destination; PushRequests::deliver
 * compares these with the stored devices and users, sends through the back end's push messages and
 * records the outcome as the request's status. The tests either call deliver themselves or let a
 * following instance pick up new requests. The later ones run two deliveries at once and destroy
 * the sender while a delivery is waiting.
 */
#include "server/reactions/push_requests.h"

#include "platform/sinks/push_messages.h"
#include "tests/server/reactions/reactions_test_support.h"
#include "tests/support/test_support.h"

using namespace Qt::StringLiterals;
using platform::Timestamp;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;
using testing_support::run;

namespace {

// A family "fam" owning the computer "mac-1", its two parents (one with a phone
// token), a member of another family, and the phone "phone-1" with its own token.
class PushRequestsTest : public reactions_test::ReactionsFixture {
protected:
    void SetUp() override {
        ReactionsFixture::SetUp();
        // Has no mobile data, so it can address its family but has no phone token or topic of its
        // own.
        put(u"devices/mac-1"_s, ValueMap{{u"accountIds"_s, Value(ValueList{Value(u"fam"_s)})}});
        put(u"devices/phone-1"_s, ValueMap{{u"accountIds"_s, Value(ValueList{Value(u"fam"_s)})},
                                           {u"mobileData"_s, ValueMap{{u"fcmToken"_s, u"phone-token"_s},
                                                                      {u"subscribedTopic"_s, u"fam-topic"_s}}}});
        put(u"users/mum"_s,
            ValueMap{{u"accountsMap"_s, ValueMap{{u"fam"_s, u"Family"_s}}}, {u"deviceToken"_s, u"mum-token"_s}});
        // Dad has no device token, so a message to the family reaches mum alone and still counts
        // as sent.
        put(u"users/dad"_s, ValueMap{{u"accountsMap"_s, ValueMap{{u"fam"_s, u"Family"_s}}}});
        put(u"users/stranger"_s,
            ValueMap{{u"accountsMap"_s, ValueMap{{u"other"_s, u"Other"_s}}}, {u"deviceToken"_s, u"stranger-token"_s}});
    }
    // Without follow a test calls deliver itself, which lets it choose the moment and the number
    // of deliveries. With follow the instance hears new requests on its own.
    std::unique_ptr<server::PushRequests> delivery(bool follow = false) {
        return std::make_unique<server::PushRequests>(db(), backend->pushMessages(), backend->clock(), follow);
    }
    // The request is stamped with the back end's clock, so its lifetime starts at the moment of
    // this call and a test ages it by advancing the clock.
    ValueMap request(const QString& device, const QString& notifyAs, const QString& destination, qint64 ttl = 60) {
        return ValueMap{{u"deviceId"_s, device},
                        {u"notifyAs"_s, notifyAs},
                        {u"destination"_s, destination},
                        {u"message"_s, u"Closing"_s},
                        {u"silentNotify"_s, false},
                        {u"sentAt"_s, Value(Timestamp::fromMillisecondsSinceEpoch(backend->clock().nowMillis()))},
                        {u"status"_s, u"pending"_s},
                        {u"ttlSeconds"_s, ttl}};
    }
    // Lists the addresses in the order of sending. Topics get a prefix so that a topic cannot pass
    // for a token with the same text.
    QStringList sentTargets() {
        QStringList targets;
        for (const ValueMap& sent : backend->pushMessages().sent()) {
            // asText gives null when the field is missing or not text, so a message adds just the
            // kind of address it carries.
            if (const QString* token = sent.value(u"token").asText()) targets.append(*token);
            if (const QString* topic = sent.value(u"topic").asText()) targets.append(u"/topics/"_s + *topic);
        }
        return targets;
    }
};

struct DeliveryCase {
    const char* name;
    const char16_t* device;
    const char16_t* notifyAs;
    const char16_t* destination;
    const char16_t* status;
    QStringList targets;
};

// The fixture is already a GoogleTest test class, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second test base.
class PushDeliveries : public PushRequestsTest, public ::testing::WithParamInterface<DeliveryCase> {};

TEST_P(PushDeliveries, ReachOnlyTheirOwnFamilyOrPhone) {
    const DeliveryCase& c = GetParam();
    put(u"notifications/r1"_s,
        request(QString::fromUtf16(c.device), QString::fromUtf16(c.notifyAs), QString::fromUtf16(c.destination)));
    auto pushes = delivery();
    const auto handled = run(pushes->deliver(u"r1"_s));
    // A refusal is a normal outcome with a status. An error here means that the delivery itself
    // failed.
    ASSERT_TRUE(handled) << handled.error().message.toStdString();
    EXPECT_EQ(*handled, QString::fromUtf16(c.status));
    EXPECT_EQ(get(u"notifications/r1"_s).value(u"status"), Value(QString::fromUtf16(c.status)));
    EXPECT_EQ(sentTargets(), c.targets);
}

// Both the device and the destination have to fit: mac-1 belongs to fam and may not address other,
// and phone-1 may not use a token that is stored for someone else, though that token exists.
INSTANTIATE_TEST_SUITE_P(
    Requests, PushDeliveries,
    ::testing::Values(DeliveryCase{"FamilyMessage", u"mac-1", u"account", u"fam", u"sent", {u"mum-token"_s}},
                      // A member naming another family's account through their own device.
                      DeliveryCase{"AnotherAccount", u"mac-1", u"account", u"other", u"refused", {}},
                      DeliveryCase{"UnknownDevice", u"mac-9", u"account", u"fam", u"refused", {}},
                      DeliveryCase{"PhoneByToken", u"phone-1", u"android", u"phone-token", u"sent", {u"phone-token"_s}},
                      DeliveryCase{"PhoneByTopic", u"phone-1", u"ios", u"fam-topic", u"sent", {u"/topics/fam-topic"_s}},
                      DeliveryCase{"AnotherPhonesToken", u"phone-1", u"android", u"stranger-token", u"refused", {}},
                      DeliveryCase{"UnknownKind", u"mac-1", u"email", u"fam", u"refused", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PushRequestsTest, ALateRequestExpires) {
    put(u"notifications/r1"_s, request(u"mac-1"_s, u"account"_s, u"fam"_s, 60));
    // One second past the lifetime of 60.
    clock.advance(std::chrono::seconds(61));
    auto pushes = delivery();
    EXPECT_EQ(run(pushes->deliver(u"r1"_s)).value(), u"expired"_s);
    EXPECT_TRUE(sentTargets().isEmpty());
    // Handled requests are left alone.
    EXPECT_EQ(run(pushes->deliver(u"r1"_s)).value(), std::nullopt);
}

TEST_F(PushRequestsTest, NewRequestsAreDeliveredOnceAsTheyArrive) {
    auto pushes = delivery(true);
    put(u"notifications/r1"_s, request(u"mac-1"_s, u"account"_s, u"fam"_s));
    // The status can be stored before the delivery has finished, so the wait also covers the
    // running count.
    ASSERT_TRUE(testing_support::processEventsUntil(
        [&] { return get(u"notifications/r1"_s).value(u"status") == Value(u"sent"_s) && pushes->running() == 0; }));
    // Gives a second delivery of the same request the chance to show up before the targets are
    // compared.
    testing_support::drainEvents();
    EXPECT_EQ(sentTargets(), QStringList{u"mum-token"_s});
}

// Server processes over one database each hear every request. Two deliveries of one
// request that run together (as two processes' would) send it once when they claim it
// first, for each kind of address; without the claim both would send.
TEST_F(PushRequestsTest, DeliveriesThatClaimFirstSendARequestOnce) {
    put(u"notifications/family"_s, request(u"mac-1"_s, u"account"_s, u"fam"_s));
    put(u"notifications/phone"_s, request(u"phone-1"_s, u"android"_s, u"phone-token"_s));
    auto first = delivery();
    auto second = delivery();
    first->setClaimBeforeSending(true);
    second->setClaimBeforeSending(true);
    for (const QString& id : {u"family"_s, u"phone"_s}) {
        QObject context;
        std::vector<platform::Expected<std::optional<QString>>> outcomes;
        // Both deliveries are started before the event loop runs again, so they overlap on the
        // same pending request.
        for (auto* pushes : {first.get(), second.get()})
            QCoro::connect(pushes->deliver(id), &context,
                           [&](const platform::Expected<std::optional<QString>>& done) { outcomes.push_back(done); });
        ASSERT_TRUE(testing_support::processEventsUntil([&] { return outcomes.size() == 2; }));
        QStringList statuses;
        for (const auto& outcome : outcomes) {
            ASSERT_TRUE(outcome) << outcome.error().message.toStdString();
            // An empty outcome means that the other delivery had claimed the request.
            statuses << outcome->value_or(u"(taken)"_s);
        }
        // Either delivery may win. Sorting puts "(taken)" before "sent" and makes the comparison
        // independent of that.
        statuses.sort();
        EXPECT_EQ(statuses, (QStringList{u"(taken)"_s, u"sent"_s})) << id.toStdString();
        EXPECT_EQ(get(u"notifications/"_s + id).value(u"status"), Value(u"sent"_s));
    }
    // One address per request, in the order of the loop, which waits for both deliveries of a
    // request before it starts the next.
    EXPECT_EQ(sentTargets(), (QStringList{u"mum-token"_s, u"phone-token"_s}));
}

}  // namespace

namespace {

// The store answers on its own thread: a delivery may be waiting for a read when the
// back end closes. It then ends with a failure instead of using what went.
TEST_F(PushRequestsTest, ADeliveryWaitingWhenTheBackEndClosesEndsWithoutTouchingIt) {
    put(u"notifications/n1"_s, request(u"mac-1"_s, u"account"_s, u"fam"_s));
    auto pushes = delivery();
    QObject context;
    // Empty while the delivery is still running, false once it has ended with a failure. A plain
    // bool could not tell the two apart.
    std::optional<bool> delivered;
    QCoro::connect(pushes->deliver(u"n1"_s), &context,
                   [&](const platform::Expected<std::optional<QString>>& done) { delivered = bool(done); });
    // Destroys the sender before the event loop has run, while the delivery still waits for the
    // store. The coroutine resumes afterwards and must not use the destroyed object.
    pushes.reset();
    EXPECT_TRUE(testing_support::processEventsUntil([&] { return delivered.has_value(); }));
    EXPECT_EQ(delivered, std::optional(false));
    EXPECT_TRUE(backend->pushMessages().sent().empty());
}

}  // namespace
