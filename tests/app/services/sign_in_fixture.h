#pragma once

#include "app/services/auth_service.h"
#include "platform/auth/auth_client.h"
#include "platform/auth/auth_store.h"
#include "server/mail/mail_delivery.h"
#include "server/server.h"
#include "tests/app/services/family_services_fixture.h"
#include "tests/support/smtp_sink.h"

#include <QRegularExpression>

#include <chrono>
#include <memory>

namespace sign_in_testing {

using namespace Qt::StringLiterals;

// The family services over a back end that runs the service's server side (functions,
// rules, reactions) and mails through a relay on loopback, with the sign-in service's
// waits moved onto the fake clock.
class SignInTest : public family_testing::FamilyServicesTest {
protected:
    void SetUp() override {
        FamilyServicesTest::SetUp();
        ASSERT_TRUE(sink.isListening());
        if (relayMails)
            backend.setMailRelay(platform::MailRelay{u"127.0.0.1"_s, sink.port(), platform::MailRelay::Security::None,
                                                     QString(), QString(), u"kestrova@family.test"_s});
        server = std::make_unique<server::Server>(backend);
        auth().setRetryDelay([this](std::chrono::milliseconds wait) -> QCoro::Task<void> {
            ++retryWaits;
            clock.advance(wait);
            co_return;
        });
    }
    void TearDown() override {
        provider.reset();
        if (server && server->mailDelivery())
            EXPECT_TRUE(testing_support::processEventsUntil([&] { return !server->mailDelivery()->busy(); }));
        server.reset();
        FamilyServicesTest::TearDown();
    }

    AuthService& auth() { return provider->authService(); }
    platform::AuthClient& authClient() { return backend.auth(); }

    // A user signed in with e-mail and password whose custom claims are `claims`.
    platform::AuthUser signInWithClaims(const QString& email, const platform::ValueMap& claims) {
        auto created = testing_support::run(backend.authStore().createUser(email, u"Secret-pass-1"_s));
        EXPECT_TRUE(created);
        EXPECT_TRUE(waitForFamily(created->uid));
        EXPECT_TRUE(backend.authStore().setCustomClaims(created->uid, claims));
        auto user = testing_support::run(authClient().signInWithEmailAndPassword(email, u"Secret-pass-1"_s));
        EXPECT_TRUE(user);
        return *user;
    }

    // Whether the sign-up reaction gave the user a family (its claims come last).
    bool waitForFamily(const QString& uid) {
        return testing_support::processEventsUntil([&] {
            const auto record = backend.authStore().userByUid(uid);
            return record && record->customClaims.find(u"account_id") != nullptr;
        });
    }

    // Runs the event loop until `condition` holds, waiting for the answers of the back
    // end's HTTP host as they come (bounded, so a lost answer fails the test).
    static bool waitFor(const std::function<bool()>& condition) {
        return testing_support::processEventsUntil(condition);
    }

    // The newest mail for `to` (the one the relay took, with "\n" line ends, or without a
    // relay the one in the outbox); empty when none came.
    QString lastMailTo(const QString& to) {
        QString body;
        if (!server->mailDelivery()) {
            for (const auto& mail : server->outbox().mails())
                if (mail.to == to) body = mail.body;
            return body;
        }
        EXPECT_TRUE(testing_support::processEventsUntil(
            [&] { return server->outbox().mails().empty() && !server->mailDelivery()->busy(); }));
        for (const auto& mail : sink.mails())
            if (mail.recipients.contains(to)) body = QString(mail.text()).replace(u"\r\n"_s, u"\n"_s);
        return body;
    }
    // A manager of "fam" signed in as parent@family.test asks for a PIN code; the four
    // letters the back end mailed, empty when none came.
    QString mailedPinCode() {
        const auto user = signInWithClaims(u"parent@family.test"_s, platform::ValueMap{{u"account_id"_s, u"fam"_s}});
        write(u"users/"_s + user.uid,
              {{u"name"_s, u"Parent"_s},
               {u"email"_s, u"parent@family.test"_s},
               {u"accountsMap"_s, platform::Value(platform::ValueMap{{u"fam"_s, u"ACCOUNT_MANAGER"_s}})}});
        EXPECT_TRUE(testing_support::run(backend.serverFirestore()->doc(u"accounts/fam"_s).set(
            {{u"accountManagers"_s, platform::Value(platform::ValueList{platform::Value(user.uid)})}})));
        EXPECT_TRUE(testing_support::run(auth().sendPinVerificationCode(u"parent@family.test"_s, u"fam"_s)));
        return QRegularExpression(u"\\n\\n([A-Z]{4})\\n\\n"_s).match(lastMailTo(u"parent@family.test"_s)).captured(1);
    }
    static QString linkIn(const QString& body) {
        const auto found = QRegularExpression(u"https?://\\S+"_s).match(body);
        return found.hasMatch() ? found.captured(0) : QString();
    }

    bool relayMails = true;  // set before SetUp: false leaves the mails in the outbox
    testing_support::SmtpSink sink;
    std::unique_ptr<server::Server> server;
    int retryWaits = 0;
};

}  // namespace sign_in_testing
