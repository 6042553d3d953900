#pragma once

#include "platform/core/expected.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

// A marker's picture for the map: PNG bytes at the display's pixel ratio.
struct MarkerBitmap {
    QByteArray png;
    QSizeF logicalSize;
    double pixelRatio = 1;
};

// A picture a marker shows that must be loaded before it is drawn. `load` starts loading
// and calls its argument once: with nothing when loaded, with the error when it failed.
struct MarkerImageDependency {
    QString name;
    std::function<void(std::function<void(std::optional<QString> error)>)> load;
};

// Draws a widget off screen into a marker picture. Renders run one at a time in the order
// they were asked for; one that fails releases the next all the same. Nothing is drawn
// while the App is in the background. A picture that neither loads nor fails within
// kImageLoadTimeoutMs fails its render, so later renders never queue behind it.
class WidgetMarkerRenderer : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        // True when the App's life-cycle state is known and it is not in the foreground.
        std::function<bool()> isInBackground;
        // The monotonic clock, in milliseconds.
        std::function<qint64()> monotonicMs;
    };
    using Result = platform::Expected<MarkerBitmap>;

    static constexpr qint64 kImageLoadTimeoutMs = 10'000;
    // The error codes; the messages are the failures' own texts.
    static constexpr char16_t kNotMounted[] = u"not-mounted";
    static constexpr char16_t kSkipped[] = u"MarkerRenderSkippedException";
    static constexpr char16_t kImageLoad[] = u"MarkerImageLoadException";
    static constexpr char16_t kArgument[] = u"invalid-argument";
    static constexpr char16_t kEncode[] = u"encode-failed";

    explicit WidgetMarkerRenderer(Dependencies dependencies, QObject* parent = nullptr);
    ~WidgetMarkerRenderer() override;

    // Draws `view` (taken) at `logicalSize` with the look of `context` (the screen asking).
    QCoro::Task<Result> toBitmapDescriptor(QPointer<QWidget> context, QWidget* view, QSizeF logicalSize,
                                           std::vector<MarkerImageDependency> images = {});

    // Fails the picture waits that have run out of time; the timer calls it.
    void expireImageWaits();
    // Renders waiting for their turn (the one running not counted).
    int queued() const { return int(queue_.size()); }

private:
    struct ImageWait;
    QCoro::Task<std::optional<QString>> loadImages(std::vector<MarkerImageDependency> images);
    Result render(QWidget& context, QWidget& view, QSizeF logicalSize);
    void releaseGate();

    Dependencies dependencies_;
    bool busy_ = false;
    std::deque<std::function<void()>> queue_;
    std::vector<std::shared_ptr<ImageWait>> waits_;
    QTimer expiry_;
};
