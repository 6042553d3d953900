#include "app/ui/mobile_get_started/onboarding_kids_step.h"

OnboardingKidsStep::OnboardingKidsStep(OnboardingEntity record, QWidget* parent)
    : QWidget(parent), record_(std::move(record)) {}

bool OnboardingKidsStep::validate() { return true; }
