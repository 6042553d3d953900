/*
 * Builds a column of two labels for one place: the address, looked up for the centre of the group,
 * and the visits as one text with a line per stay. The visit lines are made once, in the
 * constructor, from the devices passed in, so later device changes do not reach a tooltip that
 * already exists.
 */
#include "app/ui/mobile_main/dashboard_screen/location_tooltip.h"

#include "app/widget/theme/kit_fonts.h"
#include "app/widget/theme/location_colors.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

LocationTooltip::LocationTooltip(LocationCardParts::ReverseGeocode geocode, const std::vector<Device>& devices,
                                 const LocationHistoryTrack::PlaceGroup& group, QWidget* parent)
    : QWidget(parent) {
    setObjectName(u"tid_location_tooltip"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    address_ = new LocationAddressLabel(std::move(geocode), group.centre.latitude, group.centre.longitude, {}, this);
    column->addWidget(address_);
    auto* visits = new QLabel(visitLines(group, devices).join(u'\n'), this);
    visits->setObjectName(u"tid_location_tooltip_visits"_s);
    // Keeps a device name that contains markup from being read as rich text, which would also
    // collapse the line breaks.
    visits->setTextFormat(Qt::PlainText);
    visits->setFont(KitFonts::regular(12));
    // A lighter tone of the text around it: dark on the desktop's light bubble, light on
    // the web map's dark one.
    QPalette lighter = visits->palette();
    lighter.setColor(QPalette::WindowText, KitColors::withAlpha(lighter.color(QPalette::WindowText), 0.72));
    visits->setPalette(lighter);
    column->addWidget(visits);
}

QStringList LocationTooltip::visitLines(const LocationHistoryTrack::PlaceGroup& group,
                                        const std::vector<Device>& devices) {
    QStringList lines;
    const bool numbered = group.stays.size() > 1;
    // Stays are newest first, so counting down gives oldest first. The test comes before the
    // decrement: three stays give 2, 1, 0, and none skips the loop without wrapping the unsigned
    // index.
    for (std::size_t i = group.stays.size(); i-- > 0;) {
        const AvatarBreadcrumb& stay = group.stays[i];
        const auto device = LocationCardParts::deviceById(devices, stay.deviceId);
        QString line = LocationHistoryTrack::formatVisitTimeRange(stay) + u' ' + (device ? device->name : QString());
        // Numbers run parallel to the stays, so a group with numbers 5 and 2 reads "2. " and then
        // "5. ".
        if (numbered && i < std::size_t(group.numbers.size()))
            line = QString::number(group.numbers[qsizetype(i)]) + u". "_s + line;
        lines.append(line);
    }
    return lines;
}
