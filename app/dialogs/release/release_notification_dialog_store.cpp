/*
 * Keeps one notification record in step with a live list of its platform's release notes. The
 * change and on-saved handlers and the automatic selection all replace the record through
 * `setNotification`, which signals only real changes. A new platform empties the list and renews
 * the subscription, and arriving notes move the selection to a version and build that exist.
 * `save` runs the form's check first, then looks up the chosen note and copies its details into
 * the record.
 */
#include "app/dialogs/release/release_notification_dialog_store.h"

#include "app/services/release_note_service.h"

#include <QDebug>
#include <QPointer>

#include <algorithm>

using namespace Qt::StringLiterals;

// The service is kept by reference and has to outlive the store. The subscription starts here, so
// the record must already be set: its platform decides which notes are read.
ReleaseNotificationDialogStore::ReleaseNotificationDialogStore(ReleaseNoteService& notes,
                                                               ReleaseNotification notification, QObject* parent)
    : QObject(parent), notes_(notes), releaseNotification_(std::move(notification)) {
    getListOfReleaseNote();
}

// The subscription's callback captures `this`, so it has to end before the members go.
ReleaseNotificationDialogStore::~ReleaseNotificationDialogStore() { dispose(); }

void ReleaseNotificationDialogStore::dispose() { notesSubscription_.cancel(); }

void ReleaseNotificationDialogStore::setNotification(ReleaseNotification notification) {
    // An equal record emits nothing, so writing the same values again does not make listeners
    // refresh.
    if (notification == releaseNotification_) return;
    releaseNotification_ = std::move(notification);
    Q_EMIT releaseNotificationChanged();
}

QStringList ReleaseNotificationDialogStore::versions() const {
    QStringList versions;
    for (const ReleaseNote& note : listOfReleaseNote_)
        if (!versions.contains(note.version)) versions.append(note.version);
    // The order is that of text, not of version numbers: "1.10.0" comes before "1.9.0".
    std::sort(versions.begin(), versions.end());
    return versions;
}

// Repeated builds are dropped: notes with builds 12, 10 and 12 give 10 and 12. The result is empty
// when no note has the chosen version.
std::vector<qint64> ReleaseNotificationDialogStore::buildsOfVersion() const {
    std::vector<qint64> builds;
    for (const ReleaseNote& note : listOfReleaseNote_)
        if (note.version == releaseNotification_.buildVersion &&
            std::find(builds.begin(), builds.end(), note.build) == builds.end())
            builds.push_back(note.build);
    std::sort(builds.begin(), builds.end());
    return builds;
}

void ReleaseNotificationDialogStore::getListOfReleaseNote() {
    // The old platform's subscription ends before the new one starts.
    notesSubscription_.cancel();
    notesSubscription_ = notes_.releaseNotesByPlatformIdStream(
        releaseNotification_.platformId, [this](const record_query::Records<ReleaseNote>& notes) {
            // A failed read keeps the last list the staff member chose from.
            if (!notes) {
                qDebug().noquote() << u"release notes could not be read: "_s + notes.error().message;
                return;
            }
            setListOfReleaseNote(*notes);
        });
}

void ReleaseNotificationDialogStore::setListOfReleaseNote(std::vector<ReleaseNote> notes) {
    listOfReleaseNote_ = std::move(notes);
    // An empty list leaves the record's version and build as they were. Otherwise the version is
    // settled first, because the build is matched only against notes of that version.
    if (!listOfReleaseNote_.empty()) {
        autoSelectVersion();
        autoSelectBuild();
    }
    // Emitted after the selection, so listeners to this signal see a record that already fits the
    // new list.
    Q_EMIT listOfReleaseNoteChanged();
}

void ReleaseNotificationDialogStore::autoSelectVersion() {
    if (listOfReleaseNote_.empty()) return;
    const QString& chosen = releaseNotification_.buildVersion;
    const bool held = std::any_of(listOfReleaseNote_.begin(), listOfReleaseNote_.end(),
                                  [&](const ReleaseNote& note) { return note.version == chosen; });
    if (held) return;
    const ReleaseNote& first = listOfReleaseNote_.front();
    // Version and build come from the same note, so the pair is sure to have one.
    setNotification(releaseNotification_.copyWith({.build = first.build, .buildVersion = first.version}));
}

void ReleaseNotificationDialogStore::autoSelectBuild() {
    // Only the chosen version's notes count: a build of another version would pair the
    // version with a build that has no note.
    const ReleaseNote* firstOfVersion = nullptr;
    // With notes 1.0/5, 1.1/7 and 1.1/8 and a record holding 1.1/5, the first note is skipped for
    // its version, no later one has build 5, and build 7 is taken. A match returns early and
    // leaves the record alone.
    for (const ReleaseNote& note : listOfReleaseNote_) {
        if (note.version != releaseNotification_.buildVersion) continue;
        if (note.build == releaseNotification_.build) return;
        if (!firstOfVersion) firstOfVersion = &note;
    }
    if (firstOfVersion) setNotification(releaseNotification_.copyWith({.build = firstOfVersion->build}));
}

void ReleaseNotificationDialogStore::onChangedPlatformId(const std::optional<QString>& platformId) {
    bool ok = false;
    // `ok` stays false for a missing text as well as for one that is not a number, so both end in
    // the early return.
    const qint64 id = platformId ? platformId->toLongLong(&ok) : 0;
    if (!ok) {
        qDebug().noquote() << u"platformId is null"_s;
        return;
    }
    // The old version and build belong to the old platform's notes, so they are reset with it.
    // This must come before the new subscription, which reads the platform from the record.
    // Emptying the list and signalling it keeps the old platform's versions from being offered
    // until the new notes arrive.
    setNotification(releaseNotification_.copyWith({.build = 0, .buildVersion = QString(), .platformId = id}));
    listOfReleaseNote_.clear();
    Q_EMIT listOfReleaseNoteChanged();
    getListOfReleaseNote();
}

void ReleaseNotificationDialogStore::onChangedVersion(const QString& version) {
    const auto first = std::find_if(listOfReleaseNote_.begin(), listOfReleaseNote_.end(),
                                    [&](const ReleaseNote& note) { return note.version == version; });
    if (first == listOfReleaseNote_.end()) return;  // only a listed version can be chosen
    // The build is that of the first matching note in list order, not the lowest: with 2.0/9
    // listed before 2.0/4, choosing 2.0 selects build 9.
    setNotification(releaseNotification_.copyWith({.build = first->build, .buildVersion = version}));
}

void ReleaseNotificationDialogStore::onChangedBuild(const std::optional<QString>& build) {
    bool ok = false;
    const qint64 number = build ? build->toLongLong(&ok) : 0;
    if (!ok) {
        qDebug().noquote() << u"build is null"_s;
        return;
    }
    setNotification(releaseNotification_.copyWith({.build = number}));
}

void ReleaseNotificationDialogStore::onSavedBuildUrl(const QString& buildUrl) {
    setNotification(releaseNotification_.copyWith({.buildUrl = buildUrl}));
}

void ReleaseNotificationDialogStore::onChangedForceUpdate(bool forceUpdate) {
    // The force-update version is cleared along with the change because the dialog shows the box
    // ticked whenever that version is set; otherwise unticking would not last.
    setNotification(releaseNotification_.copyWith({.forceUpdateVersion = QString(), .forceUpdate = forceUpdate}));
}

void ReleaseNotificationDialogStore::onSavedReleaseGroup(const std::optional<QString>& releaseGroup) {
    if (!releaseGroup) {
        qDebug().noquote() << u"releaseGroup is null"_s;
        return;
    }
    QStringList groups = releaseGroup->split(u',');
    // Sorting makes the stored list independent of typing order: "beta,alpha" and "alpha,beta"
    // give equal records.
    std::sort(groups.begin(), groups.end());
    setNotification(releaseNotification_.copyWith({.releaseGroup = groups}));
}

QCoro::Task<ReleaseNotificationDialogStore::SaveOutcome> ReleaseNotificationDialogStore::save(
    std::function<bool()> validateAndSave) {
    if (!validateAndSave) {
        qDebug().noquote() << u"currentState is null"_s;
        co_return SaveOutcome::Invalid;
    }
    // Runs before the copy below and before any suspension, so the form is still there and its
    // values are in the record by the time the lookup starts.
    if (!validateAndSave()) co_return SaveOutcome::Invalid;
    // A copy, so that the lookup's platform, version and build come from one moment.
    const ReleaseNotification chosen = releaseNotification_;
    // The dialog, and this store with it, may close while the store answers.
    const QPointer<ReleaseNotificationDialogStore> self(this);
    auto looking = notes_.get(chosen.platformId, chosen.buildVersion, chosen.build);
    const auto note = co_await std::move(looking);
    // Nothing of the store may be touched once it is gone. The caller has to check that it still
    // exists itself before acting on this outcome.
    if (!self) co_return SaveOutcome::LookupFailed;
    // Saving unlinked after a failed read would drop the link the record had.
    if (!note) co_return SaveOutcome::LookupFailed;
    // There are two layers: the outer one says whether the read worked, the inner one whether a
    // note was found. Without a note the record stays as it is and the outcome is still `Saved`.
    if (*note) {
        const ReleaseNote& found = **note;
        // Starts from the current record rather than from `chosen`, so a change made to another
        // field during the lookup is kept. A note without an id gives an empty one.
        self->setNotification(self->releaseNotification_.copyWith(
            {.releaseNoteId = found.id.value_or(QString()),
             .platformName = releasePlatformName(self->releaseNotification_.platformId),
             .releaseNotes = found.items.join(u'\n')}));
    }
    co_return SaveOutcome::Saved;
}

QString ReleaseNotificationDialogStore::toString() const {
    QStringList notes;
    for (const ReleaseNote& note : listOfReleaseNote_)
        notes.append(note.getPlatformName() + u' ' + note.versionWithBuild());
    return u"releaseNotification: "_s + releaseNotification_.toString() + u"\nlistOfReleaseNote: ["_s +
           notes.join(u", "_s) + u']';
}
