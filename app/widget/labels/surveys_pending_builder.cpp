/*
 * Turns three live inputs, the surveys, the selected avatar and that avatar's votes, into one
 * count and swaps the child widget when the count changes. Listeners store their input and call
 * rebuild, which runs the builder only for a count that differs from the last.
 */
#include "app/widget/labels/surveys_pending_builder.h"

#include <QHBoxLayout>
#include <QSet>

SurveysPendingBuilder::SurveysPendingBuilder(const Dependencies& dependencies, Builder builder, QWidget* parent)
    : QWidget(parent), dependencies_(dependencies), builder_(std::move(builder)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // No avatar is known yet, so this count is 0; it differs from the initial -1, and the builder
    // gets its first run before any data arrives.
    rebuild();
    if (dependencies_.surveys)
        subscriptions_.add(dependencies_.surveys([this](const std::optional<std::vector<Survey>>& surveys) {
            surveys_ = surveys.value_or(std::vector<Survey>());
            rebuild();
        }));
    if (dependencies_.selectedAvatar)
        subscriptions_.add(
            dependencies_.selectedAvatar([this](const std::optional<Avatar>& avatar) { onAvatar(avatar); }));
}

SurveysPendingBuilder::~SurveysPendingBuilder() {
    subscriptions_.clear();
    votesSubscription_ = {};
}

void SurveysPendingBuilder::onAvatar(const std::optional<Avatar>& avatar) {
    const std::optional<QString> id = avatar ? std::optional(avatar->id) : std::nullopt;
    // An update to the same avatar keeps its votes and their subscription.
    if (id == avatarId_) return;
    avatarId_ = id;
    votes_.clear();
    // The old member's votes stop before the new member's start.
    votesSubscription_ = {};
    if (avatarId_ && dependencies_.avatarVotes)
        votesSubscription_ = dependencies_.avatarVotes(*avatarId_, [this](const std::vector<SurveyVote>& votes) {
            votes_ = votes;
            rebuild();
        });
    rebuild();
}

qint64 SurveysPendingBuilder::countOf(const std::vector<Survey>& surveys, const std::vector<SurveyVote>& votes) {
    QSet<QString> voted;
    for (const SurveyVote& vote : votes) voted.insert(vote.surveyId);
    qint64 count = 0;
    // A survey without an id counts as pending, since no vote can match it. With a and b enabled,
    // c disabled and two votes for a, the count is 1.
    for (const Survey& survey : surveys)
        if (survey.enabled && !(survey.id && voted.contains(*survey.id))) ++count;
    return count;
}

void SurveysPendingBuilder::rebuild() {
    const bool staff = dependencies_.isSuperAdmin && dependencies_.isSuperAdmin();
    const qint64 count = staff || !avatarId_ ? 0 : countOf(surveys_, votes_);
    if (count == count_) return;
    count_ = count;
    delete built_;
    built_ = builder_ ? builder_(count, this) : nullptr;
    if (built_) layout()->addWidget(built_);
    updateGeometry();
}
