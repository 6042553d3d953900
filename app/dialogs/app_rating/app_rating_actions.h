#pragma once

#include "app/enum/ga_events.h"
#include "platform/value/value.h"

#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

// What the rating prompts do beyond themselves. The writes are for the signed-in user
// and are skipped while there is none; none of them is waited for but the store review.
struct AppRatingActions {
    std::function<void(GaEvents event, std::optional<platform::ValueMap> parameters)> logEvent;
    std::function<void(int rating)> saveInitialPromptRating;
    std::function<void()> rescheduleFollowUpPromptDate;
    std::function<void()> markUserLeftAppStoreReview;
    std::function<QCoro::Task<void>()> openAppStoreReview;
    // Files the rating on the ideas and issues board; `feedback` follows the title.
    std::function<void(int rating, const QString& feedback)> fileReport;
    std::function<void(const QString& text)> showToast;
    // The support chat, for a parent who asks for help at once.
    std::function<void()> openChat;
};
