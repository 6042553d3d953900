#include "app/widget/system_video_player.h"

#include "app/widget/video_player.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QLibrary>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Stands in when the media library is missing: tells the view at once that it failed.
class UnavailableVideoPlayer final : public VideoPlayer {
public:
    using VideoPlayer::VideoPlayer;
    void initialise(const QString&) override {
        QTimer::singleShot(0, this, [this] { Q_EMIT failed(); });
    }
    bool isInitialised() const override { return false; }
    void setLooping(bool) override {}
    void play() override {}
    void pause() override {}
    bool isPlaying() const override { return false; }
    QSize videoSize() const override { return {}; }
    QImage currentFrame() const override { return {}; }
};

using MakeVideoPlayer = VideoPlayer* (*)(QObject*);

MakeVideoPlayer resolveVideoPlayerFactory() {
    // The library stays loaded for the life of the process, like the program's others.
    QLibrary library(QDir(QCoreApplication::applicationDirPath()).filePath(u"kestrova_media"_s));
    auto entry = reinterpret_cast<MakeVideoPlayer>(library.resolve("kestrovaMakeVideoPlayer"));
    if (!entry) qWarning().noquote() << u"Video player unavailable: %1"_s.arg(library.errorString());
    return entry;
}

}  // namespace

VideoPlayer* makeSystemVideoPlayer(QObject* parent) {
    static const MakeVideoPlayer factory = resolveVideoPlayerFactory();
    if (factory) return factory(parent);
    return new UnavailableVideoPlayer(parent);
}
