#pragma once

#include "app/enum/app_style_enum.h"
#include "app/model/calendar/calendar_time_slot.h"
#include "platform/value/value.h"

#include <QDateTime>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;
class QTimer;

// How long is left of an activity's due window on its day: orange while the window is
// open, pink-red once it is over; on another day, how long ago the activity was made.
// A bomb replaces the timer when missing the window has consequences.
class DueTimeWidget : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        std::function<QDateTime()> now;  // the corrected present, in the app time zone
    };

    static constexpr int kRefreshMs = 10000;

    // What the badge reads at `now`: the text and whether the window is still open.
    struct Reading {
        QString text;
        bool open = false;
    };
    static Reading read(const CalendarTimeSlot& timeSlot, const std::optional<platform::Timestamp>& date,
                        const QDateTime& now);
    // The badge of a reading, for a list that paints its rows: its size, and the badge
    // painted in `box` of that size.
    static QSize badgeSize(AppStyleEnum style, bool hasConsequences, const QString& text);
    // The consequence's bomb mark, drawn in `color` inside `box`.
    static void paintBomb(QPainter& painter, const QRectF& box, const QColor& color);
    static void paintBadge(QPainter& painter, const QRectF& box, AppStyleEnum style, bool hasConsequences,
                           const Reading& reading);

    DueTimeWidget(const Dependencies& dependencies, AppStyleEnum style, std::optional<CalendarTimeSlot> timeSlot,
                  std::optional<platform::Timestamp> date, bool hasConsequences, QWidget* parent = nullptr);

    // Reads the time again; the 10-second timer calls it, and tests after moving the clock.
    void refresh();

    const QString& text() const { return text_; }
    bool isOpen() const { return open_; }
    QColor accent() const;
    bool refreshesPeriodically() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static QFont textFont(AppStyleEnum style);
    static int padding(AppStyleEnum style, bool hasConsequences);
    static int iconSide(AppStyleEnum style, bool hasConsequences);

    Dependencies dependencies_;
    AppStyleEnum style_;
    std::optional<CalendarTimeSlot> timeSlot_;
    std::optional<platform::Timestamp> date_;
    bool hasConsequences_;
    QString text_;
    bool open_ = false;
    QTimer* timer_ = nullptr;
};
