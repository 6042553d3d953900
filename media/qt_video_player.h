#pragma once

#include "app/widget/video_player.h"

#include <QTimer>

class QMediaPlayer;
class QVideoSink;

// The video player of Qt Multimedia, its pictures taken from a video sink so that the
// media view draws them itself. Initialising gives up after kInitialiseTimeoutMs.
class QtVideoPlayer final : public VideoPlayer {
    Q_OBJECT
public:
    static constexpr int kInitialiseTimeoutMs = 15000;

    explicit QtVideoPlayer(QObject* parent = nullptr);
    ~QtVideoPlayer() override;

    void initialise(const QString& localFile) override;
    bool isInitialised() const override { return initialised_; }
    void setLooping(bool looping) override;
    void play() override;
    void pause() override;
    bool isPlaying() const override;
    QSize videoSize() const override;
    QImage currentFrame() const override { return frame_; }

    // Players alive in the process (a view that goes takes its player with it).
    static int liveCount();

private:
    void fail();

    QMediaPlayer* player_ = nullptr;
    QVideoSink* sink_ = nullptr;
    QTimer deadline_;
    QImage frame_;
    bool initialised_ = false;
    bool done_ = false;
};
