#pragma once

#include "app/dialogs/app_rating/app_rating_actions.h"
#include "app/enum/app_rating_prompt_type.h"

#include <QPointer>
#include <QtGlobal>

#include <qcoro/qcorotask.h>

class GlobalsProvider;
class QWidget;

// The rating prompts, given what they use from the service container, and the one step
// every approval screen runs after a parent approved activities.
namespace AppRatingRoutes {

AppRatingActions actions(GlobalsProvider& container);

// Shows `prompt` over `from` and waits until it closes; nothing for NONE.
QCoro::Task<void> showPrompt(GlobalsProvider& container, QWidget* from, AppRatingPromptType prompt);

// After `count` activities were approved: the prompt that is due (never on this edition)
// over `from` when it is still there, then the count.
QCoro::Task<void> afterApproval(GlobalsProvider& container, QPointer<QWidget> from, qint64 count);

}  // namespace AppRatingRoutes
