#include "app/model/quiz_question.h"

#include "app/model/record_table.h"

using namespace Qt::StringLiterals;
using namespace RecordFields;
using platform::ValueMap;

namespace {

// The random positions: exactly the texts under "0" and "1".
std::optional<ValueMap> readQuizRandom(const ValueMap& data, QStringView key) {
    auto stored = optionalMap(data, key);
    if (!stored) return std::nullopt;
    for (QStringView slot : {u"0", u"1"})
        if (!stored->value(slot).asText()) fail(key.toString() + u"." + slot.toString() + u" is not a text");
    return ValueMap{{u"0"_s, stored->value(u"0")}, {u"1"_s, stored->value(u"1")}};
}

#define FIELD(name, ...) field<QuizQuestion, &QuizQuestion::name, __VA_ARGS__>(u"" #name)

constexpr auto kQuizQuestionFields = std::to_array({
    FIELD(publishedTo, read::textListOrEmpty),
    FIELD(questionText, read::textOrEmpty),
    FIELD(questionType, read::textOrEmpty),
    FIELD(answersOptions, read::textListOrEmpty),
    FIELD(correctAnswers, read::textListOrEmpty),
    FIELD(kidAge, read::optional<qint64>),
    FIELD(difficulty, read::optional<QString>),
    FIELD(mediaFile, read::optional<QString>),
    FIELD(createdAt, read::optional<platform::Timestamp>),
    field<QuizQuestion, &QuizQuestion::random, readQuizRandom, &QuizQuestion::Changes::random>(u"random"),
});

#undef FIELD

}  // namespace

platform::Expected<QuizQuestion> QuizQuestion::fromDocumentSnapshot(const QString& id, const ValueMap& data) {
    return guarded([&] {
        QuizQuestion question;
        question.id = id;
        readFields(question, data, kQuizQuestionFields);
        return question;
    });
}

ValueMap QuizQuestion::forRequest() const { return writeFields(*this, kQuizQuestionFields); }

QuizQuestion QuizQuestion::copyWith(const Changes& changes) const {
    return copyFields(*this, changes, kQuizQuestionFields);
}
