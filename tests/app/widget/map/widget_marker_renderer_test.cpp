/*
 * Drives the marker renderer through a fake foreground flag, a test clock and pictures that answer
 * on demand. Each render runs as a coroutine that appends its outcome to a shared list, so the
 * list shows the order in which renders end. The tests start renders, pump the event loop until
 * enough outcomes have arrived, then read them by index. Between them they cover queueing,
 * refusals, picture failures and timeouts, and a context that dies while its render waits.
 */
#include "app/widget/map/widget_marker_renderer.h"

#include "tests/support/screen_test.h"
#include "tests/support/test_support.h"

#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A picture source that answers when the test says so.
struct MarkerTestImage {
    std::function<void(std::optional<QString>)> answer;
    MarkerImageDependency dependency(const QString& name) {
        // Asking for the picture only stores the callback, so the render stays suspended until the
        // test calls answer. The lambda points back at this object, which must outlive the render.
        return {name, [this](std::function<void(std::optional<QString>)> done) { answer = std::move(done); }};
    }
};

class WidgetMarkerRendererTest : public testing_support::ScreenTest {
protected:
    // The renderer gets its background state and its time through callbacks, so a test can change
    // either between two calls without touching the real application or waiting.
    WidgetMarkerRendererTest()
        : renderer({[this] { return background; }, [this] { return now().toMSecsSinceEpoch(); }}) {}

    QWidget* marker() {
        auto* label = new QLabel(u"Ada"_s);
        // Without this the label would not fill its own background, and the red that the pixel
        // check looks for would be missing.
        label->setAutoFillBackground(true);
        QPalette p = label->palette();
        p.setColor(QPalette::Window, Qt::red);
        label->setPalette(p);
        return label;
    }
    // Starts a render; its result lands in `results` in the order renders end.
    void start(QPointer<QWidget> context, QWidget* view, QSizeF size, std::vector<MarkerImageDependency> images = {},
               const QString& tag = {}) {
        // The lambda captures nothing and takes everything as parameters. A coroutine keeps its
        // parameters in its own frame, while captures live in the closure object, which is
        // destroyed at the end of this statement, long before a suspended render resumes.
        [](WidgetMarkerRendererTest* self, QPointer<QWidget> c, QWidget* v, QSizeF s,
           std::vector<MarkerImageDependency> i, QString t) -> QCoro::Task<void> {
            auto rendering = self->renderer.toBitmapDescriptor(c, v, s, std::move(i));
            WidgetMarkerRenderer::Result result = co_await std::move(rendering);
            self->results.push_back({t, std::move(result)});
        }(this, context, view, size, std::move(images), tag);
    }

    bool background = false;
    WidgetMarkerRenderer renderer;
    std::vector<std::pair<QString, WidgetMarkerRenderer::Result>> results;
};

TEST_F(WidgetMarkerRendererTest, RendersAtThePixelRatioOneAtATimeInCallOrder) {
    QWidget& context = window();
    MarkerTestImage slow;
    start(&context, marker(), QSizeF(40, 20), {slow.dependency(u"avatar.png"_s)}, u"first"_s);
    start(&context, marker(), QSizeF(30, 30), {}, u"second"_s);
    // Gives the second render every chance to finish early, so the empty list below proves that it
    // waits. The queue count of 1 leaves out the render that is already running.
    testing_support::drainEvents();
    EXPECT_TRUE(results.empty());  // the second waits behind the first's picture
    EXPECT_EQ(renderer.queued(), 1);
    ASSERT_TRUE(slow.answer);
    slow.answer(std::nullopt);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return results.size() == 2; }));
    EXPECT_EQ(results[0].first, u"first"_s);
    ASSERT_TRUE(results[0].second.hasValue());
    // This refers into the results list, so it stays valid only while no further outcome is
    // appended.
    const MarkerBitmap& bitmap = results[0].second.value();
    const double ratio = context.devicePixelRatioF();
    EXPECT_EQ(bitmap.pixelRatio, ratio);
    const QImage image = QImage::fromData(bitmap.png, "PNG");
    // The bitmap is in device pixels: a 40 by 20 marker at a ratio of 2 gives an 80 by 40 image.
    EXPECT_EQ(image.size(), QSize(int(40 * ratio), int(20 * ratio)));
    EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(results[1].first, u"second"_s);
    EXPECT_TRUE(results[1].second.hasValue());
}

TEST_F(WidgetMarkerRendererTest, RefusesInTheBackgroundAndBadSizesAndTheNextStillRuns) {
    background = true;
    start(&window(), marker(), QSizeF(40, 20));
    // The flag can be reset right after the start because the render reads it before it first
    // suspends. The outcome at index 0 must still be the skipped one.
    background = false;
    start(&window(), marker(), QSizeF(0, 20));
    start(&window(), marker(), QSizeF(std::numeric_limits<double>::infinity(), 20));
    start(&window(), marker(), QSizeF(10, 10));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return results.size() == 4; }));
    EXPECT_EQ(results[0].second.error().code, QString::fromUtf16(WidgetMarkerRenderer::kSkipped));
    EXPECT_EQ(results[0].second.error().message,
              u"MarkerRenderSkippedException: skipped because the app is not in the foreground."_s);
    EXPECT_EQ(results[1].second.error().code, QString::fromUtf16(WidgetMarkerRenderer::kArgument));
    EXPECT_EQ(results[2].second.error().code, QString::fromUtf16(WidgetMarkerRenderer::kArgument));
    EXPECT_TRUE(results[3].second.hasValue());
}

TEST_F(WidgetMarkerRendererTest, APictureThatFailsOrNeverLoadsFailsItsRenderOnly) {
    MarkerTestImage broken;
    MarkerTestImage silent;
    start(&window(), marker(), QSizeF(10, 10), {broken.dependency(u"a.png"_s)});
    // The picture has to be asked for before the next line, since calling an answer that was never
    // stored would throw.
    testing_support::drainEvents();
    broken.answer(u"404"_s);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return results.size() == 1; }));
    EXPECT_EQ(results[0].second.error().code, QString::fromUtf16(WidgetMarkerRenderer::kImageLoad));
    EXPECT_EQ(results[0].second.error().message, u"MarkerImageLoadException: a.png failed to load: 404"_s);

    start(&window(), marker(), QSizeF(10, 10), {silent.dependency(u"b.png"_s)});
    start(&window(), marker(), QSizeF(10, 10));
    testing_support::drainEvents();
    // The wait limit is ten seconds on the test clock, inclusive. At 9,999 ms the sweep must leave
    // the render alone, and one millisecond later it must end it. The count of 1 in between is the
    // earlier broken picture.
    advance(std::chrono::milliseconds(9'999));
    renderer.expireImageWaits();
    testing_support::drainEvents();
    EXPECT_EQ(results.size(), 1u);
    advance(std::chrono::milliseconds(1));
    renderer.expireImageWaits();
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return results.size() == 3; }));
    EXPECT_EQ(results[1].second.error().code, QString::fromUtf16(WidgetMarkerRenderer::kImageLoad));
    EXPECT_TRUE(results[1].second.error().message.startsWith(u"MarkerImageLoadException: b.png failed to load"_s));
    EXPECT_TRUE(results[2].second.hasValue());
    silent.answer(std::nullopt);  // too late: nothing happens
    testing_support::drainEvents();
    EXPECT_EQ(results.size(), 3u);
}

TEST_F(WidgetMarkerRendererTest, PicturesAlreadyLoadedDrawAtOnce) {
    // Each answers while it is asked: the last answer ends the wait inside the asking.
    std::vector<MarkerImageDependency> loaded;
    for (int i = 0; i < 4; ++i)
        loaded.push_back({u"cached%1.png"_s.arg(i),
                          [](std::function<void(std::optional<QString>)> done) { done(std::nullopt); }});
    start(&window(), marker(), QSizeF(12, 12), loaded, u"first"_s);
    // The same list again shows that the first render gave up its turn although its wait ended
    // before it could suspend.
    start(&window(), marker(), QSizeF(12, 12), loaded, u"second"_s);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return results.size() == 2; }));
    EXPECT_TRUE(results[0].second.hasValue());
    EXPECT_TRUE(results[1].second.hasValue());
}

TEST_F(WidgetMarkerRendererTest, AContextGoneWhileWaitingIsNotMounted) {
    MarkerTestImage slow;
    auto* context = new QWidget(&window());
    start(&window(), marker(), QSizeF(10, 10), {slow.dependency(u"a.png"_s)});
    start(context, marker(), QSizeF(10, 10));
    testing_support::drainEvents();
    // The second render is still queued here and holds its context through a QPointer, which turns
    // null now. The render finds that out only when its turn comes, after the first has its
    // picture.
    delete context;
    slow.answer(std::nullopt);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return results.size() == 2; }));
    EXPECT_TRUE(results[0].second.hasValue());
    EXPECT_EQ(results[1].second.error().message, u"BuildContext is no longer mounted."_s);
}

}  // namespace
