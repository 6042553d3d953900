/*
 * Runs the back end with the server attached and checks who may read or change stored objects.
 * Reads go over HTTP to an object's download address, with a token in the query, a bearer in the
 * header, or neither. Changes go through checked clients, which act for a caller described by a
 * uid and claims. Objects written directly with putNow pass by the rules and get no owner, while
 * those written by a family's client belong to its account. The tests use that difference to set
 * up owned and unowned objects before trying a change.
 */
#include "platform/auth/auth_types.h"
#include "platform/backend/embedded_backend.h"
#include "platform/storage/storage.h"
#include "platform/value/value_json.h"
#include "server/server.h"
#include "tests/support/http_fetch.h"
#include "tests/support/test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace platform;
using namespace Qt::StringLiterals;
using testing_support::fetch;
using testing_support::run;

namespace {

// Who asks for a download address.
enum class Credential { None, ObjectToken, WrongToken, MemberOfA1, MemberOfA2, ForgedBearer };

// One request and the HTTP status it must get. The object at path is stored by the test itself
// just before the request.
struct ReadCase {
    const char* path;
    Credential credential;
    int status;
};

// The credential is printed as its position in the enum, counted from 0, so MemberOfA2 shows as 4.
// Reordering the enum changes these numbers in the test output.
std::ostream& operator<<(std::ostream& out, const ReadCase& c) {
    return out << c.path << " credential " << int(c.credential) << " → " << c.status;
}

// The back end with the server side running, and two families' members signed in.
class StorageRulesTest : public ::testing::Test {
protected:
    // The order matters: the server is built on an open backend, and the bearers come from that
    // backend's auth store.
    void SetUp() override {
        ASSERT_TRUE(backend.open());
        server = std::make_unique<server::Server>(backend);
        memberOfA1 = bearerFor(u"u-a1"_s, u"A1"_s);
        memberOfA2 = bearerFor(u"u-a2"_s, u"A2"_s);
    }

    // Makes a user, ties it to an account through the account_id claim and returns a complete
    // Authorization value. The claim is set before the token is minted, so the token is issued for
    // a user who already belongs to the account. The checks are EXPECT because ASSERT cannot be
    // used in a function that returns a value.
    QByteArray bearerFor(const QString& uid, const QString& account) {
        EXPECT_TRUE(backend.authStore().ensureUser(uid));
        EXPECT_TRUE(backend.authStore().setCustomClaims(uid, ValueMap{{u"account_id"_s, account}}));
        auto token = backend.authStore().mintIdToken(uid, u"custom"_s);
        EXPECT_TRUE(token);
        return "Bearer " + token->token.toLatin1();
    }

    // Stores an object and asks for it over HTTP as `credential`; `media` false asks
    // for the metadata.
    testing_support::FetchedResponse read(const QString& path, Credential credential, bool media = true) {
        auto stored = backend.storage().putNow(kBucket, path, "bytes", std::nullopt, {});
        EXPECT_TRUE(stored);
        // Kept for the caller and for the ObjectToken case below, so it has to be set before the
        // address is built.
        objectToken = stored->downloadToken;
        // The path is percent-encoded, slashes included, so that it fills one segment of the
        // address: activity/3f2a.jpg becomes activity%2F3f2a.jpg. Without media the address still
        // ends in "?", so a token can be added with "&" in both forms.
        QString url = backend.httpHost().baseUrl().toString() + u"/v0/b/"_s + kBucket + u"/o/"_s +
                      QString::fromLatin1(QUrl::toPercentEncoding(path)) + (media ? u"?alt=media"_s : u"?"_s);
        QList<QPair<QByteArray, QByteArray>> headers;
        // Object tokens travel in the query and bearers in the Authorization header. No case sends
        // both, so each answer can be put down to one credential.
        switch (credential) {
        case Credential::None: break;
        case Credential::ObjectToken: url += u"&token="_s + objectToken; break;
        case Credential::WrongToken: url += u"&token=00000000-0000-0000-0000-000000000000"_s; break;
        case Credential::MemberOfA1: headers.append({"Authorization", memberOfA1}); break;
        case Credential::MemberOfA2: headers.append({"Authorization", memberOfA2}); break;
        case Credential::ForgedBearer: headers.append({"Authorization", QByteArray("Bearer forged.token.here")}); break;
        }
        return fetch("GET", QUrl(url), {}, headers);
    }

    const QString kBucket = QString::fromUtf16(EmbeddedBackend::kDefaultBucket);
    QTemporaryDir dir;
    // Members are destroyed in reverse order: the server goes before the backend it refers to, and
    // the backend before the directory that holds its files.
    EmbeddedBackend backend{dir.path()};
    std::unique_ptr<server::Server> server;
    QByteArray memberOfA1;
    QByteArray memberOfA2;
    QString objectToken;
};

class StorageReadTest : public StorageRulesTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(StorageReadTest, DownloadAddressFollowsTheRules) {
    const ReadCase c = GetParam();
    auto answer = read(QString::fromUtf8(c.path), c.credential);
    EXPECT_EQ(answer.status, c.status);
    // The body is checked both ways, so a refusal that still carried the object's bytes would fail
    // even with the right status.
    if (c.status == 200) EXPECT_EQ(answer.body, "bytes");
    else EXPECT_NE(answer.body, "bytes");
}

using C = Credential;
// These objects are stored by the back end and so have no owner. What a family may do with an
// activity picture it uploaded itself needs a client upload, and is tested separately below. The
// published en.json row shows that an invalid bearer does not stop a read that is open to anyone.
INSTANTIATE_TEST_SUITE_P(
    Rules, StorageReadTest,
    ::testing::Values(
        // A family's logs and web history: the object's token or a member of that account.
        ReadCase{"kestrova_logs/A1/D7/01-05-2024_09-15-02.txt", C::None, 403},
        ReadCase{"kestrova_logs/A1/D7/01-05-2024_09-15-02.txt", C::ObjectToken, 200},
        ReadCase{"kestrova_logs/A1/D7/01-05-2024_09-15-02.txt", C::WrongToken, 403},
        ReadCase{"kestrova_logs/A1/D7/01-05-2024_09-15-02.txt", C::MemberOfA1, 200},
        ReadCase{"kestrova_logs/A1/D7/01-05-2024_09-15-02.txt", C::MemberOfA2, 403},
        ReadCase{"kestrova_logs/A1/D7/01-05-2024_09-15-02.txt", C::ForgedBearer, 403},
        ReadCase{"kestrova_logs/A10/D7/x.txt", C::MemberOfA1, 403},  // an account id is a whole segment
        ReadCase{"kestrova_logs/A1", C::MemberOfA1, 403},            // no object below the account
        ReadCase{"web_history/v1/A1/2024-05-01/chunk-1.jsonl.gz", C::None, 403},
        ReadCase{"web_history/v1/A1/2024-05-01/chunk-1.jsonl.gz", C::MemberOfA1, 200},
        ReadCase{"web_history/v1/A1/2024-05-01/chunk-1.jsonl.gz", C::MemberOfA2, 403},
        ReadCase{"web_history/v1/A1/2024-05-01/chunk-1.jsonl.gz", C::ObjectToken, 200},
        // Published content: anyone.
        ReadCase{"distribution/localisations/manifest.json", C::None, 200},
        ReadCase{"distribution/localisations/en.json", C::ForgedBearer, 200},
        ReadCase{"activity/3f2a.jpg", C::WrongToken, 403},  // a wrong token is refused everywhere
        // Activity pictures are their family's (see below), never anyone's.
        ReadCase{"activity/3f2a.jpg", C::None, 403},
        ReadCase{"activity/3f2a.jpg", C::ObjectToken, 200},
        // Anything else: its token only, whoever asks.
        ReadCase{"avatar/u1.png", C::None, 403},
        ReadCase{"report_issue/screen.png", C::MemberOfA1, 403},
        ReadCase{"report_issue/screen.png", C::ObjectToken, 200},
        ReadCase{"distribution/other/file.json", C::None, 403}));

TEST_F(StorageRulesTest, AnActivityPictureWithoutItsTokenOpensForItsFamilyOnly) {
    // Written by a member of A1 through the App's checked client, as a background upload is.
    auto client = backend.storage().checkedClient([] {
        // The callback tells the client who is asking. The account_id claim is what ties the
        // upload to family A1.
        return std::optional(StorageCaller{u"u-a1"_s, ValueMap{{u"account_id"_s, Value(u"A1"_s)}}});
    });
    const QString path = u"activity/0b9c.jpg"_s;
    // The upload has to go through the client: putNow would store the picture without an owner,
    // and A1's member would then have no claim to it.
    ASSERT_TRUE(run(client->put(kBucket, path, "bytes")));
    const QString url = backend.httpHost().baseUrl().toString() + u"/v0/b/"_s + kBucket + u"/o/"_s +
                        QString::fromLatin1(QUrl::toPercentEncoding(path)) + u"?alt=media"_s;
    // Asks for the same address with a different bearer each time, and with no header when the
    // bearer is empty. The object's token is left out, so only the caller's family can open the
    // picture.
    const auto as = [&](const QByteArray& bearer) {
        QList<QPair<QByteArray, QByteArray>> headers;
        if (!bearer.isEmpty()) headers.append({"Authorization", bearer});
        return fetch("GET", QUrl(url), {}, headers);
    };
    const auto family = as(memberOfA1);
    EXPECT_EQ(family.status, 200);
    EXPECT_EQ(family.body, "bytes");
    EXPECT_EQ(as(memberOfA2).status, 403);
    EXPECT_EQ(as({}).status, 403);
}

// A report's attachments go to its family's folder only; the flat folder of older reports
// takes no new files.
TEST_F(StorageRulesTest, AReportsAttachmentsGoToItsFamilysFolderOnly) {
    auto client = backend.storage().checkedClient([] {
        return std::optional(StorageCaller{u"u-a1"_s, ValueMap{{u"account_id"_s, Value(u"A1"_s)}}});
    });
    EXPECT_TRUE(run(client->put(kBucket, u"report_issue/A1/r1/1_shot.png"_s, "bytes")));
    // The segment after report_issue must be the caller's own account: A1 is accepted above, A2 is
    // refused here, and a file with no account segment is refused below.
    EXPECT_FALSE(run(client->put(kBucket, u"report_issue/A2/r1/1_shot.png"_s, "bytes")));
    EXPECT_FALSE(run(client->put(kBucket, u"report_issue/shot.png"_s, "bytes")));
}

// Pictures whose path names no family: a new one is its uploading family's, which alone
// (and staff) overwrite, delete or retype it; one stored without an owner is staff's.
enum class StorageWho { BackEnd, FamilyA1, FamilyA2, Staff };
// Each kind of change is a separate client call, so each needs its own rows in the table.
enum class StorageChange { Overwrite, ChangeContentType, Delete };

// One object, who stored it, who then tries to change it, and whether that may succeed. The name
// also becomes the test's name, so it must be unique in the table and hold only characters allowed
// in a test name.
struct OwnedObjectCase {
    const char* name;
    const char16_t* path;
    StorageWho storedBy;  // BackEnd: written past the rules, with no owner
    StorageWho changer;
    StorageChange change;
    bool allowed;
};

// Lets GoogleTest print the case by name in its messages instead of as raw bytes.
void PrintTo(const OwnedObjectCase& c, std::ostream* os) { *os << c.name; }

class StorageOwnedObjectTest : public StorageRulesTest, public ::testing::WithParamInterface<OwnedObjectCase> {
protected:
    // Builds a client for one of the families or for staff. Staff carry the staff claim and no
    // account_id, so what they may do cannot come from belonging to a family. BackEnd must not be
    // passed: it has no client, and the else branch would treat it as family A2.
    std::unique_ptr<Storage> clientOf(StorageWho who) {
        ValueMap claims;
        QString uid = u"u-staff"_s;
        if (who == StorageWho::Staff) {
            claims.insert(QString::fromUtf16(kStaffClaim), Value(true));
        } else {
            uid = who == StorageWho::FamilyA1 ? u"u-a1"_s : u"u-a2"_s;
            claims.insert(u"account_id"_s, Value(who == StorageWho::FamilyA1 ? u"A1"_s : u"A2"_s));
        }
        // The callback holds its own copies of uid and claims, because the client uses it after
        // this function has returned.
        return backend.storage().checkedClient([uid, claims] { return std::optional(StorageCaller{uid, claims}); });
    }
};

TEST_P(StorageOwnedObjectTest, OnlyItsOwnerOrStaffChangeIt) {
    const OwnedObjectCase& c = GetParam();
    const QString path = QString::fromUtf16(c.path);
    // BackEnd writes past the rules and leaves no owner. Anyone else uploads through a client,
    // which records the owner that the later change is judged by.
    if (c.storedBy == StorageWho::BackEnd)
        ASSERT_TRUE(backend.storage().putNow(kBucket, path, "first", std::nullopt, {}));
    else
        ASSERT_TRUE(run(clientOf(c.storedBy)->put(kBucket, path, "first")));
    auto client = clientOf(c.changer);
    // Stays empty when the change succeeds, so one comparison after the switch covers both allowed
    // and refused cases.
    QString code;
    switch (c.change) {
    case StorageChange::Overwrite: {
        auto put = run(client->put(kBucket, path, "second"));
        if (!put) code = put.error().code;
        break;
    }
    case StorageChange::ChangeContentType: {
        // text/html is a type that the first write did not set, so finding it afterwards would
        // prove that the change went through.
        auto changed = run(client->updateMetadata(kBucket, path, MetadataUpdate{u"text/html"_s}));
        if (!changed) code = changed.error().code;
        break;
    }
    case StorageChange::Delete: {
        auto removed = run(client->remove(kBucket, path));
        if (!removed) code = removed.error().code;
        break;
    }
    }
    EXPECT_EQ(code, c.allowed ? QString() : u"unauthorized"_s);
    // A refused change leaves the object as it was, bytes, type and owner.
    auto stored = backend.storage().getNow(kBucket, path, 1024);
    // Only refused cases look at the object again, as an allowed Delete leaves nothing to read. In
    // the first row of the table A1 stores "first", A2 tries to write "second" and gets
    // "unauthorized", and the bytes must still be "first".
    if (!c.allowed) {
        ASSERT_TRUE(stored);
        EXPECT_EQ(*stored, "first");
        auto metadata = backend.storage().metadataNow(kBucket, path);
        ASSERT_TRUE(metadata);
        EXPECT_NE(metadata->contentType, std::optional(u"text/html"_s));
    }
}

using SW = StorageWho;
using SC = StorageChange;

// Paths recur between rows, which works because each row runs with a new fixture and an empty
// directory. The function at the end names each test after its row, so a failure shows the case
// and not just an index.
INSTANTIATE_TEST_SUITE_P(
    Table, StorageOwnedObjectTest,
    ::testing::Values(
        // Another family's picture.
        OwnedObjectCase{"OtherFamilyOverwritesAnActivityPicture", u"activity/p.jpg", SW::FamilyA1, SW::FamilyA2,
                        SC::Overwrite, false},
        OwnedObjectCase{"OtherFamilyRetypesAQuizPicture", u"quiz/q.png", SW::FamilyA1, SW::FamilyA2,
                        SC::ChangeContentType, false},
        OwnedObjectCase{"OtherFamilyDeletesAnAutomationFile", u"automation/t.txt", SW::FamilyA1, SW::FamilyA2,
                        SC::Delete, false},
        OwnedObjectCase{"OtherFamilyOverwritesAnAvatarPicture", u"avatar/a.png", SW::FamilyA1, SW::FamilyA2,
                        SC::Overwrite, false},
        // The uploading family's own, as the App replaces a picture, and staff.
        OwnedObjectCase{"OwnerOverwritesAnActivityPicture", u"activity/p.jpg", SW::FamilyA1, SW::FamilyA1,
                        SC::Overwrite, true},
        OwnedObjectCase{"OwnerRetypesAQuizPicture", u"quiz/q.png", SW::FamilyA1, SW::FamilyA1, SC::ChangeContentType,
                        true},
        OwnedObjectCase{"OwnerDeletesAnAvatarPicture", u"avatar/a.png", SW::FamilyA1, SW::FamilyA1, SC::Delete, true},
        OwnedObjectCase{"StaffOverwriteAFamilysPicture", u"activity/p.jpg", SW::FamilyA1, SW::Staff, SC::Overwrite,
                        true},
        // Stored without an owner: staff's alone.
        OwnedObjectCase{"FamilyOverwritesAnUnownedActivityPicture", u"activity/old.jpg", SW::BackEnd, SW::FamilyA2,
                        SC::Overwrite, false},
        OwnedObjectCase{"FamilyRetypesAnUnownedQuizPicture", u"quiz/old.png", SW::BackEnd, SW::FamilyA2,
                        SC::ChangeContentType, false},
        OwnedObjectCase{"FamilyOverwritesAnUnownedAutomationFile", u"automation/old.txt", SW::BackEnd, SW::FamilyA1,
                        SC::Overwrite, false},
        OwnedObjectCase{"FamilyRetypesAnUnownedAutomationFile", u"automation/old.txt", SW::BackEnd, SW::FamilyA1,
                        SC::ChangeContentType, false},
        OwnedObjectCase{"FamilyDeletesAnUnownedPicture", u"activity/old.jpg", SW::BackEnd, SW::FamilyA1, SC::Delete,
                        false},
        OwnedObjectCase{"StaffOverwriteAnUnownedPicture", u"activity/old.jpg", SW::BackEnd, SW::Staff, SC::Overwrite,
                        true},
        OwnedObjectCase{"StaffRetypeAnUnownedFile", u"automation/old.txt", SW::BackEnd, SW::Staff,
                        SC::ChangeContentType, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The App's own uploads: a new picture under each folder is its family's, and the App
// may write it again (a background upload retried).
TEST_F(StorageRulesTest, TheAppsOwnUploadsAreTheirFamilysToWriteAgain) {
    auto client = backend.storage().checkedClient([] {
        return std::optional(StorageCaller{u"u-a1"_s, ValueMap{{u"account_id"_s, Value(u"A1"_s)}}});
    });
    // One path for each folder the App uploads pictures to, all written by the same A1 caller.
    for (const QString& path : {u"activity/0b9c.jpg"_s, u"avatar/av1.png"_s, u"quiz/q1.png"_s}) {
        ASSERT_TRUE(run(client->put(kBucket, path, "bytes"))) << path.toStdString();
        // The second write finds an object that already has an owner, and passes because that
        // owner is the caller's account.
        EXPECT_TRUE(run(client->put(kBucket, path, "again"))) << path.toStdString();
        auto metadata = backend.storage().metadataNow(kBucket, path);
        ASSERT_TRUE(metadata);
        // The owner is made from the account_id claim and not from the uid: A1 gives "account:A1",
        // so it stands for the whole family and not for the one member who uploaded.
        EXPECT_EQ(metadata->owner, u"account:A1"_s);
        EXPECT_TRUE(run(client->downloadUrl(kBucket, path))) << path.toStdString();
    }
}

TEST_F(StorageRulesTest, MetadataShowsTheTokensOnlyToWhoMayRead) {
    const QString log = u"kestrova_logs/A1/D7/01-05-2024_09-15-02.txt"_s;
    for (Credential refused : {C::None, C::MemberOfA2, C::ForgedBearer}) {
        // Each read stores the log again and refreshes objectToken, so the search below looks for
        // the token of the object just asked for.
        auto answer = read(log, refused, false);
        EXPECT_EQ(answer.status, 403);
        EXPECT_FALSE(answer.body.contains(objectToken.toLatin1()));
        // The field name must be absent too, so a refusal does not even show that the object has
        // tokens.
        EXPECT_FALSE(answer.body.contains("downloadTokens"));
    }
    for (Credential allowed : {C::MemberOfA1, C::ObjectToken}) {
        auto answer = read(log, allowed, false);
        ASSERT_EQ(answer.status, 200);
        auto json = parseJson(QByteArrayView(answer.body));
        ASSERT_TRUE(json);
        // The name is the object's full path with plain slashes, not the encoded form used in the
        // address.
        EXPECT_EQ((*json)[u"name"], Value(log));
        EXPECT_EQ((*json)[u"downloadTokens"], Value(objectToken));
    }
}

}  // namespace
