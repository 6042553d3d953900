#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

// A player of one local video file, as the media view drives it: it initialises (reads
// the file until its first picture), then plays, pauses and loops, and hands out its
// current picture. The program's is Qt Multimedia's; tests give their own.
class VideoPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts initialising from `localFile`; ready() or failed() follows once.
    virtual void initialise(const QString& localFile) = 0;
    virtual bool isInitialised() const = 0;
    virtual void setLooping(bool looping) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual bool isPlaying() const = 0;
    // The video's own size in pixels (its aspect ratio); empty until known.
    virtual QSize videoSize() const = 0;
    virtual QImage currentFrame() const = 0;

Q_SIGNALS:
    void ready();
    void failed();
    void frameChanged();
    void playingChanged();
};
