/*
 * Queues encoded commits, mirrors the queue to a CBOR file after each change, and sends it one
 * commit at a time. add appends and saves but does not send; flush takes the first entry of the
 * current sign-in, and settle either leaves that entry for a timed retry or removes it and flushes
 * again. A new connection, the timer, the end of a pause or a direct call sets flush going. Once
 * the constructor has loaded the file, a change to writes_ must also adjust bytes_, the sum of the
 * entries' sizes, and generation_, which tells keptMutations that its decoded list is stale.
 */
#include "platform/remote/pending_writes.h"

#include "platform/core/file_saving.h"
#include "platform/firestore/firestore_error.h"
#include "platform/remote/remote_connection.h"
#include "platform/remote/wire_codec.h"

#include <QCborMap>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>

#include <qcoro/qcorotask.h>

using namespace Qt::StringLiterals;

namespace platform::remote {

namespace {

namespace codes = firestore::codes;

// Failures that say nothing about the write itself: it is sent again later.
bool pendingWriteMayRetry(const QString& code) {
    // Being unauthenticated is on the list because a renewed token can make the very same write
    // acceptable. A code not listed here makes settle drop the write for good.
    return code == codes::kUnavailable || code == codes::kDeadlineExceeded || code == codes::kUnauthenticated ||
           code == u"resource-exhausted" || code == codes::kAborted;
}

// load sets aside a file with a different number, so raising this without teaching load the old
// form would put existing queues out of use.
constexpr qint64 kPendingWritesFileVersion = 1;

}  // namespace

PendingWrites::PendingWrites(RemoteConnection& connection, QString file, QObject* parent)
    : QObject(parent), connection_(&connection), file_(std::move(file)) {
    // One shot per failure: retryLater starts the timer again with a new delay each time.
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, &PendingWrites::flush);
    // A new connection is the moment to send what waits.
    connect(&connection, &RemoteConnection::connectionMade, this, &PendingWrites::flush);
    // What is loaded is not sent from here; it waits for connectionMade or a call of flush.
    load();
}

QString PendingWrites::newWriteId() { return QUuid::createUuid().toString(QUuid::Id128); }

const std::vector<firestore::Mutation>& PendingWrites::keptMutations() const {
    const QString uid = connection_ ? connection_->signedInUser() : QString();
    // Both the list and the sign-in must be unchanged for the decoded list to hold. generation_
    // starts at 1 and decodedGeneration_ at 0, so the first call decodes. The returned reference
    // is to decoded_, which a later call may refill.
    if (decodedGeneration_ == generation_ && decodedFor_ == uid) return decoded_;
    decoded_.clear();
    for (const Kept& kept : writes_) {
        if (kept.uid != uid) continue;
        // One entry is a whole commit, so its array is flattened into single mutations. An element
        // that does not decode is left out of this view only; flush sends the entry's stored
        // array.
        for (const QCborValue& write : QCborValue::fromCbor(kept.writes).toArray())
            if (auto mutation = decodeMutation(write)) decoded_.push_back(std::move(*mutation));
    }
    decodedFor_ = uid;
    decodedGeneration_ = generation_;
    return decoded_;
}

Expected<void> PendingWrites::add(const QCborArray& writes, QString writeId) {
    QByteArray bytes = QCborValue(writes).toCbor();
    // Both limits are checked before anything changes, so a refused add leaves the queue as it
    // was. With 9,999 commits kept one more fits; with 10,000 it is refused.
    if (int(writes_.size()) >= kMaxWrites || bytes_ + bytes.size() > kMaxBytes)
        return firestore::makeError(codes::kUnavailable,
                                    u"The server has been away too long to keep more changes for it"_s);
    // Counted before bytes is moved into the entry below, after which its size could no longer be
    // relied on.
    bytes_ += bytes.size();
    if (writeId.isEmpty()) writeId = newWriteId();
    ++generation_;
    writes_.push_back(
        Kept{connection_ ? connection_->signedInUser() : QString(), std::move(bytes), std::move(writeId), nextNumber_++});
    save();
    return {};
}

void PendingWrites::setPaused(bool paused) {
    paused_ = paused;
    if (paused)
        retry_.stop();
    else
        flush();
}

void PendingWrites::flush() {
    // sending_ keeps a single commit under way, which is what preserves the order; settle clears
    // it and calls back here for the next one.
    if (paused_ || sending_ || !connection_) return;
    retry_.stop();
    // Each sign-in's writes go under its own identity only: another's wait (a child's
    // charged time stays kept while a parent signs in on the computer), and with nobody
    // signed in they all wait.
    const QString uid = connection_->signedInUser();
    if (uid.isEmpty()) return;
    const auto next =
        std::find_if(writes_.begin(), writes_.end(), [&uid](const Kept& kept) { return kept.uid == uid; });
    if (next == writes_.end()) return;
    sending_ = true;
    // The number is remembered rather than the iterator, because add may push to the deque during
    // the call and that invalidates iterators.
    sendingNumber_ = next->number;
    const QCborArray writes = QCborValue::fromCbor(next->writes).toArray();
    auto sending =
        connection_->call(u"commit"_s, QCborMap{{u"w"_s, writes}, {u"v"_s, QCborMap()}, {u"wid"_s, next->id}});
    // With this as the context object, settle is not called once the queue has been destroyed.
    QCoro::connect(std::move(sending), this, [this](const Expected<QCborValue>& answer) { settle(answer); });
}

void PendingWrites::settle(const Expected<QCborValue>& answer) {
    sending_ = false;
    const auto sent = std::find_if(writes_.begin(), writes_.end(),
                                   [this](const Kept& kept) { return kept.number == sendingNumber_; });
    if (sent == writes_.end()) return;
    // The entry stays where it is with the same id, so the next attempt repeats this commit before
    // any later one of the same sign-in.
    if (!answer && pendingWriteMayRetry(answer.error().code)) {
        retryLater();
        return;
    }
    bytes_ -= sent->writes.size();
    writes_.erase(sent);
    ++generation_;
    save();
    // Even a refusal shows that the server answers, so the delay goes back to its first value.
    retryMs_ = kFirstRetryMs;
    if (!answer) {
        qWarning("A change kept while the server was away was refused: %s", qPrintable(answer.error().code));
        Q_EMIT refused(answer.error());
    }
    // drained needs the queue of every sign-in to be empty. If only another sign-in's writes
    // remain, the flush below finds nothing to send and returns without a signal.
    if (writes_.empty()) {
        Q_EMIT drained();
        return;
    }
    flush();
}

void PendingWrites::retryLater() {
    // No timer is needed while paused, since setPaused(false) flushes at once.
    if (paused_) return;
    retry_.start(retryMs_);
    // The delays run 1000, 2000, 4000, 8000, 16000 and then 30000 ms, where they stay until settle
    // resets them.
    retryMs_ = std::min(retryMs_ * 2, kMaxRetryMs);
}

void PendingWrites::load() {
    if (file_.isEmpty() || !QFileInfo::exists(file_)) return;
    QFile file(file_);
    const auto setAside = [this](const char* why) {
        qWarning("The changes kept for the server could not be read (%s); the file is kept as %s.broken", why,
                 qPrintable(QFileInfo(file_).fileName()));
        // QFile::rename does not replace an existing file, so an earlier .broken file has to go
        // first.
        QFile::remove(file_ + u".broken"_s);
        QFile::rename(file_, file_ + u".broken"_s);
    };
    // kMaxBytes counts only the encoded writes; the extra 1 MiB leaves room for the uids, ids and
    // keys stored around them.
    if (file.size() > kMaxBytes + 1024 * 1024 || !file.open(QIODevice::ReadOnly))
        return setAside("too large or unreadable");
    QCborParserError error;
    const QCborValue stored = QCborValue::fromCbor(file.readAll(), &error);
    file.close();
    const QCborMap map = stored.toMap();
    if (error.error != QCborError::NoError || !stored.isMap() ||
        map.value(u"version"_s).toInteger() != kPendingWritesFileVersion || !map.value(u"writes"_s).isArray())
        return setAside("not a list of changes");
    for (const QCborValue& entry : map.value(u"writes"_s).toArray()) {
        const QCborMap kept = entry.toMap();
        if (!kept.value(u"uid"_s).isString() || !kept.value(u"w"_s).isByteArray() ||
            !QCborValue::fromCbor(kept.value(u"w"_s).toByteArray()).isArray()) {
            // All or nothing: one entry of another form also discards the entries read before it,
            // since the whole file is about to be set aside.
            writes_.clear();
            bytes_ = 0;
            return setAside("a change of another form");
        }
        // A file of an earlier version kept no ids: those writes get new ones.
        const QString id = kept.value(u"id"_s).isString() ? kept.value(u"id"_s).toString().left(64) : newWriteId();
        // Numbers are not stored but given anew in file order, which is the order the writes were
        // made in. They only need to be unique within this run for settle to find its entry.
        writes_.push_back(Kept{kept.value(u"uid"_s).toString(), kept.value(u"w"_s).toByteArray(), id, nextNumber_++});
        bytes_ += writes_.back().writes.size();
    }
}

void PendingWrites::save() const {
    if (file_.isEmpty()) return;
    // An empty queue leaves no file behind, so the next load returns at once.
    if (writes_.empty()) {
        QFile::remove(file_);
        return;
    }
    QCborArray list;
    for (const Kept& kept : writes_)
        list.append(QCborMap{{u"uid"_s, kept.uid}, {u"w"_s, kept.writes}, {u"id"_s, kept.id}});
    const QByteArray bytes =
        QCborValue(QCborMap{{u"version"_s, kPendingWritesFileVersion}, {u"writes"_s, list}}).toCbor();
    QDir().mkpath(QFileInfo(file_).absolutePath());
    if (auto saved = saveFile(file_, bytes, FileAccess::OwnerOnly); !saved)
        qWarning("The changes kept for the server could not be saved: %s", qPrintable(saved.error().message));
}

}  // namespace platform::remote
