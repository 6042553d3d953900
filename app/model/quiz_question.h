#pragma once

#include "app/enum/quiz_difficulty.h"
#include "app/enum/quiz_publish_option.h"
#include "app/enum/quiz_question_type.h"
#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// A question of the shared quiz bank ("quizzes_questions"). `random` gives the question
// two independent random positions ("0" and "1", each an automatic document id) that
// the sampler starts from; a question gets them at its first save and every copy keeps
// them. The id takes part in equality: two documents' records are never equal.
class QuizQuestion {
public:
    struct Changes {
        std::optional<QString> id;  // an empty text clears it
        std::optional<QStringList> publishedTo;
        std::optional<QString> questionText;
        std::optional<QuizQuestionType> questionType;
        std::optional<QStringList> answersOptions;
        std::optional<QStringList> correctAnswers;
        std::optional<std::vector<qint64>> kidAge;
        std::optional<QuizDifficulty> difficulty;
        std::optional<std::optional<QString>> mediaFile;
        std::optional<platform::Timestamp> createdAt;
        std::optional<std::optional<platform::ValueMap>> random;
    };

    QString id;               // empty: not written yet
    QStringList publishedTo;  // stored names of QuizPublishOption
    QString questionText;
    QuizQuestionType questionType = QuizQuestionType::INFORMATION;
    QStringList answersOptions;
    QStringList correctAnswers;
    std::vector<qint64> kidAge;
    QuizDifficulty difficulty = QuizDifficulty::EASY;
    std::optional<QString> mediaFile;
    platform::Timestamp createdAt;
    std::optional<platform::ValueMap> random;

    // A missing or mistyped required field is an Error, which fails the whole list read.
    static platform::Expected<QuizQuestion> fromDocumentSnapshot(const QString& id, const platform::ValueMap& data);
    platform::ValueMap forRequest() const;
    QuizQuestion copyWith(const Changes& changes) const;

    // A new question's starting point: public, an information step for ages 7 to 10.
    static QuizQuestion newInstance(const platform::Timestamp& now);
    bool isCommunityPendingReview() const;
    QString toString() const;

    friend bool operator==(const QuizQuestion&, const QuizQuestion&) = default;
};

size_t qHash(const QuizQuestion& question, size_t seed = 0) noexcept;

Q_DECLARE_METATYPE(QuizQuestion)
