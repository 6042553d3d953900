/*
 * Checks the gallery page on two levels: its static filter over plain data, and the whole page
 * over the test back end. The page tests store their pictures first, then take the dependencies,
 * open the page and wait until it shows as many pictures as were stored. The dependencies are the
 * application's own wiring with toasts and the edit dialog replaced by recorders, so reads and
 * removals still go through the back end, and the tests read the outcome from those recorders and
 * from the page.
 */
#include "app/main/globals_provider.h"
#include "app/root/back_office_routes.h"
#include "app/root/staff_page_table.h"
#include "app/services/stemmer_service.h"
#include "app/ui/super_admin/account_tools/image_gallery_view.h"
#include "app/widget/dialogs/mobile_confirm_dialog.h"
#include "app/widget/user_card/picture_grid_view.h"
#include "platform/firestore/firestore.h"

#include "tests/support/screen_test.h"

#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The address is built from the length of the id: "never" has 5 characters, so 5 % 9 + 1 gives
// "avatars/_CAU_006.png#never". The digit stays between 1 and 9, and the id after "#" keeps
// addresses apart when ids are equally long, as with "p1" and "p2". Without `usedAt` the picture
// has no last use at all, which differs from a use at time 0.
ImageGalleryPicture galleryViewPicture(const QString& id, QStringList stems, std::optional<qint64> usedAt) {
    ImageGalleryPicture picture;
    picture.id = id;
    picture.url = u"avatars/_CAU_00"_s + QString::number(id.size() % 9 + 1) + u".png#"_s + id;
    picture.stems = std::move(stems);
    if (usedAt) picture.lastUsedAt = platform::Timestamp{*usedAt, 0};
    return picture;
}

QStringList galleryViewIds(const std::vector<ImageGalleryPicture>& pictures) {
    QStringList ids;
    for (const auto& picture : pictures) ids.append(picture.id);
    return ids;
}

struct GallerySearchCase {
    // Becomes the end of the test's name, so it must be unique in the suite and hold only letters
    // and digits.
    const char* name;
    QString search;
    // The ids expected, in the order the page should show them.
    QStringList ids;
};

class GallerySearch : public ::testing::TestWithParam<GallerySearchCase> {};

TEST_P(GallerySearch, ShowsPicturesSharingAnyStemMostRecentlyUsedFirst) {
    // Listed in neither the expected order nor its reverse, so a filter that merely kept the input
    // order would fail. By last use the order is dog (30), both (20), old (10), and then "never",
    // which has no time.
    const std::vector<ImageGalleryPicture> all{
        galleryViewPicture(u"never"_s, {u"car"_s, u"wash"_s}, std::nullopt),
        galleryViewPicture(u"old"_s, {u"car"_s}, 10),
        galleryViewPicture(u"dog"_s, {u"dog"_s, u"walk"_s}, 30),
        galleryViewPicture(u"both"_s, {u"car"_s, u"dog"_s}, 20),
    };
    // The search text is stemmed before filtering, so "cars" finds the stem "car". "washing dogs"
    // finds "dog" and "both" by one word and "never" by the other, while "old" has only "car" and
    // drops out.
    const QStringList stems = StemmerService::instance().stem(GetParam().search);
    EXPECT_EQ(galleryViewIds(ImageGalleryView::filter(all, stems)), GetParam().ids);
}

INSTANTIATE_TEST_SUITE_P(
    Searches, GallerySearch,
    ::testing::Values(GallerySearchCase{"Empty", u""_s, {u"dog"_s, u"both"_s, u"old"_s, u"never"_s}},
                      GallerySearchCase{"OneLetterWordsShowAll", u"a b . , [ ] ( )"_s,
                                        {u"dog"_s, u"both"_s, u"old"_s, u"never"_s}},
                      GallerySearchCase{"OneWord", u"cars"_s, {u"both"_s, u"old"_s, u"never"_s}},
                      GallerySearchCase{"EitherOfTwoByLastUse", u"washing dogs"_s,
                                        {u"dog"_s, u"both"_s, u"never"_s}},
                      GallerySearchCase{"NoMatch", u"zebra"_s, {}}),
    [](const auto& info) { return std::string(info.param.name); });

class ImageGalleryViewTest : public testing_support::ScreenTest {
protected:
    // Waits for the write to finish, so a page opened afterwards finds the picture already stored.
    void store(const ImageGalleryPicture& picture) {
        ASSERT_TRUE(testing_support::run(
            backend().firestore()->doc(u"image_gallery/"_s + picture.id).set(picture.forRequest())));
    }
    ImageGalleryView::Dependencies dependencies() {
        auto deps = BackOfficeRoutes::imageGalleryView(container());
        // The prefix lets one list of strings record both the text and whether it was an error.
        deps.toast = [this](const QString& text, bool error) { toasts.append((error ? u"error: "_s : u""_s) + text); };
        // Finishes at once without showing a dialog. A recorded picture means that one was opened
        // for editing, and an empty entry means that a new one is being added.
        deps.openDialog = [this](QWidget*, std::optional<ImageGalleryPicture> picture) -> QCoro::Task<void> {
            opened.push_back(picture);
            co_return;
        };
        return deps;
    }
    // Resizes the window once the page is in it and then drains the events, so that the picture
    // side and cell positions read by the tests come from the finished layout.
    ImageGalleryView& page(ImageGalleryView::Dependencies deps, QSize size = {820, 600}) {
        auto* view = new ImageGalleryView(std::move(deps));
        showUnderPopupLayer(view);
        window().resize(size);
        testing_support::drainEvents();
        return *view;
    }

    QStringList toasts;
    std::vector<std::optional<ImageGalleryPicture>> opened;
};

TEST_F(ImageGalleryViewTest, TheColumnsFollowTheChooserAndTheSideFollowsTheWidth) {
    store(galleryViewPicture(u"p1"_s, {u"car"_s}, 1));
    store(galleryViewPicture(u"p2"_s, {u"dog"_s}, 2));
    auto& view = page(dependencies());
    ASSERT_TRUE(waitUntil([&] { return view.shown().size() == 2; }));
    checkModel(*view.grid());
    EXPECT_EQ(view.columns(), 4);
    // The number in the pressed control's name, and the columns expected after the click. Control
    // 1 gives two columns, the others give their own number. The last step returns to four, which
    // the first picture and the widening below start from.
    const struct {
        int toggle;
        int columns;
    } toggles[] = {{1, 2}, {3, 3}, {2, 2}, {4, 4}};
    for (const auto& step : toggles) {
        click(get(u"tid_columns_"_s + QString::number(step.toggle)));
        EXPECT_EQ(view.columns(), step.columns) << step.toggle;
        // The width is taken two parents above the grid, less the margin. The expected side comes
        // from the page's own formula, so this checks which width and column count the page feeds
        // into it, not the formula itself.
        const int width = view.grid()->parentWidget()->parentWidget()->width() - ImageGalleryView::kMargin;
        EXPECT_EQ(view.side(), ImageGalleryView::pictureSide(width, step.columns));
    }
    grab(view, u"image_gallery_view_4"_s);
    // The column count stays at four while the window grows from 820 to 1220, so a larger side can
    // only come from the width.
    const int before = view.side();
    window().resize(1220, 600);
    testing_support::drainEvents();
    EXPECT_GT(view.side(), before);
    click(get(u"tid_columns_2"_s));
    grab(view, u"image_gallery_view_2"_s);
}

TEST_F(ImageGalleryViewTest, SearchingKeepsOneModelAndTilesOpenTheDialog) {
    store(galleryViewPicture(u"p1"_s, {u"car"_s}, 1));
    store(galleryViewPicture(u"p2"_s, {u"dog"_s}, 2));
    auto& view = page(dependencies());
    ASSERT_TRUE(waitUntil([&] { return view.shown().size() == 2; }));
    checkModel(*view.grid());
    // The results are read straight after this call, so the search has to take effect before it
    // returns.
    view.setSearch(u"dogs"_s);
    EXPECT_EQ(galleryViewIds(view.shown()), QStringList{u"p2"_s});
    EXPECT_EQ(view.model()->rowCount(), 1);
    // No widget per picture: the tiles are the one model's rows.
    EXPECT_TRUE(view.grid()->findChildren<QWidget*>(u"tid_image_p2"_s).isEmpty());
    // The key press needs the focus and a current row. Row 0 is "p2" only because of the search,
    // so the dialog must receive the picture of the filtered row.
    view.grid()->setFocus();
    view.grid()->setCurrentIndex(view.model()->index(0));
    QTest::keyClick(view.grid(), Qt::Key_Return);
    ASSERT_EQ(opened.size(), 1u);
    ASSERT_TRUE(opened[0]);
    EXPECT_EQ(opened[0]->id, u"p2"_s);
    click(get(u"tid_add_image"_s));
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 2; }));
    EXPECT_FALSE(opened[1]);
    grab(view, u"image_gallery_view_search"_s);
}

struct GalleryDeleteCase {
    const char* name;
    // False replaces the removal by one that always refuses; true leaves the real one in place.
    bool removalWorks;
    QString toast;
};

class ImageGalleryViewDelete : public ImageGalleryViewTest, public ::testing::WithParamInterface<GalleryDeleteCase> {};

TEST_P(ImageGalleryViewDelete, AsksFirstAndToastsTheRemovalsOwnResult) {
    store(galleryViewPicture(u"p1"_s, {u"car"_s}, 1));
    auto deps = dependencies();
    // The replacement has to come before the page is opened, because the dependencies are moved
    // into it.
    if (!GetParam().removalWorks)
        deps.remove = [](QString) -> QCoro::Task<platform::Expected<void>> {
            co_return platform::Error{u"permission-denied"_s, u"refused"_s};
        };
    auto& view = page(std::move(deps));
    ASSERT_TRUE(waitUntil([&] { return view.shown().size() == 1; }));
    view.grid()->setFocus();
    view.grid()->setCurrentIndex(view.model()->index(0));
    QTest::keyClick(view.grid(), Qt::Key_Delete);
    ASSERT_TRUE(waitUntil([this] { return window().findChild<MobileConfirmDialog*>() != nullptr; }));
    // The first round cancels. Waiting for the dialog to disappear matters, since the next search
    // for a dialog would otherwise find this one.
    click(get(u"tid_dialog_cancel"_s));
    ASSERT_TRUE(waitUntil([this] { return window().findChild<MobileConfirmDialog*>() == nullptr; }));
    EXPECT_TRUE(toasts.isEmpty());

    // The tile's corner button.
    const QRect cell = view.grid()->visualRect(view.model()->index(0));
    // The tile is centred in its cell, and the click lands 26 pixels left of its right edge and 20
    // below its top. In a cell of 200 by 200 at the origin with a side of 180, that is x = 190 -
    // 26 = 164 and y = 10 + 20 = 30.
    QTest::mouseClick(view.grid()->viewport(), Qt::LeftButton, {},
                      QPoint(cell.left() + (cell.width() + view.side()) / 2 - 10 - 16,
                             cell.top() + (cell.height() - view.side()) / 2 + 4 + 16));
    ASSERT_TRUE(waitUntil([this] { return window().findChild<MobileConfirmDialog*>() != nullptr; }));
    // The corner button lies on the tile, so its click must not open the picture as well.
    EXPECT_TRUE(opened.empty());
    click(get(u"tid_dialog_submit"_s));
    ASSERT_TRUE(waitUntil([&] { return !toasts.isEmpty(); }));
    EXPECT_EQ(toasts, QStringList{GetParam().toast});
    if (GetParam().removalWorks) {
        // The removed picture leaves the list by way of the back end, possibly after the toast,
        // hence the wait.
        EXPECT_TRUE(waitUntil([&] { return view.shown().empty(); }));
    } else {
        EXPECT_EQ(view.shown().size(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Removals, ImageGalleryViewDelete,
                         ::testing::Values(GalleryDeleteCase{"Removed", true, u"page_image_gallery::image_removed_toast"_s},
                                           GalleryDeleteCase{"Refused", false, u"error: refused"_s}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImageGalleryViewTest, IsTheAccountToolsSecondTab) {
    ASSERT_GE(StaffPageTable::toolTabs().size(), 2u);
    EXPECT_EQ(StaffPageTable::toolTabs()[1].labelKey, u"image_gallery"_s);
    ASSERT_TRUE(StaffPageTable::toolTabs()[1].make);
    // Made without a parent, so the pointer here is the owner and deletes the page.
    std::unique_ptr<QWidget> made(StaffPageTable::toolTabs()[1].make(container(), nullptr));
    EXPECT_NE(dynamic_cast<ImageGalleryView*>(made.get()), nullptr);
}

}  // namespace
