/*
 * Turns marker widgets into PNG pictures off screen, one render at a time. A request takes the
 * gate or queues for it, waits for the pictures its widget depends on, then draws the widget and
 * passes the gate on. The waits for pictures share one timer, which fails those past their due
 * time. The gate flag, the queue and the waits are plain members without a lock, so the calls
 * belong on the object's own thread.
 */
#include "app/widget/map/widget_marker_renderer.h"

#include "platform/core/callback_awaiter.h"

#include <QBuffer>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QPixmap>

#include <cmath>

using namespace Qt::StringLiterals;

// The wait for one picture, timed on the clock `monotonicMs` gives. Once `settled`, it is passed
// over by the timer and by its loader's late answers.
struct WidgetMarkerRenderer::ImageWait {
    QString name;
    qint64 dueMs = 0;
    std::function<void(std::optional<QString>)> fail;  // ends the whole wait with this source's error
    bool settled = false;
};

WidgetMarkerRenderer::WidgetMarkerRenderer(Dependencies dependencies, QObject* parent)
    : QObject(parent), dependencies_(std::move(dependencies)) {
    expiry_.setSingleShot(true);
    connect(&expiry_, &QTimer::timeout, this, &WidgetMarkerRenderer::expireImageWaits);
}

WidgetMarkerRenderer::~WidgetMarkerRenderer() = default;

// Hands the gate to the request that has waited longest. `busy_` stays true meanwhile, so a
// request made before that turn runs queues up instead of overtaking.
void WidgetMarkerRenderer::releaseGate() {
    if (queue_.empty()) {
        busy_ = false;
        return;
    }
    // The next render starts in its own turn, after this one has unwound.
    std::function<void()> next = std::move(queue_.front());
    queue_.pop_front();
    QMetaObject::invokeMethod(this, std::move(next), Qt::QueuedConnection);
}

void WidgetMarkerRenderer::expireImageWaits() {
    const qint64 now = dependencies_.monotonicMs ? dependencies_.monotonicMs() : 0;
    // Collected first, because failing a wait resumes its render, and what follows may add to
    // `waits_` during the loop.
    std::vector<std::shared_ptr<ImageWait>> due;
    for (const auto& wait : waits_)
        if (!wait->settled && now >= wait->dueMs) due.push_back(wait);
    for (const auto& wait : due)
        if (!wait->settled) wait->fail(u"no image within %1 s"_s.arg(kImageLoadTimeoutMs / 1000));
    std::erase_if(waits_, [](const auto& w) { return w->settled; });
    qint64 next = -1;
    for (const auto& wait : waits_) next = next < 0 ? wait->dueMs : std::min(next, wait->dueMs);
    if (next >= 0) expiry_.start(int(std::clamp<qint64>(next - now, 1, kImageLoadTimeoutMs)));
}

// Gives no value once the pictures have loaded, or the text of the first failure. The list must
// not be empty: with no loader to answer, the wait would never end.
QCoro::Task<std::optional<QString>> WidgetMarkerRenderer::loadImages(std::vector<MarkerImageDependency> images) {
    auto waiting = platform::awaitCallback<std::optional<QString>>(
        [this, images = std::move(images)](std::function<void(std::optional<QString>)> done) {
            // One answer for the whole wait: the first failure, or success once all loaded.
            struct Shared {
                std::function<void(std::optional<QString>)> done;
                int left = 0;
                bool answered = false;
                std::vector<std::shared_ptr<ImageWait>> waits;
                // Marks itself and the waits before calling out, because `done` resumes the
                // render; a later answer then finds nothing to do.
                void answer(std::optional<QString> error) {
                    if (answered) return;
                    answered = true;
                    for (const auto& w : waits) w->settled = true;
                    auto d = std::move(done);
                    d(std::move(error));
                }
            };
            auto shared = std::make_shared<Shared>();
            shared->done = std::move(done);
            shared->left = int(images.size());
            const qint64 now = dependencies_.monotonicMs ? dependencies_.monotonicMs() : 0;
            for (const MarkerImageDependency& image : images) {
                auto wait = std::make_shared<ImageWait>();
                wait->name = image.name;
                wait->dueMs = now + kImageLoadTimeoutMs;
                wait->fail = [shared, name = image.name](std::optional<QString> error) {
                    shared->answer(
                        u"MarkerImageLoadException: %1 failed to load: %2"_s.arg(name, error.value_or(QString())));
                };
                shared->waits.push_back(wait);
                waits_.push_back(wait);
            }
            // A restart delays no live wait: renders take turns, and an answered one has settled
            // its waits. If the timer fires early, `expireImageWaits` finds nothing due and sets
            // it again.
            expiry_.start(int(kImageLoadTimeoutMs));
            // Only locals from here on: a picture already loaded answers at once, and the
            // last answer resumes the render, which may end and free this function's captures.
            const std::vector<MarkerImageDependency> loads = images;
            const std::vector<std::shared_ptr<ImageWait>> waits = shared->waits;
            for (std::size_t i = 0; i < loads.size(); ++i) {
                std::weak_ptr<ImageWait> weak = waits[i];
                // An answer counts once: one that comes after a timeout, after another picture's
                // failure or twice from the same loader is dropped, so `left` reaches 0 when the
                // last picture has loaded.
                loads[i].load([shared, weak](std::optional<QString> error) {
                    auto wait = weak.lock();
                    if (!wait || wait->settled || shared->answered) return;
                    wait->settled = true;
                    if (error) {
                        wait->settled = false;  // fail() reports this source
                        wait->fail(error);
                        return;
                    }
                    if (--shared->left == 0) shared->answer(std::nullopt);
                });
            }
        });
    co_return co_await std::move(waiting);
}

QCoro::Task<WidgetMarkerRenderer::Result> WidgetMarkerRenderer::toBitmapDescriptor(
    QPointer<QWidget> context, QWidget* view, QSizeF logicalSize, std::vector<MarkerImageDependency> images) {
    std::unique_ptr<QWidget> owned(view);
    QPointer<WidgetMarkerRenderer> self(this);
    if (busy_) {
        auto turn = platform::awaitCallback<bool>(
            [this](std::function<void(bool)> go) { queue_.push_back([go = std::move(go)] { go(true); }); });
        co_await std::move(turn);
    }
    busy_ = true;
    const auto fail = [&](const char16_t* code, const QString& message) -> Result {
        return platform::Error{QString::fromUtf16(code), message};
    };
    // The checks come after the turn in the queue, so they judge the state when the render begins,
    // not when it was asked for. The starting value is the answer for a lost context, which leaves
    // that branch empty.
    Result result = fail(kNotMounted, u"BuildContext is no longer mounted."_s);
    if (!context) {
        // nothing more
    } else if (dependencies_.isInBackground && dependencies_.isInBackground()) {
        result = fail(kSkipped, u"MarkerRenderSkippedException: skipped because the app is not in the foreground."_s);
    } else if (!(std::isfinite(logicalSize.width()) && std::isfinite(logicalSize.height()) && logicalSize.width() > 0 &&
                 logicalSize.height() > 0)) {
        result = fail(kArgument, u"logicalSize: width and height must be positive and finite."_s);
    } else {
        std::optional<QString> imageError;
        if (!images.empty()) {
            auto loading = loadImages(std::move(images));
            imageError = co_await std::move(loading);
        }
        // The renderer may have been destroyed during the wait; its members, the gate among them,
        // must not be touched then.
        if (!self) co_return fail(kNotMounted, u"BuildContext is no longer mounted."_s);
        if (imageError)
            result = fail(kImageLoad, *imageError);
        else if (!context || !owned)
            result = fail(kNotMounted, u"BuildContext is no longer mounted."_s);
        else
            result = render(*context, *owned, logicalSize);
    }
    // Failures come through here as well; otherwise the queued requests would never get their
    // turn.
    releaseGate();
    co_return result;
}

WidgetMarkerRenderer::Result WidgetMarkerRenderer::render(QWidget& context, QWidget& view, QSizeF logicalSize) {
    const double ratio = context.devicePixelRatioF();
    if (!(std::isfinite(ratio) && ratio > 0))
        return platform::Error{QString::fromUtf16(kArgument), u"pixelRatio: must be positive and finite."_s};
    // The screen's look (its palette, font, language and direction) under what the marker
    // sets itself.
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.setPalette(view.palette().resolve(context.palette()));
    view.setFont(view.font().resolve(context.font()));
    view.setLocale(context.locale());
    view.setLayoutDirection(context.layoutDirection());
    // Rounded up twice so nothing is cut off: 40.5×30 at a ratio of 1.5 is laid out as 41×30 and
    // drawn into 62×45 pixels, while the result keeps 40.5×30.
    const QSize size(int(std::ceil(logicalSize.width())), int(std::ceil(logicalSize.height())));
    view.resize(size);
    view.ensurePolished();
    if (view.layout()) view.layout()->activate();
    QPixmap pixmap(QSize(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio))));
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's pixels are undefined. Without DrawWindowBackground in the flags below, what
    // the children leave free stays transparent.
    pixmap.fill(Qt::transparent);
    view.render(&pixmap, QPoint(), QRegion(), QWidget::DrawChildren);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!pixmap.toImage().save(&buffer, "PNG") || png.isEmpty())
        return platform::Error{QString::fromUtf16(kEncode), u"Failed to convert widget to marker image bytes."_s};
    return MarkerBitmap{png, logicalSize, ratio};
}
