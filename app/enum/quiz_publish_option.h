#pragma once

#include "app/utils/enum_support.h"

#include <QString>

// An audience of a quiz question, stored by name: PUBLIC is the bank random quizzes are
// drawn from, COMMUNITY a proposal that waits for the staff's review.
KESTROVA_ENUM(QuizPublishOption, ACCOUNT, COMMUNITY, PUBLIC)

namespace PublishOptionExtension {
QString value(QuizPublishOption option);
}  // namespace PublishOptionExtension
