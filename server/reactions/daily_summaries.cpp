/*
 * Builds one summary document per avatar for one calendar day of a family, in the account's time
 * zone. The writer first loads the avatars into a map of running totals, then folds in the day's
 * sessions, the movements settled since the day began, and the activities created or completed in
 * it. Records of avatars outside that map add nothing, so the avatars must be read first. At the
 * end each total becomes a stored map, which is written only where it differs from what is there.
 * Reads and writes are awaited one after another, and the first error ends the run, leaving
 * summaries already written in place.
 */
#include "server/reactions/daily_summaries.h"

#include "app/model/account.h"
#include "app/model/activity.h"
#include "app/model/activity_reward.h"
#include "app/model/record_fields.h"
#include "app/model/session.h"
#include "app/model/steps_reward.h"
#include "app/model/transaction.h"
#include "platform/firestore/firestore.h"
#include "server/reactions/family_paths.h"
#include "server/reactions/guarded_transaction.h"
#include "server/reactions/reaction_log.h"

#include <QDateTime>
#include <QPointer>

#include <cmath>
#include <map>
#include <optional>

using namespace Qt::StringLiterals;

namespace server {

namespace {

using platform::Expected;
using platform::Timestamp;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;
using platform::firestore::Firestore;
using platform::firestore::Operator;
using platform::firestore::DocumentSnapshot;
using platform::firestore::Query;

// Sessions read at once by a day's summary.
constexpr qint64 kSessionPage = 250;
using platform::firestore::QuerySnapshot;

// The start is included and the end is not, so something stamped exactly at midnight belongs to
// one day only.
Query createdWithin(const Query& collection, QStringView field, const Timestamp& start, const Timestamp& end) {
    return collection.where(field.toString(), Operator::GreaterThanOrEqual, start)
        .where(field.toString(), Operator::LessThan, end);
}

ActivityReward plus(const ActivityReward& a, const ActivityReward& b) {
    return ActivityReward(a.bancBalance + b.bancBalance, a.gems + b.gems, a.poketMoney + b.poketMoney,
                          a.tokens + b.tokens);
}

// Together with its negative counterpart this splits a mixed change: +10 tokens with -3 gems gives
// 10 tokens earned and 3 gems spent. The bank balance is left out of both.
ActivityReward positivePart(const ActivityReward& r) {
    return ActivityReward(0, std::max(r.gems, 0.0), std::max(r.poketMoney, 0.0), std::max(r.tokens, 0.0));
}

ActivityReward negativePart(const ActivityReward& r) {
    return ActivityReward(0, std::max(-r.gems, 0.0), std::max(-r.poketMoney, 0.0), std::max(-r.tokens, 0.0));
}

// What a day's sessions of one avatar add up to. The sessions are folded in as they
// are read, a page at a time, so a summary's memory does not grow with the day's count.
struct SessionTally {
    // Used as sets: the ids are the keys, so a device or profile used in several sessions appears
    // once.
    ValueMap devices;
    ValueMap modes;
    double counted = 0;
    double onPoints = 0;
    qint64 count = 0;
    std::optional<Session> last;  // the most recently updated; the first read of equals

    void add(Session session) {
        devices.insert(session.deviceId, true);
        modes.insert(session.profileId, true);
        counted += session.secondsOnline + session.secondsOffline;
        onPoints += session.secondsOnPoints;
        ++count;
        // Must stay the last step, because it moves the session away after its fields have been
        // added up. The strict comparison keeps the earlier read of two equal times.
        if (!last || last->updatedAt < session.updatedAt) last = std::move(session);
    }
};

// What one avatar did in the day.
struct AvatarDay {
    QString name;
    ActivityReward balance;  // stored now
    // Also holds movements settled after the day's end, unlike `earned` and `spent`, because it is
    // used to work back from the present balance.
    ActivityReward settledSinceStart;
    ActivityReward earned;
    ActivityReward spent;
    SessionTally sessions;
    ValueList completed;
    qint64 created = 0;
    qint64 opening = 0;
    qint64 forApproval = 0;
    // The day's step-count conversions ("steps" movements): the tokens they name and the
    // steps those tokens stand for at the family's steps per token.
    double stepTokens = 0;
    qint64 convertedSteps = 0;
    std::optional<Timestamp> stepsUpdatedAt;
};

// Ignores letter case, so "Steps" counts as well.
bool isStepsConversion(const ::Transaction& movement) {
    return movement.action.compare(u"steps", Qt::CaseInsensitive) == 0;
}

// Only converted steps are ever recorded, so they are also all the steps counted.
StepsReward stepsOf(const AvatarDay& day) {
    // Tokens are rounded once, on the day's sum: two conversions of 1.5 tokens give 3, where
    // rounding each would give 4.
    return StepsReward{.totalSteps = day.convertedSteps,
                       .convertedSteps = day.convertedSteps,
                       .tokens = std::llround(day.stepTokens),
                       .updatedAt = day.stepsUpdatedAt};
}

ValueMap summaryOf(const QString& avatarId, const AvatarDay& day, const Timestamp& date) {
    const SessionTally& sessions = day.sessions;
    const std::optional<Session>& last = sessions.last;
    const double counted = sessions.counted, onPoints = sessions.onPoints;
    // Example: with 50 tokens stored now, 10 gained on the day and 5 spent the day after, the
    // settled sum is 5 and the day started with 45. The bank balance is passed on as it is now.
    const ActivityReward start(day.balance.bancBalance, day.balance.gems - day.settledSinceStart.gems,
                               day.balance.poketMoney - day.settledSinceStart.poketMoney,
                               day.balance.tokens - day.settledSinceStart.tokens);
    // A day without sessions still gets a full summary, with null in the fields about the last
    // session and zero counts.
    return {{u"linkedSmartIds"_s, ValueList{Value(u"avat_"_s + avatarId)}},
            {u"avatarMap"_s, ValueMap{{avatarId, day.name}}},
            {u"deviceMap"_s, sessions.devices},
            {u"profileMap"_s, sessions.modes},
            {u"date"_s, date},
            {u"lastSessionUpdatedAt"_s, last ? Value(last->updatedAt) : Value()},
            {u"lastSessionCreatedAt"_s, last ? Value(last->createdAt) : Value()},
            {u"lastSessionFinished"_s, last ? Value(last->finished) : Value()},
            {u"lastSessionDeviceId"_s, last ? Value(last->deviceId) : Value()},
            {u"countOfSessions"_s, sessions.count},
            {u"earned"_s, day.earned.forRequest()},
            {u"spent"_s, day.spent.forRequest()},
            // Whole seconds: the free part of the counted time, and the part paid with tokens.
            {u"spentSeconds"_s, qint64(std::trunc(std::max(counted - onPoints, 0.0)))},
            {u"secondsOnPoints"_s, qint64(std::trunc(onPoints))},
            {u"start"_s, start.forRequest()},
            {u"activities"_s, ValueMap{{u"completed"_s, day.completed},
                                       {u"created"_s, day.created},
                                       {u"opening"_s, day.opening},
                                       {u"forApproval"_s, day.forApproval}}},
            {u"steps"_s, stepsOf(day).forRequest()}};
}

}  // namespace

// A time zone that is missing, empty, not text or unknown to Qt falls back to UTC, so the result
// is always usable for the day's bounds.
QTimeZone accountTimeZone(const ValueMap& account) {
    const Value* name = account.find(u"timezone");
    if (const QString* text = name ? name->asText() : nullptr; text && !text->isEmpty()) {
        const QTimeZone zone(text->toUtf8());
        if (zone.isValid()) return zone;
    }
    return QTimeZone::utc();
}

// Fixed by avatar and day, so summarising the same day again meets the same document instead of
// adding another. The ISO form also makes one avatar's ids sort by date.
QString dailySummaryId(const QString& avatarId, QDate day) { return avatarId + u'_' + day.toString(Qt::ISODate); }

QCoro::Task<Expected<int>> writeDailySummaries(Firestore& store, QString account, QDate day, QTimeZone zone) {
    if (!isDocumentId(account) || !day.isValid() || !zone.isValid())
        co_return platform::Error{u"invalid-argument"_s, u"Not a family account's day"_s};
    const Timestamp start = Timestamp::fromDateTime(QDateTime(day, QTime(0, 0), zone));
    // Takes the next day's midnight in the zone instead of adding 24 hours, since a day on which
    // the clocks change can last 23 or 25.
    const Timestamp end = Timestamp::fromDateTime(QDateTime(day.addDays(1), QTime(0, 0), zone));
    ReactionLog log;

    auto accountRead = readWhileAlive(store, store.doc(accountPath(account)));
    auto accountDocument = co_await std::move(accountRead);
    if (!accountDocument) co_return accountDocument.error();
    // Read as the account record reads it, also when another key of the account is damaged.
    const qint64 stepsPerToken = RecordFields::lenientInt(accountDocument->data(), u"stepsPerToken", Account().stepsPerToken);

    auto avatarsRead = readWhileAlive(store, store.collection(familyCollection(account, u"avatars")));
    auto avatars = co_await std::move(avatarsRead);
    if (!avatars) co_return avatars.error();
    // Every avatar with a usable id gets an entry here, even if nothing happened, and therefore a
    // summary. No entries are added later, so the pointers handed out by `dayOf` stay valid.
    std::map<QString, AvatarDay> days;
    for (const auto& avatar : avatars->docs()) {
        if (!isDocumentId(avatar.id())) continue;
        AvatarDay& d = days[avatar.id()];
        const Value* name = avatar.data().find(u"name");
        d.name = name && name->asText() ? *name->asText() : QString();
        const Value* points = avatar.data().find(u"pointsObj");
        // A missing or malformed "pointsObj" is read as an empty map, so a damaged avatar does not
        // stop the others.
        d.balance = ActivityReward::fromJson(points && points->asMap() ? *points->asMap() : ValueMap{});
    }
    // Gives null for an avatar the family no longer has; callers must check it, and they drop such
    // records.
    const auto dayOf = [&](const QString& avatarId) -> AvatarDay* {
        auto it = days.find(avatarId);
        return it == days.end() ? nullptr : &it->second;
    };

    // A page at a time in the order of creation: a busy day's thousands of sessions are
    // never held at once.
    const Query daySessions =
        createdWithin(store.collection(familyCollection(account, u"sessions")), u"createdAt", start, end)
            .orderBy(u"createdAt"_s)
            .limit(kSessionPage);
    // The cursor for the next page; while it is empty the query starts from the top.
    std::optional<DocumentSnapshot> lastRead;
    for (;;) {
        auto sessionsRead = readWhileAlive(store, lastRead ? daySessions.startAfterDocument(*lastRead) : daySessions);
        auto sessions = co_await std::move(sessionsRead);
        if (!sessions) co_return sessions.error();
        for (const auto& document : sessions->docs()) {
            Session session = Session::fromDocumentSnapshot(document.id(), document.data(), log);
            if (session.isPlaceholder()) continue;
            if (AvatarDay* d = dayOf(session.avatarId)) d->sessions.add(std::move(session));
        }
        // Compares the number of documents read, not of sessions kept, so skipped placeholders
        // cannot end the loop early. 500 sessions take three reads of 250, 250 and 0.
        if (sessions->size() < kSessionPage) break;
        lastRead = sessions->docs().back();
    }

    // Everything settled since the day began: what happened later is taken off the
    // stored balance to find the day's starting one.
    auto settledRead = readWhileAlive(store, store.collection(familyCollection(account, u"transactions"))
                                                 .where(u"doneAt"_s, Operator::GreaterThanOrEqual, start));
    auto settled = co_await std::move(settledRead);
    if (!settled) co_return settled.error();
    for (const auto& document : settled->docs()) {
        const auto movement = ::Transaction::fromDocumentSnapshot(document.id(), document.data(), log);
        // Without an avatar or a settling time a movement cannot be placed in anyone's day.
        if (!movement || !movement->avatarId || !movement->doneAt) continue;
        AvatarDay* d = dayOf(*movement->avatarId);
        if (!d) continue;
        // Added before the check against the day's end on purpose: the starting balance needs
        // every later movement too, while the sums below take only the day's own.
        d->settledSinceStart = plus(d->settledSinceStart, movement->resultPoints);
        if (*movement->doneAt < end) {
            d->earned = plus(d->earned, positivePart(movement->resultPoints));
            d->spent = plus(d->spent, negativePart(movement->resultPoints));
            // Only successful conversions count as steps, and they are measured by the tokens
            // given, not by the resulting points.
            if (isStepsConversion(*movement) && movement->success == true) {
                d->stepTokens += movement->given.tokens;
                // Rounded per movement: 1.5 tokens at 1000 steps per token add 1500 steps. A
                // negative rate is taken as 0 and adds none.
                d->convertedSteps += std::llround(movement->given.tokens * double(std::max<qint64>(stepsPerToken, 0)));
                if (!d->stepsUpdatedAt || *d->stepsUpdatedAt < *movement->doneAt) d->stepsUpdatedAt = movement->doneAt;
            }
        }
    }

    const auto activities = store.collection(familyCollection(account, u"activities"));
    auto createdRead = readWhileAlive(store, createdWithin(activities, u"createdAt", start, end));
    auto created = co_await std::move(createdRead);
    if (!created) co_return created.error();
    for (const auto& document : created->docs()) {
        const Activity activity = Activity::fromDocumentSnapshot(document.id(), document.data(), log);
        if (activity.isPlaceholder()) continue;
        // An activity assigned to several avatars counts for each of them. Whether it is open or
        // waiting for approval is its state at the time of reading, not at the end of the day.
        for (auto& [avatarId, d] : days) {
            if (!activity.isAssignedTo(avatarId)) continue;
            ++d.created;
            if (activity.isToDo()) ++d.opening;
            if (activity.status == ActivityStatusEnum::approval_required) ++d.forApproval;
        }
    }
    // A separate query, because an activity completed on this day may have been created on an
    // earlier one; one that was both created and completed on it shows up in both results.
    auto completedRead = readWhileAlive(store, createdWithin(activities, u"completedAt", start, end));
    auto completed = co_await std::move(completedRead);
    if (!completed) co_return completed.error();
    for (const auto& document : completed->docs()) {
        const Activity activity = Activity::fromDocumentSnapshot(document.id(), document.data(), log);
        if (activity.isPlaceholder()) continue;
        for (auto& [avatarId, d] : days)
            if (activity.isAssignedTo(avatarId)) d.completed.push_back(document.id());
    }

    int written = 0;
    for (const auto& [avatarId, d] : days) {
        const ValueMap summary = summaryOf(avatarId, d, start);
        const auto ref = store.doc(familyCollection(account, u"dailysummary") + u'/' + dailySummaryId(avatarId, day));
        auto storedRead = readWhileAlive(store, ref);
        auto stored = co_await std::move(storedRead);
        if (!stored) co_return stored.error();
        // An unchanged summary is neither rewritten nor counted, so a repeated run over the same
        // data returns 0.
        if (stored->exists() && stored->data() == summary) continue;
        // Taken before the wait, since the store may be destroyed while the write is under way.
        // The pointer then turns null, and the check after it stops the loop before it uses the
        // dead reference again.
        const QPointer<Firestore> alive(&store);
        auto write = ref.set(summary);
        auto done = co_await std::move(write);
        if (!done) co_return done.error();
        if (!alive) co_return storeGone();
        ++written;
    }
    co_return written;
}

}  // namespace server
