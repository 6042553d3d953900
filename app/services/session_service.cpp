/*
 * Reads and writes the session documents of the selected account through `sessions_`, which is
 * swapped when the account changes and empty while there is none. Each read or write checks it
 * first and gives a neutral result when it is empty. List streams share one listener that logs
 * failures, while one-off reads and awaited writes suspend and then turn the outcome into a value.
 * Day queries take their bounds from the two day helpers, as a range that includes its start and
 * excludes its end.
 */
#include "app/services/session_service.h"

#include "app/extensions/timestamp_extensions.h"
#include "app/services/firestore_provider.h"
#include "app/services/global_data_holder.h"
#include "app/services/log_service.h"
#include "app/services/record_query.h"
#include "app/services/start_logged.h"
#include "app/services/time_service.h"
#include "app/utils/app_time_zone.h"
#include "platform/core/error_codes.h"
#include "platform/firestore/firestore.h"

using namespace Qt::StringLiterals;
using platform::Timestamp;
using platform::Value;
using platform::ValueMap;
using platform::firestore::Direction;
using platform::firestore::Query;

namespace {

const QString kSessionServiceClass = u"SessionService"_s;

// The reader keeps `log` by reference, so the log must outlive each stream or read that was given
// one.
record_query::Reader<Session> sessionReader(RecordLog& log) {
    // Never refuses: a document that does not read becomes the error session, shown
    // in lists and never written back.
    return [&log](const QString& id, const ValueMap& data) -> platform::Expected<Session> {
        return Session::fromDocumentSnapshot(id, data, log);
    };
}

Timestamp instant(const QDateTime& dateTime) { return Timestamp::fromMillisecondsSinceEpoch(dateTime.toMSecsSinceEpoch()); }

}  // namespace

SessionService::SessionService(FirestoreProvider& firestore, GlobalDataHolder& globalDataHolder, LogService& log,
                               TimeService& timeService)
    : firestore_(firestore), globalDataHolder_(globalDataHolder), log_(log), clock_(timeService.clock()) {
    // The callback writes `sessions_` through `this`. `accountFollower_` is declared after
    // `sessions_`, so it is destroyed first; keep that order.
    accountFollower_ = globalDataHolder_.accountId.subscribe([this](const std::optional<QString>& id) { follow(id); });
}

void SessionService::follow(const std::optional<QString>& accountId) {
    // An empty id counts as no account, since it would otherwise build the path
    // "accounts//sessions".
    if (!accountId || accountId->isEmpty()) return dispose();
    // Account "abc" gives "accounts/abc/sessions". Queries built earlier hold their own reference
    // and do not move to the new account.
    sessions_ = firestore_.instance().collection(u"accounts/"_s + *accountId + u"/sessions"_s);
}

// The account subscription stays in place, so a later account id fills `sessions_` again.
void SessionService::dispose() { sessions_.reset(); }

void SessionService::logError(const QString& message, const QString& methodName) const {
    log_.error(message, ValueMap{{u"methodName"_s, methodName}, {u"className"_s, kSessionServiceClass}});
}

// Taking the date drops the time of day: 15:30 on 10 May becomes 10 May 00:00.
Timestamp SessionService::dayStart(const Timestamp& at) {
    return instant(AppTimeZone::at(TimestampExtensions::toDateTime(at).date(), QTime(0, 0)));
}

// The day is added to the date, not to the instant. On a day that loses an hour to a clock change,
// the result lies 23 hours after `dayStart`, and sessions of the next day stay out.
Timestamp SessionService::nextDayStart(const Timestamp& at) {
    return instant(AppTimeZone::at(TimestampExtensions::toDateTime(at).date().addDays(1), QTime(0, 0)));
}

// ---- Writes ------------------------------------------------------------------------------

void SessionService::set(const QString& sessionId, const Session& session) {
    if (!sessions_) return;
    if (sessionId.isEmpty()) return logError(u"A session without an id cannot be written"_s, u"setSession"_s);
    // The conversion can fail, so it runs before anything is sent; on failure the stored document
    // stays as it was.
    auto data = session.forRequest();
    if (!data) return logError(data.error().message, u"setSession"_s);
    startLogged(sessions_->doc(sessionId).set(*data), log_, u"SessionService.setSession"_s);
}

// Unlike `set`, the fields go out as given, with no conversion from a Session and so no conversion
// error to handle.
void SessionService::update(const QString& sessionId, const ValueMap& fields) {
    if (!sessions_) return;
    if (sessionId.isEmpty()) return logError(u"A session without an id cannot be updated"_s, u"update session data"_s);
    startLogged(sessions_->doc(sessionId).update(fields), log_, u"SessionService.update session data"_s);
}

// Both arguments are copies because the caller's own may be gone by the time the write completes.
// The service itself must outlive the task, as the failure path logs through it.
QCoro::Task<bool> SessionService::setAndWait(QString sessionId, Session session) {
    if (!sessions_) co_return false;
    if (sessionId.isEmpty()) {
        logError(u"A session without an id cannot be written"_s, u"setSession"_s);
        co_return false;
    }
    auto data = session.forRequest();
    if (!data) {
        logError(data.error().message, u"setSession"_s);
        co_return false;
    }
    // The document is chosen before the suspension and `sessions_` is not read after it, so an
    // account switch during the wait does not redirect this write.
    auto task = sessions_->doc(sessionId).set(*data);
    const auto result = co_await std::move(task);
    if (!result) logError(result.error().message, u"setSession"_s);
    co_return bool(result);
}

QCoro::Task<bool> SessionService::updateAndWait(QString sessionId, ValueMap fields) {
    if (!sessions_) co_return false;
    if (sessionId.isEmpty()) {
        logError(u"A session without an id cannot be updated"_s, u"update session data"_s);
        co_return false;
    }
    // As in `setAndWait`, the target is fixed before the wait, so an account that is cleared
    // meanwhile leaves no empty `sessions_` to dereference.
    auto task = sessions_->doc(sessionId).update(fields);
    const auto result = co_await std::move(task);
    if (!result) logError(result.error().message, u"update session data"_s);
    co_return bool(result);
}

// ---- Reads -------------------------------------------------------------------------------

platform::Subscription SessionService::listenList(const Query& query, const QString& name, OnSessions onSessions) {
    return record_query::listen<Session>(
        query, name, sessionReader(log_), log_, record_query::OnFailure::LogAndSkip,
        [this, name, onSessions = std::move(onSessions)](const record_query::Records<Session>& sessions) {
            // The name has the form "Class.method", and the part after the first dot becomes the
            // logged method: "SessionService.unpaidSessions" gives "unpaidSessions". On failure
            // `onSessions` is not called, so the receiver hears nothing and keeps what it had.
            if (!sessions) return logError(sessions.error().message, name.section(u'.', 1));
            onSessions(*sessions);
        });
}

platform::Subscription SessionService::sessionStream(const QString& sessionId,
                                                     std::function<void(const std::optional<Session>&)> onSession) {
    // The callback never runs for this empty subscription, so a caller waiting for a first value
    // must not rely on one.
    if (!sessions_ || sessionId.isEmpty()) return {};
    return record_query::listen<Session>(
        sessions_->doc(sessionId), u"SessionService.sessionStream"_s, sessionReader(log_),
        [this, onSession = std::move(onSession)](const record_query::MaybeRecord<Session>& session) {
            if (!session) return logError(session.error().message, u"sessionStream"_s);
            // Two layers are unwrapped here: the outer one says whether the read worked, the inner
            // one whether the document exists. A missing document therefore reaches the callback
            // as an empty optional.
            onSession(*session);
        });
}

QCoro::Task<platform::Expected<std::optional<Session>>> SessionService::getAvatarLastSession(QString avatarId) {
    if (!sessions_) co_return std::optional<Session>();
    // Firestore leaves documents without the `orderBy` field out of the result, so a session with
    // no "updatedAt" is never found here.
    const Query query = sessions_->where(u"avatarId", u"==", Value(avatarId))
                            .orderBy(u"updatedAt", Direction::Descending)
                            .limit(1);
    auto task = record_query::get<Session>(query, u"SessionService.getAvatarLastSession"_s, sessionReader(log_), log_,
                                           record_query::OnFailure::LogAndSkip);
    auto sessions = co_await std::move(task);
    if (!sessions) {
        // Only this code is turned into "no session"; other errors go to the caller, who can then
        // tell a failed read from an avatar without sessions.
        if (sessions.error().code == platform::errc::kPermissionDenied) co_return std::optional<Session>();
        co_return sessions.error();
    }
    // `front()` is undefined on an empty vector, so this check must stay ahead of it.
    if (sessions->empty()) co_return std::optional<Session>();
    co_return std::optional<Session>(std::move(sessions->front()));
}

platform::Subscription SessionService::todaysAccountSessionsStream(OnSessions onSessions) {
    if (!sessions_) return {};
    // The clock is read once, so both bounds belong to the same day even when midnight passes
    // between the two calls.
    const Timestamp now = clock_.now();
    // A session created exactly at midnight falls in the new day only. The bounds are fixed when
    // the stream opens: after midnight it still covers the old day until it is opened again.
    const Query query = sessions_->where(u"createdAt", u">=", Value(dayStart(now)))
                            .where(u"createdAt", u"<", Value(nextDayStart(now)))
                            .orderBy(u"createdAt", Direction::Descending)
                            .limit(kTodayLimit);
    return listenList(query, u"SessionService.todaysAccountSessionsStream"_s, std::move(onSessions));
}

platform::Subscription SessionService::unpaidSessions(OnSessions onSessions) {
    if (!sessions_) return {};
    // No order is given, so Firestore sorts by document id; beyond 100 matches, which ones appear
    // does not depend on their age.
    const Query query = sessions_->where(u"paid", u"==", Value(false)).limit(kUnpaidLimit);
    return listenList(query, u"SessionService.unpaidSessions"_s, std::move(onSessions));
}

std::optional<platform::Subscription> SessionService::sessionsTableStream(const std::optional<QString>& avatarId,
                                                                          const std::optional<Timestamp>& start,
                                                                          const std::optional<Timestamp>& end,
                                                                          qint64 rowLimit, OnSessions onSessions) {
    if (!sessions_) return std::nullopt;
    // Both early exits return nullopt, but only a bad limit is logged; having no account is a
    // normal state.
    if (rowLimit <= 0) {
        logError(u"A table of sessions needs a positive row limit"_s, u"sessionsTableStream"_s);
        return std::nullopt;
    }
    // Each `where` returns a new query, so the result must be assigned back; `sessions_` itself
    // stays unfiltered.
    Query query = *sessions_;
    // Only an absent id drops the condition. A present but empty one still filters, for sessions
    // whose "avatarId" is empty.
    if (avatarId) query = query.where(u"avatarId", u"==", Value(*avatarId));
    if (start) query = query.where(u"createdAt", u">=", Value(*start));
    if (end) query = query.where(u"createdAt", u"<=", Value(*end));
    // Newest first, so the limit leaves out the oldest rows, never the running ones.
    query = query.orderBy(u"createdAt", Direction::Descending).limit(rowLimit);
    return listenList(query, u"SessionService.sessionsTableStream"_s, std::move(onSessions));
}

std::optional<platform::Subscription> SessionService::newestAvatarSessionsStream(const QString& avatarId,
                                                                                const Timestamp& start,
                                                                                const Timestamp& end, qint64 rowLimit,
                                                                                OnSessions onSessions) {
    if (!sessions_) return std::nullopt;
    if (rowLimit <= 0) {
        logError(u"A list of sessions needs a positive row limit"_s, u"newestAvatarSessionsStream"_s);
        return std::nullopt;
    }
    // Sorting descending before the limit decides which rows survive: with 70 sessions in the
    // range and a limit of 50, the 20 oldest are missing.
    const Query query = sessions_->where(u"avatarId", u"==", Value(avatarId))
                            .where(u"createdAt", u">=", Value(start))
                            .where(u"createdAt", u"<=", Value(end))
                            .orderBy(u"createdAt", Direction::Descending)
                            .limit(rowLimit);
    return listenList(query, u"SessionService.newestAvatarSessionsStream"_s, std::move(onSessions));
}

std::optional<platform::Subscription> SessionService::newestDeviceSessionsStream(const QString& deviceId,
                                                                                const Timestamp& start,
                                                                                const Timestamp& end, qint64 rowLimit,
                                                                                OnSessions onSessions) {
    if (!sessions_) return std::nullopt;
    if (rowLimit <= 0) {
        logError(u"A list of sessions needs a positive row limit"_s, u"newestDeviceSessionsStream"_s);
        return std::nullopt;
    }
    // The filter is on the device alone, so sessions of different avatars on it share one list and
    // one `rowLimit`.
    const Query query = sessions_->where(u"deviceId", u"==", Value(deviceId))
                            .where(u"createdAt", u">=", Value(start))
                            .where(u"createdAt", u"<=", Value(end))
                            .orderBy(u"createdAt", Direction::Descending)
                            .limit(rowLimit);
    return listenList(query, u"SessionService.newestDeviceSessionsStream"_s, std::move(onSessions));
}

QCoro::Task<SessionService::Sessions> SessionService::getByAvatarAndDay(QString avatarId, Timestamp day) {
    if (!sessions_) co_return Sessions{};
    // `day` may be any instant of the wanted day. With no explicit order, Firestore sorts by the
    // range field ascending, so the sessions come oldest first, unlike in the streams above, and a
    // full limit would cut off the newest.
    const Query query = sessions_->where(u"avatarId", u"==", Value(avatarId))
                            .where(u"createdAt", u">=", Value(dayStart(day)))
                            .where(u"createdAt", u"<", Value(nextDayStart(day)))
                            .limit(kDayLimit);
    auto task = record_query::get<Session>(query, u"SessionService.getByAvatarAndDay"_s, sessionReader(log_), log_,
                                           record_query::OnFailure::LogAndSkip);
    auto sessions = co_await std::move(task);
    // The caller gets the same empty list for a failed read as for a day without sessions; only
    // the log tells them apart.
    if (!sessions) {
        logError(sessions.error().message, u"getByAvatarAndDay"_s);
        co_return Sessions{};
    }
    co_return std::move(*sessions);
}
