#pragma once

#include "app/utils/enum_support.h"

#include <algorithm>

// The product-analytics events; the name sent is the value's name as written
// (ONBORDING_LOGOUT is spelled so).
KESTROVA_ENUM(GaEvents,
    NAVIGATE_TO_SIGN_IN_BTN_CLICK,
    NAVIGATE_TO_SIGN_UP_BTN_CLICK,
    GENERAL_SIGN_UP,
    GOOGLE_SIGN_UP,
    APPLE_SIGN_UP,
    ACCOUNT_CREATION_TIMEOUT,
    ACCOUNT_CREATION_RETRY,
    ONBOARDING_INTRO_DETAILS,
    ONBOARDING_DETAILS,
    ONBOARDING_INTRO_KIDS,
    ONBOARDING_KIDS,
    ONBOARDING_ACTIVITIES,
    ONBOARDING_TESTIMONIALS,
    ONBOARDING_COMPARABLE_PRODUCTS,
    ONBOARDING_FINISHED,
    ONBORDING_LOGOUT,
    APP_RATING_NOT_NOW,
    APP_RATING_ALREADY_RATED,
    APP_RATING_RATED,
    APP_RATING_INSTANT_HELP,
    APP_RATING_STORE_NOT_NOW,
    APP_RATING_STORE_RATED,
    LEARNING_CARD_RATE,
    UI_ELEMENT_CLICK)

namespace GaEventsExt {
// The onboarding event for the wizard's step at that position (6 and later share one).
inline GaEvents onboardingStep(int position) {
    static constexpr std::array<GaEvents, 7> steps{GaEvents::ONBOARDING_INTRO_DETAILS, GaEvents::ONBOARDING_DETAILS,
                                                   GaEvents::ONBOARDING_INTRO_KIDS,    GaEvents::ONBOARDING_KIDS,
                                                   GaEvents::ONBOARDING_ACTIVITIES,    GaEvents::ONBOARDING_TESTIMONIALS,
                                                   GaEvents::ONBOARDING_COMPARABLE_PRODUCTS};
    return steps[size_t(std::clamp(position, 0, 6))];
}
}  // namespace GaEventsExt
