#pragma once

#include "app/model/device.h"
#include "app/ui/mobile_main/dashboard_screen/location_card_parts.h"
#include "app/ui/mobile_main/dashboard_screen/location_history_track.h"

#include <QStringList>
#include <QWidget>

#include <vector>

class LocationAddressLabel;

// What a marker of the history map tells about its place: the address (or the
// position) and one line per visit, oldest first, with its times and device; numbered
// "n. " when the place was visited more than once.
class LocationTooltip : public QWidget {
    Q_OBJECT
public:
    LocationTooltip(LocationCardParts::ReverseGeocode geocode, const std::vector<Device>& devices,
                    const LocationHistoryTrack::PlaceGroup& group, QWidget* parent = nullptr);

    // The visit lines as shown.
    static QStringList visitLines(const LocationHistoryTrack::PlaceGroup& group, const std::vector<Device>& devices);
    LocationAddressLabel* address() const { return address_; }

private:
    LocationAddressLabel* address_ = nullptr;
};
