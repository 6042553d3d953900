/*
 * Reads a release notification from its stored map, writes it back, and makes changed copies and
 * log text. Reading normalises two fields, deriving the platform name from the id and sorting the
 * groups, and forRequest writes both as the record holds them. A bad field comes out of guarded as
 * an Error, so a caller gets a complete record or none. The id is passed in beside the map and is
 * not written into it.
 */
#include "app/model/release_notification.h"

#include "app/model/record_fields.h"
#include "app/model/release_note.h"

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace RecordFields;
using platform::Value;
using platform::ValueMap;

platform::Expected<ReleaseNotification> ReleaseNotification::read(const QString& id, const ValueMap& data) {
    return guarded([&] {
        ReleaseNotification notification;
        notification.id = id;
        notification.build = integerOr(data, u"build", 0);
        notification.buildUrl = textOr(data, u"buildUrl", QString());
        notification.buildVersion = textOr(data, u"buildVersion", QString());
        notification.forceUpdateVersion = textOr(data, u"forceUpdateVersion", QString());
        notification.forceUpdate = boolOr(data, u"forceUpdate", false);
        notification.releaseNoteId = textOr(data, u"releaseNoteId", QString());
        notification.platformId = integerOr(data, u"platformId", 1);
        // Must come after platformId is read, since the name is looked up from it. A
        // "platformName" in the document is ignored, and a missing id gives the name of platform
        // 1.
        notification.platformName = releasePlatformName(notification.platformId);
        notification.releaseGroup = textListOr(data, u"releaseGroup", {});
        // Equality compares the lists element by element, so sorting lets ["b", "a"] and ["a",
        // "b"] from two documents count as equal groups.
        std::sort(notification.releaseGroup.begin(), notification.releaseGroup.end());
        notification.releaseNotes = textOr(data, u"releaseNotes", QString());
        return notification;
    });
}

ValueMap ReleaseNotification::forRequest() const {
    ValueMap data;
    data.insert(u"build"_s, Value(build));
    data.insert(u"buildUrl"_s, Value(buildUrl));
    data.insert(u"buildVersion"_s, Value(buildVersion));
    data.insert(u"forceUpdateVersion"_s, Value(forceUpdateVersion));
    data.insert(u"forceUpdate"_s, Value(forceUpdate));
    data.insert(u"releaseNoteId"_s, Value(releaseNoteId));
    data.insert(u"platformId"_s, Value(platformId));
    data.insert(u"platformName"_s, Value(platformName));
    data.insert(u"releaseGroup"_s, Value(toValueList(releaseGroup)));
    data.insert(u"releaseNotes"_s, Value(releaseNotes));
    return data;
}

ReleaseNotification ReleaseNotification::copyWith(const Changes& changes) const {
    // Starting from a full copy keeps the id, which Changes has no field for. An unset optional
    // means "keep the old value", so a text is cleared by passing an empty string, not by leaving
    // it out.
    ReleaseNotification copy = *this;
    keepOr(copy.build, changes.build);
    keepOr(copy.buildUrl, changes.buildUrl);
    keepOr(copy.buildVersion, changes.buildVersion);
    keepOr(copy.forceUpdateVersion, changes.forceUpdateVersion);
    keepOr(copy.forceUpdate, changes.forceUpdate);
    keepOr(copy.releaseNoteId, changes.releaseNoteId);
    keepOr(copy.platformId, changes.platformId);
    keepOr(copy.platformName, changes.platformName);
    keepOr(copy.releaseGroup, changes.releaseGroup);
    keepOr(copy.releaseNotes, changes.releaseNotes);
    return copy;
}

QString ReleaseNotification::versionWithBuild() const {
    return buildVersion + u" ("_s + QString::number(build) + u')';
}

// Looks the name up from platformId on each call and does not read the platformName field.
QString ReleaseNotification::getPlatformName() const { return releasePlatformName(platformId); }

QString ReleaseNotification::toString() const {
    // Joined, not formatted: a stored text holding "%1" must stay as it is.
    return u"ReleaseNotification{id: "_s + id.value_or(u"null"_s) + u", build: "_s + QString::number(build) +
           u", buildUrl: "_s + buildUrl + u", buildVersion: "_s + buildVersion + u", forceUpdateVersion: "_s +
           forceUpdateVersion + u", forceUpdate: "_s + (forceUpdate ? u"true"_s : u"false"_s) +
           u", releaseNoteId: "_s + releaseNoteId + u", platformId: "_s + QString::number(platformId) +
           u", platformName: "_s + platformName + u", releaseGroup: ["_s + releaseGroup.join(u", "_s) +
           u"], releaseNotes: "_s + releaseNotes + u'}';
}
