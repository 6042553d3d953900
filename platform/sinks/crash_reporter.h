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
// lines are kept. No report carries what names or unlocks a person: e-mail addresses,
// names, tokens, passwords and PINs are masked in every text of a report, and custom
// keys that hold them are left out.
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

    // `text` with e-mail addresses, tokens and the values of personal fields
    // ("name": "…", pin=…) masked.
    static QString redacted(const QString& text);
    // Whether a custom key or field of that name holds personal data.
    static bool isPersonalField(const QString& name);

    const ValueMap& customKeys() const { return keys_; }
    std::vector<ValueMap> reports() const { return sink_.readAll(); }

    // Its records, for keeping them in a shared database.
    EventSink& eventSink() { return sink_; }

private:
    EventSink sink_;
    ValueMap keys_;
    QStringList logs_;
    QString userIdentifier_;
    bool enabled_ = true;
};

}  // namespace platform
