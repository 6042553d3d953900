/*
 * Buffers log messages in memory, stores them in batches under numeric keys, and gathers them
 * again for upload or removal. A message passes through write into the buffer, and the flush
 * timer, an upload or the application's quit moves the buffer into the preference store. One
 * stored list of keys ties the rest together: flushing extends and prunes it, collecting walks it,
 * and clearing shrinks it. The coroutines share store_, which may change while they wait, so they
 * compare it with the store they started on after each read and stop if it differs.
 */
#include "app/services/log_service.h"

#include "app/model/record_fields.h"
#include "app/utils/device_clock.h"
#include "app/utils/process_state.h"
#include "platform/preferences/async_preferences.h"
#include "platform/storage/storage.h"
#include "platform/value/value_json.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSet>

#include <limits>

using namespace Qt::StringLiterals;
using platform::Error;
using platform::Expected;

namespace {
// The preference that holds the list of entry keys. Uploads and expiry find entries through this
// list alone, so an entry must be listed in the same change that stores it.
const QString kLogKeys = u"log_keys"_s;

Error noStore() { return Error{u"StateError"_s, u"No preference store is available for the log"_s}; }

QString consolePrefix(LogLevel level) {
    switch (level) {
    case LogLevel::fatal: return u"💀 "_s;
    case LogLevel::error: return u"❌ "_s;
    case LogLevel::warn: return u"⚡ "_s;
    default: return {};
    }
}

// A missing value and a value that is not a list both give an empty list, so the first flush on a
// device needs no special case. Items that are not texts are turned into their text form.
QStringList textList(const std::optional<platform::Value>& value) {
    QStringList list;
    if (!value) return list;
    if (const platform::ValueList* items = value->asList())
        for (const platform::Value& item : *items) list.append(item.asText() ? *item.asText() : item.toString());
    return list;
}

}  // namespace

LogService& LogService::instance() { return ProcessState::current().get<LogService>(); }

LogService::LogService() {
    flushTimer_.setSingleShot(true);
    flushTimer_.setInterval(kFlushDelayMs);
    connect(&flushTimer_, &QTimer::timeout, this, &LogService::flushFromTimer);
}

// The store is not owned, and null detaches it. The quit connection is made once, with the first
// store given while an application object exists. Later calls need no new connection, because the
// slot flushes to whatever store_ is at that moment.
void LogService::setStore(platform::AsyncPreferences* store) {
    store_ = store;
    // The store takes the entries in memory at once and writes them before it goes.
    if (store_ && !quitFlush_ && QCoreApplication::instance())
        quitFlush_ =
            connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &LogService::flushFromTimer);
}

// The store, the permission handler and the quit connection stay in place. Only the state gathered
// from messages, flushes and uploads is dropped.
void LogService::reset() {
    buffer_.clear();
    flushTimer_.stop();
    flushing_ = false;
    uploadedKeys_.reset();
}

void LogService::info(const QString& message, const ExtraInfo& extraInfo) { write(LogLevel::info, message, extraInfo); }

void LogService::warnN(const QString& message, const ExtraInfo& extraInfo) {
    write(LogLevel::warn, message, extraInfo);
}

void LogService::error(const QString& message, const ExtraInfo& extraInfo) {
    // The handler runs before the entry is buffered. The entry is written in any case, with or
    // without a handler.
    if (message.contains(u"[cloud_firestore/permission-denied]") && permissionDenied_)
        permissionDenied_(u"Permission denied. Login required"_s);
    write(LogLevel::error, message, extraInfo);
}

void LogService::write(LogLevel level, const QString& message, const ExtraInfo& extraInfo) {
    const QString extra = extraInfo ? platform::Value(*extraInfo).toString() : QString();
    qDebug().noquote() << consolePrefix(level) + LogLocalEntity::isoLocal(DeviceClock::nowMicros()) + u' ' + message +
                              u' ' + extra;
    buffer_.push_back(LogLocalEntity::instance(message, level, extraInfo));
    // An active timer is left alone. Restarting it would push the flush back with each message,
    // and steady logging would then keep it from firing.
    if (!flushTimer_.isActive()) flushTimer_.start();
}

void LogService::flushFromTimer() {
    // The service is passed as a parameter because a coroutine copies its parameters into its
    // frame. A capture would live in the temporary lambda object, which is gone once this
    // statement ends, while the coroutine may still be waiting.
    [](LogService* self) -> QCoro::Task<> {
        const auto outcome = co_await self->flushLogBuffer();
        if (!outcome) qWarning().noquote() << u"Storing the log failed: "_s + outcome.error().message;
    }(this);
}

QCoro::Task<Expected<void>> LogService::flushLogBuffer() {
    // A flush already under way and an empty buffer both count as success, so success alone does
    // not mean that something was written.
    if (flushing_ || buffer_.empty()) co_return {};
    flushing_ = true;
    flushTimer_.stop();  // this flush takes the timer's batch
    // The buffer is emptied before the first wait, so messages logged during the flush collect in
    // a fresh batch and start the timer again.
    const std::vector<LogLocalEntity> batch = std::exchange(buffer_, {});
    // The flag is cleared on every path out; the batch is not put back on failure.
    struct ClearFlag {
        bool& flag;
        ~ClearFlag() { flag = false; }
    } clearFlag{flushing_};
    if (!store_) co_return noStore();
    // The store may be let go (a sign-out, a test's end) while a read is under way: the
    // rest is done only on the store it started with.
    platform::AsyncPreferences* const store = store_;

    const qint64 now = DeviceClock::nowMillis();
    const auto listed = co_await store->get(kLogKeys);
    if (store_ != store) co_return noStore();
    if (!listed) co_return listed.error();
    const QStringList listedKeys = textList(*listed);
    // A batch takes one key per entry from its flush time on; a flush that comes before
    // the previous batch's keys have run out (an upload right after a large batch) starts
    // after them, so that it never overwrites entries that are still kept.
    qint64 first = now;
    // Raises the start past each listed key at or above it, whatever the order of the list. With
    // 1000, 1001 and 1002 listed and a flush at 1001, the start moves to 1002, then to 1003.
    for (const QString& key : listedKeys) {
        bool ok = false;
        const qint64 stamp = key.toLongLong(&ok);
        // (A key so large that the batch would run past the integer range is not a flush time.)
        if (ok && stamp >= first && stamp < std::numeric_limits<qint64>::max() - qint64(batch.size()))
            first = stamp + 1;
    }
    // The entries, the removal of expired ones and the new list go to disk in one write.
    std::vector<platform::PreferenceFile::Change> changes;
    QStringList newKeys;
    for (size_t i = 0; i < batch.size(); ++i) {
        const QString key = QString::number(first + qint64(i));
        changes.emplace_back(key, platform::toJsonText(batch[i].toJson()));
        newKeys.append(key);
    }
    QStringList kept;
    for (const QString& key : listedKeys) {
        bool ok = false;
        const qint64 stamp = key.toLongLong(&ok);
        // Keys double as timestamps in milliseconds, so age is read from the key without loading
        // the entry. At a time of 1,000,000,000, keys from 827,200,000 up stay. Older and
        // non-numeric ones get a change without a value, which removes them.
        if (ok && stamp >= now - kKeepMs)
            kept.append(key);
        else
            changes.emplace_back(key, std::nullopt);
    }
    // New keys go after the kept ones, which preserves the oldest-first order that
    // collectUploadText relies on.
    changes.emplace_back(kLogKeys, RecordFields::toValueList(kept + newKeys));
    auto stored = store->change(std::move(changes));
    co_return co_await std::move(stored);
}

QCoro::Task<Expected<QString>> LogService::collectUploadText() {
    if (!store_) co_return noStore();
    platform::AsyncPreferences* const store = store_;
    const auto flushed = co_await flushLogBuffer();
    if (store_ != store) co_return noStore();
    // A failed flush ends the collection, even though older entries may still be readable in the
    // store.
    if (!flushed) co_return flushed.error();
    const auto listed = co_await store->get(kLogKeys);
    if (store_ != store) co_return noStore();
    if (!listed) co_return listed.error();
    QStringList lines;
    QStringList keys;
    for (const QString& key : textList(*listed)) {
        const auto stored = co_await store->get(key);
        if (store_ != store) co_return noStore();
        if (!stored) co_return stored.error();
        // The key is recorded before the check for a missing value, so a listed key without an
        // entry adds no line but is still dropped from the list by the next clearLogs.
        keys.append(key);
        if (!*stored) continue;
        const QString* json = (*stored)->asText();
        if (!json) co_return Error{u"TypeError"_s, u"The log entry " + key + u" is not a text"};
        const auto decoded = platform::parseJson(*json);
        if (!decoded) co_return decoded.error();
        if (!decoded->asMap()) co_return Error{u"TypeError"_s, u"The log entry " + key + u" is not an object"};
        const auto entry = LogLocalEntity::fromJson(*decoded->asMap());
        if (!entry) co_return entry.error();
        lines.append(entry->toString());
    }
    // Set only once the whole text has been built. An error further up leaves the previous record
    // untouched.
    uploadedKeys_ = keys;
    co_return lines.join(u'\n');
}

QCoro::Task<std::optional<Expected<platform::StorageMetadata>>> LogService::uploadLogs(platform::Storage& storage,
                                                                                       std::optional<QString> accountId,
                                                                                       QString deviceId,
                                                                                       QString bucket) {
    using Outcome = std::optional<Expected<platform::StorageMetadata>>;
    // An empty optional means that no upload was tried. A failure to collect the text or to upload
    // it comes back as a filled optional holding an error.
    if (!accountId) co_return Outcome();
    const auto text = co_await collectUploadText();
    if (!text) co_return Outcome(text.error());
    const QString path = uploadPath(*accountId, deviceId, DeviceClock::now());
    auto upload = storage.put(bucket, path, text->toUtf8(), platform::UploadMetadata{u"text/plain"_s, {}});
    auto uploaded = co_await std::move(upload);
    co_return Outcome(std::move(uploaded));
}

QString LogService::uploadPath(const QString& accountId, const QString& deviceId, const QDateTime& localTime) {
    return u"kestrova_logs/" + accountId + u'/' + deviceId + u'/' + localTime.toString(u"dd-MM-yyyy_HH-mm-ss"_s) +
           u".txt";
}

QCoro::Task<Expected<void>> LogService::clearLogs() {
    if (!store_) co_return noStore();
    platform::AsyncPreferences* const store = store_;
    const auto listed = co_await store->get(kLogKeys);
    if (store_ != store) co_return noStore();
    if (!listed) co_return listed.error();
    const QStringList all = textList(*listed);
    // Without an upload in this run everything goes; after one, only what it sent.
    const QStringList toRemove = uploadedKeys_ ? *uploadedKeys_ : all;
    // The record serves one clearing. Another call without a new collection in between removes
    // everything listed.
    uploadedKeys_.reset();
    std::vector<platform::PreferenceFile::Change> changes;
    for (const QString& key : toRemove) changes.emplace_back(key, std::nullopt);
    // If 5, 6 and 7 are listed and the upload sent 5 and 6, both are deleted and the list keeps 7,
    // in its old order.
    const QSet<QString> removed(toRemove.cbegin(), toRemove.cend());
    QStringList remaining;
    for (const QString& key : all)
        if (!removed.contains(key)) remaining.append(key);
    // When nothing remains, the list itself is removed instead of being stored empty. It travels
    // in the same change as the entries, so the two stay in step.
    changes.emplace_back(kLogKeys, remaining.isEmpty()
                                       ? std::nullopt
                                       : std::optional<platform::Value>(RecordFields::toValueList(remaining)));
    auto stored = store->change(std::move(changes));
    co_return co_await std::move(stored);
}
