#pragma once

#include "platform/core/expected.h"
#include "platform/firestore/mutation.h"

#include <QByteArray>
#include <QCborArray>
#include <QCborValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <deque>
#include <vector>

namespace platform::remote {

class RemoteConnection;

// The writes made while the family's server could not be reached: acknowledged here,
// kept in a file of their own (readable by its owner only) so that neither a lost
// connection nor the program's end loses them, and sent to the server in the order they
// were made once it answers again (one at a time, so a later write never lands before an
// earlier one). A write the server refuses when it arrives (its rules, a document that
// is gone) is dropped from the queue and reported through `refused`; the ones after it
// still go. Each is sent only under the sign-in that made it: another sign-in's wait for
// theirs to sign in again.
//
// A write whose answer was lost with the connection is kept and sent again under the id it
// was first sent with (kept in the file too); the server remembers the ids of the writes
// it applied, so a write sent twice lands once (an increment is counted once).
class PendingWrites : public QObject {
    Q_OBJECT
public:
    // Beyond these the server has been away too long: a further write fails as before.
    static constexpr int kMaxWrites = 10'000;
    static constexpr qint64 kMaxBytes = 32 * 1024 * 1024;
    static constexpr int kFirstRetryMs = 1000;
    static constexpr int kMaxRetryMs = 30'000;

    // `file`: where they are kept (nothing is kept across runs when empty). What an
    // earlier run left there is read now and sent at the first chance.
    PendingWrites(RemoteConnection& connection, QString file, QObject* parent = nullptr);

    bool isEmpty() const { return writes_.empty(); }
    qsizetype size() const { return qsizetype(writes_.size()); }

    // Keeps one commit (its encoded writes) made by the signed-in user, under `writeId` when
    // it was sent before with that id, else under a new one.
    Expected<void> add(const QCborArray& writes, QString writeId = {});
    // A new id for a write (random, 32 hex digits), the form the server accepts.
    static QString newWriteId();
    // The kept writes of the signed-in user, in the order made: what reads on this
    // computer show over the server's answers until they are sent.
    const std::vector<firestore::Mutation>& keptMutations() const;
    // Sends what waits, in order; after a failure the server is tried again with back-off.
    void flush();
    // While paused (the network disabled), nothing is sent.
    void setPaused(bool paused);

Q_SIGNALS:
    // A kept write the server refused, now dropped.
    void refused(const platform::Error& error);
    // Everything kept has reached the server.
    void drained();

private:
    struct Kept {
        QString uid;         // the sign-in that made it
        QByteArray writes;   // CBOR, as sent
        QString id;          // the write id the server knows it by
        quint64 number = 0;  // in the order they were made
    };
    void load();
    void save() const;
    void settle(const Expected<QCborValue>& answer);
    void retryLater();

    QPointer<RemoteConnection> connection_;
    QString file_;
    std::deque<Kept> writes_;
    qint64 bytes_ = 0;
    bool sending_ = false;
    quint64 sendingNumber_ = 0;
    quint64 nextNumber_ = 1;
    bool paused_ = false;
    QTimer retry_;
    int retryMs_ = kFirstRetryMs;
    // keptMutations(), decoded once for each change of the list or the sign-in.
    mutable std::vector<firestore::Mutation> decoded_;
    mutable QString decodedFor_;
    mutable quint64 decodedGeneration_ = 0;
    quint64 generation_ = 1;
};

}  // namespace platform::remote
