/*
 * Builds a gallery page with the counter badges of the side menu at several counts. Each helper
 * puts its example data into a controller, gives the badge a live source made from it, and sets
 * the badge beside a menu label. A badge does not own its controller, so a connection to the
 * badge's destroyed signal keeps the controller alive for as long as the badge exists.
 */
#include "app/utils/value_stream_controller.h"
#include "app/widget/labels/activities_waiting_approval_badge.h"
#include "app/widget/labels/surveys_to_vote_badge.h"
#include "app/widget/labels/unlocked_goals_waiting_approval_badge.h"
#include "tests/gallery/gallery_registry.h"

#include <QHBoxLayout>
#include <QLabel>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
// A menu entry with its counter beside it, as the side menu shows them.
QWidget* galleryBadgeEntry(const QString& label, QWidget* badge) {
    auto* entry = new QWidget;
    auto* row = new QHBoxLayout(entry);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(label));
    row->addWidget(badge);
    // Takes up the remaining width, so the badge stays next to its label instead of being pushed
    // apart from it.
    row->addStretch(1);
    return entry;
}

QWidget* galleryActivitiesBadge(qint64 forApproval) {
    // The whole count sits on the first child and the second has zero, so the badge gets more than
    // one agenda while the expected number stays easy to read.
    auto agendas = std::make_shared<ValueStreamController<std::vector<ActivitiesAgenda>>>(std::vector<ActivitiesAgenda>{
        {.avatarId = u"avat_a1"_s, .forApproval = forApproval}, {.avatarId = u"avat_a2"_s, .forApproval = 0}});
    auto* badge = new ActivitiesWaitingApprovalBadge({.agendas = liveSourceOf(*agendas)});
    // The lambda does nothing when called. Its capture holds the controller until the badge is
    // destroyed, which this function's local pointer could not do.
    QObject::connect(badge, &QObject::destroyed, [agendas] {});
    return galleryBadgeEntry(u"Activities"_s, badge);
}

QWidget* galleryGoalsBadge(int waiting) {
    // Only the number of goals matters here, so they are left at their defaults. The count must
    // not be negative, as it is converted to an unsigned size.
    const std::vector<UnlockedGoal> list = std::vector<UnlockedGoal>(std::size_t(waiting));
    auto goals = std::make_shared<ValueStreamController<std::vector<UnlockedGoal>>>(list);
    auto* badge = new UnlockedGoalsWaitingApprovalBadge({.unlockedGoals = liveSourceOf(*goals)});
    QObject::connect(badge, &QObject::destroyed, [goals] {});
    return galleryBadgeEntry(u"Goals"_s, badge);
}

QWidget* gallerySurveysBadge(int open, bool staff) {
    std::vector<Survey> list;
    // Surveys get the ids s0, s1 and so on, which keeps them distinct, and they are enabled.
    for (int i = 0; i < open; ++i) list.push_back({.id = u"s%1"_s.arg(i), .enabled = true});
    auto surveys = std::make_shared<ValueStreamController<std::vector<Survey>>>(list);
    AvatarFields fields;
    fields.id = u"a1"_s;
    auto selected = std::make_shared<ValueStreamController<Avatar>>(Avatar(fields));
    auto* badge = new SurveysToVoteBadge({.surveys = liveSourceOf(*surveys),
                                          .avatarVotes =
                                              [](const QString&, SurveysPendingBuilder::VotesListener listener) {
                                                  // Answers at once with an empty list of votes, so
                                                  // none of the surveys has been voted on and three
                                                  // open ones give the 3 in the caption.
                                                  listener({});
                                                  return platform::Subscription();
                                              },
                                          .selectedAvatar = liveSourceOf(*selected),
                                          .isSuperAdmin = [staff] { return staff; }});
    // This badge reads two live sources, so both controllers have to be held.
    QObject::connect(badge, &QObject::destroyed, [surveys, selected] {});
    return galleryBadgeEntry(u"Surveys"_s, badge);
}

QWidget* buildBadgesGalleryPage() {
    return gallery::page({gallery::section(u"Approval badges"_s, {{u"5 activities"_s, galleryActivitiesBadge(5)},
                                                                  {u"none"_s, galleryActivitiesBadge(0)},
                                                                  {u"128 activities"_s, galleryActivitiesBadge(128)},
                                                                  {u"2 goals"_s, galleryGoalsBadge(2)}}),
                          gallery::section(u"Surveys badge"_s, {{u"3 to vote"_s, gallerySurveysBadge(3, false)},
                                                                {u"staff"_s, gallerySurveysBadge(3, true)}})});
}
}  // namespace

KESTROVA_GALLERY_PAGE(badges, buildBadgesGalleryPage)
