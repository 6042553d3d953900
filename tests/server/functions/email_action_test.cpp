/*
 * Posts the requests that the links in an alert mail would make, then reads the device's settings
 * document to see what they changed. The fixture builds a link from its action, address, device
 * and time stamp and hashes these with the key from the server's own folder, so the back end
 * accepts it as genuine. The tests then use such a link once, replay it, alter it or age it, and a
 * table runs the bad links through one shared test. The last two tests stand apart: one covers the
 * key file, the other the automation reset.
 */
#include "server/functions/email_action.h"
#include "tests/server/functions/functions_fixture.h"

#include <QDir>
#include <QFile>

using namespace functions_testing;
using namespace Qt::StringLiterals;
using platform::Timestamp;
using platform::Value;
using platform::ValueMap;

namespace {

class EmailActionTest : public FunctionsTest {
protected:
    void SetUp() override {
        FunctionsTest::SetUp();
        // Only the device is written, not its alert settings, so whatever a test finds there came
        // from a link.
        write(u"devices/mac-1"_s, {{u"name"_s, u"Mac"_s}});
    }

public:
    using EmailActionFields = server::EmailAction;
    // The link the back end would have mailed, `ageMillis` ago.
    ValueMap link(const QString& action, qint64 ageMillis = 60 * 1000) {
        // The time stamp is among the hashed fields, so another age makes another link with a hash
        // of its own. With the default age it lies 60,000 ms before the test's start.
        const EmailActionFields fields{action, u"Parent@example.com"_s, u"mac-1"_s,
                                       QString::number(start().toMSecsSinceEpoch() - ageMillis)};
        return body(fields, server::emailActionHash(key(), fields));
    }

protected:
    // Action and hash sit at the top level and the other fields under "content". The time stamp
    // stays text, exactly as it was hashed.
    static ValueMap body(const EmailActionFields& f, const QString& hash) {
        return ValueMap{{u"action"_s, f.action},
                        {u"hash"_s, hash},
                        {u"content"_s, ValueMap{{u"email"_s, f.email}, {u"deviceId"_s, f.deviceId},
                                                {u"timeStamp"_s, f.timeStamp}}}};
    }
    QByteArray key() { return server::loadEmailActionKey(QDir(dir.path()).filePath(u"server"_s)).value(); }
};

TEST_F(EmailActionTest, AValidLinkAppliesItsActionToTheDevice) {
    auto answer = call(u"groupA-email_action"_s, link(u"snooze2"_s));
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
    EXPECT_EQ(answer.json, Value(ValueMap{{u"success"_s, true}}));
    const ValueMap settings = read(u"device_alert_settings/mac-1"_s);
    // The snooze runs from the moment of the call, not from the link's time stamp a minute
    // earlier: 5 * 3600 is five hours after the start.
    EXPECT_EQ(settings.value(u"snoozedUntil"), Value(Timestamp::fromDateTime(start().addSecs(5 * 3600))));
    EXPECT_EQ(settings.value(u"changedBy"), Value(u"parent@example.com"_s));

    ASSERT_EQ(call(u"groupA-email_action"_s, link(u"dnd1"_s)).status, 200);
    EXPECT_EQ(read(u"device_alert_settings/mac-1"_s).value(u"doNotDisturbUntil"),
              Value(Timestamp::fromDateTime(start().addSecs(3600))));
}

// A link works once; asking again answers that it was used and changes nothing more.
TEST_F(EmailActionTest, ALinkWorksOnceAndAReplaySaysItWasUsed) {
    const ValueMap snooze = link(u"snooze1"_s);
    ASSERT_EQ(call(u"groupA-email_action"_s, snooze).status, 200);
    // Emptying the field by hand makes a second application visible: a replay that took effect
    // would put a time back here.
    write(u"device_alert_settings/mac-1"_s, {{u"snoozedUntil"_s, Value()}});
    for (int replay = 0; replay < 2; ++replay) {
        auto answer = call(u"groupA-email_action"_s, snooze);
        EXPECT_EQ(answer.status, 409);
        EXPECT_EQ(answer.json[u"error"], Value(u"This link has already been used."_s));
    }
    EXPECT_EQ(read(u"device_alert_settings/mac-1"_s).value(u"snoozedUntil"), Value());
    // The mail's other links are links of their own.
    EXPECT_EQ(call(u"groupA-email_action"_s, link(u"dnd2"_s)).status, 200);
}

// Guesses are counted per link: a caller's wrong hashes on other links never lock a
// genuine link out, while guesses at one link use up that link's own tries.
TEST_F(EmailActionTest, GuessesCountPerLinkNotPerCaller) {
    // Each round shifts the age by one millisecond, so these are 65 different links with one wrong
    // hash each, not 65 tries at one link.
    for (int guess = 0; guess < 65; ++guess) {
        ValueMap made = link(u"snooze1"_s, 60 * 1000 + guess);
        made.insert(u"hash"_s, QString(64, u'a'));
        ASSERT_EQ(call(u"groupA-email_action"_s, made).status, 403) << guess;
    }
    EXPECT_EQ(call(u"groupA-email_action"_s, link(u"snooze2"_s)).status, 200);

    const ValueMap target = link(u"dnd1"_s);
    ValueMap guessed = target;
    guessed.insert(u"hash"_s, QString(64, u'b'));
    // Counts the refusals until the answer is no longer 403. The tenth wrong hash still gets 403
    // and the eleventh call ends the loop; the bound of 100 keeps it finite if no limit ever
    // comes.
    int refused = 0;
    while (call(u"groupA-email_action"_s, guessed).status == 403 && refused < 100) ++refused;
    EXPECT_EQ(refused, 10);
    // Even the right hash gets 429 now, because the wrong ones used up the tries of this same
    // link.
    auto answer = call(u"groupA-email_action"_s, target);
    EXPECT_EQ(answer.status, 429);
    EXPECT_FALSE(answer.body.contains("dnd1"));
    EXPECT_EQ(read(u"device_alert_settings/mac-1"_s).find(u"doNotDisturbUntil"_s), nullptr);
}

// The body is a function rather than a ready map because a link needs the clock and key of a
// fixture that has been set up, which do not exist yet when the table is written down.
struct BadLink {
    const char* name;
    std::function<ValueMap(EmailActionTest&)> body;
    int status;
};

// GoogleTest finds this by its name and prints the case with it when a test fails.
void PrintTo(const BadLink& c, std::ostream* os) { *os << c.name; }

class BadLinkTest : public EmailActionTest, public ::testing::WithParamInterface<BadLink> {};

TEST_P(BadLinkTest, IsRefusedInTheFormThePageShows) {
    auto answer = call(u"groupA-email_action"_s, GetParam().body(*this));
    EXPECT_EQ(answer.status, GetParam().status) << answer.body.toStdString();
    // These answers are flat, a false "success" with a text in "error", unlike the other
    // functions, whose "error" is an object with a status and a message.
    EXPECT_EQ(answer.json[u"success"], Value(false));
    EXPECT_TRUE(answer.json[u"error"].isText());
    EXPECT_TRUE(read(u"device_alert_settings/mac-1"_s).isEmpty());
}

// A 403 is for a well-formed link that does not hold: its hash does not match or it is too old. A
// 400 is for a request that makes no sense, such as an unknown action, even under a correctly
// computed hash. The old link is correctly hashed too, so only its age of 691,200,000 ms speaks
// against it.
INSTANTIATE_TEST_SUITE_P(
    Links, BadLinkTest,
    ::testing::Values(
        BadLink{"another device under the same hash",
                [](EmailActionTest& t) {
                    // The inner map is copied out, changed and put back, while the hash stays the
                    // one computed for "mac-1".
                    ValueMap body = t.link(u"snooze1"_s);
                    ValueMap content = *body.value(u"content").asMap();
                    content.insert(u"deviceId"_s, u"mac-2"_s);
                    body.insert(u"content"_s, content);
                    return body;
                },
                403},
        BadLink{"a made-up hash",
                [](EmailActionTest& t) {
                    ValueMap body = t.link(u"snooze1"_s);
                    body.insert(u"hash"_s, QString(64, u'0'));
                    return body;
                },
                403},
        BadLink{"eight days old", [](EmailActionTest& t) { return t.link(u"snooze1"_s, 8LL * 24 * 3600 * 1000); }, 403},
        BadLink{"an unknown action", [](EmailActionTest& t) { return t.link(u"reboot"_s); }, 400},
        BadLink{"no hash",
                [](EmailActionTest& t) {
                    ValueMap body = t.link(u"snooze1"_s);
                    body.remove(u"hash"_s);
                    return body;
                },
                400}));

TEST(EmailActionKeyTest, IsMadeOnceAndReadableByItsOwnerOnly) {
    QTemporaryDir dir;
    const QString folder = QDir(dir.path()).filePath(u"server"_s);
    auto first = server::loadEmailActionKey(folder);
    ASSERT_TRUE(first);
    // A second load must return the stored key. A fresh one would make the links already mailed
    // fail their hash check.
    EXPECT_EQ(server::loadEmailActionKey(folder).value(), *first);
    const auto permissions = QFile::permissions(QDir(folder).filePath(u"email_action.key"_s));
    // The mask keeps just the read bits of group and others, so the owner's own permissions do not
    // affect the comparison.
    EXPECT_EQ(permissions & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
}

TEST_F(FunctionsTest, AnAutomationResetChangesNothing) {
    write(u"accounts/AT1"_s, {{u"name"_s, u"AT family"_s}});
    auto answer = call(u"resetAutomation"_s, R"({"suite": null})");
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
    EXPECT_EQ(answer.json[u"reset"], Value(false));
    // A named suite is accepted like a null one, and the account written above must outlive both
    // calls.
    EXPECT_EQ(call(u"resetAutomation"_s, R"({"suite": "Sign-in"})").status, 200);
    EXPECT_EQ(read(u"accounts/AT1"_s).value(u"name"), Value(u"AT family"_s));
}

}  // namespace
