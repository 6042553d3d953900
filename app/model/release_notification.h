#pragma once

#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QString>
#include <QStringList>

#include <optional>

// A released build the applications of one platform are told about
// ("release_notification"). Immutable: a change makes a new record.
class ReleaseNotification {
public:
    std::optional<QString> id;  // none until written; never stored in the document
    qint64 build = 0;
    QString buildUrl;
    QString buildVersion;
    QString forceUpdateVersion;  // kept and written as read
    bool forceUpdate = false;
    QString releaseNoteId;
    qint64 platformId = 1;
    QString platformName;
    QStringList releaseGroup;  // sorted
    QString releaseNotes;      // the linked note's items, one a line

    // Missing fields take the defaults above. The platform's name always follows the id,
    // whatever the document says; the groups are sorted. Another kind is an Error.
    static platform::Expected<ReleaseNotification> read(const QString& id, const platform::ValueMap& data);
    // The ten stored fields, without the id.
    platform::ValueMap forRequest() const;

    // A copy with the given fields changed; the id stays.
    struct Changes {
        std::optional<qint64> build;
        std::optional<QString> buildUrl;
        std::optional<QString> buildVersion;
        std::optional<QString> forceUpdateVersion;
        std::optional<bool> forceUpdate;
        std::optional<QString> releaseNoteId;
        std::optional<qint64> platformId;
        std::optional<QString> platformName;
        std::optional<QStringList> releaseGroup;
        std::optional<QString> releaseNotes;
    };
    ReleaseNotification copyWith(const Changes& changes) const;

    QString versionWithBuild() const;
    QString getPlatformName() const;
    // "ReleaseNotification{id: …, build: …, …}" for logs.
    QString toString() const;

    friend bool operator==(const ReleaseNotification&, const ReleaseNotification&) = default;
};
