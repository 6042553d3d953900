#include "app/root/picture_routes.h"
#include "app/constants/generated_environment.h"
#include "app/dialogs/image_picker_dialog.h"
#include "app/root/root_openers.h"
#include "app/routing/openers.h"
#include "app/services/global_data_holder.h"
#include "app/services/image_upload_utils.h"
#include "app/widget/media_widget.h"
#include "app/widget/overlay/top_styled_toast.h"
#include "app/widget/user_card/picture_grid_view.h"
#include "app/widget/user_card/picture_painter.h"
#include "platform/firestore/firestore.h"
#include "platform/storage/storage.h"
#include "server/server.h"
#include "tests/app/widget/dialogs/dialog_test_window.h"
#include "tests/app/widget/user_card/picture_grid_test_support.h"
#include "tests/support/account_sign_in.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;

namespace {

// Chooses the file it was given, at once.
class PictureRoutesFilePicker final : public FilePicker {
public:
    explicit PictureRoutesFilePicker(QString path) : path_(std::move(path)) {}
    // The requested file types are ignored. The vector is built first and then converted to the
    // Expected result by co_return.
    QCoro::Task<platform::Expected<std::vector<PlatformFile>>> pickFiles(QStringList) override {
        std::vector<PlatformFile> files{PlatformFile::fromPath(path_)};
        co_return files;
    }

private:
    QString path_;
};

// Signing in and sharing a picture are left to the tests, since the slot test needs neither.
class PictureRoutesTest : public DialogTestWindow {
protected:
    // A manager of "fam" signed in, as after the parent's sign-in.
    void signIn() {
        server_ = std::make_unique<server::Server>(backend());
        const auto uid = testing_support::signInToAccount(backend(), u"ann@family.test"_s, u"fam"_s);
        ASSERT_TRUE(uid);
        ASSERT_TRUE(testing_support::run(backend()
                                             .serverFirestore()
                                             ->doc(u"accounts/fam"_s)
                                             .set({{u"accountManagers"_s, Value(ValueList{Value(*uid)})}})));
        // The app's global data is filled by hand, as no sign-in screen runs here to do it.
        container().globalDataHolder().accountId.add(u"fam"_s);
        container().globalDataHolder().isManager.add(true);
    }
    static QByteArray png(const QColor& colour) {
        QImage picture(40, 40, QImage::Format_RGB32);
        picture.fill(colour);
        QByteArray bytes;
        // The buffer writes straight into bytes and must be open for writing before the picture is
        // saved to it.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        return bytes;
    }
    // A picture of the test back end's storage in the shared gallery.
    QString sharePicture(const QString& id, const QStringList& stems) {
        const QString bucket = QString::fromUtf16(platform::EmbeddedBackend::kDefaultBucket);
        // The file has to be stored before a download address can be asked for. EXPECT is used in
        // this helper because ASSERT returns without a value and so does not compile in a function
        // that returns a string.
        EXPECT_TRUE(backend().storage().putNow(bucket, u"gallery/"_s + id + u".png"_s, png(QColor(20, 160, 90)),
                                               std::nullopt, {}));
        const auto url = backend().storage().downloadUrlNow(bucket, u"gallery/"_s + id + u".png"_s);
        EXPECT_TRUE(url);
        ValueList stemValues;
        for (const QString& stem : stems) stemValues.push_back(Value(stem));
        EXPECT_TRUE(testing_support::run(backend()
                                             .serverFirestore()
                                             ->doc(u"image_gallery/"_s + id)
                                             .set({{u"url"_s, Value(*url)}, {u"stems"_s, Value(stemValues)}})));
        return *url;
    }

    std::unique_ptr<server::Server> server_;
};

// The picker opened through its slot lists the shared gallery's stored picture, drawn
// from storage, and answers with its address.
TEST_F(PictureRoutesTest, ThePickerChoosesAStoredSharedPicture) {
    signIn();
    const QString url = sharePicture(u"dog1"_s, {u"dog"_s});
    fillOpeners(container());
    ASSERT_TRUE(Openers::current().imagePicker);
    // The outermost optional is empty until the dialog has answered, the next says whether there
    // was a choice at all, and the innermost holds the address, which may itself be absent.
    auto answer = std::make_shared<std::optional<std::optional<std::optional<QString>>>>();
    // The shared answer is passed by value, so the suspended coroutine holds its own reference and
    // can fill it after the dialog closes.
    auto keep = [](QWidget* from, auto out) -> QCoro::Task<void> {
        auto picking = Openers::current().imagePicker(from, {.searchText = u"Dog"_s});
        *out = co_await std::move(picking);
    };
    auto running = keep(opener(), answer);
    (void)running;
    auto* picker = find<ImagePickerDialog>(u"tid_image_picker_dialog"_s);
    ASSERT_NE(picker, nullptr);
    // Running the pending filter by hand saves waiting out its delay. The search text is Dog and
    // the stored stem is dog, so the match does not depend on the capital.
    ASSERT_TRUE(testing_support::processEventsUntil([&] {
        if (picker->filterPending()) picker->runPendingFilter();
        return picker->searchResults() && !picker->searchResults()->empty();
    }));
    PictureGridView& results = *picker->resultsGrid();
    const QModelIndex cell = results.indexNamed(u"tid_image_dog1"_s);
    ASSERT_TRUE(cell.isValid());
    auto* model = static_cast<ImagePickerModel*>(results.model());
    // The cell exists before its picture does; the loaded state shows that the bytes really came
    // from storage.
    ASSERT_TRUE(testing_support::processEventsUntil([&] {
        const NetworkPicture* network = model->networkPicture(cell.row());
        return network && network->state() == NetworkPicture::State::loaded;
    }));
    ASSERT_TRUE(picture_grid_test::clickCell(results, u"tid_image_dog1"_s));
    click(get(u"tid_dialog_submit"_s));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return answer->has_value(); }));
    ASSERT_TRUE(answer->value().has_value());
    EXPECT_EQ(answer->value()->value_or(QString()), url);
    // The family's choice marks the shared picture used, which the rules let it do.
    EXPECT_TRUE(testing_support::processEventsUntil([&] {
        // The mark is written apart from the answer, so the document is read again until
        // lastUsedAt appears.
        const auto stored = testing_support::run(backend().serverFirestore()->doc(u"image_gallery/dog1"_s).get());
        return stored && stored->exists() && stored->data().find(u"lastUsedAt") != nullptr;
    }));
}

// A manager's upload lands in the family's gallery under the upload's own name.
TEST_F(PictureRoutesTest, ThePickerUploadsIntoTheFamilysGallery) {
    signIn();
    const QString file = dataPath(u"mine.png"_s);
    {
        // The inner scope closes the file, so its bytes are flushed to disk before the upload
        // opens it by path.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(png(QColor(200, 40, 40)));
    }
    // Installed before the add tile is clicked, since that click asks the file picker for a file.
    container().imageUploadUtils().setFilePicker(std::make_unique<PictureRoutesFilePicker>(file));
    auto* picker = new ImagePickerDialog({}, PictureRoutes::imagePicker(container()));
    open(picker);
    // A value here means the family's pictures have been delivered, even if the list is empty.
    // Clicking earlier would race with that first delivery.
    ASSERT_TRUE(testing_support::processEventsUntil([&] {
        if (picker->filterPending()) picker->runPendingFilter();
        return picker->otherPictures().has_value();
    }));
    ASSERT_TRUE(picture_grid_test::clickCell(*picker->othersGrid(), ImagePickerModel::kAddTileName));
    ASSERT_TRUE(testing_support::processEventsUntil([&] {
        if (picker->filterPending()) picker->runPendingFilter();
        return picker->otherPictures() && picker->otherPictures()->size() == 1;
    }));
    const ImageGalleryPicture added = picker->otherPictures()->front();
    // The new picture is also selected, without a further click.
    EXPECT_EQ(picker->selectedUrl(), added.url);
    // The object's path is percent-encoded in the address, so the slash after activity appears as
    // %2F. The name ends in .jpg although the chosen file was a PNG.
    EXPECT_TRUE(added.url.contains(u"activity%2F"_s + added.id + u".jpg"_s)) << added.url.toStdString();
    const QString bucket = QString::fromUtf16(platform::EmbeddedBackend::kDefaultBucket);
    // Storage is asked as well, with the plain slash, because a listed picture does not prove that
    // its file is there.
    ASSERT_TRUE(testing_support::processEventsUntil(
        [&] { return backend().storage().getNow(bucket, u"activity/"_s + added.id + u".jpg"_s, 1 << 20).hasValue(); }));
}

// The uploads' size limit (the "maxUploadBytes" setting) holds before any address is
// handed out: the picker adds nothing and the avatar editor keeps the member's picture.
TEST_F(PictureRoutesTest, FilesOverTheUploadLimitAreRefused) {
    // Set before the picker is built and the upload begins, so that the limit of 64 bytes applies
    // to both attempts below.
    GeneratedEnvironment::set({{u"maxUploadBytes"_s, Value(qint64(64))}});
    signIn();
    const QString file = dataPath(u"large.png"_s);
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(png(QColor(200, 40, 40)));  // more than 64 bytes
    }
    container().imageUploadUtils().setFilePicker(std::make_unique<PictureRoutesFilePicker>(file));
    auto* picker = new ImagePickerDialog({}, PictureRoutes::imagePicker(container()));
    open(picker);
    ASSERT_TRUE(testing_support::processEventsUntil([&] {
        if (picker->filterPending()) picker->runPendingFilter();
        return picker->otherPictures().has_value();
    }));
    ASSERT_TRUE(picture_grid_test::clickCell(*picker->othersGrid(), ImagePickerModel::kAddTileName));
    const auto toasts = [this] { return window().toastOverlay()->findChildren<DismissibleToast*>().size(); };
    // The refusal is reported by a toast, which also marks the moment when the outcome can be
    // checked.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return toasts() == 1; }));
    EXPECT_FALSE(picker->selectedUrl().has_value());
    // Looks for a gallery document in the store, as an empty selection alone would not rule out an
    // entry left behind.
    const auto listed =
        testing_support::run(backend().serverFirestore()->collection(u"accounts/fam/image_gallery"_s).get());
    ASSERT_TRUE(listed);
    EXPECT_TRUE(listed->isEmpty());

    AvatarFields fields;
    fields.id = u"ann"_s;
    fields.img = u"_CAU_002.png"_s;
    // The editor is created without a parent and is not given to a layer, so the test deletes it
    // at the end.
    auto* editor = new EditAvatarImageWidget(Avatar(fields), AvatarImageEditViewType::INLINE, {},
                                             PictureRoutes::editAvatarImage(container()));
    editor->resize(560, 700);
    editor->show();
    editor->grid()->pickImage();
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return !editor->grid()->uploading() && toasts() >= 1; }));
    testing_support::drainEvents();
    // The member keeps the picture set above, and no address of an upload is held in its place.
    EXPECT_EQ(editor->grid()->avatar().img, u"_CAU_002.png"_s);
    EXPECT_FALSE(editor->grid()->customUrl().has_value());
    delete editor;
}

TEST_F(PictureRoutesTest, TheSlotsAreFilled) {
    fillOpeners(container());
    const Openers& openers = Openers::current();
    // An empty slot converts to false, so these checks show that fillOpeners assigned a function
    // to each.
    EXPECT_TRUE(openers.avatarImageEditor);
    EXPECT_TRUE(openers.avatarImageEditorInline);
    EXPECT_TRUE(openers.imagePicker);
    ASSERT_TRUE(openers.mediaView);
    // No parent is passed, so the unique_ptr is the widget's owner.
    std::unique_ptr<QWidget> media(openers.mediaView(nullptr, {.url = u"https://127.0.0.1:1/x.txt"_s}));
    ASSERT_NE(qobject_cast<MediaWidget*>(media.get()), nullptr);
    // The state is read straight after creation, with no events processed: an address ending in
    // .txt is classed as unknown without waiting for a download.
    EXPECT_EQ(static_cast<MediaWidget*>(media.get())->state(), MediaWidget::State::unknown);
}

}  // namespace
