/*
 * Converts a quiz step's type to its stored name and back, gives its title, and tells the choice
 * types from the rest.
 */
#include "app/enum/quiz_question_type.h"

using namespace Qt::StringLiterals;

QString QuestionTypeExtension::value(QuizQuestionType type) { return enumName(type); }

LocKey QuestionTypeExtension::titleKey(QuizQuestionType type) {
    switch (type) {
    case QuizQuestionType::INFORMATION: return LocKey(u"quizzes"_s, u"type_info"_s);
    case QuizQuestionType::SELECT_ONE: return LocKey(u"quizzes"_s, u"type_select_one"_s);
    case QuizQuestionType::SELECT_MULTIPLE: return LocKey(u"quizzes"_s, u"type_select_multiple"_s);
    case QuizQuestionType::INPUT_TEXT: return LocKey(u"quizzes"_s, u"type_input_text"_s);
    }
    // The same fallback as in from: an unknown type is titled as INFORMATION.
    return LocKey(u"quizzes"_s, u"type_info"_s);
}

QString QuestionTypeExtension::title(QuizQuestionType type) { return titleKey(type).text(); }

QuizQuestionType QuestionTypeExtension::from(const QString& stored) {
    // Case counts, so "select_one" is not recognised and gives INFORMATION.
    return parseEnumByName<QuizQuestionType>(stored, Qt::CaseSensitive).value_or(QuizQuestionType::INFORMATION);
}

bool QuestionTypeExtension::isChoice(QuizQuestionType type) {
    // A new type with options to choose from must be added here, or it counts as no choice.
    return type == QuizQuestionType::SELECT_ONE || type == QuizQuestionType::SELECT_MULTIPLE;
}
