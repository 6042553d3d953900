#pragma once

#include "platform/core/expected.h"
#include "platform/sinks/event_sink.h"
#include "platform/value/value.h"

#include <QString>

namespace platform {

// Product-analytics events, kept in "sinks/analytics.jsonl": {"time", "name", "parameters"}.
class AnalyticsSink {
public:
    explicit AnalyticsSink(QString path, const Clock& clock = Clock::system());

    // Names follow the hosted service's rule: 1 to 40 characters, a letter first,
    // then letters, digits and "_"; others are refused with "invalid-argument".
    Expected<void> logEvent(const QString& name, const ValueMap& parameters = {});
    std::vector<ValueMap> events() const { return sink_.readAll(); }

    // Its records, for keeping them in a shared database.
    EventSink& eventSink() { return sink_; }

private:
    EventSink sink_;
};

}  // namespace platform
