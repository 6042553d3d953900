#pragma once

#include "app/ui/mobile_main/dashboard_screen/learning_cards_screen_mobile_web.h"
#include "app/ui/surveys/surveys_screen_mobile_web.h"

class GlobalsProvider;
class QWidget;

namespace platform {
class Value;
}

// The surveys page and the learning-cards page, given what they use from the service
// container.
namespace SurveysCardsRoutes {

SurveysScreenMobileWeb::Dependencies surveysPage(GlobalsProvider& container);
LearningCardsScreenMobileWeb::Dependencies learningCardsPage(GlobalsProvider& container);

// The page table's factories of "/surveys" and "/learning_cards".
QWidget* makeSurveysPage(GlobalsProvider& container, const platform::Value& arguments, QWidget* parent);
QWidget* makeLearningCardsPage(GlobalsProvider& container, const platform::Value& arguments, QWidget* parent);

}  // namespace SurveysCardsRoutes
