#pragma once

#include "app/model/device.h"
#include "app/model/profile.h"
#include "app/model/session.h"
#include "app/ui/mobile_main/dashboard_screen/mobile_avatar_sessions_overlay.h"

#include <QHash>
#include <QStyledItemDelegate>

// The session cards of the sessions panels (a member's, a device's): what a card shows
// and how a row of a grouped list paints it.
namespace SessionCards {

constexpr int kCardHeight = 72;
constexpr int kNoteHeight = 22;

// The card of a session: the mode line in the mode's colour ("?????" and the default
// colour for a mode not in the list, no device part for a device not in it), the time
// line in the status colour, and the token and free times.
SessionCardData cardOf(const Session& session, const platform::Timestamp& now, const QHash<QString, Profile>& modesById,
                       const QHash<QString, Device>& devicesById);

// Paints one session card per row: the mode line, the time line and the figures.
class Delegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace SessionCards
