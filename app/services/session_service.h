#pragma once

#include "app/model/session.h"
#include "platform/core/expected.h"
#include "platform/core/subscription.h"
#include "platform/firestore/references.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class FirestoreProvider;
class GlobalDataHolder;
class LogService;
class CorrectedClock;
class TimeService;

// The store of screen-time sessions: the current account's "sessions" collection.
// The tracking engine writes them; the state hub reads today's and the unpaid ones;
// screens read tables, single sessions and an avatar's last session. The collection
// follows the selected account; streams opened before a switch keep the old one
// until their readers open them again.
class SessionService {
public:
    using Sessions = std::vector<Session>;
    using OnSessions = std::function<void(const Sessions&)>;

    // Limits of the queries.
    static constexpr qint64 kTodayLimit = 1000;
    static constexpr qint64 kUnpaidLimit = 100;
    static constexpr qint64 kDayLimit = 1000;

    SessionService(FirestoreProvider& firestore, GlobalDataHolder& globalDataHolder, LogService& log,
                   TimeService& timeService);
    SessionService(const SessionService&) = delete;
    SessionService& operator=(const SessionService&) = delete;

    // Forgets the collection (no account).
    void dispose();
    std::optional<platform::firestore::CollectionReference> collection() const { return sessions_; }

    // Writes below return at once; their failures are logged and otherwise lost (the
    // tracker writes the whole session again at its next tick). Without an account they
    // do nothing.
    // Replaces the whole document under the id.
    void set(const QString& sessionId, const Session& session);
    void update(const QString& sessionId, const platform::ValueMap& fields);
    // The same writes, completing once stored (true) or failed (false, logged).
    QCoro::Task<bool> setAndWait(QString sessionId, Session session);
    QCoro::Task<bool> updateAndWait(QString sessionId, platform::ValueMap fields);

    // The live session, none while it does not exist. Nothing without an account.
    [[nodiscard]] platform::Subscription sessionStream(const QString& sessionId,
                                                       std::function<void(const std::optional<Session>&)> onSession);
    // The avatar's most recently updated session. A refusal by the access rules gives
    // none; any other failure is passed on.
    QCoro::Task<platform::Expected<std::optional<Session>>> getAvatarLastSession(QString avatarId);
    // The account's sessions created today (family zone), newest first, at most 1,000.
    [[nodiscard]] platform::Subscription todaysAccountSessionsStream(OnSessions onSessions);
    // The account's sessions whose "paid" is false (not those without it), at most 100.
    [[nodiscard]] platform::Subscription unpaidSessions(OnSessions onSessions);
    // Sessions created from `start` to `end` inclusive (an absent bound adds no
    // condition), of one avatar or all, newest first, at most `rowLimit`: when the range
    // holds more, the oldest are left out, so running sessions always show. Served by the
    // createdAt index (or the avatarId, createdAt descending one). None without an account.
    [[nodiscard]] std::optional<platform::Subscription> sessionsTableStream(
        const std::optional<QString>& avatarId, const std::optional<platform::Timestamp>& start,
        const std::optional<platform::Timestamp>& end, qint64 rowLimit, OnSessions onSessions);
    // The avatar's newest sessions created from `start` to `end` inclusive, newest
    // first, at most `rowLimit`: when the range holds more, the oldest are the ones left
    // out. Served by the (avatarId, createdAt descending) index, so its cost follows the
    // rows returned, not the child's history. None without an account.
    [[nodiscard]] std::optional<platform::Subscription> newestAvatarSessionsStream(const QString& avatarId,
                                                                                   const platform::Timestamp& start,
                                                                                   const platform::Timestamp& end,
                                                                                   qint64 rowLimit,
                                                                                   OnSessions onSessions);
    // The device's newest sessions created from `start` to `end` inclusive, newest
    // first, at most `rowLimit`: when the range holds more, the oldest are left out.
    // Served by the (deviceId, createdAt descending) index. None without an account.
    [[nodiscard]] std::optional<platform::Subscription> newestDeviceSessionsStream(const QString& deviceId,
                                                                                   const platform::Timestamp& start,
                                                                                   const platform::Timestamp& end,
                                                                                   qint64 rowLimit,
                                                                                   OnSessions onSessions);
    // The avatar's sessions created on the family-zone day of `day`, at most 1,000;
    // empty without an account or when the read fails (logged).
    QCoro::Task<Sessions> getByAvatarAndDay(QString avatarId, platform::Timestamp day);

    // The first instant of the family-zone day of `at`, and of the day after it. Days
    // are taken on the calendar, so the day a clock change shortens or lengthens ends at
    // the next midnight, not 24 hours later.
    static platform::Timestamp dayStart(const platform::Timestamp& at);
    static platform::Timestamp nextDayStart(const platform::Timestamp& at);

private:
    void follow(const std::optional<QString>& accountId);
    [[nodiscard]] platform::Subscription listenList(const platform::firestore::Query& query, const QString& name,
                                                    OnSessions onSessions);
    void logError(const QString& message, const QString& methodName) const;

    FirestoreProvider& firestore_;
    GlobalDataHolder& globalDataHolder_;
    LogService& log_;
    const CorrectedClock& clock_;
    std::optional<platform::firestore::CollectionReference> sessions_;
    platform::Subscription accountFollower_;
};
