/*
 * Plays a local file through QMediaPlayer and keeps the latest picture of its video sink as a
 * QImage for a view to draw. Initialising starts the load and a one-shot deadline together;
 * whichever comes first of loaded media, an error or the deadline settles the outcome as ready()
 * or failed(). done_ marks it settled and is not reset, so an object reports one outcome in its
 * life.
 */
#include "media/qt_video_player.h"

#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include <atomic>

namespace {
// Atomic, so that liveCount() may be read from another thread than the one that makes and destroys
// players.
std::atomic<int> liveQtVideoPlayers{0};
}

QtVideoPlayer::QtVideoPlayer(QObject* parent) : VideoPlayer(parent) {
    ++liveQtVideoPlayers;
    player_ = new QMediaPlayer(this);
    sink_ = new QVideoSink(this);
    player_->setVideoSink(sink_);
    deadline_.setSingleShot(true);
    deadline_.setInterval(kInitialiseTimeoutMs);
    connect(&deadline_, &QTimer::timeout, this, [this] { fail(); });
    connect(player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        // Loaded and buffered can both arrive for one file; only the first may emit ready().
        if (done_) return;
        if (status == QMediaPlayer::InvalidMedia) {
            fail();
        } else if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia) {
            done_ = true;
            initialised_ = true;
            deadline_.stop();
            Q_EMIT ready();
        }
    });
    connect(player_, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString&) {
        // Once ready() has gone out, fail() returns at once, so a later playback error emits no
        // failed().
        if (error != QMediaPlayer::NoError) fail();
    });
    connect(player_, &QMediaPlayer::playbackStateChanged, this, [this] { Q_EMIT playingChanged(); });
    connect(sink_, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
        frame_ = frame.toImage();
        Q_EMIT frameChanged();
    });
}

QtVideoPlayer::~QtVideoPlayer() {
    // The sink goes first so that no picture arrives while the player stops.
    player_->setVideoSink(nullptr);
    player_->stop();
    --liveQtVideoPlayers;
}

int QtVideoPlayer::liveCount() { return liveQtVideoPlayers.load(); }

void QtVideoPlayer::initialise(const QString& localFile) {
    // Without an audio output the video plays silently.
    player_->setAudioOutput(nullptr);
    player_->setSource(QUrl::fromLocalFile(localFile));
    deadline_.start();
}

void QtVideoPlayer::fail() {
    if (done_) return;
    // Set before stop(), whose own status changes would otherwise find the outcome still open.
    done_ = true;
    deadline_.stop();
    player_->stop();
    Q_EMIT failed();
}

void QtVideoPlayer::setLooping(bool looping) { player_->setLoops(looping ? QMediaPlayer::Infinite : 1); }

void QtVideoPlayer::play() { player_->play(); }

void QtVideoPlayer::pause() { player_->pause(); }

bool QtVideoPlayer::isPlaying() const { return player_->playbackState() == QMediaPlayer::PlayingState; }

// Before the metadata is known the size comes from the last picture, which is 0 x 0 until a first
// frame has arrived.
QSize QtVideoPlayer::videoSize() const {
    const QSize resolution = player_->metaData().value(QMediaMetaData::Resolution).toSize();
    if (resolution.isValid() && !resolution.isEmpty()) return resolution;
    return frame_.size();
}

// The program loads this library when the first video plays, so Qt Multimedia and the
// sound libraries it pulls in are not mapped into a process that never shows one.
extern "C" Q_DECL_EXPORT VideoPlayer* kestrovaMakeVideoPlayer(QObject* parent) { return new QtVideoPlayer(parent); }
