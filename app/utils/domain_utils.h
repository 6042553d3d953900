#pragma once

#include <QString>

#include <optional>

class DomainUtils {
public:
    // The bare domain name of what a parent typed into the web-rules editor (an
    // address, a wildcard, a host with a port), or none when it is not a domain.
    static std::optional<QString> normalizeDomain(const QString& input);
};
