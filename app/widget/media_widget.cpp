/*
 * Shows a picture or a looping video from an address, or a message when neither is possible. The
 * constructor derives the kind from the address and starts the matching load; its callbacks only
 * set flags and data, then ask for a repaint. state() turns those flags into one value, on which
 * both painting and the play/pause button depend. For a video the file is fetched first, and only
 * then is a player made, connected and started. An optional tap layer covers everything, the
 * button included.
 */
#include "app/widget/media_widget.h"

#include "app/utils/loc_key.h"
#include "app/utils/media_file_cache.h"
#include "app/utils/network_image_cache.h"
#include "app/widget/guarded.h"
#include "app/widget/material_icons.h"
#include "app/widget/system_video_player.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/user_card/picture_painter.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"media_widget"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

constexpr char16_t kMediaBrokenImageGlyph = 0xe3ad;
constexpr char16_t kMediaVideocamOffGlyph = 0xe04c;
constexpr char16_t kMediaVideocamGlyph = 0xe04b;
constexpr char16_t kMediaPlayGlyph = 0xe037;
constexpr char16_t kMediaPauseGlyph = 0xe034;
constexpr int kMediaControlSize = 40;
// An address is shown as plain text, and no longer than this.
constexpr int kMediaShownUrlChars = 200;

// Looks for a dot plus the extension anywhere in the address, so "photo.jpg?size=2" matches "jpg".
// Extensions are given without their dot; `lowered` must already be in lower case, as only the
// extensions are lowered here.
bool mediaAddressHolds(const QString& lowered, const QStringList& extensions) {
    return std::any_of(extensions.begin(), extensions.end(),
                       [&lowered](const QString& extension) { return lowered.contains(u'.' + extension.toLower()); });
}

// Takes every tap on the view, over the play/pause control too.
class MediaTapLayer : public QWidget {
public:
    MediaTapLayer(std::function<void()> onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap)) {
        setObjectName(u"tid_media_tap"_s);
        // Leaves the background unpainted so the media below stays visible.
        setAttribute(Qt::WA_NoSystemBackground);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(loc(u"open_media"_s));
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Counts only when the button is let go inside the layer; dragging off before release
        // cancels the tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
    }
    void keyPressEvent(QKeyEvent* event) override {
        // Gives keyboard users the same action as a tap; other keys go on to the base class.
        if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            onTap_) {
            onTap_();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    std::function<void()> onTap_;
};

}  // namespace

// Pictures are tested first, so an address holding both ".jpg" and ".mp4" is a picture. No address
// at all gives unknown.
MediaKind MediaWidget::kindOf(const QString& url, const QStringList& imageExtensions,
                              const QStringList& videoExtensions) {
    const QString lowered = url.toLower();
    if (mediaAddressHolds(lowered, imageExtensions)) return MediaKind::picture;
    if (mediaAddressHolds(lowered, videoExtensions)) return MediaKind::video;
    return MediaKind::unknown;
}

MediaWidget::MediaWidget(Options options, Dependencies dependencies, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_media"_s);
    const QString url = options_.url.value_or(QString());
    kind_ = kindOf(url, dependencies_.imageExtensions, dependencies_.videoExtensions);
    setMinimumHeight(int(options_.height));
    if (options_.width) setFixedWidth(int(*options_.width));

    // Only known kinds are checked, since an unknown one is never fetched and just has its address
    // shown.
    if (kind_ != MediaKind::unknown && !MediaFileCache::isFetchable(QUrl(url.trimmed()))) {
        // Another kind of address (a file, a data address) is never opened.
        initialised_ = true;
        loadError_ = true;
    } else if (kind_ == MediaKind::picture) {
        // Set at once, because pictureLoaded_ tracks the wait for a picture; state() stays at
        // loading until the callback below has run.
        initialised_ = true;
        auto done = [this](std::optional<QImage> image) {
            pictureLoaded_ = true;
            loadError_ = !image;
            if (image) picture_ = *image;
            update();
        };
        if (dependencies_.loadPicture)
            dependencies_.loadPicture(QUrl(url.trimmed()), this, std::move(done));
        else
            NetworkImageCache::request(QUrl(url.trimmed()), this, std::move(done));
    } else if (kind_ == MediaKind::video) {
        startVideo();
    } else {
        initialised_ = true;
    }
    if (options_.onTap) {
        tapLayer_ = new MediaTapLayer(options_.onTap, this);
        tapLayer_->raise();
    }
    setAccessibleName(loc(u"media"_s));
    placeControls();
}

// Children left to QWidget's destructor would go only after this class's own members. Deleting a
// null pointer does nothing, so no check is needed when no player was made.
MediaWidget::~MediaWidget() {
    // The player goes before the view's other parts.
    delete player_.data();
}

void MediaWidget::startVideo() {
    const QUrl url(options_.url.value_or(QString()).trimmed());
    auto fetching = dependencies_.fetchVideo ? dependencies_.fetchVideo(url) : MediaFileCache::fetch(url);
    guarded(this, std::move(fetching), [this](std::optional<QString> file) {
        if (!file) {
            // state() tests this flag before the error, so without it a failed fetch would show as
            // loading forever.
            initialised_ = true;
            loadError_ = true;
            update();
            return;
        }
        VideoPlayer* player = dependencies_.makePlayer ? dependencies_.makePlayer(this) : makeSystemVideoPlayer(this);
        player_ = player;
        // All signals are connected before initialise() is called at the end, so none sent during
        // it is missed.
        connect(player, &VideoPlayer::ready, this, [this] {
            initialised_ = true;
            player_->setLooping(true);
            if (options_.autoPlay) player_->play();
            placeControls();
            update();
        });
        connect(player, &VideoPlayer::failed, this, [this] {
            initialised_ = true;
            loadError_ = true;
            delete player_.data();
            placeControls();
            update();
        });
        // A signal only requests a repaint; paintEvent fetches the current frame from the player
        // itself.
        connect(player, &VideoPlayer::frameChanged, this, [this] { update(); });
        connect(player, &VideoPlayer::playingChanged, this, [this] { placeControls(); });
        player->initialise(*file);
    });
}

// The order matters: loading comes before error, so every failure path has to set initialised_ as
// well as loadError_. A video counts as such only with a live, initialised player, which lets
// callers use player_ unchecked in that state.
MediaWidget::State MediaWidget::state() const {
    if (!initialised_) return State::loading;
    if (loadError_) return State::error;
    switch (kind_) {
    case MediaKind::picture: return pictureLoaded_ ? State::picture : State::loading;
    case MediaKind::video: return player_ && player_->isInitialised() ? State::video : State::loading;
    case MediaKind::unknown: break;
    }
    return State::unknown;
}

qreal MediaWidget::boxWidth() const { return options_.width.value_or(qreal(width())); }

// Keeps the full width and lowers the height to the video's proportions, up to the given height.
// In 300 by 200, a 1920x1080 video gets 300 by 168.75; a 1080x1920 one would need about 533 and is
// held at 200. An empty video size returns the whole box, which also avoids dividing by zero.
QSizeF MediaWidget::videoBoxSize(qreal width, qreal height, const QSize& videoSize) {
    if (videoSize.isEmpty()) return {width, height};
    const qreal ratio = qreal(videoSize.width()) / videoSize.height();
    return {width, std::min(height, width / ratio)};
}

QRectF MediaWidget::videoBox() const {
    const QSizeF size = videoBoxSize(boxWidth(), options_.height, player_ ? player_->videoSize() : QSize());
    return {0, 0, size.width(), size.height()};
}

QSize MediaWidget::sizeHint() const { return {int(options_.width.value_or(300)), int(options_.height)}; }

// Ignored until the player is initialised. The button is refreshed here directly, besides the
// refresh that playingChanged brings.
void MediaWidget::togglePlayPause() {
    if (!player_ || !player_->isInitialised()) return;
    if (player_->isPlaying())
        player_->pause();
    else
        player_->play();
    placeControls();
    update();
}

// Brings button and tap layer in line with the current state. It can be called repeatedly, and has
// to be after a change of state, play status or size. The button is made when a video is first
// ready and from then on only shown or hidden.
void MediaWidget::placeControls() {
    const bool showButton = options_.showControls && state() == State::video;
    if (showButton && !playPause_) {
        playPause_ = new QToolButton(this);
        playPause_->setObjectName(u"tid_media_play_pause"_s);
        playPause_->setAutoRaise(true);
        playPause_->setIconSize(QSize(kMediaControlSize, kMediaControlSize));
        connect(playPause_, &QToolButton::clicked, this, [this] { togglePlayPause(); });
    }
    if (playPause_) {
        // A child created after its parent is on screen starts hidden, so this call is needed for
        // showing as well as for hiding.
        playPause_->setVisible(showButton);
        const bool playing = player_ && player_->isPlaying();
        playPause_->setIcon(MaterialIcons::icon(playing ? kMediaPauseGlyph : kMediaPlayGlyph, kMediaControlSize,
                                                KitColors::kPrimaryLight));
        const QString text = playing ? loc(u"pause"_s) : loc(u"play"_s);
        playPause_->setToolTip(text);
        playPause_->setAccessibleName(text);
        const QRectF box = videoBox();
        const QSize hint(kMediaControlSize + 8, kMediaControlSize + 8);
        // Sits 5 pixels in from the lower right of the video box, not of the widget: a box of 300
        // by 168.75 puts the 48 pixel button at 247, 115.
        playPause_->setGeometry(int(box.right()) - hint.width() - 5, int(box.bottom()) - hint.height() - 5,
                                hint.width(), hint.height());
    }
    if (tapLayer_) {
        tapLayer_->setGeometry(rect());
        // Raised every time because a button created later would lie above the layer and take its
        // taps.
        tapLayer_->raise();
    }
}

void MediaWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeControls();
}

void MediaWidget::mouseReleaseEvent(QMouseEvent* event) { QWidget::mouseReleaseEvent(event); }

void MediaWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, boxWidth(), options_.height);
    switch (state()) {
    case State::loading: PicturePainter::drawLoading(painter, box, 80); break;
    case State::error: {
        const char16_t glyph = kind_ == MediaKind::video ? kMediaVideocamOffGlyph : kMediaBrokenImageGlyph;
        // The icon and the caption are centred as a pair: at height 200 the icon spans 76 to 104
        // and the text starts at 108.
        const QRectF icon(box.center().x() - 14, box.center().y() - 24, 28, 28);
        PicturePainter::drawGlyph(painter, icon, glyph, 28, KitColors::kOrange);
        QFont font = painter.font();
        font.setPixelSize(11);
        painter.setFont(font);
        painter.setPen(KitColors::kOrange);
        painter.drawText(QRectF(box.left(), icon.bottom() + 4, box.width(), 20), Qt::AlignHCenter | Qt::AlignTop,
                         loc(u"media_not_available"_s));
        break;
    }
    case State::unknown:
        painter.setPen(KitColors::kText);
        // An address may have no spaces to break at, so wrapping is allowed at any character.
        painter.drawText(
            box, Qt::AlignCenter | Qt::TextWrapAnywhere,
            loc(u"unknown_media_format"_s) + u' ' + options_.url.value_or(QString()).left(kMediaShownUrlChars));
        break;
    case State::picture: {
        // Fits the whole picture into the box: 400x400 in 300 by 200 becomes 200 by 200. It then
        // starts at x 50, or at the left edge when controls are shown.
        const QSizeF scaled = QSizeF(picture_.size()).scaled(box.size(), Qt::KeepAspectRatio);
        const qreal left = options_.showControls ? 0 : (box.width() - scaled.width()) / 2;
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(left, (box.height() - scaled.height()) / 2, scaled.width(), scaled.height()),
                          picture_);
        break;
    }
    case State::video: {
        const QRectF area = videoBox();
        // player_ needs no check here, as state() gives video only while it is set.
        const QImage frame = player_->currentFrame();
        // Before the first frame arrives there is nothing to draw, and the area stays empty.
        if (!frame.isNull()) {
            // A portrait frame is narrower than its box: 1080x1920 in 300 by 200 is drawn 112.5
            // wide, centred, starting at x 93.75.
            const QSizeF scaled = QSizeF(frame.size()).scaled(area.size(), Qt::KeepAspectRatio);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRectF(area.center().x() - scaled.width() / 2, area.center().y() - scaled.height() / 2,
                                     scaled.width(), scaled.height()),
                              frame);
        }
        // With no play button to show that this is a video, a camera glyph over the frame does so.
        if (!options_.showControls)
            PicturePainter::drawGlyph(painter, area, kMediaVideocamGlyph, kMediaControlSize, KitColors::kPrimaryLight);
        break;
    }
    }
}
