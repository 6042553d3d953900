#pragma once

#include "app/model/activities_agenda.h"
#include "app/model/activity.h"
#include "app/model/avatar.h"

#include <QDate>

#include <vector>

// Today's per-avatar activity counts for badges and dashboards, from the account's
// agenda: what waits for approval (every avatar sees the family total too), what was
// rejected, what is still to do today and what is done.
std::vector<ActivitiesAgenda> agendaCounts(const std::vector<Activity>& activities, const std::vector<Avatar>& avatars,
                                           const QDate& today);
