#pragma once

#include "platform/value/value.h"

#include <QString>
#include <optional>

// One application (or, on iOS, a token for a whole system category or web domain) as a
// member of an application category.
class AppIdentifier {
public:
    struct Changes {
        std::optional<QString> name;
        std::optional<QString> identifier;
        std::optional<QString> deviceId;
    };

    // "identifier" reads "" when absent; a mistyped value raises RecordFormatError for
    // the enclosing category read.
    static AppIdentifier fromDocumentSnapshot(const platform::ValueMap& map);
    // {"name", "identifier", "deviceId"}, nulls written.
    platform::ValueMap forRequest() const;
    AppIdentifier copyWith(const Changes& changes) const;
    QString toString() const;

    friend bool operator==(const AppIdentifier&, const AppIdentifier&) = default;

    QString identifier;
    std::optional<QString> name;
    std::optional<QString> deviceId;
};

size_t qHash(const AppIdentifier& app, size_t seed = 0) noexcept;
