#pragma once

#include "app/enum/toast_type.h"
#include "app/model/avatar.h"
#include "app/model/survey.h"
#include "app/model/survey_vote.h"
#include "app/ui/surveys/survey_results.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"
#include "app/widget/table/advanced_table_widget.h"
#include "platform/core/expected.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

// One survey as the staff table lists it, with its live results (none until they came).
struct SurveysAdminRow {
    Survey survey;
    QString question;
    QStringList options;
    std::optional<SurveyResults::Tally> tally;
};

// The surveys page. A family member sees the enabled surveys the selected member has
// not answered and votes with one tap; the survey then leaves the list. Staff (the staff
// claim of the signed-in identity) see every survey in a table with its live results,
// switch surveys on and off, and add, edit and delete them.
class SurveysScreenMobileWeb : public QWidget {
    Q_OBJECT
public:
    using SurveysListener = std::function<void(const std::vector<Survey>&)>;
    using DeleteAction = std::function<QCoro::Task<bool>(QWidget* from)>;

    struct Dependencies {
        // Every survey, newest first, live.
        std::function<platform::Subscription(SurveysListener)> surveys;
        // The votes of one member of the selected family, live.
        std::function<platform::Subscription(const QString& avatarId, SurveyResults::VotesListener)> avatarVotes;
        SurveyResults::VotesSource surveyVotes;  // staff: every vote on a survey
        LiveSource<Avatar> selectedAvatar;
        LiveSource<bool> isStaff;
        // A survey's text in the current language; the translation of its key when not given.
        std::function<QString(const QString& mapKey)> surveyText;
        // Stores the member's vote once: true when it was stored now.
        std::function<QCoro::Task<platform::Expected<bool>>(QString surveyId, QString avatarId, qint64 optionIndex)>
            vote;
        std::function<void(const Survey&)> add;  // the route names the staff member as its author
        std::function<void(const QString& id, const platform::ValueMap& fields)> update;
        std::function<void(const QString& id, bool enabled)> setEnabled;
        std::function<void(const QString& id)> remove;  // the survey and its votes
        // The survey editor: the edited survey, or none.
        std::function<QCoro::Task<std::optional<Survey>>(QWidget* from, std::optional<Survey> survey,
                                                         DeleteAction deleteAction)>
            openDialog;
        std::function<void(const QString& text, ToastType type)> showToast;
        AdvancedTableWidget::Dependencies table;
    };

    explicit SurveysScreenMobileWeb(Dependencies dependencies, QWidget* parent = nullptr);
    ~SurveysScreenMobileWeb() override;

    bool isStaff() const { return staff_; }
    // The surveys offered for voting now.
    std::vector<Survey> openSurveys() const;
    const std::optional<QString>& followedAvatarId() const { return avatarId_; }
    AdvancedTableWidget* table() const { return table_; }

    // Casts the selected member's vote (what an option's tap does).
    void vote(const Survey& survey, int optionIndex);
    // The staff's actions.
    void addSurvey();
    void editSurvey(const Survey& survey);
    // Asks, then deletes the survey and its votes; true when it was deleted.
    QCoro::Task<bool> deleteSurvey(QWidget* from, Survey survey);

private:
    void onAvatarChanged(const std::optional<Avatar>& avatar);
    void setSurveys(const std::vector<Survey>& surveys);
    void setStaff(bool staff);
    void refresh();
    void rebuildVotingList();
    void followResults();
    void republish();
    QString textOf(const Survey& survey) const;
    AdvancedTableWidget::Settings tableSettings();

    Dependencies dependencies_;
    std::optional<std::vector<Survey>> surveys_;
    std::optional<QString> avatarId_;
    bool avatarFollowed_ = false;
    std::vector<SurveyVote> votes_;
    bool staff_ = false;
    QHash<QString, SurveyResults::Tally> tallies_;
    std::map<QString, platform::Subscription> resultSubscriptions_;
    std::function<void(std::shared_ptr<const TableRows>)> feed_;

    QStackedWidget* stack_ = nullptr;  // spinner, voting list, none open, staff table
    QScrollArea* votingScroll_ = nullptr;
    QVBoxLayout* votingColumn_ = nullptr;
    QVBoxLayout* staffLayout_ = nullptr;
    QPointer<AdvancedTableWidget> table_;
    platform::Subscription votesSubscription_;
    SubscriptionBag subscriptions_;
};
