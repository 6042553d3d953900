#pragma once

#include "platform/core/expected.h"
#include "platform/core/subscription.h"
#include "server/reactions/sign_up_provisioning.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>

#include <qcoro/qcorotask.h>

namespace platform {
class AuthStore;
class Clock;
class Storage;
}  // namespace platform
namespace platform::firestore {
class Firestore;
class QuerySnapshot;
}  // namespace platform::firestore

namespace server {

struct ReactionOptions {
    SignUpOptions signUp;
    // How often the daily summaries of today and yesterday are brought up to date (and
    // abandoned sessions charged, and the standing orders' due runs written).
    std::chrono::minutes summaryInterval{15};
    bool scheduleSummaries = true;
    // Whether to react to changes as they happen; without it only the passes run.
    bool followChanges = true;
    // The files of a deleted family's account are removed from here; none leaves them.
    platform::Storage* storage = nullptr;
};

// The back end's reactions to changed documents, as the hosted service's triggers: it
// listens, through the back end's own client (which the rules do not judge), for
// pending movements (settled), finished sessions whose tokens are unpaid (charged),
// votes on the ideas and issues reports (counted on their report) and new sign-ups
// (given their account and claims), and on a timer writes the standing
// orders' due runs and brings the daily summaries up to date. Each reaction runs from
// the event loop after the write that caused it, never inside the writer's call, and
// each is idempotent. The passes can also be run directly.
class Reactions : public QObject {
    Q_OBJECT
public:
    Reactions(platform::AuthStore& auth, platform::firestore::Firestore& store, const platform::Clock& clock,
              ReactionOptions options = {}, QObject* parent = nullptr);
    ~Reactions() override;

    // Settles every pending movement; the number settled.
    QCoro::Task<platform::Expected<int>> settlePendingMovements();
    // Charges every ended session whose tokens are unpaid (one not written for a day
    // before `now` counts as ended); the number changed.
    QCoro::Task<platform::Expected<int>> chargeEndedSessions(QDateTime now);
    // Writes the summaries of the day of `now` and the day before, in each family's
    // time zone; the number written.
    QCoro::Task<platform::Expected<int>> writeDailySummariesAt(QDateTime now);
    // Writes the movements of every standing order's occurrences due by `now`, in each
    // family's time zone; the number written. Reads the standing orders only.
    QCoro::Task<platform::Expected<int>> runStandingOrdersAt(QDateTime now);
    QCoro::Task<platform::Expected<bool>> provisionSignUp(QString uid);
    // Removes what a deleted account left (account_removal.h); a run cut short is finished
    // at the next start. False while the account exists.
    QCoro::Task<platform::Expected<bool>> removeDeletedAccount(QString account, QStringList managers);

    // The reactions started or waiting their turn, not finished yet.
    int running() const { return running_ + int(movementQueue_.size()); }

private:
    // Charges the abandoned sessions, writes the standing orders' runs and brings the
    // summaries up to date.
    void runPeriodicPasses();
    void onPendingMovements(const platform::Expected<platform::firestore::QuerySnapshot>& snapshot);
    // Settles the next few queued movements of one family, then lets the event loop run
    // before the next ones, so a long backlog never holds up the App.
    void settleQueuedMovements();
    // Settles one family's chunk; when that fails, each of its movements on its own.
    QCoro::Task<platform::Expected<int>> settleChunk(QStringList chunk);
    void onUnpaidSessions(const platform::Expected<platform::firestore::QuerySnapshot>& snapshot);
    // Follows the activities changed since a day before now (reopened as days pass, so
    // what it holds never grows with the family's history) and pays what they earned.
    void followActivityChanges();
    // Follows the suspended accounts, and finishes the removals a last run cut short.
    void followAccountRemovals();
    void onActivityChanges(const platform::Expected<platform::firestore::QuerySnapshot>& snapshot);
    // A vote made, withdrawn, released or reset: its report's count is taken again.
    void onOpenReportVotes(const platform::Expected<platform::firestore::QuerySnapshot>& snapshot);
    using Reaction = std::function<QCoro::Task<platform::Expected<bool>>(platform::firestore::Firestore&, QString)>;
    // Runs `reaction` for the document at `path`; a failure is logged.
    void react(const QString& path, Reaction reaction);
    void follow(QCoro::Task<platform::Expected<bool>> task, const QString& what);

    platform::AuthStore& auth_;
    platform::firestore::Firestore& store_;
    const platform::Clock& clock_;
    ReactionOptions options_;
    platform::Subscription pendingMovements_;
    platform::Subscription unpaidSessions_;
    platform::Subscription activityChanges_;
    platform::Subscription suspendedAccounts_;  // the accounts that may be deleted
    platform::Subscription openReportVotes_;
    QDateTime activityChangesSince_;
    std::deque<QString> movementQueue_;  // pending movements to settle, oldest change first
    QSet<QString> queuedMovements_;
    bool settling_ = false;
    QSet<QString> busy_;   // documents a reaction runs for
    QSet<QString> again_;  // of those, the ones that changed meanwhile
    QTimer summaryTimer_;
    int running_ = 0;
};

}  // namespace server
