#pragma once

#include "app/model/release_note.h"
#include "app/model/release_notification.h"
#include "platform/core/subscription.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class ReleaseNoteService;

// What the release-notification dialog edits: the notification (replaced by a new record
// on every change) and the release notes of its platform, live, so that only a version
// and build that have a note can be chosen. Holds at most one notes subscription.
class ReleaseNotificationDialogStore : public QObject {
    Q_OBJECT
public:
    ReleaseNotificationDialogStore(ReleaseNoteService& notes, ReleaseNotification notification,
                                   QObject* parent = nullptr);
    ~ReleaseNotificationDialogStore() override;

    const ReleaseNotification& releaseNotification() const { return releaseNotification_; }
    const std::vector<ReleaseNote>& listOfReleaseNote() const { return listOfReleaseNote_; }

    // The distinct versions of the notes, ascending as text; the distinct builds of the
    // chosen version, ascending.
    QStringList versions() const;
    std::vector<qint64> buildsOfVersion() const;

    // Follows the notes of the current platform, ending the previous subscription first.
    void getListOfReleaseNote();
    void setListOfReleaseNote(std::vector<ReleaseNote> notes);
    // The first note's version and build when no note has the chosen version.
    void autoSelectVersion();
    // The first build of the chosen version's notes when none of them has the chosen build.
    void autoSelectBuild();

    void onChangedPlatformId(const std::optional<QString>& platformId);
    void onChangedVersion(const QString& version);
    void onChangedBuild(const std::optional<QString>& build);
    void onSavedBuildUrl(const QString& buildUrl);
    void onChangedForceUpdate(bool forceUpdate);
    void onSavedReleaseGroup(const std::optional<QString>& releaseGroup);

    enum class SaveOutcome { Invalid, LookupFailed, Saved };
    // `validateAndSave` checks the form's fields and, when they pass, hands their values
    // to the on-saved handlers; it is empty when the form is gone. Then the note of the
    // chosen platform, version and build is linked: its id, the platform's name and its
    // items. No note leaves those fields; a lookup that fails gives `LookupFailed`.
    QCoro::Task<SaveOutcome> save(std::function<bool()> validateAndSave);

    // Ends the notes subscription.
    void dispose();

    // "releaseNotification: …" and, on the next line, "listOfReleaseNote: …".
    QString toString() const;

Q_SIGNALS:
    void releaseNotificationChanged();
    void listOfReleaseNoteChanged();

private:
    void setNotification(ReleaseNotification notification);

    ReleaseNoteService& notes_;
    ReleaseNotification releaseNotification_;
    std::vector<ReleaseNote> listOfReleaseNote_;
    platform::Subscription notesSubscription_;
};
