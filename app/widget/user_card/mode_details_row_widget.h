#pragma once

#include "app/widget/theme/kit_colors.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QVBoxLayout;

// What a mode row shows, worked out by the screen that owns the row from the mode's
// allowance, the clock and the time left (kit widgets take values, not services).
struct ModeDetailsFigures {
    enum class SlotKind { prev, current, future };
    struct Slot {
        SlotKind kind = SlotKind::future;
        QString text;          // the window as the member reads it
        qint64 tillStart = 0;  // seconds from now to its start
        qint64 tillEnd = 0;    // seconds from now to its end
        friend bool operator==(const Slot&, const Slot&) = default;
    };

    QString displayName;
    QColor modeColor;
    // "ModeAvailabilityType." and the value's name; names the label's test id.
    QString availabilityName;
    bool available = true;         // nothing stands in the way now
    std::optional<QString> label;  // the reason, none when available
    bool labelGranted = false;     // green (a rule grants the mode) rather than red
    bool showSlots = true;
    std::vector<Slot> slots;  // today's windows, in the allowance's order
    bool isCurrentModeRow = false;
    qint64 limit = 0;     // the mode's own daily limit
    qint64 used = 0;      // spent in the mode today
    qint64 modeLeft = 0;  // what the mode still allows today
    qint64 left = 0;      // the smaller of the member's time left and modeLeft

    friend bool operator==(const ModeDetailsFigures&, const ModeDetailsFigures&) = default;
};

// Whether one mode may be used now and when: the reason when not, today's windows and,
// on the mode in use, the time left in the current window. Collapsed it shows the
// current windows (or the next one); the link shows them all.
class ModeDetailsRowWidget : public QWidget {
    Q_OBJECT
public:
    static inline const QColor kGranted = KitColors::kGreen;
    static inline const QColor kRefused = KitColors::kRed;

    ModeDetailsRowWidget(ModeDetailsFigures figures, bool endsSoon, QWidget* parent = nullptr);

    bool isCollapsed() const { return collapsed_; }
    void setCollapsed(bool collapsed);
    const ModeDetailsFigures& figures() const { return figures_; }

    // The windows shown now, in their order.
    std::vector<ModeDetailsFigures::Slot> shownSlots() const;
    // The time left in the current window on the mode in use.
    qint64 currentTimeLeft(const ModeDetailsFigures::Slot& slot) const;
    // The help text when the mode's own daily time ends first; none otherwise.
    static std::optional<QString> getTimeLeftTooltip(qint64 timeLeft, qint64 modeLeft, qint64 limit);
    // The row's name for screen readers: the reason, or that the mode may be used.
    QString availabilityText() const;

private:
    void rebuild();

    ModeDetailsFigures figures_;
    bool endsSoon_;
    bool collapsed_ = true;
    QWidget* content_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
};
