#pragma once

#include "app/model/avatar.h"
#include "app/model/survey.h"
#include "app/model/survey_vote.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

// Counts the enabled surveys that the selected family member has not voted on yet and
// shows what its builder makes of the count, so a menu can leave out its surveys entry
// when nothing waits. Staff never see pending surveys. The builder runs again only when
// the count changes.
class SurveysPendingBuilder : public QWidget {
    Q_OBJECT
public:
    using VotesListener = std::function<void(const std::vector<SurveyVote>&)>;
    struct Dependencies {
        LiveSource<std::vector<Survey>> surveys;  // every survey
        // The votes of one member, live.
        std::function<platform::Subscription(const QString& avatarId, VotesListener)> avatarVotes;
        LiveSource<Avatar> selectedAvatar;
        std::function<bool()> isSuperAdmin;  // read at every count
    };
    using Builder = std::function<QWidget*(qint64 count, QWidget* parent)>;

    SurveysPendingBuilder(const Dependencies& dependencies, Builder builder, QWidget* parent = nullptr);
    ~SurveysPendingBuilder() override;

    qint64 count() const { return count_; }
    // What the builder made last; none when it made nothing.
    QWidget* built() const { return built_; }
    // The member whose votes are followed.
    const std::optional<QString>& avatarId() const { return avatarId_; }

    static qint64 countOf(const std::vector<Survey>& surveys, const std::vector<SurveyVote>& votes);

private:
    void onAvatar(const std::optional<Avatar>& avatar);
    void rebuild();

    Dependencies dependencies_;
    Builder builder_;
    std::vector<Survey> surveys_;
    std::vector<SurveyVote> votes_;
    std::optional<QString> avatarId_;
    qint64 count_ = -1;  // nothing built yet
    QPointer<QWidget> built_;
    platform::Subscription votesSubscription_;
    SubscriptionBag subscriptions_;
};
