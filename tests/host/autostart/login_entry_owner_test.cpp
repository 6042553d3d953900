/*
 * Tests how a login entry that may name another data folder is judged, and how the facts behind
 * that judgement are read from disk. The table-driven test hands keepsOtherFolder its facts
 * through a callback, so it needs no real lock or sign-in. The two later tests put real state into
 * a temporary folder, a lock file or a back end's stored sign-in, and ask factsOf about it before
 * and after that state changes.
 */
#include "host/autostart/login_entry_owner.h"
#include "platform/auth/auth_client.h"
#include "platform/backend/embedded_backend.h"
#include "tests/support/cheap_auth_options.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct EntryOwnerCase {
    const char* name;
    // Empty means there is no entry at all, which differs from an entry whose folder is missing.
    std::optional<QString> entryFolder;  // relative to the test's folder
    // Filled by position in the table: held elsewhere first, signed in second.
    LoginEntryOwner::FolderFacts facts;  // of the entry's folder
    bool kept;
};

class LoginEntryOwnerTest : public ::testing::TestWithParam<EntryOwnerCase> {};

// The copy holding "family" decides whether the entry may name it.
TEST_P(LoginEntryOwnerTest, KeepsAFolderThatIsHeldOrSignedInElsewhere) {
    QTemporaryDir root;
    const QDir base(root.path());
    // Only these two folders are created, so the row that names "gone" points at a path that does
    // not exist.
    ASSERT_TRUE(base.mkpath(u"family"_s));
    ASSERT_TRUE(base.mkpath(u"other"_s));
    const EntryOwnerCase& c = GetParam();
    std::optional<QString> entry;
    if (c.entryFolder) entry = base.filePath(*c.entryFolder);
    QStringList asked;
    const auto facts = [&](const QString& folder) {
        asked << folder;
        return c.facts;
    };
    const std::optional<QString> kept = LoginEntryOwner::keepsOtherFolder(entry, base.filePath(u"family"_s), facts);
    EXPECT_EQ(kept.has_value(), c.kept);
    if (kept) EXPECT_TRUE(kept->contains(*entry)) << kept->toStdString();
}

// The first three rows set both facts to true, so a false result can only come from the entry
// being absent or naming this same folder. "other/../family/" must compare equal to "family"
// although the text differs. For another folder, either fact alone is enough to keep it.
INSTANTIATE_TEST_SUITE_P(Entries, LoginEntryOwnerTest,
                         ::testing::Values(EntryOwnerCase{"NoEntry", std::nullopt, {true, true}, false},
                                           EntryOwnerCase{"ThisFolder", u"family"_s, {true, true}, false},
                                           EntryOwnerCase{
                                               "ThisFolderSpeltOtherwise", u"other/../family/"_s, {true, true}, false},
                                           EntryOwnerCase{"OtherFolderHeld", u"other"_s, {true, false}, true},
                                           EntryOwnerCase{"OtherFolderSignedIn", u"other"_s, {false, true}, true},
                                           EntryOwnerCase{"OtherFolderUnused", u"other"_s, {false, false}, false},
                                           EntryOwnerCase{"OtherFolderGone", u"gone"_s, {false, false}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Another program holds the folder: its lock file names a live process, as a real owner's does.
TEST(LoginEntryOwnerFacts, AFolderAnotherProgramHoldsIsHeldAndOneLeftBehindIsNot) {
    QTemporaryDir folder;
    QProcess owner;
    owner.start(u"sleep"_s, {u"30"_s});
    // The process id written below is only valid once the child has started.
    ASSERT_TRUE(owner.waitForStarted());
    const QString lockPath = QDir(folder.path()).filePath(u"data-folder.lock"_s);
    {
        // The inner scope closes the file, so its text is on disk before factsOf reads it.
        QFile lock(lockPath);
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        // Three lines: process id, program name and host name, for example "4242", "sleep" and
        // "myhost".
        lock.write(u"%1\nsleep\n%2\n"_s.arg(owner.processId()).arg(QSysInfo::machineHostName()).toUtf8());
    }
    EXPECT_TRUE(LoginEntryOwner::factsOf(folder.path()).heldElsewhere);
    owner.kill();
    // Waiting also reaps the child; until then a killed process still occupies its id and could
    // pass for a live owner.
    owner.waitForFinished();
    EXPECT_FALSE(LoginEntryOwner::factsOf(folder.path()).heldElsewhere);
    EXPECT_FALSE(QFile::exists(lockPath)) << "the claim taken to ask is let go";
    EXPECT_FALSE(LoginEntryOwner::factsOf(QDir(folder.path()).filePath(u"missing"_s)).heldElsewhere);
}

// The embedded back end's own sign-in, kept across restarts, is what marks a family's folder.
TEST(LoginEntryOwnerFacts, AFolderIsSignedInWhileTheBackEndKeepsASignedInUser) {
    QTemporaryDir folder;
    {
        // The back end lives only in this scope, so the check after it reads what was stored on
        // disk, not a running object.
        platform::EmbeddedBackend backend(folder.path());
        backend.setAuthOptions(testing_support::cheapAuthOptions());
        ASSERT_TRUE(backend.open());
        EXPECT_FALSE(LoginEntryOwner::factsOf(folder.path()).signedIn);
        auto signingUp = backend.auth().createUserWithEmailAndPassword(u"ann@family.test"_s, u"Chosen-pass-1"_s);
        ASSERT_TRUE(testing_support::run(std::move(signingUp)));
    }
    EXPECT_TRUE(LoginEntryOwner::factsOf(folder.path()).signedIn);
    {
        platform::EmbeddedBackend backend(folder.path());
        backend.setAuthOptions(testing_support::cheapAuthOptions());
        ASSERT_TRUE(backend.open());
        // Nobody signs in here: this second back end on the same folder signs out the user kept
        // from the first.
        auto signingOut = backend.auth().signOut();
        ASSERT_TRUE(testing_support::run(std::move(signingOut)));
    }
    EXPECT_FALSE(LoginEntryOwner::factsOf(folder.path()).signedIn);
}

}  // namespace
