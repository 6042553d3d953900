#pragma once

#include "app/utils/enum_support.h"
#include "app/utils/loc_key.h"

#include <QString>

// The kind of a quiz step, stored by name. The player and the editor branch on this
// order: the information step first, the two choice kinds, the typed answer last.
KESTROVA_ENUM(QuizQuestionType, INFORMATION, SELECT_ONE, SELECT_MULTIPLE, INPUT_TEXT)

namespace QuestionTypeExtension {
QString value(QuizQuestionType type);
LocKey titleKey(QuizQuestionType type);
QString title(QuizQuestionType type);
// The first type whose stored name is exactly `stored`; INFORMATION when none is.
QuizQuestionType from(const QString& stored);
// SELECT_ONE or SELECT_MULTIPLE.
bool isChoice(QuizQuestionType type);
}  // namespace QuestionTypeExtension
