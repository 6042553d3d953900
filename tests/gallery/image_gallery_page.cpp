/*
 * Shows the picture library at several column settings and under a search, and the picture dialog
 * both empty and filled. All of them work on eight sample pictures or none, handed over in memory.
 * Search text and dialog text go through the real StemmerService, so the sample stems have to be
 * in the form it produces.
 */
#include "app/dialogs/gallery/image_gallery_dialog.h"
#include "app/services/stemmer_service.h"
#include "app/ui/super_admin/account_tools/image_gallery_view.h"
#include "tests/gallery/gallery_registry.h"

using namespace Qt::StringLiterals;

namespace {

std::vector<ImageGalleryPicture> imageGalleryPagePictures() {
    // These are stems, not words, hence "tidi". The search for "washing" is reduced to "wash",
    // which p0 and p3 carry.
    const QList<QStringList> stems{{u"car"_s, u"wash"_s},    {u"dog"_s, u"walk"_s}, {u"bed"_s, u"make"_s},
                                   {u"dish"_s, u"wash"_s},   {u"read"_s},           {u"homework"_s},
                                   {u"plant"_s, u"water"_s}, {u"tidi"_s, u"room"_s}};
    std::vector<ImageGalleryPicture> pictures;
    for (int i = 0; i < stems.size(); ++i) {
        ImageGalleryPicture picture;
        picture.id = u"p"_s + QString::number(i);
        // The fixed zero plus a two-digit number gives _CAU_010 to _CAU_017 for the eight
        // pictures.
        picture.url = u"avatars/_CAU_0"_s + QString::number(10 + i) + u".png"_s;
        picture.stems = stems[i];
        // Pictures 0, 3 and 6 get no time of last use; the others get times that rise by one
        // second per index.
        if (i % 3) picture.lastUsedAt = platform::Timestamp{1'700'000'000 + i, 0};
        pictures.push_back(picture);
    }
    return pictures;
}

ImageGalleryView* imageGalleryPageView(int columns, const QString& search) {
    auto* view = new ImageGalleryView(
        {.pictures =
             [](std::function<void(const std::vector<ImageGalleryPicture>&)> on) {
                 on(imageGalleryPagePictures());
                 return platform::Subscription();
             },
         .stem = [](const QString& text) { return StemmerService::instance().stem(text); }});
    view->setFixedSize(640, 420);
    view->chooseColumns(columns);
    if (!search.isEmpty()) view->setSearch(search);
    return view;
}

// Without a picture the dialog opens for adding, with one for editing. The edit sample is picture
// 0, which has no time of last use.
ImageGalleryDialog* imageGalleryPageDialog(std::optional<ImageGalleryPicture> picture) {
    auto* dialog = new ImageGalleryDialog(
        {.stem = [](const QString& text) { return StemmerService::instance().stem(text); }}, std::move(picture));
    dialog->setFixedSize(520, 520);
    return dialog;
}

QWidget* buildImageGalleryPage() {
    return gallery::page({
        gallery::section(u"Gallery page"_s,
                         {{u"four columns"_s, imageGalleryPageView(4, {})},
                          {u"three columns"_s, imageGalleryPageView(3, {})},
                          {u"two columns"_s, imageGalleryPageView(1, {})},
                          {u"search: washing"_s, imageGalleryPageView(4, u"washing"_s)}}),
        gallery::section(u"Picture dialog"_s, {{u"add"_s, imageGalleryPageDialog(std::nullopt)},
                                               {u"edit"_s, imageGalleryPageDialog(imageGalleryPagePictures()[0])}}),
    });
}

}  // namespace

KESTROVA_GALLERY_PAGE(image_gallery, buildImageGalleryPage)
