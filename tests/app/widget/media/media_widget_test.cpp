/*
 * Exercises MediaWidget from an address to what it shows: telling pictures from videos, sizing the
 * video box, refusing local addresses, handling taps, closing in mid-load and looping a stored
 * clip. Video tests that need control swap in a fake player and a fake fetch through
 * MediaWidget::Dependencies, and the others put real bytes into the test back end's storage and
 * load them from there. With the fakes the order matters: show the widget, let the fetch end,
 * drain events so that a player exists, then call becomeReady() on it. Tests that load for real
 * wait until the state is no longer loading before they check anything.
 */
#include "app/widget/media_widget.h"
#include "app/services/image_upload_utils.h"
#include "app/utils/media_file_cache.h"
#include "app/utils/network_image_cache.h"
#include "platform/storage/storage.h"
#include "tests/support/hand_gate.h"
#include "tests/support/screen_test.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A player the test drives: it is ready or fails when told, with the size it is given.
class FakeVideoPlayer final : public VideoPlayer {
public:
    // Counts this player in, and the destructor counts it out, so `live` tells how many exist
    // right now. A test can then see a leaked player without holding a pointer to it.
    explicit FakeVideoPlayer(QSize size, QObject* parent) : VideoPlayer(parent), size_(size) { ++live; }
    ~FakeVideoPlayer() override { --live; }

    // Only notes the path. Being ready is a separate step taken by becomeReady(), so a test can
    // look at the widget while its player is still initialising.
    void initialise(const QString& localFile) override { file = localFile; }
    bool isInitialised() const override { return initialised; }
    void setLooping(bool on) override { looping = on; }
    // The flag changes before the signal goes out, so a slot that asks isPlaying() from within
    // playingChanged() gets the new answer. pause() keeps the same order.
    void play() override {
        playing = true;
        Q_EMIT playingChanged();
    }
    void pause() override {
        playing = false;
        Q_EMIT playingChanged();
    }
    bool isPlaying() const override { return playing; }
    // Answers with the constructor's size even before the player is ready.
    QSize videoSize() const override { return size_; }
    // A null image: there is no frame to draw, so tests with this player check state, geometry and
    // playback but no pixels.
    QImage currentFrame() const override { return {}; }

    // Sets the flag first, so a slot on ready() that asks isInitialised() hears true. Call it only
    // once the widget has made its player.
    void becomeReady() {
        initialised = true;
        Q_EMIT ready();
    }

    // Shared by all tests in the process. A test that compares it with an exact number sets it to
    // zero first.
    static inline int live = 0;
    QString file;
    bool initialised = false;
    bool looping = false;
    bool playing = false;

private:
    QSize size_;
};

// `name` becomes the end of the test's name, so within one suite it must be unique and made of
// letters, digits or underscores. The other case tables here follow the same rule.
struct MediaKindCase {
    const char* name;
    QString url;
    MediaKind kind;
};

class MediaKindTest : public ::testing::TestWithParam<MediaKindCase> {};

// Needs no widget, as kindOf() is static. The lists are the ones the app uses, so an extension
// dropped from them can fail here as well.
TEST_P(MediaKindTest, TellsTheKindByTheExtensionAnywhereInTheAddress) {
    EXPECT_EQ(MediaWidget::kindOf(GetParam().url, ImageUploadUtils::extImages(), ImageUploadUtils::extVideos()),
              GetParam().kind);
}

// The first case has its extension in capitals and before a query, so comparing only the end of
// the address would miss it. "PictureComesFirst" holds both .png and .mp4 and counts as a picture.
// "NoDot" ends in mp4 but has no dot before it, which makes it unknown.
INSTANTIATE_TEST_SUITE_P(
    MediaWidget, MediaKindTest,
    ::testing::Values(MediaKindCase{"UpperCaseVideoWithQuery",
                                    u"https://host/v0/b/app/o/quiz%2Fclip.MP4?alt=media&token=1"_s, MediaKind::video},
                      MediaKindCase{"PictureComesFirst", u"https://host/a.png/clip.mp4"_s, MediaKind::picture},
                      MediaKindCase{"Jpeg", u"https://host/photo.JPEG"_s, MediaKind::picture},
                      MediaKindCase{"Webm", u"https://host/x.webm?alt=media"_s, MediaKind::video},
                      MediaKindCase{"Neither", u"https://host/notes.txt"_s, MediaKind::unknown},
                      MediaKindCase{"NoDot", u"https://host/mp4"_s, MediaKind::unknown}),
    [](const auto& info) { return std::string(info.param.name); });

struct VideoBoxCase {
    const char* name;
    qreal height;
    qreal expected;
};

class MediaVideoBoxTest : public testing_support::ScreenTest, public ::testing::WithParamInterface<VideoBoxCase> {};

// 300 wide, aspect ratio 2: as high as asked, or lower when the video needs less.
TEST_P(MediaVideoBoxTest, KeepsTheVideosAspectWithinTheHeight) {
    auto* media = show(new MediaWidget(
        {.url = u"https://127.0.0.1:1/clip.mp4"_s, .height = GetParam().height, .width = 300.0},
        {.imageExtensions = ImageUploadUtils::extImages(),
         .videoExtensions = ImageUploadUtils::extVideos(),
         .makePlayer = [](QObject* parent) -> VideoPlayer* { return new FakeVideoPlayer(QSize(600, 300), parent); },
         .fetchVideo = [](QUrl) -> QCoro::Task<std::optional<QString>> { co_return u"/tmp/clip.mp4"_s; }}));
    // Lets the widget take the path from its fetch and make the player, which the next line asks
    // for.
    testing_support::drainEvents();
    // The cast is unchecked and holds because makePlayer above builds nothing but FakeVideoPlayer.
    // A null player stays null through it and stops at the assertion.
    auto* player = static_cast<FakeVideoPlayer*>(media->player());
    ASSERT_NE(player, nullptr);
    player->becomeReady();
    EXPECT_EQ(media->state(), MediaWidget::State::video);
    EXPECT_EQ(media->videoBox().size(), QSizeF(300, GetParam().expected));
    EXPECT_TRUE(player->looping);
}

// The fake video is 600 by 300, so at 300 wide it needs a height of 150. Asked for 200, the box
// takes 150; asked for 100, it takes 100 and is still 300 wide.
INSTANTIATE_TEST_SUITE_P(MediaWidget, MediaVideoBoxTest,
                         ::testing::Values(VideoBoxCase{"Height200", 200, 150}, VideoBoxCase{"Height100", 100, 100}),
                         [](const auto& info) { return std::string(info.param.name); });

class MediaWidgetTest : public testing_support::ScreenTest {
protected:
    // The fetch is counted before it waits at the gate, so `fetches` rises even while the gate is
    // shut. It hands back a path that need not exist, as the fake player does not open it. The
    // lambda keeps `this`, so the fixture must outlive any view that uses it.
    MediaWidget::Dependencies fakeVideo(QSize size = QSize(320, 160)) {
        return {.imageExtensions = ImageUploadUtils::extImages(),
                .videoExtensions = ImageUploadUtils::extVideos(),
                .makePlayer = [size](QObject* parent) -> VideoPlayer* { return new FakeVideoPlayer(size, parent); },
                .fetchVideo = [this](QUrl) -> QCoro::Task<std::optional<QString>> {
                    ++fetches;
                    co_await fetchGate.wait();
                    co_return u"/tmp/clip.mp4"_s;
                }};
    }
    // Names only the extension lists and leaves the player and the fetch at their defaults, so a
    // test that uses it goes through the real caches.
    static MediaWidget::Dependencies realKinds() {
        return {.imageExtensions = ImageUploadUtils::extImages(), .videoExtensions = ImageUploadUtils::extVideos()};
    }
    // The address of `bytes` stored in the test back end's storage.
    QString stored(const QString& path, const QByteArray& bytes) {
        platform::Storage& storage = backend().storage();
        const QString bucket = QString::fromUtf16(platform::EmbeddedBackend::kDefaultBucket);
        // EXPECT and not ASSERT, since ASSERT returns without a value and cannot stand in a
        // function that returns a QString. On failure the test is marked failed and the caller
        // goes on with an empty address.
        EXPECT_TRUE(storage.putNow(bucket, path, bytes, std::nullopt, {}));
        auto url = storage.downloadUrlNow(bucket, path);
        EXPECT_TRUE(url);
        return url ? *url : QString();
    }

    int fetches = 0;
    // Shut until a test opens it, which holds a fetch from fakeVideo() in mid-air for as long as
    // the test needs.
    testing_support::HandGate fetchGate;
};

// The picture is 64 by 32, the same 2 to 1 shape as the 240 by 120 view, and of one colour.
// Scaling it up therefore leaves the pixel at the centre, (120, 60), with exactly that colour.
TEST_F(MediaWidgetTest, ShowsAPictureFromStorage) {
    QImage picture(64, 32, QImage::Format_RGB32);
    picture.fill(QColor(0, 120, 200));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    auto* media =
        show(new MediaWidget({.url = stored(u"quiz/q1.png"_s, png), .height = 120, .width = 240.0}, realKinds()));
    // Waits for any state but loading, so a failed load ends the wait too and shows up in the next
    // check as the wrong state, not as a timeout.
    ASSERT_TRUE(waitUntil([&] { return media->state() != MediaWidget::State::loading; }));
    EXPECT_EQ(media->state(), MediaWidget::State::picture);
    const QImage drawn = media->grab().toImage();
    EXPECT_EQ(drawn.pixelColor(120, 60).rgb(), QColor(0, 120, 200).rgb());  // centred, 240 × 120
    grab(*media, u"media_picture"_s);
}

struct MediaRefusedCase {
    const char* name;
    QString url;
    MediaWidget::State state;
};

class MediaRefusedTest : public MediaWidgetTest, public ::testing::WithParamInterface<MediaRefusedCase> {};

// An address from a question or a report is fetched only over http(s); nothing else is opened.
TEST_P(MediaRefusedTest, FetchesOnlyHttpAddresses) {
    // Both counters run on across the tests of the process, so only the difference from here on
    // says anything about this view.
    const qint64 pictures = NetworkImageCache::fetchCount();
    const qint64 videos = MediaFileCache::fetchCount();
    auto* media = show(new MediaWidget({.url = GetParam().url, .height = 100, .width = 200.0}, realKinds()));
    ASSERT_TRUE(waitUntil([&] { return media->state() != MediaWidget::State::loading; }));
    EXPECT_EQ(media->state(), GetParam().state);
    EXPECT_EQ(media->player(), nullptr);
    // Addresses that begin with http may raise the counters, so they are checked by state alone.
    // For the others neither cache may have started a fetch.
    if (!GetParam().url.startsWith(u"http"))
        EXPECT_EQ(NetworkImageCache::fetchCount() + MediaFileCache::fetchCount(), pictures + videos);
}

// The local addresses end in a known extension, so it is not their kind that gets them refused.
// The loopback cases use port 1, where no server is expected to answer, and end in the error
// state. An address of no known kind gets a state of its own.
INSTANTIATE_TEST_SUITE_P(
    MediaWidget, MediaRefusedTest,
    ::testing::Values(MediaRefusedCase{"LocalPicture", u"file:///etc/hostname.png"_s, MediaWidget::State::error},
                      MediaRefusedCase{"LocalVideo", u"/home/user/clip.mp4"_s, MediaWidget::State::error},
                      MediaRefusedCase{"UnreachableVideo", u"http://127.0.0.1:1/clip.mp4"_s, MediaWidget::State::error},
                      MediaRefusedCase{"UnreachablePicture", u"http://127.0.0.1:1/a.png"_s, MediaWidget::State::error},
                      MediaRefusedCase{"UnknownKind", u"https://127.0.0.1:1/notes.txt"_s, MediaWidget::State::unknown}),
    [](const auto& info) { return std::string(info.param.name); });

struct MediaTapCase {
    const char* name;
    bool withTap;
    int taps;
    bool playingAfter;
};

class MediaTapTest : public MediaWidgetTest, public ::testing::WithParamInterface<MediaTapCase> {};

// With onTap the whole view is one tap target, over the play/pause control too.
TEST_P(MediaTapTest, ATapOnTheControlGoesToOnTapWhenGiven) {
    int taps = 0;
    std::function<void()> onTap;
    // Without a tap handler `onTap` stays an empty function, which the widget has to tell from a
    // real one.
    if (GetParam().withTap) onTap = [&taps] { ++taps; };
    // Opened before the view exists, so the fetch passes straight through and one drain is enough
    // to get a player.
    fetchGate.open();
    auto* media = show(new MediaWidget(
        {.url = u"https://127.0.0.1:1/clip.mov"_s, .height = 160, .width = 320.0, .showControls = true, .onTap = onTap},
        fakeVideo()));
    testing_support::drainEvents();
    ASSERT_NE(media->player(), nullptr);
    static_cast<FakeVideoPlayer*>(media->player())->becomeReady();
    // The control has to be shown and laid out before its geometry is read below.
    testing_support::drainEvents();
    auto* control = media->findChild<QToolButton*>(u"tid_media_play_pause"_s);
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(control->isVisible());
    const QPoint at = control->geometry().center();
    // Clicks whatever lies on top at the control's centre, as a user's mouse would. Clicking the
    // control itself would bypass a tap target laid over it.
    QWidget* target = media->childAt(at);
    ASSERT_NE(target, nullptr);
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(media, at));
    testing_support::drainEvents();
    EXPECT_EQ(taps, GetParam().taps);
    EXPECT_EQ(media->player()->isPlaying(), GetParam().playingAfter);
}

// With a handler the tap is counted once and the video does not start, so the control did not get
// the click as well. Without one the same click starts playback.
INSTANTIATE_TEST_SUITE_P(MediaWidget, MediaTapTest,
                         ::testing::Values(MediaTapCase{"WithOnTap", true, 1, false},
                                           MediaTapCase{"WithoutOnTap", false, 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A view closed while its video still loads leaves no player behind.
TEST_F(MediaWidgetTest, ClosingWhileTheVideoLoadsLeavesNoPlayer) {
    FakeVideoPlayer::live = 0;
    show(new MediaWidget({.url = u"https://127.0.0.1:1/clip.mp4"_s, .height = 100}, fakeVideo()));
    testing_support::drainEvents();
    EXPECT_EQ(fetches, 1);
    closeWindow();  // still fetching
    // The fetch resumes after its view is gone. Were the rest of the load still to run, it would
    // make a player and raise `live` to 1.
    fetchGate.open();
    testing_support::drainEvents();
    EXPECT_EQ(FakeVideoPlayer::live, 0);

    // The gate is still open, so this fetch ends at once and the view gets as far as a player that
    // is not ready yet. There is no drain after the second close: the player must go together with
    // the window.
    auto* media = show(new MediaWidget({.url = u"https://127.0.0.1:1/clip.mp4"_s, .height = 100}, fakeVideo()));
    testing_support::drainEvents();
    ASSERT_NE(media->player(), nullptr);  // initialising
    EXPECT_EQ(FakeVideoPlayer::live, 1);
    closeWindow();
    EXPECT_EQ(FakeVideoPlayer::live, 0);
}

// The project's own few-kilobyte video, fetched once from storage and played by Qt
// Multimedia, looping.
TEST_F(MediaWidgetTest, PlaysAStoredVideoInALoop) {
    // The path is compiled in, so the source tree must be in place where the test runs.
    QFile file(QStringLiteral(KESTROVA_SOURCE_DIR "/tests/app/widget/media/tiny.avi"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString url = stored(u"quiz/tiny.avi"_s, file.readAll());
    const qint64 before = MediaFileCache::fetchCount();
    auto* media = show(new MediaWidget(
        {.url = url, .height = 100, .width = 200.0, .autoPlay = true, .showControls = true}, realKinds()));
    ASSERT_TRUE(waitUntil([&] { return media->state() != MediaWidget::State::loading; }));
    ASSERT_EQ(media->state(), MediaWidget::State::video);
    EXPECT_EQ(media->videoBox().size(), QSizeF(200, 100));
    EXPECT_TRUE(media->player()->isPlaying());
    EXPECT_EQ(MediaFileCache::fetchCount(), before + 1);
    // Autoplay has started the clip, so one toggle pauses it. The picture below is then taken of a
    // paused video.
    media->togglePlayPause();
    EXPECT_FALSE(media->player()->isPlaying());
    grab(*media, u"media_video"_s);
    // The second view has the same address. Waiting for it to finish loading matters, since a new
    // fetch could otherwise start after the counter has been read.
    auto* again = show(new MediaWidget({.url = url, .height = 100, .width = 200.0}, realKinds()));
    ASSERT_TRUE(waitUntil([&] { return again->state() != MediaWidget::State::loading; }));
    EXPECT_EQ(MediaFileCache::fetchCount(), before + 1);  // fetched once
}

}  // namespace
