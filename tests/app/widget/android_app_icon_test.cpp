/*
 * Shows app icons over a test back end and checks when the catalogue is read, when its answer is
 * kept and when a placeholder stands in for the picture. A test writes a catalogue entry, puts
 * icons on a page, and waits until the service's query counter and the icons have come to rest.
 * The application service in the container outlives a closed window, so a second view reveals what
 * was remembered. The category tag tests at the end need no back end and compare colours and
 * widths directly.
 */
#include "app/widget/android_app_icon.h"
#include "app/main/globals_provider.h"
#include "app/root/icon_routes.h"
#include "app/services/application_service.h"
#include "app/widget/app_category_tag.h"
#include "platform/firestore/firestore.h"
#include "platform/storage/storage.h"

#include "tests/support/screen_test.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QImage>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The catalogue as the test back end holds it, and the icons shown over it.
class AndroidAppIconTest : public testing_support::ScreenTest {
protected:
    // Writes the entry and waits for the write, so it is in place before an icon asks for it.
    // ASSERT_TRUE leaves just this helper when it fails; the calling test carries on.
    void catalogue(const QString& package, platform::ValueMap entry) {
        ASSERT_TRUE(testing_support::run(backend().firestore()->doc(u"android_apps/"_s + package).set(entry)));
    }
    // A 64 × 64 picture kept in the back end's storage; its download address.
    QString storedIcon() {
        // Larger than the 40 the icons are drawn at by default, so a picture left unscaled shows
        // up in the size check.
        QImage image(64, 64, QImage::Format_ARGB32);
        image.fill(QColor::fromRgba(0xFF19B24A));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        auto& storage = backend().storage();
        const QString path = u"android_icons/game.png"_s;
        // EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
        // function that returns a string. After a failure the result is an empty address.
        EXPECT_TRUE(storage.putNow(storage.defaultBucket(), path, png, std::nullopt, {}));
        const auto address = storage.downloadUrlNow(storage.defaultBucket(), path);
        EXPECT_TRUE(address);
        return address ? *address : QString();
    }
    // Puts `count` icons of one package in a row and shows the page. The icons are children of the
    // page, so the returned pointers hold until that page is destroyed.
    std::vector<AndroidAppIcon*> showIcons(const QString& package, int count, qreal size = 40) {
        auto* page = new QWidget;
        auto* row = new QHBoxLayout(page);
        std::vector<AndroidAppIcon*> icons;
        for (int i = 0; i < count; ++i) {
            icons.push_back(new AndroidAppIcon(IconRoutes::androidAppIcon(container()), package, size, page));
            row->addWidget(icons.back());
        }
        show(page);
        return icons;
    }
    ApplicationService& applications() { return container().applicationService(); }
    // Waits until every started look-up has answered.
    bool settled() {
        // The first wait lets a look-up start at all; without it a counter still at 0 would look
        // settled. The second drains the events and compares the counter before and after, and
        // ends once a round adds no query.
        return waitUntil([this] { return applications().androidCatalogueQueries() > 0; }) && waitUntil([this] {
                   const int before = applications().androidCatalogueQueries();
                   testing_support::drainEvents();
                   return applications().androidCatalogueQueries() == before;
               });
    }
};

// Twenty icons ask for the same package at once and must share one look-up, so the query counter
// ends at 1.
TEST_F(AndroidAppIconTest, TwentyIconsOfOnePackageStartOneRead) {
    catalogue(u"com.example.game"_s, {{u"name"_s, u"Game"_s}, {u"status"_s, u"OK"_s}, {u"iconUrl"_s, storedIcon()}});
    const auto icons = showIcons(u"com.example.game"_s, 20);
    ASSERT_TRUE(waitUntil([&icons] {
        for (AndroidAppIcon* icon : icons)
            if (icon->shown() != AndroidAppIcon::Shown::picture) return false;
        return true;
    }));
    EXPECT_EQ(applications().androidCatalogueQueries(), 1);
    // Kept at the drawn size in device pixels, not at the stored 64.
    const int side = int(std::lround(40 * icons.front()->devicePixelRatioF()));
    EXPECT_EQ(icons.front()->picture().size(), QSize(side, side));
    EXPECT_EQ(icons.front()->accessibleName(), u"Game"_s);
    // The parent is the page, so the grabbed image holds the whole row of icons.
    grab(*icons.front()->parentWidget(), u"android_app_icons"_s);
}

// A catalogue entry, what the icon shows for it, and whether the answer is remembered.
struct AndroidCatalogueCase {
    const char* name;
    std::optional<platform::ValueMap> entry;  // none: the catalogue has no entry
    bool withPicture;                         // "iconUrl" set to a stored picture
    AndroidAppIcon::Shown shown;
    bool askedAgain;  // a later view reads the catalogue again
};

// The base is already a Google Test fixture, so the parameter comes through WithParamInterface;
// TestWithParam would bring in a second Test base.
class AndroidAppIconCatalogueTest : public AndroidAppIconTest,
                                    public ::testing::WithParamInterface<AndroidCatalogueCase> {};

// Shows the package twice. The first view checks picture or placeholder after exactly one query;
// the second tells a kept answer (still 1 query) from a forgotten one (2 queries).
TEST_P(AndroidAppIconCatalogueTest, ShowsThePlaceholderUnlessTheEntryIsUsableAndKeepsOnlyWhatWasFound) {
    const QString package = u"com.example.app"_s;
    if (GetParam().entry) {
        platform::ValueMap entry = *GetParam().entry;
        // The address exists only once the picture is stored in the running back end, so the table
        // holds a bool and the address is filled in here.
        if (GetParam().withPicture) entry.insert(u"iconUrl"_s, platform::Value(storedIcon()));
        catalogue(package, entry);
    }
    auto icons = showIcons(package, 1);
    ASSERT_TRUE(settled());
    // The picture is loaded after the catalogue has answered, so it needs a wait of its own.
    if (GetParam().shown == AndroidAppIcon::Shown::picture)
        EXPECT_TRUE(waitUntil([&icons] { return icons.front()->shown() == AndroidAppIcon::Shown::picture; }));
    EXPECT_EQ(icons.front()->shown(), GetParam().shown);
    EXPECT_EQ(applications().androidCatalogueQueries(), 1);

    // The first page is closed before the second is shown, so the later view has to rely on what
    // the service kept.
    closeWindow();
    icons = showIcons(package, 1);
    testing_support::drainEvents();
    // The counter is already above zero from the first view, so settled() passes its first wait at
    // once; it is the second that catches the new query.
    if (GetParam().askedAgain) EXPECT_TRUE(settled());
    EXPECT_EQ(applications().androidCatalogueQueries(), GetParam().askedAgain ? 2 : 1);
}

// An entry that was found and read is kept even when it yields no picture, as with another status
// or no address. A missing entry is asked for again, so one added later can still be found. In the
// last row the name is a number where text is expected.
INSTANTIATE_TEST_SUITE_P(
    Entries, AndroidAppIconCatalogueTest,
    ::testing::Values(
        AndroidCatalogueCase{"Usable", platform::ValueMap{{u"status"_s, u"OK"_s}}, true, AndroidAppIcon::Shown::picture,
                             false},
        AndroidCatalogueCase{"NotOkIsKept", platform::ValueMap{{u"status"_s, u"BLOCKED"_s}}, true,
                             AndroidAppIcon::Shown::placeholder, false},
        AndroidCatalogueCase{"NoIconAddress", platform::ValueMap{{u"status"_s, u"OK"_s}}, false,
                             AndroidAppIcon::Shown::placeholder, false},
        AndroidCatalogueCase{"MissingIsForgotten", std::nullopt, false, AndroidAppIcon::Shown::placeholder, true},
        // An entry that cannot be read is left out of the read, as a failed read is.
        AndroidCatalogueCase{"UnreadableIsForgotten", platform::ValueMap{{u"name"_s, platform::Value(qint64(5))}},
                             false, AndroidAppIcon::Shown::placeholder, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The entry itself is usable, so the icon gets as far as loading the picture, and it is the
// download that fails.
TEST_F(AndroidAppIconTest, APictureThatFailsShowsThePlaceholder) {
    catalogue(u"com.example.broken"_s, {{u"status"_s, u"OK"_s}, {u"iconUrl"_s, u"http://127.0.0.1:1/icon.png"_s}});
    auto icons = showIcons(u"com.example.broken"_s, 1);
    ASSERT_TRUE(settled());
    EXPECT_TRUE(waitUntil([&icons] { return icons.front()->shown() == AndroidAppIcon::Shown::placeholder; }));
}

// The colours given to a tag and what it should make of them; an empty fill means the pill has no
// background.
struct AppCategoryTagCase {
    const char* name;
    PlatformEnum platform;
    std::optional<QColor> color;
    std::optional<QColor> bgColor;
    bool logo;
    QColor content;
    std::optional<QColor> fill;
};

class AppCategoryTagTest : public ::testing::TestWithParam<AppCategoryTagCase> {};

// The tag's own colours are checked first, then its width against an Android tag with the same
// number, so that a difference comes from the logo.
TEST_P(AppCategoryTagTest, ShowsTheLogoAndNumberInItsColoursOnItsFill) {
    AppCategoryTag tag(
        {.platform = GetParam().platform, .count = 12, .color = GetParam().color, .bgColor = GetParam().bgColor});
    EXPECT_EQ(AppCategoryTag::osGlyph(GetParam().platform).has_value(), GetParam().logo);
    EXPECT_EQ(tag.contentColor(), GetParam().content);
    // Stops the test on a mismatch, because the lines below read the tag's fill whenever the row
    // has one.
    ASSERT_EQ(tag.fillColor().has_value(), GetParam().fill.has_value());
    if (GetParam().fill) {
        // Colour and opacity are compared apart because alpha is rounded when stored in eight
        // bits: 0x1A is 26, and 26/255 is about 0.102, which must still match a tenth.
        EXPECT_EQ(tag.fillColor()->rgb(), GetParam().fill->rgb());
        EXPECT_NEAR(tag.fillColor()->alphaF(), GetParam().fill->alphaF(), 0.01);
    }
    // Without a logo the pill is only as wide as its number.
    AppCategoryTag android({.platform = PlatformEnum::ANDROID, .count = 12});
    EXPECT_EQ(tag.sizeHint().width() < android.sizeHint().width(), !GetParam().logo);
}

// Without a colour the content is white. A given background becomes the fill as it is; with just a
// colour, the fill is that colour at a tenth of its opacity; with neither there is no fill.
INSTANTIATE_TEST_SUITE_P(Tags, AppCategoryTagTest,
                         ::testing::Values(AppCategoryTagCase{"WebShowsOnlyTheNumber", PlatformEnum::WEB, std::nullopt,
                                                              std::nullopt, false, QColor(Qt::white), std::nullopt},
                                           AppCategoryTagCase{"BlueOnItsOwnTenth", PlatformEnum::IOS,
                                                              QColor::fromRgba(0xFF008CEA), std::nullopt, true,
                                                              QColor::fromRgba(0xFF008CEA),
                                                              QColor::fromRgba(0x1A008CEA)},
                                           AppCategoryTagCase{"WhiteOnGreen", PlatformEnum::MACOS, std::nullopt,
                                                              QColor::fromRgba(0xFF19B24A), true, QColor(Qt::white),
                                                              QColor::fromRgba(0xFF19B24A)},
                                           AppCategoryTagCase{"Windows", PlatformEnum::WINDOWS, std::nullopt,
                                                              std::nullopt, true, QColor(Qt::white), std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
