/*
 * Turns a survey's stored map into a Survey and back, and splits a survey text into question and
 * options. fromDocumentSnapshot calls read and turns its Error into a log entry, while forRequest
 * builds the map by hand, key by key. bodyOf and optionsOf share one line pattern, so the lines
 * the question drops are the ones the options come from.
 */
#include "app/model/survey.h"

#include "app/model/record_log.h"
#include "app/model/record_table.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;
using namespace RecordFields;
using platform::Value;
using platform::ValueMap;

namespace {

constexpr auto kSurveyFields = std::to_array({
    field<Survey, &Survey::mapKey, read::textOrEmpty>(u"mapKey"),
    field<Survey, &Survey::enabled, read::boolOr<false>>(u"enabled"),
    field<Survey, &Survey::createdAt, read::optional<platform::Timestamp>>(u"createdAt"),
    field<Survey, &Survey::createdBy, read::optional<QString>>(u"createdBy"),
});

// The option runs to the line's end and holds no line break of any kind: a line that
// ends in a carriage return (a "\r\n" text) is no option line, and stays in the question.
const QRegularExpression& surveyOptionLine() {
    // Compiled once, on first use. "- Red" matches and captures "Red"; "-Red" does not match, as a
    // blank must follow the mark.
    static const QRegularExpression line(u"^\\s*[-*]\\s+(\\S[^\\r\\n]*)$"_s);
    return line;
}

}  // namespace

platform::Expected<Survey> Survey::read(const QString& id, const ValueMap& data) {
    return guarded([&] {
        Survey survey;
        survey.id = id;
        readFields(survey, data, kSurveyFields);
        return survey;
    });
}

std::optional<Survey> Survey::fromDocumentSnapshot(const QString& id, const ValueMap& data, RecordLog& log) {
    auto survey = read(id, data);
    if (survey) return std::move(*survey);
    log.readFailure(u"Survey"_s, u"Survey "_s + id + u": "_s + survey.error().message);
    return std::nullopt;
}

// A missing createdAt leaves its key out, while a missing createdBy is written as an explicit
// null. The id is not part of the map.
ValueMap Survey::forRequest() const {
    ValueMap data;
    data.insert(u"mapKey"_s, Value(mapKey));
    data.insert(u"enabled"_s, Value(enabled));
    if (createdAt) data.insert(u"createdAt"_s, Value(*createdAt));
    data.insert(u"createdBy"_s, createdBy ? Value(*createdBy) : Value());
    return data;
}

QString Survey::bodyOf(const QString& text) {
    QStringList lines;
    for (const QString& line : text.split(u'\n'))
        if (!surveyOptionLine().match(line).hasMatch()) lines.append(line);
    return lines.join(u'\n').trimmed();
}

QStringList Survey::optionsOf(const QString& text) {
    QStringList options;
    for (const QString& line : text.split(u'\n')) {
        const QRegularExpressionMatch match = surveyOptionLine().match(line);
        if (!match.hasMatch()) continue;
        const QString option = match.captured(1).trimmed();
        // The pattern's \S accepts a no-break space, which trimmed() then removes, so a matched
        // line can still end up empty.
        if (!option.isEmpty()) options.append(option);
    }
    return options;
}

// split keeps empty parts: "page::" gives two parts and fails on the blank second, "a::b::c" fails
// on its three.
bool Survey::isValidMapKey(const QString& mapKey) {
    const QStringList parts = mapKey.split(u"::"_s);
    return parts.size() == 2 && !parts[0].trimmed().isEmpty() && !parts[1].trimmed().isEmpty();
}
