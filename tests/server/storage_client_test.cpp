#include "platform/auth/auth_store.h"
#include "platform/firestore/firestore.h"
#include "platform/storage/storage.h"
#include "server/custom_claims.h"
#include "tests/server/support/two_families.h"
#include "tests/support/http_fetch.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::Member;
using testing_support::run;

namespace {

enum class StorageOp { List, Get, Put, Delete, Metadata, DownloadUrl };

struct StorageAttack {
    Member who;
    StorageOp op;
    const char* path;  // the object, or the folder listed
    bool allowed;
};

std::ostream& operator<<(std::ostream& out, const StorageAttack& c) {
    static const char* const kOps[] = {"list", "get", "put", "delete", "metadata", "download address"};
    return out << c.who << ' ' << kOps[int(c.op)] << ' ' << c.path << (c.allowed ? " allowed" : " refused");
}

const QString kLogOfA1 = u"kestrova_logs/A1/dev-a1/01-05-2024_09-15-02.txt"_s;
const QString kHistoryOfA1 = u"web_history/v1/A1/2024-05-01/chunk-1.jsonl.gz"_s;
const QString kEnglishTexts = u"distribution/localisations/en.json"_s;
const QString kAvatarOfA1 = u"avatar/av-a1.png"_s;
const QString kPictureOfA1 = u"activity/a1-picture.jpg"_s;

// The App's storage client of one family's program against the other family's files,
// the published texts and the pictures: what the access rules allow happens, anything
// else answers "unauthorized" and leaves the object as it was.
class StorageClientAttackTest : public testing_support::TwoFamilies,
                                public ::testing::WithParamInterface<StorageAttack> {
protected:
    void SetUp() override {
        TwoFamilies::SetUp();
        bucket = serverStorage().defaultBucket();
        for (const QString& path : {kLogOfA1, kHistoryOfA1, kEnglishTexts})
            ASSERT_TRUE(serverStorage().putNow(bucket, path, "original", std::nullopt, {}));
        // Pictures uploaded by family A1's own program.
        signInAs(Member::ParentOfA1);
        for (const QString& path : {kAvatarOfA1, kPictureOfA1})
            ASSERT_TRUE(run(appStorage().put(bucket, path, "original")));
    }

    // What the operation answered: empty when it succeeded, else its error code.
    QString attempt(StorageOp op, const QString& path) {
        auto code = [](const auto& result) { return result ? QString() : result.error().code; };
        platform::Storage& storage = appStorage();
        switch (op) {
        case StorageOp::List: return code(run(storage.list(bucket, path)));
        case StorageOp::Get: return code(run(storage.get(bucket, path)));
        case StorageOp::Put: return code(run(storage.put(bucket, path, "forged")));
        case StorageOp::Delete: return code(run(storage.remove(bucket, path)));
        case StorageOp::Metadata: return code(run(storage.metadata(bucket, path)));
        case StorageOp::DownloadUrl: return code(run(storage.downloadUrl(bucket, path)));
        }
        return {};
    }

    QString bucket;
};

TEST_P(StorageClientAttackTest, TheAppsStorageClientObeysTheRules) {
    const StorageAttack c = GetParam();
    const QString path = QString::fromUtf8(c.path);
    const auto before = serverStorage().getNow(bucket, path, 1 << 20);
    signInAs(c.who);
    const QString answer = attempt(c.op, path);
    if (c.allowed) {
        EXPECT_NE(answer, u"unauthorized"_s);
        // What exists is there to use.
        if (before || c.op == StorageOp::Put || c.op == StorageOp::List) EXPECT_EQ(answer, QString());
        return;
    }
    EXPECT_EQ(answer, u"unauthorized"_s);
    const auto after = serverStorage().getNow(bucket, path, 1 << 20);
    EXPECT_EQ(bool(after), bool(before));
    if (before && after) EXPECT_EQ(*after, *before);
}

using Attacker = Member;
using AttackOp = StorageOp;
INSTANTIATE_TEST_SUITE_P(
    Families, StorageClientAttackTest,
    ::testing::Values(
        // Another family's logs and web history: nothing at all.
        StorageAttack{Attacker::ParentOfA2, AttackOp::List, "kestrova_logs/A1/", false},
        StorageAttack{Attacker::ParentOfA2, AttackOp::List, "kestrova_logs/A1/dev-a1", false},
        StorageAttack{Attacker::ParentOfA2, AttackOp::Get, "kestrova_logs/A1/dev-a1/01-05-2024_09-15-02.txt", false},
        StorageAttack{Attacker::ParentOfA2, AttackOp::Put, "kestrova_logs/A1/dev-a1/01-05-2024_09-15-02.txt", false},
        StorageAttack{Attacker::ParentOfA2, AttackOp::Delete, "kestrova_logs/A1/dev-a1/01-05-2024_09-15-02.txt", false},
        StorageAttack{Attacker::ParentOfA2, AttackOp::Metadata, "kestrova_logs/A1/dev-a1/01-05-2024_09-15-02.txt",
                      false},
        StorageAttack{Attacker::ParentOfA2, AttackOp::DownloadUrl, "kestrova_logs/A1/dev-a1/01-05-2024_09-15-02.txt",
                      false},
        StorageAttack{Attacker::ParentOfA2, AttackOp::Get, "kestrova_logs/A1/dev-a1/missing.txt", false},
        StorageAttack{Attacker::ParentOfA2, AttackOp::List, "kestrova_logs/", false},
        StorageAttack{Attacker::ParentOfA2, AttackOp::List, "", false},
        StorageAttack{Attacker::ParentOfA2, AttackOp::List, "web_history/v1/A1/", false},
        StorageAttack{Attacker::ParentOfA2, AttackOp::Get, "web_history/v1/A1/2024-05-01/chunk-1.jsonl.gz", false},
        StorageAttack{Attacker::ParentOfA2, AttackOp::Put, "web_history/v1/A1/2024-05-01/chunk-1.jsonl.gz", false},
        StorageAttack{Attacker::ParentOfA2, AttackOp::Delete, "web_history/v1/A1/2024-05-01/chunk-1.jsonl.gz", false},
        StorageAttack{Attacker::Nobody, AttackOp::Get, "kestrova_logs/A1/dev-a1/01-05-2024_09-15-02.txt", false},
        // A family's own files.
        StorageAttack{Attacker::ParentOfA1, AttackOp::List, "kestrova_logs/A1/dev-a1/", true},
        StorageAttack{Attacker::ParentOfA1, AttackOp::Get, "kestrova_logs/A1/dev-a1/01-05-2024_09-15-02.txt", true},
        StorageAttack{Attacker::ParentOfA1, AttackOp::Put, "kestrova_logs/A1/dev-a1/02-05-2024_09-15-02.txt", true},
        StorageAttack{Attacker::ParentOfA1, AttackOp::Delete, "kestrova_logs/A1/dev-a1/01-05-2024_09-15-02.txt", true},
        StorageAttack{Attacker::ParentOfA1, AttackOp::List, "web_history/v1/A1/2024-05-01/", true},
        StorageAttack{Attacker::ParentOfA1, AttackOp::Get, "web_history/v1/A1/2024-05-01/chunk-1.jsonl.gz", true},
        // The published text tables every family downloads: read by all, written by staff.
        StorageAttack{Attacker::Nobody, AttackOp::Get, "distribution/localisations/en.json", true},
        StorageAttack{Attacker::ParentOfA2, AttackOp::DownloadUrl, "distribution/localisations/en.json", true},
        StorageAttack{Attacker::ParentOfA1, AttackOp::Put, "distribution/localisations/en.json", false},
        StorageAttack{Attacker::ParentOfA2, AttackOp::Put, "distribution/localisations/de.json", false},
        StorageAttack{Attacker::ParentOfA2, AttackOp::Delete, "distribution/localisations/en.json", false},
        StorageAttack{Attacker::ParentOfA2, AttackOp::List, "distribution/localisations/", false},
        StorageAttack{Attacker::Staff, AttackOp::Put, "distribution/localisations/en.json", true},
        StorageAttack{Attacker::Staff, AttackOp::List, "", true},
        StorageAttack{Attacker::Staff, AttackOp::Get, "kestrova_logs/A1/dev-a1/01-05-2024_09-15-02.txt", true},
        // Pictures: anyone signed in adds one; only its family changes or removes it.
        StorageAttack{Attacker::ParentOfA2, AttackOp::Put, "avatar/av-a1.png", false},
        StorageAttack{Attacker::ParentOfA2, AttackOp::Delete, "avatar/av-a1.png", false},
        StorageAttack{Attacker::ParentOfA2, AttackOp::DownloadUrl, "avatar/av-a1.png", false},
        StorageAttack{Attacker::ParentOfA2, AttackOp::Put, "activity/a1-picture.jpg", false},
        StorageAttack{Attacker::ParentOfA2, AttackOp::Delete, "activity/a1-picture.jpg", false},
        StorageAttack{Attacker::ParentOfA2, AttackOp::List, "activity/", false},
        // Another family's activity picture is not theirs to read.
        StorageAttack{Attacker::ParentOfA2, AttackOp::Get, "activity/a1-picture.jpg", false},
        StorageAttack{Attacker::ParentOfA1, AttackOp::Put, "avatar/av-a1.png", true},
        StorageAttack{Attacker::ParentOfA1, AttackOp::DownloadUrl, "avatar/av-a1.png", true},
        StorageAttack{Attacker::ParentOfA1, AttackOp::Get, "activity/a1-picture.jpg", true},
        StorageAttack{Attacker::ParentOfA1, AttackOp::Delete, "activity/a1-picture.jpg", true},
        StorageAttack{Attacker::ParentOfA2, AttackOp::Put, "activity/a2-picture.jpg", true},
        StorageAttack{Attacker::Nobody, AttackOp::Put, "avatar/new.png", false},
        // Anything else is staff's.
        StorageAttack{Attacker::ParentOfA1, AttackOp::Put, "share/file.txt", false},
        StorageAttack{Attacker::Staff, AttackOp::Put, "share/file.txt", true}));

class StorageClientTest : public testing_support::TwoFamilies {};

// The first writer's family keeps an object, whoever of it writes it again, staff and
// the back end included. A picture stored without an owner (by the back end, or before
// owners were recorded) is staff's: no family takes it over by writing it first.
TEST_F(StorageClientTest, APictureStaysWithTheFamilyThatAddedIt) {
    const QString bucket = serverStorage().defaultBucket();
    signInAs(Member::ParentOfA2);
    ASSERT_TRUE(run(appStorage().put(bucket, u"avatar/av-a2.png"_s, "one")));
    signInAs(Member::Staff);
    ASSERT_TRUE(run(appStorage().put(bucket, u"avatar/av-a2.png"_s, "two")));
    ASSERT_TRUE(serverStorage().putNow(bucket, u"avatar/av-a2.png"_s, "three", std::nullopt, {}));
    signInAs(Member::ParentOfA1);
    EXPECT_EQ(run(appStorage().put(bucket, u"avatar/av-a2.png"_s, "forged")).error().code, u"unauthorized"_s);
    EXPECT_EQ(run(appStorage().remove(bucket, u"avatar/av-a2.png"_s)).error().code, u"unauthorized"_s);
    signInAs(Member::ParentOfA2);
    EXPECT_EQ(*run(appStorage().get(bucket, u"avatar/av-a2.png"_s)), "three");
    // The owner is the storage's own bookkeeping, never part of what a download shows.
    auto address = run(appStorage().downloadUrl(bucket, u"avatar/av-a2.png"_s));
    ASSERT_TRUE(address);
    auto json = testing_support::fetch("GET", QUrl(address->replace(u"alt=media"_s, u"alt=json"_s)));
    EXPECT_EQ(json.status, 200);
    EXPECT_FALSE(json.body.contains("account:A2")) << json.body.toStdString();

    ASSERT_TRUE(serverStorage().putNow(bucket, u"avatar/older.png"_s, "old", std::nullopt, {}));
    signInAs(Member::ParentOfA1);
    EXPECT_EQ(run(appStorage().remove(bucket, u"avatar/older.png"_s)).error().code, u"unauthorized"_s);
    EXPECT_EQ(run(appStorage().put(bucket, u"avatar/older.png"_s, "forged")).error().code, u"unauthorized"_s);
    EXPECT_EQ(*serverStorage().getNow(bucket, u"avatar/older.png"_s, 10), "old");
    signInAs(Member::Staff);
    ASSERT_TRUE(run(appStorage().put(bucket, u"avatar/older.png"_s, "new")));
    EXPECT_EQ(*serverStorage().getNow(bucket, u"avatar/older.png"_s, 10), "new");
}

// A download address judged without the object's token sees the caller as the server
// knows them now: a parent taken out of the family keeps a token that still names it,
// and it opens nothing of the family's any more.
TEST_F(StorageClientTest, ADownloadAddressFollowsTheFamilyAsItIsNow) {
    const QString bucket = serverStorage().defaultBucket();
    ASSERT_TRUE(serverStorage().putNow(bucket, kLogOfA1, "log", std::nullopt, {}));
    const QByteArray bearer = bearerOf(Member::ParentOfA1);
    const QUrl address(backend.httpHost().baseUrl().toString() + u"/v0/b/"_s + bucket + u"/o/"_s +
                       QString::fromLatin1(QUrl::toPercentEncoding(kLogOfA1)) + u"?alt=media"_s);
    auto read = [&] { return testing_support::fetch("GET", address, {}, {{QByteArray("Authorization"), bearer}}); };
    ASSERT_EQ(read().status, 200);

    ASSERT_TRUE(
        server::updateCustomClaims(backend.authStore(), uidOf(Member::ParentOfA1), {{u"account_id"_s, u"A9"_s}}));
    auto taken = read();
    EXPECT_EQ(taken.status, 403);
    EXPECT_NE(taken.body, "log");

    ASSERT_TRUE(
        server::updateCustomClaims(backend.authStore(), uidOf(Member::ParentOfA1), {{u"account_id"_s, u"A1"_s}}));
    ASSERT_TRUE(backend.authStore().setDisabled(uidOf(Member::ParentOfA1), true));
    EXPECT_EQ(read().status, 403);
}

// Pictures stored before owners were recorded, named after a family's avatar: they are
// the family's whose avatar the name is, not the first writer's. One whose name no
// avatar has is staff's: no family takes it over.
struct NamedPictureCase {
    Member who;
    StorageOp op;
    const char* path;
    bool allowed;
};

std::ostream& operator<<(std::ostream& out, const NamedPictureCase& c) {
    return out << StorageAttack{c.who, c.op, c.path, c.allowed};
}

class NamedPictureTest : public testing_support::TwoFamilies, public ::testing::WithParamInterface<NamedPictureCase> {
protected:
    void SetUp() override {
        TwoFamilies::SetUp();
        bucket = serverStorage().defaultBucket();
        // An avatar whose id has capitals (its picture's path is lower-cased), and an id
        // that both families use.
        ASSERT_TRUE(run(serverDb().doc(u"accounts/A2/avatars/Av-Mixed"_s).set({{u"name"_s, u"Kid"_s}})));
        ASSERT_TRUE(run(serverDb().doc(u"accounts/A1/avatars/twin"_s).set({{u"name"_s, u"Kid"_s}})));
        ASSERT_TRUE(run(serverDb().doc(u"accounts/A2/avatars/twin"_s).set({{u"name"_s, u"Kid"_s}})));
        for (const char* path : {"avatar/av-a2.png", "avatar/av-mixed.jpg", "avatar/twin.png", "avatar/nobody.png"})
            ASSERT_TRUE(serverStorage().putNow(bucket, QString::fromUtf8(path), "original", std::nullopt, {}));
        // Until the avatars are read, nobody takes an unowned picture: wait for them.
        signInAs(Member::ParentOfA2);
        testing_support::processEventsUntil(
            [&] { return bool(run(appStorage().metadata(bucket, u"avatar/av-a2.png"_s))); });
    }

    QString bucket;
};

TEST_P(NamedPictureTest, AnOldPictureBelongsToTheFamilyItsNameNames) {
    const NamedPictureCase& c = GetParam();
    signInAs(c.who);
    const QString path = QString::fromUtf8(c.path);
    platform::Storage& storage = appStorage();
    QString refused;
    auto code = [](const auto& result) { return result ? QString() : result.error().code; };
    switch (c.op) {
    case StorageOp::Get: refused = code(run(storage.get(bucket, path))); break;
    case StorageOp::Put: refused = code(run(storage.put(bucket, path, "forged"))); break;
    case StorageOp::Delete: refused = code(run(storage.remove(bucket, path))); break;
    default: FAIL() << "not a case of this table";
    }
    if (c.allowed) {
        EXPECT_TRUE(refused.isEmpty()) << refused.toStdString();
        return;
    }
    EXPECT_EQ(refused, u"unauthorized"_s);
    auto kept = serverStorage().getNow(bucket, path, 100);
    if (kept)
        EXPECT_EQ(*kept, "original");
    else
        EXPECT_EQ(c.op, StorageOp::Put) << "the object was deleted";  // a new name stays absent
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, NamedPictureTest,
    ::testing::Values(NamedPictureCase{Member::ParentOfA1, StorageOp::Put, "avatar/av-a2.png", false},
                      NamedPictureCase{Member::ParentOfA1, StorageOp::Delete, "avatar/av-a2.png", false},
                      NamedPictureCase{Member::ParentOfA1, StorageOp::Put, "avatar/av-mixed.jpg", false},
                      // A new extension of another family's avatar is not the writer's either.
                      NamedPictureCase{Member::ParentOfA1, StorageOp::Put, "avatar/av-a2.webp", false},
                      NamedPictureCase{Member::ParentOfA1, StorageOp::Put, "avatar/twin.png", false},
                      NamedPictureCase{Member::ParentOfA2, StorageOp::Put, "avatar/twin.png", false},
                      NamedPictureCase{Member::ParentOfA2, StorageOp::Put, "avatar/av-a2.png", true},
                      NamedPictureCase{Member::ParentOfA2, StorageOp::Get, "avatar/av-mixed.jpg", true},
                      NamedPictureCase{Member::ParentOfA2, StorageOp::Delete, "avatar/av-mixed.jpg", true},
                      NamedPictureCase{Member::ParentOfA1, StorageOp::Put, "avatar/av-a1.webp", true},
                      NamedPictureCase{Member::ParentOfA1, StorageOp::Put, "avatar/nobody.png", false},
                      NamedPictureCase{Member::Staff, StorageOp::Put, "avatar/nobody.png", true}));

}  // namespace
