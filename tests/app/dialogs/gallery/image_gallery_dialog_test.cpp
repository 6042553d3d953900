/*
 * Checks the dialog that adds or edits a gallery picture, from picking a file through the upload
 * to the store write, the toast and the closing. The fixture replaces picker, upload, id source
 * and store with lambdas that record their calls in its members, while the stemming is the real
 * service. The success flags are read when a lambda runs, so a test sets them before it presses
 * Save. Saving is asynchronous, which is why tests wait for a close, a toast or a field error
 * before they check the records. The last test uses the program's own wiring instead and replaces
 * only the picker.
 */
#include "app/dialogs/gallery/image_gallery_dialog.h"
#include "app/main/globals_provider.h"
#include "app/root/back_office_routes.h"
#include "app/services/image_upload_utils.h"
#include "app/services/stemmer_service.h"
#include "app/widget/dialogs/basic_dialog_headless.h"
#include "app/widget/fields/input_field.h"

#include "tests/support/screen_test.h"

#include "platform/firestore/firestore.h"

#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Builds an equal picture on each call, so a test can open the dialog with one and compare the
// result with another.
ImageGalleryPicture imageGalleryDialogPicture() {
    ImageGalleryPicture picture;
    picture.id = u"pic1"_s;
    picture.url = u"https://files.test/activity/old.png"_s;
    picture.stems = {u"car"_s, u"wash"_s};
    picture.lastUsedAt = platform::Timestamp{1'700'000'000, 0};
    return picture;
}

class ImageGalleryDialogTest : public testing_support::ScreenTest {
protected:
    // The lambdas hold the fixture's address, so the dialog may use them only while the fixture
    // lives.
    ImageGalleryDialog::Dependencies dependencies() {
        return {.pickFile = [this]() -> QCoro::Task<platform::Expected<std::optional<PlatformFile>>> {
                    co_return picked;
                },
                .upload = [this](PlatformFile file, QString name) -> QCoro::Task<platform::Expected<QString>> {
                    // Recorded before the failure check, so a failed upload is listed too. The
                    // whole path is lowered: extension "PNG" ends up as ".png".
                    uploads.append((u"activity/"_s + name + u"."_s + file.extension).toLower());
                    if (!uploadWorks) co_return platform::Error{u"unavailable"_s, u"upload failed"_s};
                    co_return QString(u"https://files.test/"_s + uploads.back());
                },
                .newTimeBasedId = [] { return u"0e5a7b10-9d0c-11ef-8000-0242ac120002"_s; },
                .stem = [](const QString& text) { return StemmerService::instance().stem(text); },
                .add = [this](ImageGalleryPicture picture) -> QCoro::Task<platform::Expected<void>> {
                    // Recorded before the refusal, so added counts attempts and not successful
                    // writes.
                    added.push_back(picture);
                    if (!writeWorks) co_return platform::Error{u"permission-denied"_s, u"refused"_s};
                    co_return platform::Expected<void>();
                },
                .update = [this](ImageGalleryPicture picture) -> QCoro::Task<platform::Expected<void>> {
                    updated.push_back(picture);
                    co_return platform::Expected<void>();
                },
                .toast = [this](const QString& text, bool error) {
                    toasts.append((error ? u"error: "_s : u""_s) + text);
                }};
    }
    ImageGalleryDialog& open(std::optional<ImageGalleryPicture> picture) {
        auto* dialog = show(new ImageGalleryDialog(dependencies(), std::move(picture)));
        // Listens to the headless dialog inside the gallery dialog, whose finished signal marks
        // the close. A counter, unlike a flag, would also show a second close.
        QObject::connect(dialog->findChild<BasicDialogHeadless*>(), &DialogFrame::finished, dialog,
                         [this](const BlurredPopup::Result&) { ++closes; });
        return *dialog;
    }
    // The field whose editor is named "tid_related_text".
    InputField& text() {
        // The fields are told apart by the object name of their editor. The function returns a
        // reference, so a missing field throws instead of giving null.
        for (InputField* field : window().findChildren<InputField*>())
            if (field->editor() && field->editor()->objectName() == u"tid_related_text"_s) return *field;
        throw std::logic_error("no related text field");
    }
    void setText(const QString& value) {
        // Emptied first, since a text may already be there from the stems or the file name.
        text().setText(QString());
        type(*text().editor(), value);
    }
    void pressSave() { click(get(u"tid_image_gallery_dialog_submit"_s)); }

    // What the picker returns; the name and the extension are in mixed case so that the lowering
    // shows in the results.
    std::optional<PlatformFile> picked = PlatformFile{u"/tmp/Beach.PNG"_s, u"Beach.PNG"_s, u"PNG"_s};
    bool uploadWorks = true;
    bool writeWorks = true;
    QStringList uploads;
    std::vector<ImageGalleryPicture> added;
    std::vector<ImageGalleryPicture> updated;
    QStringList toasts;
    int closes = 0;
};

TEST_F(ImageGalleryDialogTest, AddingNamesTheTextAfterTheFileAndStoresItUnderActivity) {
    auto& dialog = open(std::nullopt);
    dialog.pickFile();
    ASSERT_TRUE(waitUntil([&] { return dialog.pickedFile().has_value(); }));
    // The file name without its extension becomes the text: Beach.PNG gives "Beach".
    EXPECT_EQ(text().text(), u"Beach"_s);
    pressSave();
    ASSERT_TRUE(waitUntil([&] { return closes == 1; }));
    // The stored name comes from the generated id, not from the picked file's name.
    EXPECT_EQ(uploads, QStringList{u"activity/0e5a7b10-9d0c-11ef-8000-0242ac120002.png"_s});
    ASSERT_EQ(added.size(), 1u);
    // A new picture goes to the store without an id and without a last use.
    EXPECT_TRUE(added[0].id.isEmpty());
    EXPECT_EQ(added[0].stems, QStringList{u"beach"_s});
    EXPECT_FALSE(added[0].lastUsedAt);
    EXPECT_EQ(toasts, QStringList{u"image_gallery_dialog::image_added_toast"_s});
}

TEST_F(ImageGalleryDialogTest, EditingOnlyTheTextKeepsTheFileIdAndLastUse) {
    auto& dialog = open(imageGalleryDialogPicture());
    EXPECT_EQ(text().text(), u"car, wash"_s);
    // Picking a file while editing leaves the text as it is.
    dialog.pickFile();
    ASSERT_TRUE(waitUntil([&] { return dialog.pickedFile().has_value(); }));
    EXPECT_EQ(text().text(), u"car, wash"_s);
    closeWindow();
    // Closing the first dialog may have been counted, and the wait below needs exactly one close
    // from the second.
    closes = 0;

    open(imageGalleryDialogPicture());
    setText(u"red bicycles"_s);
    pressSave();
    ASSERT_TRUE(waitUntil([&] { return closes == 1; }));
    // No file was picked in this second dialog, so nothing is uploaded and the old url has to
    // survive.
    EXPECT_TRUE(uploads.isEmpty());
    ASSERT_EQ(updated.size(), 1u);
    EXPECT_EQ(updated[0].id, u"pic1"_s);
    EXPECT_EQ(updated[0].url, u"https://files.test/activity/old.png"_s);
    EXPECT_EQ(updated[0].lastUsedAt, imageGalleryDialogPicture().lastUsedAt);
    // The order typed is not kept: "red bicycles" gives "bicycl" before "red".
    EXPECT_EQ(updated[0].stems, (QStringList{u"bicycl"_s, u"red"_s}));
    EXPECT_EQ(toasts, QStringList{u"image_gallery_dialog::image_updated_toast"_s});
}

// One reason for Save to stop: the flags say which steps would work, and toast says where the
// message must appear.
struct GalleryDialogStopCase {
    const char* name;
    QString text;
    bool pick;
    bool uploadWorks;
    bool writeWorks;
    QString toast;  // the message; empty: shown on the field
};

class ImageGalleryDialogStops : public ImageGalleryDialogTest,
                                public ::testing::WithParamInterface<GalleryDialogStopCase> {};

TEST_P(ImageGalleryDialogStops, SaveComesBackWithAMessageAndNothingIsLeftHalfDone) {
    uploadWorks = GetParam().uploadWorks;
    writeWorks = GetParam().writeWorks;
    auto& dialog = open(std::nullopt);
    if (GetParam().pick) {
        dialog.pickFile();
        ASSERT_TRUE(waitUntil([&] { return dialog.pickedFile().has_value(); }));
    }
    setText(GetParam().text);
    pressSave();
    // The message comes either as a toast or on the field, so the wait accepts both.
    ASSERT_TRUE(waitUntil([&] { return !toasts.isEmpty() || text().isInError(); }));
    // Lets pending events run, so that a close arriving after the message would still be counted.
    testing_support::drainEvents();
    EXPECT_EQ(closes, 0);
    auto* frame = dialog.findChild<BasicDialogHeadless*>();
    EXPECT_FALSE(frame->isSaving());  // Save can be pressed again
    if (GetParam().toast.isEmpty()) {
        EXPECT_TRUE(text().isInError());
        EXPECT_TRUE(toasts.isEmpty());
    } else {
        // The "error: " prefix is put there by the fixture's toast lambda, so this also checks
        // that the message was sent as an error.
        EXPECT_EQ(toasts, QStringList{u"error: "_s + GetParam().toast});
    }
    // Only the refused write gets as far as the store, where the attempt is recorded once. The
    // other cases must stop before add is called.
    if (!GetParam().writeWorks) EXPECT_EQ(added.size(), 1u);
    else EXPECT_TRUE(added.empty());
}

// Each case has a single cause. "a b c" fails on the text although file, upload and write would
// all work; NoFile has a good text and working services but no picture.
INSTANTIATE_TEST_SUITE_P(
    Stops, ImageGalleryDialogStops,
    ::testing::Values(GalleryDialogStopCase{"OneLetterWords", u"a b c"_s, true, true, true, u""_s},
                      GalleryDialogStopCase{"NoFile", u"beach"_s, false, true, true,
                                            u"image_gallery_dialog::error_pick_picture"_s},
                      GalleryDialogStopCase{"UploadFails", u"beach"_s, true, false, true, u"upload failed"_s},
                      GalleryDialogStopCase{"WriteFails", u"beach"_s, true, true, false, u"refused"_s}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImageGalleryDialogTest, ABlankTextIsRefusedWithoutTheProgressState) {
    // The picture already has a url, so the blank text is the only thing that can stop the save.
    auto& dialog = open(imageGalleryDialogPicture());
    setText(u"   "_s);
    pressSave();
    // Nothing is expected to happen, so there is no condition to wait for; the events are drained
    // before the state is checked.
    testing_support::drainEvents();
    EXPECT_FALSE(dialog.findChild<BasicDialogHeadless*>()->isSaving());
    EXPECT_TRUE(updated.empty());
    EXPECT_EQ(closes, 0);
}

TEST_F(ImageGalleryDialogTest, TheRouteUploadsARealFileUnderActivityInLowerCase) {
    // The program's own wiring: the upload utility and the gallery service.
    QTemporaryDir folder;
    // The temporary folder deletes its content when it goes out of scope, so it has to stay in
    // this test until the upload has read the file.
    const QString path = folder.filePath(u"Beach.PNG"_s);
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(0);
    ASSERT_TRUE(image.save(path, "PNG"));
    auto deps = BackOfficeRoutes::imageGalleryDialog(container());
    // The only replaced dependency. It captures the path by value and builds the file from disk,
    // so the upload reads real bytes.
    deps.pickFile = [path]() -> QCoro::Task<platform::Expected<std::optional<PlatformFile>>> {
        co_return std::optional<PlatformFile>(PlatformFile::fromPath(path));
    };
    auto* dialog = show(new ImageGalleryDialog(deps, std::nullopt));
    dialog->pickFile();
    ASSERT_TRUE(waitUntil([&] { return dialog->pickedFile().has_value(); }));
    EXPECT_EQ(text().text(), u"Beach"_s);
    pressSave();
    std::vector<ImageGalleryPicture> stored;
    // This dialog is shown without open(), so closes is not counted; the test polls the collection
    // until the one document is there.
    ASSERT_TRUE(waitUntil([&] {
        auto snapshot = testing_support::run(backend().firestore()->collection(u"image_gallery"_s).get());
        return snapshot && snapshot->size() == 1;
    }));
    auto snapshot = testing_support::run(backend().firestore()->collection(u"image_gallery"_s).get());
    const QString url = *snapshot->docs().front().data().value(u"url").asText();
    // The slash may be percent-encoded in the url. The 36 characters are the length of an id such
    // as 0e5a7b10-9d0c-11ef-8000-0242ac120002, and the pattern takes lower case only, so a name
    // kept as Beach.PNG would not match.
    EXPECT_TRUE(QRegularExpression(u"activity(%2F|/)[0-9a-f-]{36}\\.png"_s).match(url).hasMatch()) << url.toStdString();
}

}  // namespace
