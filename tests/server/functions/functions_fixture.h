#pragma once

#include "platform/auth/auth_store.h"
#include "platform/backend/embedded_backend.h"
#include "platform/firestore/firestore.h"
#include "platform/value/value_json.h"
#include "server/mail/mail_delivery.h"
#include "server/server.h"
#include "tests/support/cheap_auth_options.h"
#include "tests/support/http_fetch.h"
#include "tests/support/manual_clock.h"
#include "tests/support/smtp_sink.h"
#include "tests/support/test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace functions_testing {

using namespace Qt::StringLiterals;

// A fresh embedded back end on a clock that moves only when told, with the server's
// functions on its loopback host.
class FunctionsTest : public ::testing::Test {
protected:
    static QDateTime start() { return QDateTime(QDate(2031, 5, 6), QTime(19, 8, 9), QTimeZone::utc()); }

    void SetUp() override {
        auto options = testing_support::cheapAuthOptions();
        backend.setAuthOptions(options);
        ASSERT_TRUE(backend.open());
        server = std::make_unique<server::Server>(backend);
    }

    struct Caller {
        QString uid;
        QString token;
    };

    // A user with an e-mail login in `accountId`, and an identity token of theirs.
    Caller signedIn(const QString& email, const QString& accountId) {
        auto user = testing_support::run(backend.authStore().createUser(email, u"secret-1"_s));
        EXPECT_TRUE(user);
        if (!accountId.isEmpty()) {
            EXPECT_TRUE(backend.authStore().setCustomClaims(user->uid, {{u"account_id"_s, accountId}}));
        }
        auto token = backend.authStore().mintIdToken(user->uid, u"password"_s);
        EXPECT_TRUE(token);
        return Caller{user->uid, token->token};
    }

    struct Answer {
        int status = 0;
        QByteArray body;
        platform::Value json;  // null when the body is not JSON
    };

    Answer call(const QString& name, const QByteArray& body, const QString& token = {}) {
        QList<QPair<QByteArray, QByteArray>> headers{{"Content-Type", "application/json; charset=UTF-8"}};
        if (!token.isEmpty()) headers.append({"Authorization", "Bearer " + token.toLatin1()});
        auto fetched = testing_support::fetch(
            "POST", QUrl(server->functions().endpoint().toString() + u'/' + name), body, headers);
        auto json = platform::parseJson(QByteArrayView(fetched.body));
        return Answer{fetched.status, fetched.body, json ? *json : platform::Value()};
    }
    Answer call(const QString& name, const platform::ValueMap& body, const QString& token = {}) {
        return call(name, platform::toJson(platform::Value(body)), token);
    }

    // The store as the back end sees it, past the rules the App's requests meet.
    platform::firestore::Firestore& documents() { return *backend.serverFirestore(); }
    platform::ValueMap read(const QString& path) {
        auto snapshot = testing_support::run(documents().doc(path).get());
        EXPECT_TRUE(snapshot);
        return snapshot ? snapshot->data() : platform::ValueMap();
    }
    void write(const QString& path, const platform::ValueMap& data) {
        ASSERT_TRUE(testing_support::run(documents().doc(path).set(data)));
    }
    std::vector<platform::firestore::DocumentSnapshot> list(const QString& collection) {
        auto snapshot = testing_support::run(documents().collection(collection).get());
        EXPECT_TRUE(snapshot);
        return snapshot ? snapshot->docs() : std::vector<platform::firestore::DocumentSnapshot>{};
    }

    testing_support::ManualClock clock{start()};
    QTemporaryDir dir;
    platform::EmbeddedBackend backend{dir.path(), clock};
    std::unique_ptr<server::Server> server;
};

// The same with a mail relay: an SMTP server on loopback that keeps what it is sent.
class RelayedFunctionsTest : public FunctionsTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(sink.isListening());
        backend.setMailRelay(platform::MailRelay{u"127.0.0.1"_s, sink.port(), platform::MailRelay::Security::None,
                                                 QString(), QString(), u"kestrova@family.test"_s});
        FunctionsTest::SetUp();
        ASSERT_TRUE(server->mailDelivery());
    }
    void TearDown() override {
        EXPECT_TRUE(testing_support::processEventsUntil([&] { return !server->mailDelivery()->busy(); }));
        server.reset();
    }

    struct RelayedMail {
        QString to;
        QString body;  // with "\n" line ends
    };
    // Every mail the relay took, once the outbox is empty.
    std::vector<RelayedMail> relayedMails() {
        EXPECT_TRUE(testing_support::processEventsUntil(
            [&] { return server->outbox().mails().empty() && !server->mailDelivery()->busy(); }));
        std::vector<RelayedMail> mails;
        for (const auto& mail : sink.mails())
            mails.push_back(RelayedMail{mail.recipients.value(0), QString(mail.text()).replace(u"\r\n"_s, u"\n"_s)});
        return mails;
    }

    testing_support::SmtpSink sink;
};

}  // namespace functions_testing
