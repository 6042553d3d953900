#pragma once

#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace server {

// Reads the fields of a function's JSON body with the checks every function wants.
// A missing or malformed field fails with "invalid-argument" and a message that names
// the field; no message repeats what was sent.
class RequestFields {
public:
    explicit RequestFields(const platform::ValueMap& body) : body_(&body) {}
    // The map under "data", as the functions that answer {"result": …} are called.
    static platform::Expected<RequestFields> wrapped(const platform::ValueMap& body);

    // A text of at most `maxLength` characters that is not blank, trimmed.
    platform::Expected<QString> text(QStringView key, qsizetype maxLength) const;
    // The same, or nothing when the key is missing or null.
    platform::Expected<std::optional<QString>> optionalText(QStringView key, qsizetype maxLength) const;
    // A well-formed e-mail address, in lower case.
    platform::Expected<QString> email(QStringView key) const;
    // A text that can name a document: no "/", not "." or "..", not "__…__".
    platform::Expected<QString> documentId(QStringView key) const;
    platform::Expected<std::optional<QString>> optionalDocumentId(QStringView key) const;
    // An integer (a double with no fraction is taken too, as JSON writers differ).
    platform::Expected<std::optional<qint64>> optionalInteger(QStringView key) const;
    // A map, or an empty map when the key is missing or null.
    platform::Expected<platform::ValueMap> optionalMap(QStringView key) const;

    const platform::ValueMap& body() const { return *body_; }

    static constexpr qsizetype kMaxIdLength = 128;
    static constexpr qsizetype kMaxEmailLength = 320;

    static platform::Error invalid(QStringView key, const QString& what);

private:
    const platform::ValueMap* body_;
};

}  // namespace server
