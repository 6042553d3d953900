#include "platform/sinks/crash_reporter.h"

using namespace Qt::StringLiterals;

namespace platform {

namespace {
constexpr qsizetype kKeptLogLines = 64;
}

CrashReporter::CrashReporter(QString path, const Clock& clock) : sink_(std::move(path), clock) {}

void CrashReporter::setCustomKey(const QString& key, Value value) { keys_.insert(key, std::move(value)); }

void CrashReporter::log(const QString& message) {
    logs_.append(message);
    if (logs_.size() > kKeptLogLines) logs_.remove(0, logs_.size() - kKeptLogLines);
}

Expected<void> CrashReporter::recordError(const QString& error, const QString& stack, const QString& reason,
                                          bool fatal) {
    if (!enabled_) return {};
    ValueList logs;
    for (const auto& line : logs_) logs.emplace_back(line);
    return sink_.append(ValueMap{{u"fatal"_s, fatal},
                                 {u"error"_s, error},
                                 {u"reason"_s, reason},
                                 {u"stack"_s, stack},
                                 {u"userId"_s, userIdentifier_},
                                 {u"keys"_s, Value(keys_)},
                                 {u"logs"_s, Value(std::move(logs))}});
}

}  // namespace platform
