/*
 * Keeps release notes in a Firestore collection, with one-time lookups, live lists and writes that
 * report a plain bool. Each write becomes a task that goes through logged, which awaits it, logs a
 * failure and reduces the result to true or false. The reads go through record_query, where a
 * document the reader refuses is logged and skipped, while a failed query reaches the caller as an
 * error.
 */
#include "app/services/release_note_service.h"

#include "app/services/firestore_provider.h"
#include "app/services/log_service.h"
#include "app/services/service_reads.h"
#include "platform/firestore/firestore.h"

#include <QDebug>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;
using service_reads::origin;

namespace {

const QString kReleaseNoteServiceClass = u"ReleaseNoteService"_s;

// Drops the value a successful add returns, so that its result has the same type as update and
// remove and fits logged.
QCoro::Task<platform::Expected<void>> releaseNoteAdd(platform::firestore::CollectionReference collection,
                                                     ValueMap fields) {
    auto adding = collection.add(fields);
    auto added = co_await std::move(adding);
    if (!added) co_return added.error();
    co_return platform::Expected<void>();
}

}  // namespace

ReleaseNoteService::ReleaseNoteService(FirestoreProvider& firestore, LogService& log)
    : firestore_(firestore), log_(log) {}

platform::firestore::CollectionReference ReleaseNoteService::collection() const {
    return firestore_.instance().collection(u"release_notes"_s);
}

// Both parameters are held by value in the coroutine, so they last until the write ends. A failed
// update is logged as "ReleaseNoteService.update: " and the store's message.
QCoro::Task<bool> ReleaseNoteService::logged(QCoro::Task<platform::Expected<void>> write, QString methodName) {
    // The service outlives every page, so `log_` is still there when the write ends.
    LogService& log = log_;
    auto done = co_await std::move(write);
    if (done) co_return true;
    log.error(kReleaseNoteServiceClass + u'.' + methodName + u": "_s + done.error().message,
              origin(kReleaseNoteServiceClass, methodName));
    co_return false;
}

QCoro::Task<bool> ReleaseNoteService::add(ValueMap fields) {
    return logged(releaseNoteAdd(collection(), std::move(fields)), u"add"_s);
}

QCoro::Task<bool> ReleaseNoteService::update(QString id, ValueMap fields) {
    if (!service_reads::isDocumentId(id)) {
        log_.error(kReleaseNoteServiceClass + u".update: no usable id"_s, origin(kReleaseNoteServiceClass, u"update"_s));
        // This method is not itself a coroutine, so it needs a task that already holds false. The
        // lambda captures nothing, so its coroutine does not depend on the temporary lambda
        // object, which is gone after this statement.
        return []() -> QCoro::Task<bool> { co_return false; }();
    }
    // Firestore's update fails for a document that does not exist, so an unknown id ends as a
    // logged false and creates no note.
    return logged(collection().doc(id).update(fields), u"update"_s);
}

QCoro::Task<bool> ReleaseNoteService::remove(QString id) {
    if (!service_reads::isDocumentId(id)) {
        log_.error(kReleaseNoteServiceClass + u".delete: no usable id"_s, origin(kReleaseNoteServiceClass, u"delete"_s));
        return []() -> QCoro::Task<bool> { co_return false; }();
    }
    return logged(collection().doc(id).remove(), u"delete"_s);
}

QCoro::Task<record_query::MaybeRecord<ReleaseNote>> ReleaseNoteService::get(qint64 platformId, QString version,
                                                                           qint64 build) {
    LogService& log = log_;
    const auto query = collection()
                           .where(u"platformId"_s, u"==", Value(platformId))
                           .where(u"version"_s, u"==", Value(version))
                           .where(u"build"_s, u"==", Value(build));
    // With LogAndSkip, a matching note that cannot be read counts as absent: if it is the only
    // match, the caller gets an empty optional, not an error.
    auto reading = record_query::get<ReleaseNote>(query, kReleaseNoteServiceClass + u".get"_s, ReleaseNote::read,
                                                  log, record_query::OnFailure::LogAndSkip);
    auto notes = co_await std::move(reading);
    if (!notes) {
        log.error(kReleaseNoteServiceClass + u".get: "_s + notes.error().message,
                  origin(kReleaseNoteServiceClass, u"get"_s));
        co_return notes.error();
    }
    // An empty optional is a successful result, which lets callers tell "no such note" from a
    // failed read.
    if (notes->empty()) co_return std::optional<ReleaseNote>();
    // Several matches are not an error. The query asks for no order, so callers should not count
    // on which note comes first.
    if (notes->size() > 1) qDebug().noquote() << u"why did query return %1 snapshots?"_s.arg(notes->size());
    co_return std::optional<ReleaseNote>(std::move(notes->front()));
}

// Query failures go to `onNotes` as an error and are not logged here. The listener keeps `log_` by
// reference for its skip messages, so the LogService must outlive the returned handle.
platform::Subscription ReleaseNoteService::releaseNotesStream(NotesCallback onNotes) {
    const auto query = collection().orderBy(u"platformId"_s).orderBy(u"version"_s).orderBy(u"build"_s);
    return record_query::listen<ReleaseNote>(query, kReleaseNoteServiceClass + u".releaseNotesStream"_s,
                                             ReleaseNote::read, log_, record_query::OnFailure::LogAndSkip,
                                             std::move(onNotes));
}

// The equality filter fixes the platform, so only version and build are left to order by.
platform::Subscription ReleaseNoteService::releaseNotesByPlatformIdStream(qint64 platformId, NotesCallback onNotes) {
    const auto query =
        collection().where(u"platformId"_s, u"==", Value(platformId)).orderBy(u"version"_s).orderBy(u"build"_s);
    return record_query::listen<ReleaseNote>(query, kReleaseNoteServiceClass + u".releaseNotesByPlatformIdStream"_s,
                                             ReleaseNote::read, log_, record_query::OnFailure::LogAndSkip,
                                             std::move(onNotes));
}
