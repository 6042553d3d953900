/*
 * Reads and writes the avatars of the selected account. Streams and writes start at avatars(),
 * which looks the account up anew, so a change of account takes effect at the next call. Plain
 * writes go to startLogged and return at once; the coroutines wait for the outcome and log a
 * failure. The allowance updates run as transactions that read the document first and then choose
 * between single paths and the whole allowance. addMember stores user, avatar and mode links in
 * one batch.
 */
#include "app/services/avatar_service.h"

#include "app/model/time_slot.h"
#include "app/services/firestore_provider.h"
#include "app/services/global_data_holder.h"
#include "app/services/log_service.h"
#include "app/services/service_reads.h"
#include "app/services/start_logged.h"
#include "platform/core/error_codes.h"
#include "platform/firestore/firestore.h"
#include "platform/firestore/transaction.h"
#include "platform/firestore/write_batch.h"

using namespace Qt::StringLiterals;
using platform::Expected;
using platform::Value;
using platform::ValueMap;
using service_reads::origin;

namespace {

const QString kAvatarServiceClass = u"AvatarService"_s;

// Wraps what Avatar makes of a document as a success, in the form listenList takes, so this reader
// itself turns no document away.
Expected<Avatar> readAvatarDocument(const QString& id, const ValueMap& data) { return Avatar::fromDocumentSnapshot(id, data); }

}  // namespace

// Keeps references only. A coroutine reaches log_ through `this` after it resumes, so the service
// and the log must outlive pending tasks.
AvatarService::AvatarService(FirestoreProvider& firestore, GlobalDataHolder& globalDataHolder, LogService& log)
    : firestore_(firestore), globalDataHolder_(globalDataHolder), log_(log) {}

// Checks the id before it becomes part of a path. Callers must test the result before using it,
// but need not log: the missing account is reported here, e.g. as "AvatarService.addMember: no
// account is selected".
std::optional<platform::firestore::CollectionReference> AvatarService::avatars(const QString& methodName) const {
    const auto& accountId = globalDataHolder_.accountId.currentValue();
    if (!accountId || !service_reads::isDocumentId(*accountId)) {
        log_.error(kAvatarServiceClass + u'.' + methodName + u": no account is selected", origin(kAvatarServiceClass, methodName));
        return std::nullopt;
    }
    return firestore_.instance().collection(u"accounts/"_s + *accountId + u"/avatars"_s);
}

// The collection is fixed when the stream opens. After a change of account the caller must open a
// new stream, since this one stays with the old account.
platform::Subscription AvatarService::avatarsStream(AvatarsCallback onAvatars) {
    const auto collection = avatars(u"avatarsStream"_s);
    if (!collection) return {};
    return service_reads::listenList<Avatar>(*collection, kAvatarServiceClass + u".avatarsStream", readAvatarDocument, log_,
                                             origin(kAvatarServiceClass, u"avatarsStream"_s), std::move(onAvatars));
}

// Returns before the write has finished, so a failure shows only in the log; a caller that needs
// the outcome uses updateAndWait.
void AvatarService::update(const QString& avatarId, const ValueMap& fields) {
    const QString method = u"Update avatar data"_s;
    if (const auto collection = avatars(method))
        startLogged(collection->doc(avatarId).update(fields), log_, kAvatarServiceClass + u".update", origin(kAvatarServiceClass, method));
}

// Takes its arguments by value so that the coroutine frame owns them; a caller's reference could
// be gone when the task resumes.
QCoro::Task<bool> AvatarService::updateAndWait(QString avatarId, ValueMap fields) {
    const QString method = u"Update avatar data"_s;
    const auto collection = avatars(method);
    if (!collection) co_return false;
    auto writing = collection->doc(avatarId).update(fields);
    const auto written = co_await std::move(writing);
    if (!written)
        log_.error(kAvatarServiceClass + u".update: "_s + written.error().message, origin(kAvatarServiceClass, method));
    co_return bool(written);
}

QCoro::Task<bool> AvatarService::removeAndWait(QString avatarId) {
    const auto collection = avatars(u"delete"_s);
    if (!collection) co_return false;
    auto removing = collection->doc(avatarId).remove();
    const auto removed = co_await std::move(removing);
    if (!removed)
        log_.error(kAvatarServiceClass + u".delete: "_s + removed.error().message,
                   origin(kAvatarServiceClass, u"delete"_s));
    co_return bool(removed);
}

namespace {

// Sets the days in the avatar's document inside `t`: by path while every weekday of the
// stored allowance is a map, else the whole allowance.
QCoro::Task<platform::Expected<bool>> avatarAllowanceDaysIn(platform::firestore::Transaction& t,
                                                            platform::firestore::DocumentReference document,
                                                            QString avatarId,
                                                            std::vector<AvatarService::AllowanceDay> days) {
    // Reads through the transaction, so that the choice below and the write rest on the same
    // stored state.
    auto reading = t.get(document);
    auto existing = co_await std::move(reading);
    if (!existing) co_return existing.error();
    if (!existing->exists()) co_return platform::Error{platform::errc::kNotFound, u"The member does not exist"_s};
    const ValueMap data = existing->data();
    const Value* stored = data.find(u"allowances");
    // One bad weekday is enough: with `mon` to `sat` stored as maps and `sun` missing, `complete`
    // ends false and the whole allowance is written. When `allowances` itself is missing, the loop
    // stops before it would follow a null pointer.
    bool complete = stored && stored->asMap();
    for (const QString& key : TimeSlot::weekdayKeys()) {
        if (!complete) break;
        const Value* day = stored->asMap()->find(key);
        complete = day && day->asMap();
    }
    ValueMap fields;
    if (complete) {
        for (const AvatarService::AllowanceDay& day : days) {
            // A dotted key such as `allowances.mon.limitSeconds` replaces that one value; the
            // day's warning and the days not given stay as stored.
            fields.insert(u"allowances."_s + day.day + u".limitSeconds"_s, Value(day.limitSeconds));
            fields.insert(u"allowances."_s + day.day + u".maxSeconds"_s, Value(day.maxSeconds));
        }
    } else {
        // The record supplies what the document lacks, and the given days are laid over it. The
        // plain key `allowances` then replaces the whole stored map.
        Allowances allowances = Avatar::fromDocumentSnapshot(avatarId, data).allowances;
        // Must keep the order of weekdayKeys(), because the index found there picks the entry
        // here: 0 is `mon`, 6 is `sun`. The pointers lead into the local `allowances`, so the
        // edits reach forRequest().
        Day* byKey[] = {&allowances.mon, &allowances.tue, &allowances.wed, &allowances.thu,
                        &allowances.fri, &allowances.sat, &allowances.sun};
        for (const AvatarService::AllowanceDay& day : days) {
            const qsizetype at = TimeSlot::weekdayKeys().indexOf(day.day);
            if (at < 0) continue;
            byKey[at]->limitSeconds = day.limitSeconds;
            byKey[at]->maxSeconds = day.maxSeconds;
        }
        fields.insert(u"allowances"_s, Value(allowances.forRequest()));
    }
    t.update(document, fields);
    co_return true;
}

// Sets every weekday's warning inside `t`, by path as the days above.
QCoro::Task<platform::Expected<bool>> avatarAllowanceWarningIn(platform::firestore::Transaction& t,
                                                               platform::firestore::DocumentReference document,
                                                               QString avatarId, qint64 warningSeconds) {
    auto reading = t.get(document);
    auto existing = co_await std::move(reading);
    if (!existing) co_return existing.error();
    if (!existing->exists()) co_return platform::Error{platform::errc::kNotFound, u"The member does not exist"_s};
    const ValueMap data = existing->data();
    const Value* stored = data.find(u"allowances");
    bool complete = stored && stored->asMap();
    for (const QString& key : TimeSlot::weekdayKeys()) {
        if (!complete) break;
        const Value* day = stored->asMap()->find(key);
        complete = day && day->asMap();
    }
    ValueMap fields;
    if (complete) {
        // One path for each weekday, so limits stored beside the warnings are untouched.
        for (const QString& key : TimeSlot::weekdayKeys())
            fields.insert(u"allowances."_s + key + u".warningSeconds"_s, Value(warningSeconds));
    } else {
        Allowances allowances = Avatar::fromDocumentSnapshot(avatarId, data).allowances;
        // Pointers, not copies, so that the warning lands in `allowances` itself; the limits stay
        // as the record read them.
        for (Day* day : {&allowances.mon, &allowances.tue, &allowances.wed, &allowances.thu, &allowances.fri,
                         &allowances.sat, &allowances.sun})
            day->warningSeconds = warningSeconds;
        fields.insert(u"allowances"_s, Value(allowances.forRequest()));
    }
    t.update(document, fields);
    co_return true;
}

}  // namespace

QCoro::Task<bool> AvatarService::updateAllowanceWarning(QString avatarId, qint64 warningSeconds) {
    const QString method = u"Update avatar data"_s;
    const auto collection = avatars(method);
    // Zero is accepted as a warning; a negative one or an unusable id ends here, before a
    // transaction starts.
    if (!collection || warningSeconds < 0 || !service_reads::isDocumentId(avatarId)) co_return false;
    const platform::firestore::DocumentReference document = collection->doc(avatarId);
    // The lambda holds copies and only passes them on. The coroutine it calls takes them by value,
    // so its frame does not depend on the lambda's captures after a suspension.
    auto writing = firestore_.instance().runTransaction<bool>(
        [document, avatarId, warningSeconds](platform::firestore::Transaction& t) {
            return avatarAllowanceWarningIn(t, document, avatarId, warningSeconds);
        });
    const platform::Expected<bool> written = co_await std::move(writing);
    if (!written)
        log_.error(kAvatarServiceClass + u".updateAllowanceWarning: " + written.error().message,
                   origin(kAvatarServiceClass, method));
    // Both must hold: the transaction went through and its body returned true. `*written` is read
    // only when there is a value.
    co_return bool(written) && *written;
}

QCoro::Task<bool> AvatarService::updateAllowanceDays(QString avatarId, std::vector<AllowanceDay> days) {
    const QString method = u"Update avatar data"_s;
    // Drops unusable days instead of refusing the call: a limit of 3600 with a maximum of 1800
    // goes, 3600 with 3600 stays. The remaining days are still written; if none remains, the call
    // returns false.
    std::erase_if(days, [](const AllowanceDay& day) {
        return !TimeSlot::weekdayKeys().contains(day.day) || day.limitSeconds < 0 || day.maxSeconds < day.limitSeconds;
    });
    const auto collection = avatars(method);
    if (!collection || days.empty() || !service_reads::isDocumentId(avatarId)) co_return false;
    const platform::firestore::DocumentReference document = collection->doc(avatarId);
    auto writing =
        firestore_.instance().runTransaction<bool>([document, avatarId, days](platform::firestore::Transaction& t) {
            return avatarAllowanceDaysIn(t, document, avatarId, days);
        });
    const platform::Expected<bool> written = co_await std::move(writing);
    if (!written)
        log_.error(kAvatarServiceClass + u".updateAllowanceDays: " + written.error().message,
                   origin(kAvatarServiceClass, method));
    co_return bool(written) && *written;
}

void AvatarService::set(const QString& avatarId, const Avatar& avatar) {
    const QString method = u"Set avatar data"_s;
    const auto collection = avatars(method);
    if (!collection) return;
    auto data = avatar.forRequest();
    // forRequest() can refuse the avatar; then nothing is sent and its own message is logged.
    if (!data) return log_.error(kAvatarServiceClass + u".set: " + data.error().message, origin(kAvatarServiceClass, method));
    startLogged(collection->doc(avatarId).set(*data), log_, kAvatarServiceClass + u".set", origin(kAvatarServiceClass, method));
}

void AvatarService::remove(const QString& avatarId) {
    if (const auto collection = avatars(u"delete"_s))
        startLogged(collection->doc(avatarId).remove(), log_, kAvatarServiceClass + u".delete", origin(kAvatarServiceClass, u"delete"_s));
}

std::vector<Avatar> AvatarService::avatarListFromSnapshot(const platform::firestore::QuerySnapshot& snapshot) const {
    std::vector<Avatar> avatars;
    for (const auto& document : snapshot.docs()) avatars.push_back(Avatar::fromDocumentSnapshot(document.id(), document.data()));
    return avatars;
}

QCoro::Task<Expected<void>> AvatarService::addMember(User user, Avatar avatar, QStringList modeIds) {
    const QString method = u"addMember"_s;
    const auto collection = avatars(method);
    if (!collection)
        co_return platform::Error{QString(platform::errc::kFailedPrecondition), u"No family is selected"_s};
    const auto avatarData = avatar.forRequest();
    // Checked before the batch is built, so a refusal writes nothing. The data's own error comes
    // first; the text about a missing id is used only when the data could be built.
    if (!avatarData || !service_reads::isDocumentId(avatar.id) || !service_reads::isDocumentId(user.id)) {
        const platform::Error refused{QString(platform::errc::kInvalidArgument),
                                      avatarData ? u"The member has no id"_s : avatarData.error().message};
        log_.error(kAvatarServiceClass + u".addMember: "_s + refused.message, origin(kAvatarServiceClass, method));
        co_return refused;
    }
    platform::firestore::Firestore& store = firestore_.instance();
    // Dereferenced without a test because avatars() above has checked the same value and nothing
    // suspends in between.
    const QString accountId = *globalDataHolder_.accountId.currentValue();
    platform::firestore::WriteBatch batch = store.batch();
    batch.set(store.collection(u"users"_s).doc(user.id), user.forRequest());
    batch.set(collection->doc(avatar.id), *avatarData);
    // arrayUnion adds the id only where the list lacks it, so a repeated call leaves no duplicate.
    const Value link = Value::arrayUnion(platform::ValueList{Value(avatar.smartId())});
    for (const QString& modeId : modeIds) {
        // An unusable mode id is passed over and the member is still stored, whereas updating a
        // mode that does not exist fails the whole batch.
        if (!service_reads::isDocumentId(modeId)) continue;
        batch.update(store.collection(u"accounts/"_s + accountId + u"/profiles"_s).doc(modeId),
                     ValueMap{{u"linkedSmartIds"_s, link}, {u"updatedAt"_s, Value::serverTimestamp()}});
    }
    auto committing = batch.commit();
    Expected<void> committed = co_await std::move(committing);
    if (!committed)
        log_.error(kAvatarServiceClass + u".addMember: "_s + committed.error().message,
                   origin(kAvatarServiceClass, method));
    co_return committed;
}
