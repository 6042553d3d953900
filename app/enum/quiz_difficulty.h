#pragma once

#include "app/utils/enum_support.h"
#include "app/utils/loc_key.h"

#include <QString>

// How hard a quiz question is, stored by name.
KESTROVA_ENUM(QuizDifficulty, EASY, MEDIUM, HARD)

namespace QuizDifficultyExtension {
QString value(QuizDifficulty difficulty);
LocKey titleKey(QuizDifficulty difficulty);
QString title(QuizDifficulty difficulty);
// The first difficulty whose stored name is exactly `stored`; EASY when none is.
QuizDifficulty from(const QString& stored);
}  // namespace QuizDifficultyExtension
