#pragma once

#include "platform/core/expected.h"
#include "platform/firestore/access_policy.h"
#include "platform/firestore/mutation.h"

#include <QHash>
#include <QString>

#include <deque>
#include <optional>

namespace platform {
class Clock;
}

namespace server {

// The ids of the writes the server has applied for each user, with how each ended, so a
// write a computer sends again because its answer was lost (the connection went between
// the two) is answered as the first time instead of being applied twice: an increment is
// counted once. Kept in memory for a day, at most `maxKept` ids (the oldest go first); a
// write that ended in a way that says nothing of it (the store unavailable, too slow) is
// forgotten, so that it can be tried again.
//
// Memory alone forgets a write applied just before the server stopped, whose answer never
// left: so each applied write also leaves a mark in the store (`markOf`), in the same
// commit as its documents, expiring after a day. The commit expects the mark missing, so
// a write sent again to a server that forgot it fails "aborted" there without applying
// anything, and the mark found says it landed.
class RememberedWrites {
public:
    enum class State { New, UnderWay, Done };
    struct Seen {
        State state = State::New;
        // How it ended, when done: nothing for success.
        std::optional<platform::Error> error;
    };

    static constexpr qint64 kKeptMicros = 24LL * 60 * 60 * 1'000'000;

    explicit RememberedWrites(const platform::Clock& clock, qsizetype maxKept = 100'000);

    // What is known of the write `id` of user `uid`; a new one is marked under way.
    Seen begin(const QString& uid, const QString& id);
    // The end of a write marked under way.
    void finish(const QString& uid, const QString& id, const platform::Expected<void>& result);
    qsizetype size() const { return entries_.size(); }

    // A write id as clients make them: 8 to 64 letters, digits and dashes.
    static bool isWriteId(const QString& id);

    // The mark of user `uid`'s write `id` in the store: a document of "writeIds" named by
    // a hash of both (no rule lets a family read or write there), holding its "ttl" a day
    // after `nowMicros`, which the store's expiry sweep follows.
    static QString markPath(const QString& uid, const QString& id);
    static platform::firestore::Mutation markOf(const QString& uid, const QString& id, qint64 nowMicros);
    // `rules` that also let the commit create the mark at `markPath`, and nothing else more.
    static std::shared_ptr<const platform::firestore::AccessPolicy> allowingMark(
        std::shared_ptr<const platform::firestore::AccessPolicy> rules, QString markPath);

private:
    struct Entry {
        Seen seen;
        qint64 at = 0;
    };
    // Forgets the ids kept a day; with `makeRoom`, the oldest too until one more fits.
    void forgetOld(qint64 now, bool makeRoom);

    const platform::Clock& clock_;
    qsizetype maxKept_;
    QHash<QString, Entry> entries_;
    std::deque<std::pair<qint64, QString>> order_;  // keys by the time they were first seen
};

}  // namespace server
