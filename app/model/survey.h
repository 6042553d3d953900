#pragma once

#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QString>
#include <QStringList>

#include <optional>

class RecordLog;

// A survey the service publishes to families ("surveys"): offered for voting only while
// it is enabled. The document id is the survey's id. Its question and options live in the
// translation table under `mapKey` (page key, "::", key), so they follow the language.
class Survey {
public:
    std::optional<QString> id;
    QString mapKey;
    bool enabled = false;
    std::optional<platform::Timestamp> createdAt;
    std::optional<QString> createdBy;  // the e-mail of the staff member who added it

    // The Error for a value of another kind, for a reader that reports it itself.
    static platform::Expected<Survey> read(const QString& id, const platform::ValueMap& data);
    // None for a malformed document, which is logged.
    static std::optional<Survey> fromDocumentSnapshot(const QString& id, const platform::ValueMap& data,
                                                      RecordLog& log);
    // The stored fields; a missing creation time is left to the writer.
    platform::ValueMap forRequest() const;

    // The question of a survey text: its lines without the option lines, trimmed.
    static QString bodyOf(const QString& text);
    // The options of a survey text: the lines that start with "-" or "*" and a blank, each
    // without its mark, trimmed, empty ones left out, in order.
    static QStringList optionsOf(const QString& text);
    // Whether `mapKey` splits at "::" into exactly two parts that are not blank.
    static bool isValidMapKey(const QString& mapKey);

    friend bool operator==(const Survey&, const Survey&) = default;
};
