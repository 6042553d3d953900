#pragma once

#include "app/model/avatar.h"
#include "app/widget/map/google_map_view.h"
#include "app/widget/map/widget_marker_renderer.h"

#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <map>
#include <vector>

// What one marker of the web edition's map is drawn from: the marker's widget (made
// when its turn to be drawn comes), its size, the point of it that sits on the position,
// and the pictures it waits for. `look` says what the widget shows: a marker of the same
// id and look reuses the picture drawn before instead of drawing again.
struct BitmapMarkerSpec {
    QString id;
    MapLatLng position;  // as stored; the map gets it clamped and wrapped
    std::function<QWidget*()> view;
    QSizeF size;
    QPointF anchor{0.5, 1.0};
    std::vector<MarkerImageDependency> images;
    std::function<void()> onTap;
    std::function<QWidget*(QWidget* parent)> tooltip;
    QString look;
    QString accessibleName;
};

// Turns a screen's markers into pictures through the App's one renderer, one after the
// other, and hands the finished set over only while the screen still exists. One build
// per key runs at a time: a build asked for while one runs is dropped (the next answer or
// tick brings the markers up to date). A build the renderer refuses (the App is in the
// background) or that fails hands nothing over, so the map keeps what it shows. A
// picture that does not load is drawn without it (the member's initials), and when it
// does come later the screen hears of it, so it can draw that marker again.
class BitmapMarkerBuilder : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(GoogleMapMarkers)>;
    using PictureArrived = std::function<void(const QString& key)>;

    BitmapMarkerBuilder(WidgetMarkerRenderer& renderer, QWidget* owner, PictureArrived pictureArrived = {});

    // False, and nothing started, while a build under `key` runs.
    bool build(const QString& key, std::vector<BitmapMarkerSpec> specs, Done done);
    bool isBuilding(const QString& key) const { return building_.contains(key); }
    // Pictures drawn so far (reused ones not counted).
    int picturesDrawn() const { return picturesDrawn_; }
    // Builds dropped because one under their key was running.
    int buildsDropped() const { return buildsDropped_; }

    // The picture a member's marker waits for: the cloud picture through the shared image
    // cache; none for a built-in picture (drawn, not loaded) or no picture.
    static std::vector<MarkerImageDependency> avatarPictures(const std::optional<Avatar>& avatar, QObject* context);

private:
    struct Cached {
        QString look;
        MarkerBitmap bitmap;
    };
    struct Run {
        QString key;
        std::vector<BitmapMarkerSpec> specs;
        std::size_t next = 0;
        GoogleMapMarkers made;
        std::map<QString, Cached> cache;
        bool withoutPictures = false;  // drawing the current spec again, its pictures left out
        Done done;
    };

    void drawNext(std::shared_ptr<Run> run);
    void drawn(std::shared_ptr<Run> run, WidgetMarkerRenderer::Result result);
    void finish(const std::shared_ptr<Run>& run, bool handOver);
    void watchLatePictures(const QString& key, const std::vector<MarkerImageDependency>& images);
    static GoogleMapMarker marker(const BitmapMarkerSpec& spec, MarkerBitmap bitmap);

    WidgetMarkerRenderer& renderer_;
    QPointer<QWidget> owner_;
    PictureArrived pictureArrived_;
    QSet<QString> building_;
    std::map<QString, std::map<QString, Cached>> cache_;  // per key, per marker id
    int picturesDrawn_ = 0;
    int buildsDropped_ = 0;
};
