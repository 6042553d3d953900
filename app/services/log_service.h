#pragma once

#include "app/model/record_log.h"
#include "app/services/log_local_entity.h"
#include "platform/core/expected.h"
#include "platform/value/value.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace platform {
class AsyncPreferences;
class Storage;
struct StorageMetadata;
}

// The application's log. Each message goes to the debug console at once and is kept
// on the device for two days: entries are buffered and stored by one flush 10 s
// after the first of a batch, so writing a message never touches storage. Support
// can ask a device to upload its kept entries. Records report unreadable documents
// to it as their RecordLog.
class LogService : public QObject, public RecordLog {
    Q_OBJECT
public:
    using ExtraInfo = std::optional<platform::ValueMap>;

    // The log of the current process state.
    static LogService& instance();

    void info(const QString& message, const ExtraInfo& extraInfo = std::nullopt);
    void infoN(const QString& message, const ExtraInfo& extraInfo = std::nullopt) { info(message, extraInfo); }
    void warnN(const QString& message, const ExtraInfo& extraInfo = std::nullopt);
    // A database permission error also asks the permission handler to sign out
    // (double-checked: only when the account can no longer be read).
    void error(const QString& message, const ExtraInfo& extraInfo = std::nullopt) override;

    // Stores the buffered entries and drops kept ones older than two days (or with
    // keys that are not numbers). Called by the flush timer and by an upload.
    QCoro::Task<platform::Expected<void>> flushLogBuffer();

    // Removes the kept entries. After an upload only those that the upload sent:
    // entries stored while it ran stay for the next one.
    QCoro::Task<platform::Expected<void>> clearLogs();

    // The text of every kept entry, oldest first, one per line; remembers which
    // entries it holds for `clearLogs`. Flushes first. A stored entry that cannot be
    // decoded is an error.
    QCoro::Task<platform::Expected<QString>> collectUploadText();
    // Uploads the kept entries as one text file into the logs bucket, at
    // kestrova_logs/<account>/<device>/<dd-MM-yyyy_HH-mm-ss>.txt (local time). Without
    // an account nothing happens and none is given; otherwise the upload's outcome.
    QCoro::Task<std::optional<platform::Expected<platform::StorageMetadata>>> uploadLogs(platform::Storage& storage,
                                                                                        std::optional<QString> accountId,
                                                                                        QString deviceId, QString bucket);
    // Where an upload of this account and device, made at that local time, goes.
    static QString uploadPath(const QString& accountId, const QString& deviceId, const QDateTime& localTime);

    // The log's own store (the uncached preferences). Without one, flushes fail with
    // a state error and their entries are lost, as when no preferences exist. With one,
    // the buffer also goes to the store when the application quits.
    void setStore(platform::AsyncPreferences* store);
    // Called with the sign-out reason when a permission error is logged; the shell
    // installs it and starts the double-checked sign-out when a screen exists.
    void setPermissionDeniedHandler(std::function<void(const QString& reason)> handler) {
        permissionDenied_ = std::move(handler);
    }

    // What a test looks at instead of waiting for the timer.
    const std::vector<LogLocalEntity>& buffer() const { return buffer_; }
    bool isFlushPending() const { return flushTimer_.isActive(); }
    static constexpr int kFlushDelayMs = 10'000;
    static constexpr qint64 kKeepMs = 172'800'000;  // two days

    // Forgets the buffer, the timer and the upload record (tests start afresh).
    void reset();

private:
    friend class ProcessState;  // makes the one log of each state
    LogService();
    void write(LogLevel level, const QString& message, const ExtraInfo& extraInfo);
    void flushFromTimer();

    std::vector<LogLocalEntity> buffer_;
    QTimer flushTimer_;
    bool flushing_ = false;
    platform::AsyncPreferences* store_ = nullptr;
    std::function<void(const QString&)> permissionDenied_;
    std::optional<QStringList> uploadedKeys_;
    QMetaObject::Connection quitFlush_;
};
