/*
 * Tests picking, uploading and publishing of image files against a real storage object in a
 * temporary directory. A hand-driven picker holds its answer back until the test gives it, which
 * makes the state of an open picker observable. Uploads run either to their end, with an error or
 * address as result, or in the background, where the address is returned first and the test waits
 * for the stored object or a published failure. Retry waits are recorded instead of being spent.
 * Further tests check how extensions are recognised in a text and that the container hands out one
 * shared instance.
 */
#include "app/services/image_upload_utils.h"
#include "app/main/globals_provider.h"
#include "app/services/firebase_storage_provider.h"
#include "app/services/images_string.h"
#include "app/services/log_service.h"
#include "platform/core/callback_awaiter.h"
#include "platform/storage/storage.h"
#include "tests/support/app_test.h"
#include "tests/support/test_support.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Expected;
using testing_support::run;

namespace {

// A picker whose answer the test gives when it likes.
class ManualFilePicker final : public FilePicker {
public:
    using Answer = Expected<std::vector<PlatformFile>>;
    // Notes the request, then suspends on a callback that is parked in pending. The coroutine goes
    // on only when answerWith calls it, so a test can act while the picker is open.
    QCoro::Task<Answer> pickFiles(QStringList extensions) override {
        asked.append(extensions);
        ++opened;
        auto waiting =
            platform::awaitCallback<Answer>([this](std::function<void(Answer)> done) { pending = std::move(done); });
        co_return co_await std::move(waiting);
    }
    void answerWith(Answer result) {
        // The callback is moved out before it is called, because calling it may resume code that
        // opens the picker again and fills pending anew. A pick must be open: calling an empty
        // std::function throws.
        auto done = std::move(pending);
        done(std::move(result));
    }

    QList<QStringList> asked;
    int opened = 0;
    std::function<void(Answer)> pending;
};

// Refuses every write of the checked client.
class ImageUploadRefusingPolicy final : public platform::StorageAccessPolicy {
public:
    // Only the Write operation is refused; other requests pass, so a failure seen by a test comes
    // from the write.
    bool allows(const platform::StorageRequest& request) const override {
        return request.operation != platform::StorageRequest::Operation::Write;
    }
};

class ImageUploadUtilsTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(storage_.open());
        storage_.setDownloadHost(QUrl(u"http://127.0.0.1:9"_s));
    }
    // Each call builds a new object and destroys the one before, so references from an earlier
    // call, and the old picker with them, are no longer valid. A test calls it once and keeps the
    // reference.
    ImageUploadUtils& utils(qint64 maxFileBytes = ImageUploadUtils::kDefaultMaxFileBytes) {
        auto picker = std::make_unique<ManualFilePicker>();
        // A borrowed pointer: ownership moves into the upload object in the next statement, and
        // the picker lives as long as that object.
        picker_ = picker.get();
        utils_ = std::make_unique<ImageUploadUtils>(provider_, LogService::instance(), std::move(picker), maxFileBytes);
        // The replaced delay records the requested wait and finishes at once, so retries take no
        // real time and their lengths can be compared.
        utils_->setRetryDelay([this](std::chrono::milliseconds wait) -> QCoro::Task<void> {
            waits_.push_back(wait);
            co_return;
        });
        return *utils_;
    }
    // Writes a source file and returns its path. The QFile is closed when it goes out of scope,
    // which flushes the bytes before the caller uses the path.
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = files_.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Asks the storage directly, past the code under test. An empty optional means that no
    // metadata was found at the path.
    std::optional<platform::StorageMetadata> stored(const QString& path) {
        auto found = storage_.metadataNow(storage_.defaultBucket(), path);
        return found ? std::optional(*found) : std::nullopt;
    }

    // The order of the members matters: the storage works in dir_, the provider refers to the
    // storage and the upload object to the provider. Destruction runs in reverse, so each user
    // goes before what it uses.
    QTemporaryDir dir_, files_;
    platform::Storage storage_{dir_.path(), u"kestrova-app"_s};
    FirebaseStorageProvider provider_{storage_};
    ManualFilePicker* picker_ = nullptr;
    std::unique_ptr<ImageUploadUtils> utils_;
    std::vector<std::chrono::milliseconds> waits_;
};

TEST_F(ImageUploadUtilsTest, ASecondPickWhileThePickerIsOpenGivesNoneAndTheFirstStillAnswers) {
    auto& u = utils();
    std::optional<Expected<std::optional<PlatformFile>>> first;
    // The closure is a temporary that is gone after this statement while the coroutine is still
    // suspended. Everything it needs is therefore passed as a parameter, since captures would
    // dangle.
    auto opening = [](ImageUploadUtils& u, auto& out) -> QCoro::Task<void> {
        auto task = u.showFilePickerPopUp({u"png"_s, u"jpg"_s});
        out.emplace(co_await std::move(task));
    }(u, first);
    (void)opening;
    // The coroutine has already run up to the waiting picker, without any event being processed.
    EXPECT_TRUE(u.isPickerOpen());
    const auto second = run(u.showFilePickerPopUp({u"png"_s}));
    ASSERT_TRUE(second);
    // The second pick is a success without a file, not an error, and the picker is not opened
    // again: its counter stays at 1.
    EXPECT_FALSE(second->has_value());
    EXPECT_EQ(picker_->opened, 1);
    EXPECT_EQ(picker_->asked.front(), (QStringList{u"png"_s, u"jpg"_s}));
    // Two files are answered but one is returned: the first, a.png.
    picker_->answerWith(std::vector{PlatformFile::fromPath(u"/tmp/a.png"_s), PlatformFile::fromPath(u"/tmp/b.png"_s)});
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return first.has_value(); }));
    ASSERT_TRUE(*first);
    ASSERT_TRUE(first->value().has_value());
    EXPECT_EQ(first->value()->name, u"a.png"_s);
    EXPECT_FALSE(u.isPickerOpen());
}

struct PickerFailureCase {
    const char* code;
    // True when the picker's error must reach the caller; false when it is turned into a success
    // without a file.
    bool passedOn;
};

class ImageUploadPickerFailure : public ImageUploadUtilsTest, public testing::WithParamInterface<PickerFailureCase> {};

TEST_P(ImageUploadPickerFailure, OnlyTwoCodesCountAsNoChoice) {
    auto& u = utils();
    std::optional<Expected<std::optional<PlatformFile>>> result;
    auto opening = [](ImageUploadUtils& u, auto& out) -> QCoro::Task<void> {
        auto task = u.showFilePickerPopUp({u"png"_s});
        out.emplace(co_await std::move(task));
    }(u, result);
    (void)opening;
    // The picker is open at this point, so a callback is waiting for the error.
    picker_->answerWith(platform::Error{QString::fromUtf8(GetParam().code), u"failed"_s});
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return result.has_value(); }));
    // For unknown_path the result holds an error, so the left side is true like passedOn. For the
    // other two codes it is a success, and the next check makes sure that it holds no file.
    EXPECT_EQ(!*result, GetParam().passedOn);
    if (*result) EXPECT_FALSE(result->value().has_value());
    // A failed pick must clear the open state too, or later picks would all be answered with none.
    EXPECT_FALSE(u.isPickerOpen());
}

INSTANTIATE_TEST_SUITE_P(ImageUploadUtils, ImageUploadPickerFailure,
                         testing::Values(PickerFailureCase{"invalid_image", false},
                                         PickerFailureCase{"multiple_request", false},
                                         PickerFailureCase{"unknown_path", true}));

TEST_F(ImageUploadUtilsTest, UploadPathsAreLowerCased) {
    auto& u = utils();
    // Both parts of the name are lowered: the id AbC and the extension of Photo.PNG give
    // avatar/abc.png.
    const auto avatar = run(u.uploadAvatar(PlatformFile::fromPath(file(u"Photo.PNG"_s, "png")), u"AbC"_s));
    ASSERT_TRUE(avatar) << avatar.error().message.toStdString();
    EXPECT_TRUE(stored(u"avatar/abc.png"_s));
    // The object path is one segment of the address, so its slash appears as %2F.
    EXPECT_TRUE(avatar->contains(u"avatar%2Fabc.png"_s));
    EXPECT_EQ(stored(u"avatar/abc.png"_s)->contentType, u"image/png"_s);

    // A file name without a dot adds neither a dot nor an extension to the object name.
    const auto activity = run(u.uploadActivity(XFile{file(u"NoExtension"_s, "x")}, u"Pic-1"_s));
    ASSERT_TRUE(activity);
    EXPECT_TRUE(stored(u"activity/pic-1"_s));

    const auto quiz = run(u.uploadQuiz(XFile{file(u"q.JPEG"_s, "x")}, u"Q"_s));
    ASSERT_TRUE(quiz);
    EXPECT_TRUE(stored(u"quiz/q.jpeg"_s));
}

// The limit is set to 10 bytes. 11 bytes are refused by the avatar upload and by the general
// upload alike, while exactly 10 pass, so the limit itself is still allowed.
TEST_F(ImageUploadUtilsTest, AFileAboveTheLimitIsRefusedAndNothingIsStored) {
    auto& u = utils(10);
    const auto refused = run(u.uploadAvatar(PlatformFile::fromPath(file(u"big.png"_s, QByteArray(11, 'x'))), u"a"_s));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, u"size-exceeded"_s);
    EXPECT_TRUE(refused.error().message.contains(u"too large"_s));
    EXPECT_FALSE(stored(u"avatar/a.png"_s));
    const auto withProgress = run(u.uploadFile(file(u"big.bin"_s, QByteArray(11, 'x')), u"report_issue/big.bin"_s, {}));
    ASSERT_FALSE(withProgress);
    EXPECT_EQ(withProgress.error().code, u"size-exceeded"_s);
    // At the limit it goes.
    EXPECT_TRUE(run(u.uploadAvatar(PlatformFile::fromPath(file(u"ok.png"_s, QByteArray(10, 'x'))), u"b"_s)));
}

TEST_F(ImageUploadUtilsTest, ProgressIsReportedOnlyForANonZeroTotal) {
    auto& u = utils();
    std::vector<double> reports;
    // The upload may report several times; only the last value is fixed, and it must be the full
    // 1.0.
    const auto url = run(u.uploadFile(file(u"r.txt"_s, QByteArray(300'000, 'r')), u"report_issue/r.txt"_s,
                                      [&](double p) { reports.push_back(p); }));
    ASSERT_TRUE(url);
    ASSERT_FALSE(reports.empty());
    EXPECT_DOUBLE_EQ(reports.back(), 1.0);
    // Cleared so that the second half sees only reports of the empty file. Its total is 0, which
    // leaves no fraction to report, yet the upload must succeed.
    reports.clear();
    ASSERT_TRUE(run(
        u.uploadFile(file(u"empty.txt"_s, {}), u"report_issue/empty.txt"_s, [&](double p) { reports.push_back(p); })));
    EXPECT_TRUE(reports.empty());
}

TEST_F(ImageUploadUtilsTest, TheBackgroundUploadGivesATokenlessAddressAtOnceAndStoresAJpeg) {
    auto& u = utils();
    // The address is known before anything is stored because it follows from host, bucket and path
    // alone. The id N1 keeps its capital here, and the name ends in .jpg although the source is a
    // png.
    const QString url = u.uploadActivityImageAsync(PlatformFile::fromPath(file(u"pic.png"_s, "png")), u"N1"_s);
    EXPECT_EQ(url, u"http://127.0.0.1:9/v0/b/kestrova-app/o/activity%2FN1.jpg?alt=media"_s);
    EXPECT_FALSE(url.contains(u"token"_s));
    // The upload goes on after the call returned, so the object has to be waited for.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return stored(u"activity/N1.jpg"_s).has_value(); }));
    const auto meta = *stored(u"activity/N1.jpg"_s);
    EXPECT_EQ(meta.contentType, u"image/jpeg"_s);
    EXPECT_TRUE(meta.customMetadata.contains(u"uploadedAt"_s));
    // No recorded wait means that the first attempt succeeded.
    EXPECT_TRUE(waits_.empty());
}

TEST_F(ImageUploadUtilsTest, ABackgroundUploadThatFailsThreeTimesIsLoggedAndPublished) {
    storage_.setAccessPolicy(std::make_shared<ImageUploadRefusingPolicy>());
    // The policy is applied through a checked client that acts for a named caller. A separate
    // provider and upload object are built over it, in place of the fixture's pair.
    auto client = storage_.checkedClient([] { return std::optional(platform::StorageCaller{u"u1"_s, {}}); });
    FirebaseStorageProvider refusing(*client);
    auto picker = std::make_unique<ManualFilePicker>();
    ImageUploadUtils u(refusing, LogService::instance(), std::move(picker));
    u.setRetryDelay([this](std::chrono::milliseconds wait) -> QCoro::Task<void> {
        waits_.push_back(wait);
        co_return;
    });
    std::vector<ImageUploadUtils::UploadFailure> failures;
    // The listener is registered before the upload starts and its handle is kept to the end, so
    // the failure cannot be missed.
    auto listening = u.listenUploadFailures([&](const auto& failure) { failures.push_back(failure); });
    const QString url = u.uploadActivityImageAsync(XFile{file(u"p.jpg"_s, "jpg")}, u"n2"_s);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return !failures.empty(); }));
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].path, u"activity/n2.jpg"_s);
    // The failure carries the same address that was handed out at the start, so a listener can
    // find where it was used.
    EXPECT_EQ(failures[0].url, url);
    EXPECT_EQ(failures[0].attempts, 3);
    EXPECT_EQ(failures[0].error.code, u"unauthorized"_s);
    // Three attempts have two pauses between them, 2 and then 4 seconds; after the last attempt
    // there is no further wait.
    EXPECT_EQ(waits_, (std::vector<std::chrono::milliseconds>{std::chrono::seconds(2), std::chrono::seconds(4)}));
    const auto& log = LogService::instance().buffer();
    ASSERT_FALSE(log.empty());
    // The log is one shared instance that may hold entries of other tests, so only the newest
    // entry is examined.
    EXPECT_EQ(log.back().level, LogLevel::error);
    EXPECT_TRUE(log.back().message.contains(u"Failed after 3 attempts"_s));
}

struct ExtensionCase {
    const char* text;
    bool image;
    bool video;
};

class ImagesStringExtension : public testing::TestWithParam<ExtensionCase> {};

// The known extension may stand in the middle of the text and in any case, as in a.JPG followed by
// a query. A bare png has no dot and does not count, and .jpe is not taken for a known image
// extension although it begins like one.
TEST_P(ImagesStringExtension, FindsADotAndAKnownExtensionAnywhere) {
    const QString text = QString::fromUtf8(GetParam().text);
    EXPECT_EQ(ImagesString::isImageExtension(text), GetParam().image);
    EXPECT_EQ(ImagesString::isVideExtension(text), GetParam().video);
}

INSTANTIATE_TEST_SUITE_P(ImagesString, ImagesStringExtension,
                         testing::Values(ExtensionCase{"http://h/v0/b/k/o/activity%2Fa.JPG?alt=media", true, false},
                                         ExtensionCase{"picture.jpe", false, false},
                                         ExtensionCase{"clip.ogg", false, true},
                                         ExtensionCase{"movie.MP4", false, true}, ExtensionCase{"png", false, false}));

}  // namespace

namespace {

class ImageUploadContainerTest : public testing_support::AppTest {};

// Asking the container twice must give the same object, because the open state of the picker lives
// in it. The host is compared without its trailing slash, since the path that follows starts with
// one.
TEST_F(ImageUploadContainerTest, TheContainerMakesOneOverTheBackEndsStorage) {
    ImageUploadUtils& utils = container().imageUploadUtils();
    EXPECT_EQ(&utils, &container().imageUploadUtils());
    EXPECT_FALSE(utils.isPickerOpen());
    EXPECT_TRUE(utils.publicUrl(u"activity/x.jpg"_s)
                    .startsWith(backend().storage().downloadHost().toString(QUrl::StripTrailingSlash) + u"/v0/b/"_s));
}

}  // namespace
