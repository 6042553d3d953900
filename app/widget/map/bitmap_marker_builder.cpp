/*
 * Draws a list of marker specs as a chain of asynchronous steps that share one Run. build reserves
 * the key and starts drawNext, which reuses kept pictures until it meets a marker that needs
 * drawing and sends that one to the renderer. drawn stores the answer, moves the index on and
 * calls drawNext again, until finish releases the key. The pictures gathered in Run replace the
 * kept ones only when the whole list has succeeded.
 */
#include "app/widget/map/bitmap_marker_builder.h"

#include "app/utils/network_image_cache.h"
#include "app/widget/guarded.h"
#include "app/widget/user_card/picture_painter.h"

#include <QLoggingCategory>
#include <QTimer>

using namespace Qt::StringLiterals;

// The threshold is warning, so the info line about a marker drawn without its picture stays silent
// unless logging rules enable it.
Q_LOGGING_CATEGORY(lcBitmapMarkerBuilder, "kestrova.map.markers", QtWarningMsg)

BitmapMarkerBuilder::BitmapMarkerBuilder(WidgetMarkerRenderer& renderer, QWidget* owner,
                                         PictureArrived pictureArrived)
    : QObject(owner), renderer_(renderer), owner_(owner), pictureArrived_(std::move(pictureArrived)) {}

std::vector<MarkerImageDependency> BitmapMarkerBuilder::avatarPictures(const std::optional<Avatar>& avatar,
                                                                       QObject* context) {
    if (!avatar || !PicturePainter::isCustomCloudImage(avatar->img)) return {};
    const QString address = avatar->img->trimmed();
    QPointer<QObject> owner(context);
    return {MarkerImageDependency{
        .name = address,
        .load = [address, owner](std::function<void(std::optional<QString>)> done) {
            // Without its screen nothing waits for it: the render's own time limit ends it.
            if (!owner) return;
            // The answer is turned round here: done takes an error text, so an image that arrived
            // becomes nullopt and a missing one becomes the message.
            NetworkImageCache::request(QUrl(address), owner, [done](std::optional<QImage> image) {
                done(image ? std::nullopt : std::optional<QString>(u"no picture at the address"_s));
            });
        }}};
}

// With no specs, or with every picture reusable, done runs before this returns. True means only
// that the build was started: one that fails later never calls done.
bool BitmapMarkerBuilder::build(const QString& key, std::vector<BitmapMarkerSpec> specs, Done done) {
    if (building_.contains(key)) {
        ++buildsDropped_;
        return false;
    }
    building_.insert(key);
    auto run = std::make_shared<Run>();
    run->key = key;
    run->specs = std::move(specs);
    run->done = std::move(done);
    drawNext(run);
    return true;
}

GoogleMapMarker BitmapMarkerBuilder::marker(const BitmapMarkerSpec& spec, MarkerBitmap bitmap) {
    return GoogleMapMarker{.id = spec.id,
                           .position = MapLatLng::clampedAndWrapped(spec.position.latitude, spec.position.longitude),
                           .icon = std::move(bitmap),
                           .anchor = spec.anchor,
                           .onTap = spec.onTap,
                           .tooltip = spec.tooltip,
                           .accessibleName = spec.accessibleName};
}

void BitmapMarkerBuilder::drawNext(std::shared_ptr<Run> run) {
    if (!owner_) return finish(run, false);
    const std::map<QString, Cached>& kept = cache_[run->key];
    // Markers that look as they did last time take their picture without drawing.
    while (run->next < run->specs.size()) {
        // If only B of A, B, C has a new look, the loop takes A, stops at B, and takes C when
        // drawn calls back. An empty look always stops it, so that marker is drawn each time.
        const BitmapMarkerSpec& spec = run->specs[run->next];
        const auto found = kept.find(spec.id);
        if (spec.look.isEmpty() || found == kept.end() || found->second.look != spec.look) break;
        // Copied into the run because finish replaces the key's whole cache; markers no longer in
        // the list drop out that way.
        run->cache.insert_or_assign(spec.id, found->second);
        run->made.insert_or_assign(spec.id, marker(spec, found->second.bitmap));
        ++run->next;
    }
    if (run->next >= run->specs.size()) return finish(run, true);
    const BitmapMarkerSpec& spec = run->specs[run->next];
    QWidget* view = spec.view ? spec.view() : nullptr;
    if (!view) view = new QWidget;
    // The images are copied, not moved: drawn still needs them in the spec to watch for late ones.
    std::vector<MarkerImageDependency> images = run->withoutPictures ? std::vector<MarkerImageDependency>{} : spec.images;
    // Counts attempts, so a marker tried with its pictures and then without them adds two.
    ++picturesDrawn_;
    guarded(this, renderer_.toBitmapDescriptor(owner_, view, spec.size, std::move(images)),
            [this, run](WidgetMarkerRenderer::Result result) { drawn(run, std::move(result)); });
}

void BitmapMarkerBuilder::drawn(std::shared_ptr<Run> run, WidgetMarkerRenderer::Result result) {
    // The screen went while the picture was drawn: nothing is handed over.
    if (!owner_) return finish(run, false);
    const BitmapMarkerSpec& spec = run->specs[run->next];
    if (!result) {
        const QString code = result.error().code;
        if (code == QString::fromUtf16(WidgetMarkerRenderer::kImageLoad) && !run->withoutPictures) {
            // A picture that does not come must not keep the member off the map: drawn
            // without it now, and again once it does come.
            qCInfo(lcBitmapMarkerBuilder) << "Marker" << spec.id << "drawn without its picture:"
                                          << result.error().message;
            watchLatePictures(run->key, spec.images);
            // The flag allows one retry per marker; a second image failure falls through to the
            // warning and ends the run.
            run->withoutPictures = true;
            return drawNext(run);
        }
        // Refused in the background: the next answer or tick tries again.
        if (code != QString::fromUtf16(WidgetMarkerRenderer::kSkipped) &&
            code != QString::fromUtf16(WidgetMarkerRenderer::kNotMounted))
            qCWarning(lcBitmapMarkerBuilder) << "A map marker could not be drawn:" << code << result.error().message;
        // One failure ends the whole run: if the third of five fails, the two already made are
        // discarded and the kept cache stays as it was.
        return finish(run, false);
    }
    // A picture drawn without its pictures is not kept: the next build draws it again.
    if (!run->withoutPictures) run->cache.insert_or_assign(spec.id, Cached{spec.look, *result});
    // This moves the bitmap out of the result, so it has to follow the cache line, which copies
    // it.
    run->made.insert_or_assign(spec.id, marker(spec, std::move(*result)));
    // Cleared so that the next marker waits for its own pictures again.
    run->withoutPictures = false;
    ++run->next;
    drawNext(run);
}

void BitmapMarkerBuilder::finish(const std::shared_ptr<Run>& run, bool handOver) {
    // The key is released and the cache stored before done is called, so done may start another
    // build under the same key and find these pictures.
    building_.remove(run->key);
    if (!handOver || !owner_) return;
    cache_[run->key] = std::move(run->cache);
    Done done = std::move(run->done);
    if (done) done(std::move(run->made));
}

void BitmapMarkerBuilder::watchLatePictures(const QString& key, const std::vector<MarkerImageDependency>& images) {
    if (!pictureArrived_) return;
    QPointer<BitmapMarkerBuilder> self(this);
    for (const MarkerImageDependency& image : images) {
        if (!image.load) continue;
        // Each image is asked for once more and reports on its own, so two late pictures for one
        // marker call pictureArrived_ twice; an error ends the wait for that image.
        image.load([self, key](std::optional<QString> error) {
            if (error || !self) return;
            // In a turn of its own: the answer may come while a build is on the stack.
            QTimer::singleShot(0, self, [self, key] {
                if (self && self->pictureArrived_) self->pictureArrived_(key);
            });
        });
    }
}
