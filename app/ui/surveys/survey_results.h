#pragma once

#include "app/model/survey.h"
#include "app/model/survey_vote.h"
#include "app/widget/subscription_bag.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPainter;
class QVBoxLayout;

// The live results of one survey: the number of votes and, per option, its share and
// count. A vote whose index is beyond the options counts in the total but for no option.
class SurveyResults : public QWidget {
    Q_OBJECT
public:
    using VotesListener = std::function<void(const std::vector<SurveyVote>&)>;
    // Every vote on the survey `surveyId`, live.
    using VotesSource = std::function<platform::Subscription(const QString& surveyId, VotesListener)>;

    struct Tally {
        std::vector<qint64> counts;  // per option
        qint64 total = 0;            // every vote, those for no option included
        friend bool operator==(const Tally&, const Tally&) = default;
    };

    // Compact: each option's text and line side by side; otherwise each in its own box.
    SurveyResults(Survey survey, QStringList options, bool compact, VotesSource votes, QWidget* parent = nullptr);
    ~SurveyResults() override;

    static Tally tally(const std::vector<SurveyVote>& votes, qsizetype optionCount);
    // count × 100 / total, rounded to the nearest whole number, halves up; 0 without votes.
    static qint64 percent(qint64 count, qint64 total);
    // The texts the results show: the total, then one line per option (or the note that
    // the survey has no options).
    static QStringList lines(const QStringList& options, const Tally& tally);
    // Paints the compact results into `area`, for a table that paints its rows.
    static void paintCompact(QPainter& painter, const QRect& area, const QStringList& options,
                             const std::optional<Tally>& tally);

    // None until the first list of votes arrived.
    const std::optional<Tally>& shownTally() const { return tally_; }

private:
    void show(const std::vector<SurveyVote>& votes);

    Survey survey_;
    QStringList options_;
    bool compact_ = false;
    std::optional<Tally> tally_;
    QWidget* spinner_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    SubscriptionBag subscriptions_;
};
