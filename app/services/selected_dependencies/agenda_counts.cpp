/*
 * Turns one list of activities into a row of counts per avatar, in the order of the avatars. The
 * family's pending approvals are summed first and copied into each row; then the activities are
 * sorted by status for each avatar in turn.
 */
#include "app/services/selected_dependencies/agenda_counts.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// An exclusion without a date holds for every day, one with a date only for that day. It is
// matched by the avatar's id, while belongSmartIds is matched by the smart id.
bool agendaExcludedToday(const Activity& activity, const QString& avatarId, const QString& today) {
    return std::any_of(
        activity.excludeCalendars.begin(), activity.excludeCalendars.end(), [&](const ActivityExclusion& exclusion) {
            return exclusion.avatarId == avatarId && (!exclusion.dateString || *exclusion.dateString == today);
        });
}

}  // namespace

std::vector<ActivitiesAgenda> agendaCounts(const std::vector<Activity>& activities, const std::vector<Avatar>& avatars,
                                           const QDate& today) {
    using S = ActivityStatusEnum;
    const QString todayText = today.toString(u"yyyy-MM-dd"_s);
    // An activity of two children waits for approval twice.
    qint64 toApprove = 0;
    for (const Activity& activity : activities)
        if (activity.status == S::approval_required) toApprove += activity.belongSmartIds.size();

    std::vector<ActivitiesAgenda> agendas;
    agendas.reserve(avatars.size());
    for (const Avatar& avatar : avatars) {
        ActivitiesAgenda agenda{avatar.smartId(), toApprove};
        for (const Activity& activity : activities) {
            const qint64 pairs = activity.belongSmartIds.count(agenda.avatarId);
            if (pairs == 0) continue;
            // A status not named here adds to no count.
            switch (activity.status) {
            case S::approval_required: agenda.forApproval += pairs; break;
            case S::rejected: agenda.rejected += pairs; break;
            case S::done:
            case S::approved: agenda.completed += pairs; break;
            case S::due:
            case S::nearly_done:
            case S::in_progress:
                // An exclusion takes away only work still to do; approvals, rejections and
                // finished activities count regardless.
                if (!agendaExcludedToday(activity, avatar.id, todayText)) agenda.outstanding += pairs;
                break;
            }
        }
        agendas.push_back(agenda);
    }
    return agendas;
}
