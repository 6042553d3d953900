#pragma once

#include "platform/value/value.h"

#include <QString>
#include <QStringList>

#include <optional>

// The quiz player's record of one given answer, kept for one quiz and never stored.
class QuizAnswer {
public:
    QString questionId;  // "" for a question without id
    QStringList answers;
    std::optional<bool> correct;  // none until checked
    platform::Timestamp createdAt;

    static QuizAnswer newInstance(const std::optional<QString>& questionId, const platform::Timestamp& now);
    QuizAnswer copyWith(std::optional<bool> correct) const;
    QString toString() const;

    friend bool operator==(const QuizAnswer&, const QuizAnswer&) = default;
};
