#pragma once

#include "app/utils/enum_support.h"
#include "app/widget/video_player.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QToolButton;
class QUrl;

KESTROVA_ENUM(MediaKind, picture, video, unknown)

// One picture or one looping video given by its address (a question's or a report's
// media), its kind told by the address's extension. The address comes from others, so
// only http(s) is fetched, within time and size limits; a picture goes through the
// shared image cache, a video is fetched once into a private file and played from it.
class MediaWidget : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::optional<QString> url;
        qreal height = 200;           // a picture's greatest height
        std::optional<qreal> width;   // none: the width the view is given
        bool autoPlay = false;        // a video plays once ready
        bool showControls = false;    // a video's play/pause; a picture left-aligned
        std::function<void()> onTap;  // taps anywhere on the view
    };
    struct Dependencies {
        QStringList imageExtensions;
        QStringList videoExtensions;
        // The player of a video; Qt Multimedia's when not given.
        std::function<VideoPlayer*(QObject* parent)> makePlayer;
        // The local file holding the video's bytes; the shared media file cache when not given.
        std::function<QCoro::Task<std::optional<QString>>(QUrl)> fetchVideo;
        // Hands over the picture at an address, or none; the shared image cache when not given.
        std::function<void(const QUrl&, const QObject* context, std::function<void(std::optional<QImage>)> done)>
            loadPicture;
    };

    enum class State { loading, picture, video, error, unknown };

    MediaWidget(Options options, Dependencies dependencies, QWidget* parent = nullptr);
    ~MediaWidget() override;

    // The kind of `url` (lower-cased): a picture when it holds "." and a picture extension
    // anywhere, else a video likewise, else unknown.
    static MediaKind kindOf(const QString& url, const QStringList& imageExtensions, const QStringList& videoExtensions);

    State state() const;
    MediaKind kind() const { return kind_; }
    VideoPlayer* player() const { return player_; }
    // Where the video is drawn: `width` (or the view's) wide and `height` high, or lower
    // when the video's aspect ratio asks less.
    QRectF videoBox() const;
    static QSizeF videoBoxSize(qreal width, qreal height, const QSize& videoSize);
    void togglePlayPause();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void startVideo();
    void placeControls();
    qreal boxWidth() const;

    Options options_;
    Dependencies dependencies_;
    MediaKind kind_ = MediaKind::unknown;
    bool initialised_ = false;
    bool loadError_ = false;
    bool pictureLoaded_ = false;
    QImage picture_;
    QPointer<VideoPlayer> player_;
    QToolButton* playPause_ = nullptr;
    QWidget* tapLayer_ = nullptr;
};
