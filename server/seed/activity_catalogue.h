#pragma once

#include "app/model/activity_template.h"
#include "platform/value/value.h"

#include <QString>

#include <vector>

namespace server {

// The page of the English texts that name and describe the standard activities.
inline constexpr char16_t kActivityCataloguePage[] = u"activity_catalogue";
// The youngest and the oldest age the catalogue has activities for.
inline constexpr int kActivityCatalogueMinAge = 2;
inline constexpr int kActivityCatalogueMaxAge = 18;

// The standard activity templates a new family starts with: chores and learning tasks,
// each tagged with the ages it suits ("6"; the wizard offers a child the templates that
// carry the child's age), with its reward and schedule, offered to the whole family of
// `accountId`. Their names and descriptions are text keys, so they follow the family's
// language until a parent renames them. Each has a fixed id, so copying the catalogue
// twice never makes a second copy. The schedules start at `now`.
std::vector<ActivityTemplate> standardActivityTemplates(const QString& accountId, const platform::Timestamp& now);

}  // namespace server
