#pragma once

#include "app/model/device.h"
#include "app/model/profile.h"
#include "app/model/session.h"
#include "app/model/session_status.h"
#include "app/widget/table/grouped_list_view.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QMetaType>
#include <QString>
#include <QStyledItemDelegate>

#include <vector>

// One session as its card shows it.
struct SessionCardData {
    QString sessionId;
    QString modeText;  // the mode's name and "on <device>"
    QColor modeColour;
    SessionStatusEnum status = SessionStatusEnum::FINISHED_NORMAL;
    bool illegally = false;
    QString timeLine;  // start " - " end, "live" or "offline"
    QColor timeColour;
    bool free = false;
    QString figures;  // "free", "—", or the token and free times
    QString tokenTime;
    QString freeTime;
    QString note;
};
Q_DECLARE_METATYPE(SessionCardData)

// The session cards of the sessions panels (a member's, a device's): what a card shows
// and how a row of a grouped list paints it.
namespace SessionCards {

constexpr int kCardHeight = 72;
constexpr int kNoteHeight = 22;

// One day of a sessions panel: its sessions, newest first, and their time paid with
// tokens and free time.
struct DayGroup {
    QString label;
    std::vector<Session> sessions;  // newest first
    qint64 tokenSeconds = 0;
    qint64 freeSeconds = 0;
};

// The whole seconds paid with tokens, and the whole counted seconds less those.
qint64 tokenSeconds(const Session& session);
qint64 freeSeconds(const Session& session);
// Sorted newest first and cut into days (labels relative to `reference`), in the
// order the days first appear.
std::vector<DayGroup> groupByDay(std::vector<Session> sessions, const QDateTime& reference);

// The card of a session: the mode line in the mode's colour ("?????" and the default
// colour for a mode not in the list, no device part for a device not in it), the time
// line in the status colour, and the token and free times.
SessionCardData cardOf(const Session& session, const platform::Timestamp& now, const QHash<QString, Profile>& modesById,
                       const QHash<QString, Device>& devicesById);

// The list's groups of the days: a header with the day's token and free time, a card
// per session.
std::vector<GroupedListView::Group> listGroupsOf(const std::vector<DayGroup>& days, const platform::Timestamp& now,
                                                 const QHash<QString, Profile>& modesById,
                                                 const QHash<QString, Device>& devicesById);

// Paints one session card per row: the mode line, the time line and the figures.
class Delegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace SessionCards
