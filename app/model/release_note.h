#pragma once

#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QString>
#include <QStringList>

#include <optional>

// The staff's description of one released build on one platform ("release_notes"). A
// plain mutable record: the note dialog writes its fields in place.
class ReleaseNote {
public:
    std::optional<QString> id;  // none until written; never stored in the document
    qint64 platformId = 1;      // a release platform id (`Platforms`)
    QString version;            // three dot-separated numbers, "1.39.1"
    qint64 build = 0;
    QString preamble;
    QStringList items;  // the changes, in order
    QString postscript;

    // Missing fields take the defaults above; "items" is required and a list of texts,
    // "platformId" and "build" integers when present. Another shape is an Error.
    static platform::Expected<ReleaseNote> read(const QString& id, const platform::ValueMap& data);
    // The stored fields, without the id.
    platform::ValueMap forRequest() const;

    // "1.39.1 (386)".
    QString versionWithBuild() const;
    QString getPlatformName() const;
};

// The name of a release platform id; "Unknown" for any id without a row, however large.
QString releasePlatformName(qint64 platformId);
