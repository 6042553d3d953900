#pragma once

#include "app/model/avatar.h"

#include <QDateTime>
#include <QWidget>

#include <optional>

class AvatarImageWidgetNew;

// The child's current place on the history map: a light blue pin framing the child's
// picture and, when the position is not recent, an amber time label above the pin.
class MapCurrentMarkerWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr double kPinWidth = 43.75;
    static constexpr double kPinHeight = 62.5;
    static constexpr double kStaleWidth = 96;
    static constexpr double kStaleHeight = 87.5;
    static constexpr double kPictureSize = 31;
    static constexpr double kPictureInset = 6.375;

    // `lastRecorded` is the newest stay's last record (invalid when it has none).
    MapCurrentMarkerWidget(std::optional<Avatar> avatar, bool recent, QDateTime lastRecorded,
                           QWidget* parent = nullptr);

    static double markerWidth(bool recent) { return recent ? kPinWidth : kStaleWidth; }
    static double markerHeight(bool recent) { return recent ? kPinHeight : kStaleHeight; }

    bool isRecent() const { return recent_; }
    // The label's time; empty while recent.
    QString timeText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF pinBox() const;

    bool recent_;
    QDateTime lastRecorded_;
    AvatarImageWidgetNew* picture_ = nullptr;
};
