/*
 * Shows the image picker in four states: loading, with results, without a match and as a manager
 * sees it. All its dependencies are replaced by callbacks that answer at once or not at all, so
 * the state depends on the three arguments of imagePickerGalleryDialog alone.
 */
#include "app/dialogs/image_picker_dialog.h"
#include "tests/gallery/gallery_registry.h"

using namespace Qt::StringLiterals;

namespace {

std::vector<ImageGalleryPicture> imagePickerGalleryPictures(int from, int count, const QString& stem) {
    std::vector<ImageGalleryPicture> pictures;
    for (int i = 0; i < count; ++i) {
        ImageGalleryPicture picture;
        picture.id = stem + QString::number(from + i);
        // The number runs from 1 to 24 and then wraps, padded to three digits: from 10 with i = 0
        // gives 11, so _CAU_011, while 24 gives 1 again, so _CAU_001.
        picture.url = u"avatars/_CAU_%1.png"_s.arg((from + i) % 24 + 1, 3, 10, QLatin1Char('0'));
        picture.stems = {stem};
        pictures.push_back(picture);
    }
    return pictures;
}

QWidget* imagePickerGalleryDialog(const QString& search, bool manager, bool loaded) {
    // The whole search text in lower case counts as one stem, and the translation yields nothing.
    // So "tree" can meet the three account pictures, while "rocket" equals neither "dog" nor
    // "tree".
    ImagePickerDialog::Dependencies dependencies{
        .facts = {.isSuperAdmin = {},
                  .isManager =
                      [manager](std::function<void(const std::optional<bool>&)> listener) {
                          listener(manager);
                          return platform::Subscription();
                      },
                  .accountId =
                      [](std::function<void(const std::optional<QString>&)> listener) {
                          listener(u"family"_s);
                          return platform::Subscription();
                      },
                  .logError = {}},
        .sharedPictures =
            [loaded](ImagePickerDialog::PicturesCallback onPictures) {
                // When loaded is false the callback is not called at all, which differs from an
                // empty list: the dialog goes on waiting.
                if (loaded) onPictures(imagePickerGalleryPictures(0, 7, u"dog"_s));
                return platform::Subscription();
            },
        .accountPictures =
            [loaded](QString, ImagePickerDialog::PicturesCallback onPictures) {
                if (loaded) onPictures(imagePickerGalleryPictures(10, 3, u"tree"_s));
                return platform::Subscription();
            },
        .stem = [](const QString& text) { return QStringList{text.toLower()}; },
        .translate = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
    };
    // The current picture is _CAU_003, the same address as the third shared picture, dog2.
    auto* dialog =
        new ImagePickerDialog({.currentUrl = u"avatars/_CAU_003.png"_s, .searchText = search}, std::move(dependencies));
    // Carries out the waiting filter now, so the dialog has its final content without a turn of
    // the event loop.
    dialog->runPendingFilter();
    dialog->setFixedSize(620, 620);
    return dialog;
}

QWidget* buildImagePickerGalleryPage() {
    return gallery::page(
        {gallery::section(u"Image picker"_s, {{u"loading"_s, imagePickerGalleryDialog({}, false, false)},
                                              {u"results"_s, imagePickerGalleryDialog(u"tree"_s, false, true)}}),
         gallery::section({}, {{u"no match"_s, imagePickerGalleryDialog(u"rocket"_s, false, true)},
                               {u"manager"_s, imagePickerGalleryDialog({}, true, true)}})});
}

}  // namespace

KESTROVA_GALLERY_PAGE(image_picker, buildImagePickerGalleryPage)
