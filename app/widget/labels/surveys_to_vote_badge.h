#pragma once

#include "app/widget/labels/count_badge.h"
#include "app/widget/labels/surveys_pending_builder.h"

// How many surveys the selected family member has not voted on yet; nothing for staff.
class SurveysToVoteBadge : public SurveysPendingBuilder {
    Q_OBJECT
public:
    using Dependencies = SurveysPendingBuilder::Dependencies;

    explicit SurveysToVoteBadge(const Dependencies& dependencies, QWidget* parent = nullptr);

    // The counter shown.
    CountBadge* badge() const;
};
