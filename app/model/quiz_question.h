#pragma once

#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QString>
#include <QStringList>

#include <optional>

// A question of the shared quiz bank ("quizzes_questions"). `random` gives the question
// two independent random positions ("0" and "1", each an automatic document id) that
// the sampler starts from; a question gets them at its first save.
class QuizQuestion {
public:
    struct Changes {
        std::optional<std::optional<platform::ValueMap>> random;
    };

    QString id;
    QStringList publishedTo;  // "ACCOUNT", "COMMUNITY", "PUBLIC"
    QString questionText;
    QString questionType;
    QStringList answersOptions;
    QStringList correctAnswers;
    std::optional<qint64> kidAge;
    std::optional<QString> difficulty;
    std::optional<QString> mediaFile;
    std::optional<platform::Timestamp> createdAt;
    std::optional<platform::ValueMap> random;

    // Unguarded: a value of another kind is an Error for the caller.
    static platform::Expected<QuizQuestion> fromDocumentSnapshot(const QString& id, const platform::ValueMap& data);
    platform::ValueMap forRequest() const;
    QuizQuestion copyWith(const Changes& changes) const;

    friend bool operator==(const QuizQuestion&, const QuizQuestion&) = default;
};
