#include "app/services/selected_dependencies/agenda_counts.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

Activity agendaActivity(ActivityStatusEnum status, QStringList owners, std::vector<ActivityExclusion> exclusions = {}) {
    Activity activity;
    activity.status = status;
    activity.belongSmartIds = std::move(owners);
    activity.excludeCalendars = std::move(exclusions);
    return activity;
}

Avatar agendaAvatar(const QString& id) {
    Avatar avatar;
    avatar.id = id;
    return avatar;
}

TEST(AgendaCounts, CountEachChildsShareAndTheFamilysApprovalsForEveryone) {
    using S = ActivityStatusEnum;
    const QDate today(2026, 3, 10);
    const std::vector<Activity> activities{
        // Shared by both children, waiting for approval: once each, twice in the total.
        agendaActivity(S::approval_required, {u"avat_ann"_s, u"avat_bob"_s}),
        // Due, but Ann is excluded today: outstanding for Bob only.
        agendaActivity(S::due, {u"avat_ann"_s, u"avat_bob"_s},
                       {ActivityExclusion{u"ann"_s, std::nullopt, u"2026-03-10"_s}}),
        // Excluded on another day: still outstanding.
        agendaActivity(S::in_progress, {u"avat_ann"_s}, {ActivityExclusion{u"ann"_s, std::nullopt, u"2026-03-09"_s}}),
        agendaActivity(S::rejected, {u"avat_bob"_s}),
        agendaActivity(S::done, {u"avat_ann"_s}),
        agendaActivity(S::approved, {u"avat_ann"_s}),
        // The whole family's: only in the approvals total.
        agendaActivity(S::approval_required, {u"acc_family"_s}),
    };
    const auto agendas =
        agendaCounts(activities, {agendaAvatar(u"ann"_s), agendaAvatar(u"bob"_s), agendaAvatar(u"cy"_s)}, today);
    ASSERT_EQ(agendas.size(), 3u);
    EXPECT_EQ(agendas[0], (ActivitiesAgenda{u"avat_ann"_s, 3, 1, 0, 1, 2}));
    EXPECT_EQ(agendas[1], (ActivitiesAgenda{u"avat_bob"_s, 3, 1, 1, 1, 0}));
    EXPECT_EQ(agendas[2], (ActivitiesAgenda{u"avat_cy"_s, 3, 0, 0, 0, 0}));
}

}  // namespace
