#pragma once

#include <QString>

#include <vector>

// An entry of the web-block catalogue: a site category a mode may block or allow.
class WebBlockCategory {
public:
    friend bool operator==(const WebBlockCategory&, const WebBlockCategory&) = default;

    QString id;  // never empty in a parsed catalogue
    qint64 version = 0;
    qint64 ruleCount = 0;
};

// The catalogue's JSON text: {"categories": [{"id", "version", "ruleCount"}, …]}. Never
// fails: malformed text gives an empty list, malformed entries are skipped or zeroed.
std::vector<WebBlockCategory> parseWebBlockManifest(QStringView jsonText);
