#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The published desktop version as the web site's versions page lists it. An empty
// status (both absent) stands for nothing published or nothing readable.
class DesktopVersionStatus {
public:
    std::optional<QString> version;
    std::optional<QString> href;

    friend bool operator==(const DesktopVersionStatus&, const DesktopVersionStatus&) = default;

    // Whether the published version is newer than `installed` ("1.40.2 + 410"): the
    // parts before the first blank, compared piece by piece. Equal shared pieces with
    // more published pieces (1.40.2.1 over 1.40.2) are newer; a piece that is not a
    // whole number on either side answers false.
    bool canUpdate(const QString& installed) const;

    // The download link when it is an http or https address.
    std::optional<QString> downloadUrl() const;

    // The first element of the versions page whose `platform` attribute is `platform`:
    // its `version` and `href`; the empty status when there is none or the page is not
    // readable.
    static DesktopVersionStatus fromVersionsPage(const QByteArray& html, const QString& platform);

    // "MacOS" for production builds, "MacOS-staging" for the others.
    static QString platformValue(bool isProd);
};
