#pragma once

#include "app/model/avatar.h"
#include "app/model/heartbeat/avatar_breadcrumb.h"
#include "app/utils/enum_support.h"
#include "app/widget/map/desktop_google_map_view.h"

#include <QDateTime>
#include <QWidget>

#include <optional>

class AvatarImageWidgetNew;

// The two presentations of the family map: the small card and the full sheet.
KESTROVA_ENUM(FamilyMapViewType, COMPACT, FULL)

// A family member's marker: the round picture alone while the position is recent;
// older, the picture faded and under it a white pill with a clock and the time of the
// position in amber.
class AvatarMarkerWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr double kFadedOpacity = 0.62;

    AvatarMarkerWidget(FamilyMapViewType type, bool recent, std::optional<Avatar> avatar, QDateTime time,
                       QWidget* parent = nullptr);

    static double avatarIconSize(FamilyMapViewType type) { return type == FamilyMapViewType::FULL ? 44 : 32; }
    static double markerWidth(FamilyMapViewType type, bool recent) {
        if (recent) return avatarIconSize(type);
        return type == FamilyMapViewType::FULL ? 96 : 68;
    }
    static double markerHeight(FamilyMapViewType type, bool recent) { return recent ? avatarIconSize(type) : 80; }
    // The member's map marker at the breadcrumb, centred on it and named after the
    // member; its look is the position, the freshness, the time and the picture shown.
    static DesktopMapMarker desktopMarker(FamilyMapViewType type, const Avatar& avatar,
                                          const AvatarBreadcrumb& breadcrumb, bool recent, std::function<void()> onTap);

    bool isRecent() const { return recent_; }
    // The pill's time text; empty while recent.
    QString timeText() const;
    AvatarImageWidgetNew* picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FamilyMapViewType type_;
    bool recent_;
    QDateTime time_;
    AvatarImageWidgetNew* picture_ = nullptr;
};
