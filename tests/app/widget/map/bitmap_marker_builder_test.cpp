/*
 * Checks how marker specs become PNG pictures that are handed to a callback as finished sets, and
 * how a map then places them. The tests build through the fixture's one renderer: spec() describes
 * a marker, collect() gives the callback that appends a set to handed, and the test runs events
 * until handed has grown. Picture loads stay open until the test answers them, so it decides when
 * a build can finish. The flags background and pictureCame are read late, when the renderer or a
 * view asks, so they must be set before the step they should affect.
 */
#include "app/widget/map/bitmap_marker_builder.h"

#include "tests/support/screen_test.h"
#include "tests/support/test_support.h"

#include <QAbstractButton>
#include <QImage>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Pictures that answer when the test says so; every load is kept in turn.
struct BuilderTestPictures {
    // Calling an entry with nullopt means the picture loaded; a string means it failed, as the 404
    // answers below do.
    std::vector<std::function<void(std::optional<QString>)>> loads;
    MarkerImageDependency dependency() {
        // The loader keeps a pointer to this struct, so the struct must stay in place for as long
        // as a load may still be asked for.
        return {u"face.png"_s, [this](std::function<void(std::optional<QString>)> done) {
                    loads.push_back(std::move(done));
                }};
    }
};

// A marker's widget: a square of one colour, so the picture shows what was drawn.
QWidget* builderTestSquare(const QColor& colour) {
    auto* square = new QWidget;
    // Without this a QWidget placed inside another leaves its Window colour unpainted, and the
    // colour checks would read whatever lies behind it.
    square->setAutoFillBackground(true);
    QPalette palette = square->palette();
    palette.setColor(QPalette::Window, colour);
    square->setPalette(palette);
    return square;
}

class BitmapMarkerBuilderTest : public testing_support::ScreenTest {
protected:
    // Both lambdas look at the fixture again on each call, so a test can go to the background or
    // move the clock after the renderer was made.
    BitmapMarkerBuilderTest() : renderer({[this] { return background; }, [this] { return now().toMSecsSinceEpoch(); }}) {}

    BitmapMarkerSpec spec(const QString& id, MapLatLng position, QSizeF size, QPointF anchor,
                          std::vector<MarkerImageDependency> images = {}, const QString& look = u"look"_s) {
        // The colour is chosen when the view is made, not when the spec is: red once pictureCame
        // is set, blue before. Answering a load does not set the flag; the test does. Specs share
        // one look by default, which lets a later build reuse an earlier picture.
        return BitmapMarkerSpec{.id = id,
                                .position = position,
                                .view = [this] { return builderTestSquare(pictureCame ? Qt::red : Qt::blue); },
                                .size = size,
                                .anchor = anchor,
                                .images = std::move(images),
                                .onTap = {},
                                .tooltip = {},
                                .look = look};
    }
    BitmapMarkerBuilder::Done collect() {
        return [this](GoogleMapMarkers made) { handed.push_back(std::move(made)); };
    }
    static QColor centreColour(const GoogleMapMarker& marker) {
        const QImage image = QImage::fromData(marker.icon.png, "PNG");
        return image.pixelColor(image.width() / 2, image.height() / 2);
    }

    bool background = false;
    bool pictureCame = false;
    WidgetMarkerRenderer renderer;
    std::vector<GoogleMapMarkers> handed;
    QStringList arrived;
};

struct BitmapAnchorCase {
    const char* name;
    QSizeF size;
    QPointF anchor;
    // The size times the anchor: {44, 80} with {0.5, 1.0} gives {22, 80}, the middle of the bottom
    // edge.
    QPointF pointInBox;  // where the position falls in the marker's box, logical pixels
};
void PrintTo(const BitmapAnchorCase& c, std::ostream* os) { *os << c.name; }

class BitmapMarkerAnchors : public BitmapMarkerBuilderTest, public testing::WithParamInterface<BitmapAnchorCase> {};

TEST_P(BitmapMarkerAnchors, ThePictureHasTheMarkersSizeAndItsAnchorSitsOnThePosition) {
    const BitmapAnchorCase& c = GetParam();
    QWidget& screen = window();
    BitmapMarkerBuilder builder(renderer, &screen);
    // Latitude 95 is past the pole and is held at 90; longitude 190 wraps to 190 - 360 = -170.
    ASSERT_TRUE(builder.build(QString(), {spec(u"m"_s, {95, 190}, c.size, c.anchor)}, collect()));
    ASSERT_TRUE(waitUntil([&] { return !handed.empty(); }));
    const GoogleMapMarker& marker = handed.front().at(u"m"_s);
    // Clamped and wrapped for the map.
    EXPECT_EQ(marker.position, (MapLatLng{90, -170}));
    EXPECT_EQ(marker.anchor, c.anchor);
    EXPECT_EQ(marker.icon.logicalSize, c.size);
    const double ratio = screen.devicePixelRatioF();
    EXPECT_EQ(marker.icon.pixelRatio, ratio);
    const QImage image = QImage::fromData(marker.icon.png, "PNG");
    // Part pixels round up, so nothing of the marker is cut off: 22 logical pixels at a ratio of
    // 1.25 are 27.5 and need 28.
    EXPECT_EQ(image.size(), QSize(int(std::ceil(c.size.width() * ratio)), int(std::ceil(c.size.height() * ratio))));
    EXPECT_EQ(centreColour(marker), QColor(Qt::blue));

    // On the map the anchor's point of the picture is the position's point.
    GoogleMapMarkers markers;
    // The built marker lies at the pole, which Web Mercator cannot show, so a copy is moved to a
    // place the map can centre on.
    GoogleMapMarker placed = marker;
    placed.position = {52.5, 13.4};
    markers.emplace(placed.id, placed);
    GoogleMapView map(TileSource{}, {52.5, 13.4}, markers);
    map.resize(400, 300);
    map.show();
    ASSERT_TRUE(waitUntil([&] { return map.surface().isReady(); }));
    map.surface().moveCamera({52.5, 13.4}, 15);
    auto* box = map.surface().findChild<QAbstractButton*>(u"tid_map_marker_m"_s);
    ASSERT_TRUE(box);
    const QPointF point = map.surface().toScreen({52.5, 13.4});
    // With the point at (200, 150), the 44 by 80 marker's box belongs at (178, 70). A widget sits
    // on whole pixels while the point need not, hence the tolerance of one.
    EXPECT_NEAR(box->geometry().x() + c.pointInBox.x(), point.x(), 1.0);
    EXPECT_NEAR(box->geometry().y() + c.pointInBox.y(), point.y(), 1.0);
    EXPECT_EQ(box->size(), c.size.toSize());
}

INSTANTIATE_TEST_SUITE_P(Anchors, BitmapMarkerAnchors,
                         testing::Values(BitmapAnchorCase{"MemberStandsAbove", {44, 80}, {0.5, 1.0}, {22, 80}},
                                         BitmapAnchorCase{"StayCentred", {22, 22}, {0.5, 0.5}, {11, 11}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BitmapMarkerBuilderTest, ABuildAskedForWhileOneRunsIsDroppedAndAScreenGoneGetsNothing) {
    BuilderTestPictures pictures;
    auto* screen = new QWidget(&window());
    BitmapMarkerBuilder builder(renderer, screen);
    // The first argument names the build, apart from the marker's id, though the two read alike
    // here. A second build under a busy name is refused, while another name goes ahead.
    ASSERT_TRUE(builder.build(u"mia"_s, {spec(u"mia"_s, {1, 2}, {32, 32}, {0.5, 1.0}, {pictures.dependency()})},
                              collect()));
    ASSERT_TRUE(waitUntil([&] { return pictures.loads.size() == 1; }));
    EXPECT_TRUE(builder.isBuilding(u"mia"_s));
    // Mia's next answer while her picture is drawn is dropped; Leo's own build runs.
    EXPECT_FALSE(builder.build(u"mia"_s, {spec(u"mia"_s, {1, 3}, {32, 32}, {0.5, 1.0})}, collect()));
    EXPECT_EQ(builder.buildsDropped(), 1);
    EXPECT_TRUE(builder.build(u"leo"_s, {spec(u"leo"_s, {5, 6}, {32, 32}, {0.5, 1.0})}, collect()));

    pictures.loads.front()(std::nullopt);
    // Three builds were asked for and one was dropped, so two sets arrive. Leo's needs no picture
    // and may come first, which is why Mia's is searched for and not taken by index.
    ASSERT_TRUE(waitUntil([&] { return handed.size() == 2; }));
    EXPECT_FALSE(builder.isBuilding(u"mia"_s));
    const auto mia = std::find_if(handed.begin(), handed.end(), [](const auto& m) { return m.contains(u"mia"_s); });
    ASSERT_NE(mia, handed.end());
    EXPECT_EQ(mia->at(u"mia"_s).position, (MapLatLng{1, 2}));  // the first answer's, not the dropped one's

    // The screen goes while its marker waits for the picture: nothing is handed over.
    auto* gone = new QWidget(&window());
    auto* goneBuilder = new BitmapMarkerBuilder(renderer, gone);
    std::vector<GoogleMapMarkers> afterGone;
    ASSERT_TRUE(goneBuilder->build(QString(), {spec(u"mia"_s, {1, 2}, {32, 32}, {0.5, 1.0}, {pictures.dependency()})},
                                   [&afterGone](GoogleMapMarkers made) { afterGone.push_back(std::move(made)); }));
    ASSERT_TRUE(waitUntil([&] { return pictures.loads.size() == 2; }));
    delete gone;
    pictures.loads.back()(std::nullopt);
    // The renderer is free for the next screen.
    ASSERT_TRUE(builder.build(u"leo"_s, {spec(u"leo"_s, {5, 7}, {32, 32}, {0.5, 1.0})}, collect()));
    // Waiting for Leo's set also gives a stray handover from the deleted screen time to show up
    // before afterGone is checked.
    ASSERT_TRUE(waitUntil([&] { return handed.size() == 3; }));
    EXPECT_TRUE(afterGone.empty());
}

TEST_F(BitmapMarkerBuilderTest, APictureThatDoesNotComeIsDrawnWithoutItAndAgainWhenItComes) {
    BuilderTestPictures pictures;
    QWidget& screen = window();
    BitmapMarkerBuilder builder(renderer, &screen, [this](const QString& key) { arrived << key; });
    ASSERT_TRUE(builder.build(u"mia"_s, {spec(u"mia"_s, {1, 2}, {32, 32}, {0.5, 1.0}, {pictures.dependency()})},
                              collect()));
    ASSERT_TRUE(waitUntil([&] { return pictures.loads.size() == 1; }));
    // The picture runs out of time: the member is on the map all the same.
    advanceClock(std::chrono::milliseconds(WidgetMarkerRenderer::kImageLoadTimeoutMs));
    // The renderer reads the time from the fixture, so the clock has to be moved first; then the
    // waits are ended by hand, without a real delay.
    renderer.expireImageWaits();
    ASSERT_TRUE(waitUntil([&] { return handed.size() == 1; }));
    EXPECT_EQ(centreColour(handed.back().at(u"mia"_s)), QColor(Qt::blue));
    EXPECT_TRUE(arrived.isEmpty());
    // The picture is asked for again and, when it comes, the screen hears of it.
    ASSERT_EQ(pictures.loads.size(), 2u);
    // Set before the answer, so a view made from here on is red and can be told from the blue one
    // drawn without the picture.
    pictureCame = true;
    pictures.loads.back()(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return arrived.size() == 1; }));
    EXPECT_EQ(arrived.front(), u"mia"_s);
    // The picture drawn without it was not kept: the same look is drawn again, now with it.
    const int drawn = builder.picturesDrawn();
    ASSERT_TRUE(builder.build(u"mia"_s, {spec(u"mia"_s, {1, 2}, {32, 32}, {0.5, 1.0}, {pictures.dependency()})},
                              collect()));
    ASSERT_TRUE(waitUntil([&] { return pictures.loads.size() == 3; }));
    pictures.loads.back()(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return handed.size() == 2; }));
    EXPECT_EQ(builder.picturesDrawn(), drawn + 1);
    EXPECT_EQ(centreColour(handed.back().at(u"mia"_s)), QColor(Qt::red));
    // Drawn with its picture, the same look again reuses it.
    ASSERT_TRUE(builder.build(u"mia"_s, {spec(u"mia"_s, {1, 2}, {32, 32}, {0.5, 1.0}, {pictures.dependency()})},
                              collect()));
    // No load is answered here, yet the set arrives: the kept picture is used without asking for
    // the face again.
    ASSERT_TRUE(waitUntil([&] { return handed.size() == 3; }));
    EXPECT_EQ(builder.picturesDrawn(), drawn + 1);

    // A picture that fails outright, and never comes, asks nothing more of the screen.
    ASSERT_TRUE(builder.build(u"leo"_s, {spec(u"leo"_s, {1, 2}, {32, 32}, {0.5, 1.0}, {pictures.dependency()})},
                              collect()));
    ASSERT_TRUE(waitUntil([&] { return pictures.loads.size() == 4; }));
    pictures.loads.back()(u"404"_s);
    ASSERT_TRUE(waitUntil([&] { return handed.size() == 4; }));
    ASSERT_EQ(pictures.loads.size(), 5u);
    // The fifth load is the second try after the failure. When that fails as well, arrived must
    // stay at Mia's one entry, even after the waiting events have run.
    pictures.loads.back()(u"404"_s);
    testing_support::drainEvents();
    EXPECT_EQ(arrived.size(), 1);
}

TEST_F(BitmapMarkerBuilderTest, InTheBackgroundNothingIsHandedOverAndTheNextBuildRuns) {
    QWidget& screen = window();
    BitmapMarkerBuilder builder(renderer, &screen);
    background = true;
    ASSERT_TRUE(builder.build(QString(), {spec(u"a"_s, {1, 2}, {22, 22}, {0.5, 0.5})}, collect()));
    // The build is accepted but ends without calling its callback, so the test waits for the key
    // to come free and not for handed to grow.
    ASSERT_TRUE(waitUntil([&] { return !builder.isBuilding(QString()); }));
    EXPECT_TRUE(handed.empty());
    background = false;
    // The same key is used again: had the silent build kept it, this call would be refused.
    ASSERT_TRUE(builder.build(QString(), {spec(u"a"_s, {1, 2}, {22, 22}, {0.5, 0.5}),
                                          spec(u"b"_s, {1, 3}, {22, 22}, {0.5, 0.5})},
                              collect()));
    ASSERT_TRUE(waitUntil([&] { return handed.size() == 1; }));
    EXPECT_EQ(handed.front().size(), 2u);
}

// The web map refits when a position moved, not when only a picture changed.
TEST_F(BitmapMarkerBuilderTest, TheWebMapRefitsWhenAMarkerMovedAndNotForANewPicture) {
    QWidget& screen = window();
    BitmapMarkerBuilder builder(renderer, &screen);
    ASSERT_TRUE(builder.build(QString(), {spec(u"a"_s, {52.5, 13.4}, {22, 22}, {0.5, 0.5}),
                                          spec(u"b"_s, {52.51, 13.43}, {22, 22}, {0.5, 0.5})},
                              collect()));
    ASSERT_TRUE(waitUntil([&] { return handed.size() == 1; }));
    GoogleMapView map(TileSource{}, {47, 8}, handed.back());
    map.resize(400, 300);
    map.show();
    ASSERT_TRUE(waitUntil([&] { return map.surface().isReady(); }));
    const MapLatLng fitted = map.surface().centre();
    map.surface().moveCamera({10, 10}, 12);

    pictureCame = true;  // another look at the same places
    // A different look makes the builder draw new pictures and not reuse the kept ones, while the
    // positions stay exactly equal.
    ASSERT_TRUE(builder.build(QString(), {spec(u"a"_s, {52.5, 13.4}, {22, 22}, {0.5, 0.5}, {}, u"other"_s),
                                          spec(u"b"_s, {52.51, 13.43}, {22, 22}, {0.5, 0.5}, {}, u"other"_s)},
                              collect()));
    ASSERT_TRUE(waitUntil([&] { return handed.size() == 2; }));
    map.setConfiguration(handed.back());
    EXPECT_EQ(map.surface().centre(), (MapLatLng{10, 10}));

    // One longitude differs by 1e-9 degrees, far too little to see. Comparing positions with a
    // tolerance of that size would miss the move.
    ASSERT_TRUE(builder.build(QString(), {spec(u"a"_s, {52.5, 13.4 + 1e-9}, {22, 22}, {0.5, 0.5}, {}, u"other"_s),
                                          spec(u"b"_s, {52.51, 13.43}, {22, 22}, {0.5, 0.5}, {}, u"other"_s)},
                              collect()));
    ASSERT_TRUE(waitUntil([&] { return handed.size() == 3; }));
    map.setConfiguration(handed.back());
    EXPECT_NEAR(map.surface().centre().latitude, fitted.latitude, 1e-6);
    EXPECT_NEAR(map.surface().centre().longitude, fitted.longitude, 1e-6);
}

}  // namespace
