#pragma once

#include "app/dialogs/app_rating/app_rating_actions.h"
#include "app/widget/dialogs/basic_dialog_headless_new.h"

#include <qcoro/qcorotask.h>

// The later prompt for a parent who gave five stars: Review opens the store's review
// page and remembers that the parent went there; Not now asks again in a week.
class FollowUpAppRatingPrompt : public BasicDialogHeadlessNew {
    Q_OBJECT
public:
    explicit FollowUpAppRatingPrompt(AppRatingActions actions, QWidget* parent = nullptr);

    // Shows it in a popup over `from` and waits until it closes.
    static QCoro::Task<void> open(QWidget* from, AppRatingActions actions);

private:
    struct Parts;
    FollowUpAppRatingPrompt(std::shared_ptr<Parts> parts, QWidget* parent);
};
