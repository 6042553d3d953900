#include "app/ui/mobile_get_started/onboarding_activities_step.h"

OnboardingActivitiesStep::OnboardingActivitiesStep(OnboardingEntity record, std::vector<ActivityTemplate> templates,
                                                   QWidget* parent)
    : QWidget(parent), record_(std::move(record)), templates_(std::move(templates)) {}

void OnboardingActivitiesStep::setTemplates(std::vector<ActivityTemplate> templates) {
    templates_ = std::move(templates);
}

bool OnboardingActivitiesStep::validate() { return true; }
