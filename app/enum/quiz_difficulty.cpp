/*
 * Converts a quiz difficulty to its stored name and back, and to its translated title, with EASY
 * standing in for whatever isn't recognised.
 */
#include "app/enum/quiz_difficulty.h"

using namespace Qt::StringLiterals;

QString QuizDifficultyExtension::value(QuizDifficulty difficulty) { return enumName(difficulty); }

LocKey QuizDifficultyExtension::titleKey(QuizDifficulty difficulty) {
    switch (difficulty) {
    case QuizDifficulty::EASY: return LocKey(u"quizzes"_s, u"difficulty_easy"_s);
    case QuizDifficulty::MEDIUM: return LocKey(u"quizzes"_s, u"difficulty_medium"_s);
    case QuizDifficulty::HARD: return LocKey(u"quizzes"_s, u"difficulty_hard"_s);
    }
    // Matches the fallback in from, so an unknown value is titled as EASY.
    return LocKey(u"quizzes"_s, u"difficulty_easy"_s);
}

QString QuizDifficultyExtension::title(QuizDifficulty difficulty) { return titleKey(difficulty).text(); }

QuizDifficulty QuizDifficultyExtension::from(const QString& stored) {
    // The case counts: "HARD" gives HARD, but "hard" gives EASY.
    return parseEnumByName<QuizDifficulty>(stored, Qt::CaseSensitive).value_or(QuizDifficulty::EASY);
}
