#pragma once

#include "platform/core/expected.h"
#include "platform/sinks/event_sink.h"
#include "platform/value/value.h"

#include <QString>
#include <QStringList>

namespace platform {

// Crash reports as the hosted reporter takes them: custom keys and log lines gathered
// along the way, attached to each recorded error. Reports go to
// "sinks/crash_reports.jsonl": {"time", "fatal", "error", "reason", "stack", "keys",
// "logs"}. Keys and lines live for the process, as the reporter's do; the last 64
// lines are kept.
class CrashReporter {
public:
    explicit CrashReporter(QString path, const Clock& clock = Clock::system());

    void setCustomKey(const QString& key, Value value);
    void log(const QString& message);
    void setUserIdentifier(const QString& id) { userIdentifier_ = id; }
    void setCollectionEnabled(bool enabled) { enabled_ = enabled; }
    bool isCollectionEnabled() const { return enabled_; }

    // Nothing is written while collection is off.
    Expected<void> recordError(const QString& error, const QString& stack = {}, const QString& reason = {},
                               bool fatal = false);

    const ValueMap& customKeys() const { return keys_; }
    std::vector<ValueMap> reports() const { return sink_.readAll(); }

private:
    EventSink sink_;
    ValueMap keys_;
    QStringList logs_;
    QString userIdentifier_;
    bool enabled_ = true;
};

}  // namespace platform
