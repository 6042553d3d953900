#pragma once

#include "platform/backend/embedded_backend.h"
#include "platform/embedding/backend_clients.h"
#include "server/server.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace platform {
class Storage;
namespace firestore {
class Firestore;
}
}  // namespace platform

namespace testing_support {

// Who a program on the back end is signed in as.
enum class Member { Nobody, ParentOfA1, ParentOfA2, Staff };
std::ostream& operator<<(std::ostream& out, Member member);

// Two real families on one embedded back end with the server side running: family
// "A1" (parent "u-a1", device "dev-a1", avatar "av-a1") and family "A2" ("u-a2",
// "dev-a2", "av-a2"), each parent with the family's account claim, and a staff user
// "u-staff", each with an e-mail sign-in (emailOf, kPassword). The App's clients
// (clients()) act as whoever signInAs chose; the back end's own clients pass every rule.
class TwoFamilies : public ::testing::Test {
protected:
    static constexpr char16_t kFamilyA1[] = u"A1";
    static constexpr char16_t kFamilyA2[] = u"A2";

    void SetUp() override;
    void TearDown() override;

    // Signs the App's sign-in client in as `member` (or out, for Nobody).
    void signInAs(Member member);
    static QString uidOf(Member member);
    // Every user signs in with their e-mail address and the one password.
    static QString emailOf(const QString& uid);
    static constexpr char16_t kPassword[] = u"secret-pass";

    platform::BackendClients clients() { return backend.clients(); }
    platform::firestore::Firestore& appDb() { return *backend.clients().documents; }
    platform::Storage& appStorage() { return *backend.clients().storage; }
    platform::firestore::Firestore& serverDb() { return *backend.serverFirestore(); }
    platform::Storage& serverStorage() { return backend.storage(); }

    // "Bearer <identity token>" of `member`, as a client of the HTTP host names itself.
    QByteArray bearerOf(Member member);

    QTemporaryDir dir;
    platform::EmbeddedBackend backend{dir.path()};
    std::unique_ptr<server::Server> server;
};

}  // namespace testing_support
