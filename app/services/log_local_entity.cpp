/*
 * Turns a message into a dated log entry and converts entries between the struct, a value map for
 * storage and a line of text. LogService builds an entry with instance and stores the result of
 * toJson as JSON text. For an upload it reads that back through fromJson and prints it with
 * toString. New entries get their date from isoLocal, while fromJson takes the stored date text as
 * it is, without checking its format.
 */
#include "app/services/log_local_entity.h"

#include "app/utils/device_clock.h"

#include <QDateTime>
#include <QStringList>
#include <QTimeZone>

using namespace Qt::StringLiterals;

QString LogLocalEntity::isoLocal(qint64 microsSinceEpoch) {
    qint64 millis = microsSinceEpoch / 1000;
    qint64 micros = microsSinceEpoch % 1000;
    // Division truncates toward zero, so an instant before the epoch can leave a negative
    // remainder. For -1 it gives 0 ms and -1 µs, which becomes -1 ms and 999 µs here.
    if (micros < 0) {
        micros += 1000;
        millis -= 1;
    }
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(millis, QTimeZone::systemTimeZone());
    QString text = local.toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s);
    // Padding to three digits keeps the decimal places right: 5 µs after .123 gives .123005, not
    // .1235.
    if (micros != 0) text += u"%1"_s.arg(micros, 3, 10, QChar(u'0'));
    return text;
}

LogLocalEntity LogLocalEntity::instance(const QString& message, LogLevel level, const std::optional<platform::ValueMap>& extraInfo) {
    LogLocalEntity entry;
    entry.date = isoLocal(DeviceClock::nowMicros());
    entry.message = message;
    entry.level = level;
    if (extraInfo) {
        platform::ValueMap texts;
        for (const auto& [key, value] : *extraInfo) texts.insert(key, value.toString());
        entry.extraInfo = texts;
    }
    return entry;
}

platform::Expected<LogLocalEntity> LogLocalEntity::fromJson(const platform::ValueMap& map) {
    LogLocalEntity entry;
    const QString* date = map.value(u"date").asText();
    const QString* message = map.value(u"message").asText();
    const QString* level = map.value(u"logLevel").asText();
    if (!date || !message || !level)
        return platform::Error{u"TypeError"_s, u"A log entry needs the texts \"date\", \"message\" and \"logLevel\""_s};
    entry.date = *date;
    entry.message = *message;
    entry.level = LogLevelExt::evaluate(*level);
    // A null leaves extraInfo unset, which is not the same as an empty map. toJson writes null for
    // an unset one, so the difference survives storing and reading.
    const platform::Value& extra = map.value(u"extraInfo");
    if (const platform::ValueMap* m = extra.asMap()) {
        platform::ValueMap texts;
        for (const auto& [key, value] : *m) texts.insert(key, value.asText() ? value : platform::Value(value.toString()));
        entry.extraInfo = texts;
    } else if (!extra.isNull()) {
        return platform::Error{u"TypeError"_s, u"\"extraInfo\" of a log entry is not a map"_s};
    }
    return entry;
}

platform::ValueMap LogLocalEntity::toJson() const {
    return {{u"date"_s, date},
            {u"message"_s, message},
            {u"logLevel"_s, enumName(level)},
            {u"extraInfo"_s, extraInfo ? platform::Value(*extraInfo) : platform::Value()}};
}

QString LogLocalEntity::toString() const {
    QString text = date + u" - Type: " + enumName(level) + u" - Message: " + message;
    if (extraInfo && !extraInfo->isEmpty()) {
        QStringList parts;
        for (const auto& [key, value] : *extraInfo) parts.append(key + u": " + value.toString());
        text += u" - Extra Info: { " + parts.join(u',') + u" }";
    }
    return text;
}
