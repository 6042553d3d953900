#pragma once

#include "app/model/activity_template.h"
#include "app/model/onboarding_entity.h"

#include <QWidget>

#include <vector>

class OnboardingActivityCard;
class QLabel;
class QVBoxLayout;

// The wizard's activities step: a starter activity template for each child, chosen from
// the family's templates that suit the child's age. Edits are handed to the wizard.
class OnboardingActivitiesStep : public QWidget {
    Q_OBJECT
public:
    // Screen time a token buys in this step's explanations, whatever the account says.
    static constexpr qint64 kSecondsPerToken = 5 * 60;

    OnboardingActivitiesStep(OnboardingEntity record, std::vector<ActivityTemplate> templates,
                             QWidget* parent = nullptr);
    ~OnboardingActivitiesStep() override;

    const OnboardingEntity& record() const { return record_; }
    // The wizard's record, when it changes it from elsewhere (the children step).
    void setRecord(OnboardingEntity record);
    // The templates arrive live: the cards follow the newest list.
    void setTemplates(std::vector<ActivityTemplate> templates);
    // Nothing here is required: a child may start without an activity.
    bool validate();

    // The templates that suit a child of that age, in the list's order.
    static std::vector<ActivityTemplate> templatesForAge(const std::vector<ActivityTemplate>& templates, int age);

Q_SIGNALS:
    void recordChanged(const OnboardingEntity& record);

private:
    friend class OnboardingActivityCard;

    void edit(OnboardingEntity record);
    // Makes the cards again when a child, a name, an age or the templates changed; else
    // updates the choice and explanations in place.
    void showRecord(bool templatesChanged);
    static int currentYear();

    OnboardingEntity record_;
    std::vector<ActivityTemplate> templates_;
    QVBoxLayout* cardsLayout_ = nullptr;
    QWidget* picture_ = nullptr;
    std::vector<OnboardingActivityCard*> cards_;
};
