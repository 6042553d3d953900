/*
 * Converts quiz questions to and from stored maps through one table that ties each stored key to
 * its reader, writer and copier. Reading walks the table inside guarded, so the first field that
 * fails ends the read and comes back as an Error. Writing and copying walk the same table, so a
 * member without an entry is not read, written or changed by copyWith. Equality and hashing do not
 * use the table.
 */
#include "app/model/quiz_question.h"

#include "app/model/record_table.h"
#include "platform/value/value_json.h"

#include <QHash>

using namespace Qt::StringLiterals;
using namespace RecordFields;
using platform::Value;
using platform::ValueMap;

namespace {

// The random positions: exactly the texts under "0" and "1".
std::optional<ValueMap> readQuizRandom(const ValueMap& data, QStringView key) {
    // A missing or null map gives none; once a map is there, both texts are required and its other
    // keys are dropped.
    auto stored = optionalMap(data, key);
    if (!stored) return std::nullopt;
    for (QStringView slot : {u"0", u"1"})
        if (!stored->value(slot).asText()) fail(key.toString() + u"." + slot.toString() + u" is not a text");
    return ValueMap{{u"0"_s, stored->value(u"0")}, {u"1"_s, stored->value(u"1")}};
}

// Ages are whole numbers; a document written by a script may hold them as 8.0.
std::vector<qint64> readQuizAges(const ValueMap& data, QStringView key) {
    std::vector<qint64> ages;
    for (const Value& element : list(data, key)) {
        if (const auto whole = element.asInteger()) {
            ages.push_back(*whole);
            continue;
        }
        const auto real = element.asDouble();
        // 8.0 converts to 8 and equals it, so it passes; 8.5 converts to 8 and differs, so the
        // whole read fails, as it does for a text.
        if (!real || *real != qint64(*real)) failKind(key, u"a list of whole numbers", element);
        ages.push_back(qint64(*real));
    }
    return ages;
}

QuizQuestionType readQuizType(const ValueMap& data, QStringView key) {
    return QuestionTypeExtension::from(text(data, key));
}

QuizDifficulty readQuizDifficulty(const ValueMap& data, QStringView key) {
    return QuizDifficultyExtension::from(text(data, key));
}

// The stored key is the member's name as text, so renaming a member also renames the key it is
// read from and written to.
#define FIELD(name, ...) field<QuizQuestion, &QuizQuestion::name, __VA_ARGS__, &QuizQuestion::Changes::name>(u"" #name)

// The id entry is Copy only: the id arrives beside the map, so it is neither read from the map nor
// written into it.
constexpr auto kQuizQuestionFields = std::to_array({
    FIELD(publishedTo, read::required<QStringList>),
    FIELD(questionText, read::required<QString>),
    FIELD(questionType, readQuizType),
    FIELD(answersOptions, read::required<QStringList>),
    FIELD(correctAnswers, read::required<QStringList>),
    FIELD(kidAge, readQuizAges),
    FIELD(difficulty, readQuizDifficulty),
    FIELD(mediaFile, read::optional<QString>),
    FIELD(createdAt, read::required<platform::Timestamp>),
    FIELD(random, readQuizRandom),
    field<QuizQuestion, &QuizQuestion::id, nullptr, &QuizQuestion::Changes::id>(u"id", FieldUse::Copy),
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

// For mediaFile and random the change is an optional inside an optional: an unset outer one keeps
// the field, a set one holding none clears it.
QuizQuestion QuizQuestion::copyWith(const Changes& changes) const {
    return copyFields(*this, changes, kQuizQuestionFields);
}

QuizQuestion QuizQuestion::newInstance(const platform::Timestamp& now) {
    QuizQuestion question;
    question.publishedTo = {PublishOptionExtension::value(QuizPublishOption::PUBLIC)};
    question.questionType = QuizQuestionType::INFORMATION;
    question.kidAge = {7, 8, 9, 10};
    question.difficulty = QuizDifficulty::MEDIUM;
    question.createdAt = now;
    return question;
}

bool QuizQuestion::isCommunityPendingReview() const {
    return publishedTo.contains(PublishOptionExtension::value(QuizPublishOption::COMMUNITY));
}

QString QuizQuestion::toString() const {
    QStringList ages;
    for (qint64 age : kidAge) ages.append(QString::number(age));
    // The leading :: is needed for the enums, because a plain toString would find this member
    // function first.
    return u"QuizQuestion{id: "_s + (id.isEmpty() ? u"null"_s : id) + u", publishedTo: ["_s + publishedTo.join(u", "_s) +
           u"], questionText: "_s + questionText + u", questionType: "_s + ::toString(questionType) +
           u", answersOptions: ["_s + answersOptions.join(u", "_s) + u"], correctAnswers: ["_s +
           correctAnswers.join(u", "_s) + u"], kidAge: ["_s + ages.join(u", "_s) + u"], difficulty: "_s +
           ::toString(difficulty) + u", mediaFile: "_s + mediaFile.value_or(u"null"_s) + u", createdAt: "_s +
           QString::number(createdAt.millisecondsSinceEpoch()) + u", random: "_s +
           (random ? platform::toJsonText(Value(*random)) : u"null"_s) + u"}"_s;
}

// Uses only members that equality compares, so equal questions hash alike. Questions that differ
// only in kidAge, for example, collide and are told apart by ==.
size_t qHash(const QuizQuestion& question, size_t seed) noexcept {
    return qHashMulti(seed, question.id, question.questionText, question.answersOptions, question.correctAnswers,
                      int(question.questionType), question.createdAt.seconds);
}
