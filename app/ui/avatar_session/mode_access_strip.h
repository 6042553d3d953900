#pragma once

#include "app/model/time_slot.h"
#include "platform/value/value.h"

#include <QColor>
#include <QDateTime>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

// Where a mode's access times of one day fall on the strip from 06:00 to 24:00, laid out
// as a row of parts sized in minutes: gaps and blocks for the slots, and above them the
// slots grouped (a slot less than an hour after the group's last one joins it) with their
// labels. Slots before 06:00 are the night's, counted apart. Positions are shares of the
// row (0 to 1).
struct ModeAccessStripLayout {
    static constexpr qint64 kDayStart = 21600;  // 06:00
    static constexpr qint64 kJoinSeconds = 3600;
    static constexpr int kStripMinutes = 1080;

    struct Block {
        double from = 0;
        double to = 0;
        QString tooltip;
    };
    struct Group {
        double from = 0;
        double to = 0;
        int count = 0;
        qint64 spanMinutes = 0;
        bool icon = false;   // a span under two hours: the layers icon with the count
        QString countText;   // two hours or more with several slots: "2 access times"
        QString startText;   // more than two hours: the start at the left …
        QString endText;     // … and the end at the right
        QString joinedText;  // exactly two hours: "start-end"
        QString tooltip;     // the group's slots, one per line
    };

    std::vector<Block> blocks;
    std::vector<Group> groups;
    int nightCount = 0;
    QString nightTooltip;

    // `slots`: the mode's slots of the day, earliest start first; an all-day slot counts
    // as 00:00–06:00 and 06:00–24:00. Times are written for `day`.
    static ModeAccessStripLayout compute(const std::vector<TimeSlot>& slots, const platform::Timestamp& day);
    // The share of the strip where the now marker stands, none outside 06:00–23:59.
    static std::optional<double> nowAt(const QDateTime& now);
};

// The strip of one mode's access times for the chosen day, between a sun and a moon,
// with the hour labels under it and, on today's tab, the now marker. Painted in one
// widget; each block, label and icon carries its tool tip, and for the keyboard the strip
// is one stop whose tool tip lists them all.
class ModeAccessStrip : public QWidget {
    Q_OBJECT
public:
    explicit ModeAccessStrip(QWidget* parent = nullptr);

    // `now` given only on today's tab.
    void setData(const QColor& colour, ModeAccessStripLayout layout, std::optional<QDateTime> now,
                 const QStringList& hourLabels);
    const ModeAccessStripLayout& layout() const { return layout_; }
    // The marker's share of the strip, none when it is not shown.
    std::optional<double> nowMarker() const { return now_ ? ModeAccessStripLayout::nowAt(*now_) : std::nullopt; }
    // Every tool tip of the strip, one per line (what the keyboard gets).
    QString allTooltips() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    struct Region {
        QRectF area;
        QString tooltip;
    };
    QRectF barArea() const;
    std::vector<Region> regions() const;

    QColor colour_;
    ModeAccessStripLayout layout_;
    std::optional<QDateTime> now_;
    QStringList hours_;
};
