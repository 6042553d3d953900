#pragma once

#include "app/ui/splash/web_splash_view.h"
#include "app/ui/web_get_started/onboarding_finish_web.h"

class GlobalsProvider;

// The web edition's start screens, each given what it uses from the service container.
namespace WebScreenRoutes {

WebSplashView::Dependencies webSplashView(GlobalsProvider& container);
OnboardingFinishWeb::Dependencies onboardingFinishWeb(GlobalsProvider& container);

}  // namespace WebScreenRoutes
