#pragma once

#include "app/enum/learning_action_enum.h"
#include "app/model/account.h"
#include "app/services/learning_card.h"

#include <functional>

class QWidget;

// How the learning cards record a parent's progress (all through the learning-cards
// service, which writes only when a list changes) and where a card's task is done.
struct LearningCardProgress {
    std::function<void(const Account&, const LearningCard&)> started;
    std::function<void(const Account&, const LearningCard&)> readyForReview;
    std::function<void(const Account&, LearningActionEnum)> readyForReviewByAction;
    std::function<void(const Account&, const LearningCard&)> markCompleted;
    // The devices page, where "link_mobile_device" starts linking a device; none leaves
    // the device-linking card's last step closing the sheet only.
    std::function<void(QWidget* from)> openDevicesPage;
};
