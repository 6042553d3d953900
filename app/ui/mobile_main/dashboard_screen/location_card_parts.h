#pragma once

#include "app/model/device.h"
#include "app/model/heartbeat/avatar_breadcrumb.h"
#include "app/widget/map/desktop_google_map_view.h"
#include "app/widget/map/google_map_view.h"

#include <QDateTime>
#include <QLabel>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QFrame;
class QHBoxLayout;

// The pieces the location screens share: the spinner and the no-location panel of a
// map area, the device, address and last-update rows of a position.
namespace LocationCardParts {

using ReverseGeocode = std::function<QCoro::Task<std::optional<QString>>(double latitude, double longitude)>;

inline constexpr char16_t kLocationOffGlyph = 0xe0c7;
inline constexpr char16_t kLocationOnGlyph = 0xe0c8;
inline constexpr char16_t kPinGlyph = 0xe55f;
inline constexpr char16_t kClockGlyph = 0xe8b5;
inline constexpr char16_t kPhoneGlyph = 0xe324;
inline constexpr char16_t kMoreVertGlyph = 0xe5d4;

// A box with a thin rounded border, named `name`.
QFrame* framedBox(const QString& name, QWidget* parent);
// The map area's spinner, centred in a widget that fills the area.
QWidget* mapSpinner(QWidget* parent);
// The light grey panel "no location" with `description` under its title.
QWidget* noLocationPanel(const QString& description, QWidget* parent);

// The first device of the list with that id; none for an empty id or no such device.
std::optional<Device> deviceById(const std::vector<Device>& devices, const QString& deviceId);
// Whether the device's time is not tracked: switched off, or unset on a device that is
// not a child's.
bool isUntracked(const Device& device);
// The device's name, or "unknown device" when it is unknown or has no name.
QString deviceName(const std::optional<Device>& device);

// A row: the device's platform picture (a phone for an unknown device), its name and,
// under it, "not tracked" when its time is not tracked.
QWidget* deviceRow(const std::optional<Device>& device, QWidget* parent);
// A row: a clock, "last update" and "time, relative time", amber when not recent.
QWidget* lastUpdateRow(const QDateTime& lastRecorded, const QDateTime& now, bool recent, QWidget* parent);

}  // namespace LocationCardParts

// A position's address, looked up when shown: a small spinner while the lookup runs,
// then `format` of the address or, without one, of the position with four decimals.
class LocationAddressLabel : public QLabel {
    Q_OBJECT
public:
    LocationAddressLabel(LocationCardParts::ReverseGeocode geocode, double latitude, double longitude,
                         std::function<QString(const QString&)> format, QWidget* parent = nullptr);

    bool isPending() const { return pending_; }

private:
    bool pending_ = true;
};

// What a location screen's map area shows.
enum class LocationMapState { spinner, noLocation, map };

// The content of a location screen's map area (a box with a grid layout): the spinner,
// the no-location panel or a map: the tile map drawing the marker widgets (desktop) or
// the web edition's map of marker pictures. It is made again only when the state or
// its key changes (a map of another track, a panel naming another window); otherwise
// the map takes the new markers and paths and keeps its camera.
class LocationMapArea {
public:
    using MakeMap = std::function<DesktopGoogleMapView*(QWidget* parent)>;
    using MakeWebMap = std::function<GoogleMapView*(QWidget* parent)>;

    LocationMapArea() = default;
    explicit LocationMapArea(QWidget* area) : area_(area) {}

    void show(LocationMapState state, const QString& key, const QString& noLocationDescription, const MakeMap& makeMap,
              std::shared_ptr<DesktopMapMarkers> markers, std::shared_ptr<DesktopMapPolylines> polylines = nullptr);
    void showWeb(LocationMapState state, const QString& key, const QString& noLocationDescription,
                 const MakeWebMap& makeMap, const GoogleMapMarkers& markers,
                 std::shared_ptr<DesktopMapPolylines> polylines = nullptr);

    LocationMapState state() const { return state_; }
    // The tile surface the markers are on (the web map's own one).
    DesktopGoogleMapView* map() const { return map_; }
    GoogleMapView* webMap() const { return webMap_; }

private:
    // True when the area shows that state and key already.
    bool shows(LocationMapState state, const QString& key) const;
    void replace(LocationMapState state, const QString& key, const QString& noLocationDescription,
                 const std::function<QWidget*(QWidget* parent)>& makeMap);

    QWidget* area_ = nullptr;
    LocationMapState state_ = LocationMapState::spinner;
    QString key_;
    QPointer<QWidget> content_;
    QPointer<DesktopGoogleMapView> map_;
    QPointer<GoogleMapView> webMap_;
};
