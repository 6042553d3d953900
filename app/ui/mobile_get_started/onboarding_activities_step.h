#pragma once

#include "app/model/activity_template.h"
#include "app/model/onboarding_entity.h"

#include <QWidget>

#include <vector>

// The wizard's activities step: a starter activity template for each child, chosen from
// the family's templates that suit the child's age. Edits are handed to the wizard.
class OnboardingActivitiesStep : public QWidget {
    Q_OBJECT
public:
    OnboardingActivitiesStep(OnboardingEntity record, std::vector<ActivityTemplate> templates,
                             QWidget* parent = nullptr);

    const OnboardingEntity& record() const { return record_; }
    // The templates arrive live: the cards follow the newest list.
    void setTemplates(std::vector<ActivityTemplate> templates);
    bool validate();

Q_SIGNALS:
    void recordChanged(const OnboardingEntity& record);

private:
    OnboardingEntity record_;
    std::vector<ActivityTemplate> templates_;
};
