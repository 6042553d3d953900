/*
 * Checks an event's name against a pattern and appends the accepted name with its parameters to
 * the sink as one record; a refused name returns an error before anything is written.
 */
#include "platform/sinks/analytics_sink.h"

#include "platform/core/error_codes.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace platform {

AnalyticsSink::AnalyticsSink(QString path, const Clock& clock) : sink_(std::move(path), clock) {}

Expected<void> AnalyticsSink::logEvent(const QString& name, const ValueMap& parameters) {
    static const QRegularExpression valid(u"^[A-Za-z][A-Za-z0-9_]{0,39}$"_s);
    if (!valid.match(name).hasMatch())
        return Error{errc::kInvalidArgument, u"\"%1\" is not a valid event name"_s.arg(name)};
    return sink_.append(ValueMap{{u"name"_s, name}, {u"parameters"_s, Value(parameters)}});
}

}  // namespace platform
