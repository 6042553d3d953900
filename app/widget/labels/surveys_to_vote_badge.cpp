/*
 * Gives SurveysPendingBuilder a CountBadge to build for each new count; the base class does the
 * counting.
 */
#include "app/widget/labels/surveys_to_vote_badge.h"

using namespace Qt::StringLiterals;

SurveysToVoteBadge::SurveysToVoteBadge(const Dependencies& dependencies, QWidget* parent)
    : SurveysPendingBuilder(
          dependencies,
          [](qint64 count, QWidget* owner) {
              auto* badge = new CountBadge(u"tid_surveys_to_vote_badge_counter"_s, owner);
              // A count of 0 equals a new badge's own, so that badge stays empty.
              badge->setCount(count);
              return badge;
          },
          parent) {
    setObjectName(u"tid_surveys_to_vote_badge"_s);
}

CountBadge* SurveysToVoteBadge::badge() const { return qobject_cast<CountBadge*>(built()); }
