// A computer signed in to the family's server on its last run: the sign-in is kept in a
// file (its folder made when missing), and the first requests of the next run wait for
// the renewed identity token instead of going without one.

#include "platform/auth/auth_store.h"
#include "platform/firestore/firestore.h"
#include "platform/remote/remote_documents.h"
#include "tests/server/network/shared_backend_fixture.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace platform;
using namespace Qt::StringLiterals;
namespace fs = platform::firestore;
using testing_support::processEventsUntil;
using testing_support::run;

namespace {

struct RemoteRestoreCase {
    const char* name;
    // Chooses the ending: false expects both early requests to succeed, true expects both to fail
    // with the sign-in gone.
    bool revokedMeanwhile;
};

// GoogleTest prints a parameter through this operator, so a failure shows the case's name instead
// of raw bytes.
std::ostream& operator<<(std::ostream& out, const RemoteRestoreCase& c) { return out << c.name; }

class RemoteRestoreTest : public testing_support::SharedBackendTest,
                          public ::testing::WithParamInterface<RemoteRestoreCase> {};

TEST_P(RemoteRestoreTest, TheNextRunsFirstRequestsWaitForTheRenewedToken) {
    const QString sessionFile = QDir(dir.path()).filePath(u"computer/auth/server_session.json"_s);
    {
        // The connection and the auth object end with this block, as a program's exit would end
        // them, so the second half has nothing but the session file to start from.
        remote::RemoteConnection connection(address());
        remote::RemoteAuth auth(connection, clock, sessionFile);
        auto& store = backend->authStore();
        ASSERT_TRUE(store.ensureUser(u"member"_s));
        ASSERT_TRUE(store.setCustomClaims(u"member"_s, ValueMap{{u"account_id"_s, u"A1"_s}}));
        auto custom = store.createCustomToken(u"member"_s);
        ASSERT_TRUE(custom);
        ASSERT_TRUE(run(auth.signInWithCustomToken(*custom)));
    }
    ASSERT_TRUE(QFileInfo::exists(sessionFile)) << "the sign-in was not kept";
    ASSERT_TRUE(run(backend->serverFirestore()->doc(u"accounts/A1/sessions/s1"_s).set({{u"n"_s, 1}})));
    if (GetParam().revokedMeanwhile) {
        // Puts the revocation at a later clock time than the sign-in; without this step both would
        // happen at the same moment.
        clock.advance(std::chrono::seconds(1));
        ASSERT_TRUE(backend->authStore().revokeTokens(u"member"_s));
    }

    remote::RemoteConnection connection(address());
    remote::RemoteAuth auth(connection, clock, sessionFile);
    auto documents = remote::RemoteDocuments::open(connection);
    ASSERT_TRUE(auth.restore());
    // Asked at once, as the program's start does.
    std::vector<Expected<fs::DocumentSnapshot>> heard;
    // The listener is registered right after restore(), before run() waits for the read. The
    // handle is kept so that listening lasts, and heard is declared earlier so that it outlives
    // the callback writing to it.
    auto listening =
        documents->doc(u"accounts/A1/sessions/s1"_s).snapshots([&](const Expected<fs::DocumentSnapshot>& s) {
            heard.push_back(s);
        });
    auto read = run(documents->doc(u"accounts/A1/sessions/s1"_s).get());
    // The read and the listener may be answered in either order, so the read's end does not prove
    // that the listener has heard anything.
    ASSERT_TRUE(processEventsUntil([&] { return !heard.empty(); }));
    if (GetParam().revokedMeanwhile) {
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().code, u"unauthenticated");
        EXPECT_FALSE(heard.front());
        // A refused renewal also ends the restored sign-in, so no user is left who looks signed
        // in.
        EXPECT_FALSE(auth.currentUser());
        return;
    }
    ASSERT_TRUE(read) << read.error().message.toStdString();
    EXPECT_TRUE(read->exists());
    ASSERT_TRUE(heard.front()) << heard.front().error().message.toStdString();
    EXPECT_TRUE(heard.front()->exists());
}

// The names become part of the test names, where GoogleTest allows no spaces, hence the joined
// words.
INSTANTIATE_TEST_SUITE_P(Runs, RemoteRestoreTest,
                         ::testing::Values(RemoteRestoreCase{"SignInStillValid", false},
                                           RemoteRestoreCase{"RevokedMeanwhile", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
