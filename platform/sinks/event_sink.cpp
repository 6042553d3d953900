/*
 * Stores records as lines of JSON in a local file or, once shared records are set, hands them to
 * those instead. Appending stamps the time and then makes that choice; reading makes the same one,
 * so records written to the file earlier do not show after the switch.
 */
#include "platform/sinks/event_sink.h"

#include "platform/core/error_codes.h"
#include "platform/sinks/event_records.h"
#include "platform/value/value_json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace platform {

EventSink::EventSink(QString path, const Clock& clock) : path_(std::move(path)), clock_(clock) {}

Expected<void> EventSink::append(ValueMap record) {
    ValueMap line{{u"time"_s, clock_.now().toString(Qt::ISODateWithMs)}};
    for (const auto& [key, value] : record) line.insert(key, value);
    // The key is the file name without its folder: "sinks/analytics.jsonl" becomes
    // "analytics.jsonl".
    if (shared_) return shared_->append(QFileInfo(path_).fileName(), line);
    if (!QDir().mkpath(QFileInfo(path_).absolutePath()))
        return Error{errc::kUnavailable, u"Cannot create the folder of %1"_s.arg(path_)};
    QFile file(path_);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return Error{errc::kUnavailable, u"Cannot write %1: %2"_s.arg(path_, file.errorString())};
    QByteArray text = toJson(Value(std::move(line))) + '\n';
    // A line cut short by a crash would swallow this record too: end it first.
    if (file.size() > 0) {
        // The first handle is write-only, so a second one reads the last byte. The size check
        // above keeps the seek from going to -1 on an empty file.
        QFile tail(path_);
        if (tail.open(QIODevice::ReadOnly) && tail.seek(tail.size() - 1) && tail.read(1) != "\n") text.prepend('\n');
    }
    if (file.write(text) < 0)
        return Error{errc::kUnavailable, u"Cannot write %1: %2"_s.arg(path_, file.errorString())};
    return {};
}

std::vector<ValueMap> EventSink::readAll() const {
    if (shared_) {
        auto shared = shared_->readAll(QFileInfo(path_).fileName());
        return shared ? std::move(*shared) : std::vector<ValueMap>();
    }
    std::vector<ValueMap> records;
    QFile file(path_);
    // A file that cannot be opened gives an empty list, as a failed shared read does above.
    if (!file.open(QIODevice::ReadOnly)) return records;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty()) continue;
        auto parsed = parseJson(QByteArrayView(line));
        if (parsed && parsed->isMap()) records.push_back(*parsed->asMap());
    }
    return records;
}

}  // namespace platform
