#pragma once

#include "app/model/release_note.h"
#include "app/services/record_query.h"
#include "platform/core/subscription.h"
#include "platform/firestore/references.h"

#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class FirestoreProvider;
class LogService;

// The release notes staff write for each build ("release_notes", top level). A write
// never throws: its failure is logged, and its result says whether the store took it,
// so the page can tell the staff member.
class ReleaseNoteService {
public:
    using NotesCallback = std::function<void(const record_query::Records<ReleaseNote>&)>;

    ReleaseNoteService(FirestoreProvider& firestore, LogService& log);

    platform::firestore::CollectionReference collection() const;

    // True once stored; false (logged) when the store refused or failed.
    [[nodiscard]] QCoro::Task<bool> add(platform::ValueMap fields);
    // Nothing is written for an id that does not name one document.
    [[nodiscard]] QCoro::Task<bool> update(QString id, platform::ValueMap fields);
    [[nodiscard]] QCoro::Task<bool> remove(QString id);

    // The note of this platform, version and build: none when there is none, an Error
    // (logged) when the store could not be read. Of several, the first.
    [[nodiscard]] QCoro::Task<record_query::MaybeRecord<ReleaseNote>> get(qint64 platformId, QString version,
                                                                         qint64 build);

    // Every note, live, by platform, then version as text (1.10.0 before 1.9.0), then
    // build. A failure of the query reaches the listener; a malformed note is skipped.
    [[nodiscard]] platform::Subscription releaseNotesStream(NotesCallback onNotes);
    // One platform's notes, live, by version as text, then build.
    [[nodiscard]] platform::Subscription releaseNotesByPlatformIdStream(qint64 platformId, NotesCallback onNotes);

private:
    QCoro::Task<bool> logged(QCoro::Task<platform::Expected<void>> write, QString methodName);

    FirestoreProvider& firestore_;
    LogService& log_;
};
