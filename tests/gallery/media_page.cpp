/*
 * Shows MediaWidget with pictures, videos and addresses it cannot display, without network access
 * or a video decoder. The address selects the case: its extension is matched against the lists in
 * the dependencies, and "missing" in its path makes the picture load fail. Pictures and video
 * frames come from the same painted scene.
 */
#include "app/widget/media_widget.h"
#include "app/widget/theme/kit_colors.h"
#include "tests/gallery/gallery_registry.h"

#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

// A picture drawn here: a sun over a hill.
QImage mediaGalleryPicture(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(KitColors::kPaleBlueEnd);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(KitColors::kGold);
    // Both radii use the height, so the sun stays round at any aspect ratio.
    painter.drawEllipse(QPointF(size.width() * 0.75, size.height() * 0.3), size.height() * 0.15, size.height() * 0.15);
    painter.setBrush(KitColors::kGreen);
    // The centre lies below the picture, so only the top of the ellipse shows. At a height of 200
    // it is centred at 220 with a radius of 120, and the hill rises to 100.
    painter.drawEllipse(QPointF(size.width() * 0.3, size.height() * 1.1), size.width() * 0.6, size.height() * 0.6);
    return image;
}

// A player that is ready at once and shows one still picture.
class MediaGalleryPlayer final : public VideoPlayer {
public:
    using VideoPlayer::VideoPlayer;
    // The signal waits for the event loop, so a caller may connect to ready() after this call. The
    // flag is set before then, so isInitialised() is already true when the signal arrives.
    void initialise(const QString&) override {
        QTimer::singleShot(0, this, [this] { Q_EMIT ready(); });
        initialised_ = true;
    }
    bool isInitialised() const override { return initialised_; }
    void setLooping(bool) override {}
    void play() override {}
    void pause() override {}
    bool isPlaying() const override { return false; }
    // Must agree with the size painted by currentFrame(), or the frame would not fit the reported
    // proportions.
    QSize videoSize() const override { return {320, 160}; }
    QImage currentFrame() const override { return mediaGalleryPicture(QSize(320, 160)); }

private:
    bool initialised_ = false;
};

MediaWidget::Dependencies mediaGalleryDependencies() {
    return {.imageExtensions = {u"png"_s, u"jpg"_s},
            .videoExtensions = {u"mp4"_s},
            .makePlayer = [](QObject* parent) -> VideoPlayer* { return new MediaGalleryPlayer(parent); },
            .fetchVideo = [](QUrl) -> QCoro::Task<std::optional<QString>> { co_return u"clip.mp4"_s; },
            .loadPicture =
                [](const QUrl& url, const QObject*, std::function<void(std::optional<QImage>)> done) {
                    // Answers before returning, so the widget gets its picture or its error within
                    // the call that asked for it.
                    if (url.path().contains(u"missing"_s))
                        done(std::nullopt);
                    else
                        done(mediaGalleryPicture(QSize(300, 200)));
                }};
}

QWidget* mediaGalleryView(const QString& url, bool controls = true) {
    auto* media = new MediaWidget({.url = url, .height = 150, .width = 260.0, .showControls = controls},
                                  mediaGalleryDependencies());
    // Repeats the width and height given in the properties; change both places together.
    media->setFixedSize(260, 150);
    return media;
}

QWidget* buildMediaGalleryPage() {
    return gallery::page(
        {gallery::section(u"Media view"_s,
                          {{u"picture"_s, mediaGalleryView(u"https://host/q.png"_s, false)},
                           {u"video, controls"_s, mediaGalleryView(u"https://host/q.mp4"_s)},
                           {u"video, no controls"_s, mediaGalleryView(u"https://host/q.mp4"_s, false)}}),
         gallery::section({}, {{u"picture error"_s, mediaGalleryView(u"https://host/missing.png"_s)},
                               {u"local address"_s, mediaGalleryView(u"file:///tmp/q.mp4"_s)},
                               {u"unknown"_s, mediaGalleryView(u"https://host/notes.txt"_s)}})});
}

}  // namespace

KESTROVA_GALLERY_PAGE(media, buildMediaGalleryPage)
