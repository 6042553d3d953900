/*
 * Runs the file service against a storage in a temporary folder, with the file picker replaced by
 * a lambda that returns picked_. The tests place objects straight into the bucket, call the
 * service and then look into the storage to see what changed. Folders come from the slashes in
 * object paths, so storing docs/a.txt is enough for a docs folder to be listed.
 */
#include "app/constants/generated_environment.h"
#include "app/services/firebase_file_service.h"
#include "tests/support/test_support.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::run;

namespace {

class FileServiceTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(storage_.open()); }
    void put(const QString& path) { ASSERT_TRUE(storage_.putNow(u"share"_s, path, "x", std::nullopt, {})); }
    bool exists(const QString& path) { return bool(storage_.metadataNow(u"share"_s, path)); }
    // The file closes when f goes out of scope on return, so its bytes are on disk before the
    // service opens the path.
    QString pickFile(const QString& name, const QByteArray& bytes) {
        const QString path = files_.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }

    QTemporaryDir dir_, files_;
    platform::Storage storage_{dir_.path(), u"share"_s};
    // Stays empty until a test sets it, which acts as a user who picked nothing. The lambda reads
    // it at each call, so a test can change it after the service is made.
    std::optional<QString> picked_;
    FirebaseFileService service_{storage_, u"share"_s, [this] { return picked_; }};
};

TEST_F(FileServiceTest, ListsFoldersFirstThenFiles) {
    for (const QString& p : {u"docs/a.txt"_s, u"b.txt"_s, u"img/c.png"_s, u"c.txt"_s, u"d.txt"_s}) put(p);
    const auto entries = run(service_.listAll());
    ASSERT_TRUE(entries);
    // Five objects give five entries: the folders docs and img, then b.txt, c.txt and d.txt, which
    // puts the first file at index 2.
    ASSERT_EQ(entries->size(), 5u);
    EXPECT_TRUE((*entries)[0].isFolder && (*entries)[1].isFolder);
    EXPECT_EQ((*entries)[0].name, u"docs"_s);
    EXPECT_EQ((*entries)[2].path, u"b.txt"_s);
    const auto inside = run(service_.listAll(u"docs"_s));
    ASSERT_EQ(inside->size(), 1u);
    EXPECT_EQ(inside->front().path, u"docs/a.txt"_s);
}

TEST_F(FileServiceTest, CreatesFoldersWithAReadme) {
    ASSERT_TRUE(run(service_.createFolder(std::nullopt, u"reports"_s)));
    EXPECT_EQ(*storage_.getNow(u"share"_s, u"reports/readme.txt"_s, 100), QByteArray("Hello"));
    // With a parent the new name is appended to its path, giving reports/2024; with nullopt the
    // folder lands at the root.
    ASSERT_TRUE(run(service_.createFolder(FireFile::from(u"reports"_s, true), u"2024"_s)));
    EXPECT_TRUE(exists(u"reports/2024/readme.txt"_s));
}

TEST_F(FileServiceTest, UploadsThePickedFileWithItsContentType) {
    QStringList calls;
    auto record = [&](const QString& what) { return [&calls, what](const QString& arg) { calls.append(what + u':' + arg); }; };
    // Picking nothing still returns success; only the failure callback tells the caller that no
    // file was stored.
    ASSERT_TRUE(run(service_.uploadToFolder(std::nullopt, record(u"fail"_s), record(u"start"_s), record(u"done"_s))));
    EXPECT_EQ(calls, QStringList{u"fail:File was not uploaded"_s});

    calls.clear();
    picked_ = pickFile(u"Photo.PNG"_s, "png-bytes");
    // The stored name keeps its capitals, yet the type is found for "PNG" as it is for "png".
    ASSERT_TRUE(run(service_.uploadToFolder(FireFile::from(u"img"_s, true), record(u"fail"_s), record(u"start"_s), record(u"done"_s))));
    EXPECT_EQ(calls, (QStringList{u"start:Photo.PNG"_s, u"done:Photo.PNG"_s}));
    EXPECT_EQ(storage_.metadataNow(u"share"_s, u"img/Photo.PNG"_s)->contentType, u"image/png"_s);
}

// The explorer's upload keeps the installation's size limit and reads nothing beyond it;
// a content-type change touches nothing else.
TEST_F(FileServiceTest, UploadsWithinTheLimitAndChangesAContentType) {
    // The limit is 8 bytes. The picker is left empty because uploadFile gets its path from the
    // caller.
    FirebaseFileService limited{storage_, u"share"_s, {}, 8};
    QStringList started;
    const auto onStart = [&started](const QString& name) { started.append(name); };
    auto tooLarge = run(limited.uploadFile(pickFile(u"big.bin"_s, QByteArray(9, 'x')), std::nullopt, onStart));
    ASSERT_FALSE(tooLarge);
    EXPECT_EQ(tooLarge.error().code, u"size-exceeded"_s);
    // The size is checked before the start callback, so a refused file never shows up as started.
    EXPECT_TRUE(started.isEmpty());
    EXPECT_FALSE(exists(u"big.bin"_s));

    auto uploaded = run(limited.uploadFile(pickFile(u"page.html"_s, "<p>hi</p>"), u"docs"_s, onStart));
    ASSERT_FALSE(uploaded) << "nine bytes are over the limit too";
    // Exactly 8 bytes is still allowed; the limit refuses only what is larger.
    auto small = run(limited.uploadFile(pickFile(u"a.txt"_s, "12345678"), u"docs"_s, onStart));
    ASSERT_TRUE(small) << small.error().message.toStdString();
    EXPECT_EQ(*small, u"a.txt"_s);
    EXPECT_EQ(started, QStringList{u"a.txt"_s});
    ASSERT_TRUE(run(limited.setContentType(u"docs/a.txt"_s, u"text/csv"_s)));
    EXPECT_EQ(run(limited.contentType(u"docs/a.txt"_s)).value(), std::optional<QString>(u"text/csv"_s));
    EXPECT_EQ(*storage_.getNow(u"share"_s, u"docs/a.txt"_s, 100), QByteArray("12345678"));
}

TEST_F(FileServiceTest, DeletesSkipProtectedEntriesAndRecurse) {
    for (const QString& p : {u"f/a.txt"_s, u"f/sub/b.txt"_s, u"f/keep.txt"_s, u"g.txt"_s}) put(p);
    // The last argument marks the entry as protected. Deleting it reports success but leaves the
    // object in place, so callers can't take success as proof of removal.
    ASSERT_TRUE(run(service_.deleteEntry(FireFile::from(u"g.txt"_s, false, std::nullopt, true))));
    EXPECT_TRUE(exists(u"g.txt"_s));
    ASSERT_TRUE(run(service_.deleteEntry(FireFile::from(u"g.txt"_s, false))));
    EXPECT_FALSE(exists(u"g.txt"_s));
    // Protection on the folder covers what is inside it, even though the files themselves aren't
    // marked.
    ASSERT_TRUE(run(service_.deleteFolder(FireFile::from(u"f"_s, true, std::nullopt, true))));
    EXPECT_TRUE(exists(u"f/a.txt"_s));
    // Without the mark everything under f/ goes, including the nested f/sub/b.txt; the name
    // keep.txt protects nothing.
    ASSERT_TRUE(run(service_.deleteFolder(FireFile::from(u"f"_s, true))));
    EXPECT_FALSE(exists(u"f/a.txt"_s) || exists(u"f/sub/b.txt"_s) || exists(u"f/keep.txt"_s));
}

TEST(FirebaseFileService, ContentTypesAndPublicAddresses) {
    EXPECT_EQ(FirebaseFileService::getMetadata(u"photo.png"_s), u"image/png"_s);
    EXPECT_EQ(FirebaseFileService::getMetadata(u"photo.jpg"_s), std::nullopt);  // the table has no "jpg"
    EXPECT_EQ(FirebaseFileService::getMetadata(u"notes"_s), std::nullopt);
    // The address to convert starts with this storage address. The part between /b/ and /o/
    // becomes the host, the object's path keeps its escaped %2F, and the query with the token is
    // dropped.
    GeneratedEnvironment::set({{u"storageUrl"_s, u"http://127.0.0.1:4242"}});
    EXPECT_EQ(FirebaseFileService::googleUrlToKestrova(u"http://127.0.0.1:4242/v0/b/files.example.org/o/a%2Fb.png?alt=media&token=t"_s),
              u"http://files.example.org/a%2Fb.png"_s);
    // The environment is shared by the whole process, so the setting is cleared for later tests.
    GeneratedEnvironment::set({});
}

}  // namespace
